#pragma once

#include <QString>
#include <cstdint>
#include <string>

namespace Tovik {
namespace System {

// Text builder with CRLF line ends and lazy indentation (written before the first text of a line).
class StringBuilder
{
public:
    StringBuilder();

    StringBuilder& operator<<(const char* text);
    StringBuilder& operator<<(const unsigned short* text);
    StringBuilder& operator<<(const QString& text);
    StringBuilder& operator<<(bool value);
    StringBuilder& operator<<(char value);
    StringBuilder& operator<<(int value);
    StringBuilder& operator<<(unsigned int value);
    StringBuilder& operator<<(long value);
    StringBuilder& operator<<(unsigned long value);
    StringBuilder& operator<<(long long value);
    StringBuilder& operator<<(unsigned long long value);
    StringBuilder& operator<<(float value);
    StringBuilder& operator<<(double value);
    StringBuilder& operator<<(const std::string& text);

    StringBuilder& Append(const char* data, int length);
    StringBuilder& WriteLine();
    StringBuilder& Remove(int position, int count);
    void Clear();
    void SetIndentationUnit(const QString& unit) { indentationUnit_ = unit; }
    void IncreaseIndentation() { ++indentationLevel_; }
    void DecreaseIndentation() { --indentationLevel_; }
    int GetLength() const { return text_.length(); }

    operator const QString&() const { return text_; }
    const QString& ToString() const { return text_; }

private:
    void OutputTabs();
    StringBuilder& AppendText(const QString& text);

    QString lineEnd_;
    QString indentationUnit_;
    QString text_;
    bool atLineStart_;
    int indentationLevel_;
};

}
}
