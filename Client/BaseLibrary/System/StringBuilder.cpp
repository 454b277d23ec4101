#include "System/StringBuilder.h"

namespace Tovik {
namespace System {

StringBuilder::StringBuilder()
    : lineEnd_(QStringLiteral("\r\n"))
    , indentationUnit_(QStringLiteral("  "))
    , atLineStart_(true)
    , indentationLevel_(0)
{
}

void StringBuilder::OutputTabs()
{
    if (!atLineStart_)
        return;
    if (!indentationUnit_.isEmpty())
        for (int i = 0; i < indentationLevel_; ++i)
            text_ += indentationUnit_;
    atLineStart_ = false;
}

StringBuilder& StringBuilder::AppendText(const QString& text)
{
    OutputTabs();
    text_ += text;
    return *this;
}

StringBuilder& StringBuilder::operator<<(const char* text) { return AppendText(QString::fromLatin1(text ? text : "")); }

StringBuilder& StringBuilder::operator<<(const unsigned short* text)
{
    return AppendText(text ? QString::fromUtf16(text) : QString());
}

StringBuilder& StringBuilder::operator<<(const QString& text) { return AppendText(text); }

StringBuilder& StringBuilder::operator<<(bool value)
{
    return AppendText(value ? QStringLiteral("True") : QStringLiteral("False"));
}

StringBuilder& StringBuilder::operator<<(char value) { return AppendText(QString(QChar::fromLatin1(value))); }

StringBuilder& StringBuilder::operator<<(int value) { return AppendText(QString::number(value)); }

StringBuilder& StringBuilder::operator<<(unsigned int value) { return AppendText(QString::number(value)); }

StringBuilder& StringBuilder::operator<<(long value) { return AppendText(QString::number(value)); }

StringBuilder& StringBuilder::operator<<(unsigned long value) { return AppendText(QString::number(value)); }

StringBuilder& StringBuilder::operator<<(long long value) { return AppendText(QString::number(value)); }

StringBuilder& StringBuilder::operator<<(unsigned long long value) { return AppendText(QString::number(value)); }

StringBuilder& StringBuilder::operator<<(float value) { return *this << static_cast<double>(value); }

StringBuilder& StringBuilder::operator<<(double value) { return AppendText(QString::number(value, 'g', 6)); }

StringBuilder& StringBuilder::operator<<(const std::string& text) { return *this << text.c_str(); }

StringBuilder& StringBuilder::Append(const char* data, int length)
{
    return AppendText(QString::fromUtf8(data, length));
}

StringBuilder& StringBuilder::WriteLine()
{
    OutputTabs();
    text_ += lineEnd_;
    atLineStart_ = true;
    return *this;
}

StringBuilder& StringBuilder::Remove(int position, int count)
{
    text_.remove(position, count);
    atLineStart_ = false;
    return *this;
}

void StringBuilder::Clear()
{
    text_.clear();
    atLineStart_ = true;
    indentationLevel_ = 0;
}

}
}
