#include "Statistics/XmlElement.h"

#include "System/StringUtils.h"

namespace Tovik {
namespace Statistics {

XmlElement::XmlElement(System::StringBuilder& builder, const QByteArray& name, bool multiLine)
    : builder_(builder)
    , name_(name)
    , multiLine_(multiLine)
{
    builder_ << "<" << QString::fromLatin1(name_);
    closingBracket_ = builder_.GetLength();
    builder_ << ">";
    if (multiLine_) {
        builder_.WriteLine();
        builder_.IncreaseIndentation();
    }
    contentStart_ = builder_.GetLength();
}

XmlElement::~XmlElement()
{
    if (multiLine_)
        builder_.DecreaseIndentation();
    if (builder_.GetLength() == contentStart_) {
        builder_.Remove(closingBracket_, builder_.GetLength() - closingBracket_);
        builder_ << "/>";
    } else {
        builder_ << "</" << QString::fromLatin1(name_) << ">";
    }
    builder_.WriteLine();
}

QString XmlElement::Escape(const QString& text) { return System::StringUtils::EscapeMarkup(text); }
}
}
