#pragma once

#include "System/StringBuilder.h"

#include <QByteArray>
#include <QString>

namespace Tovik {
namespace Statistics {

// Writes one XML element into a builder for the life of the object. An element inside which
// nothing was written closes as an empty-element tag.
class XmlElement
{
public:
    XmlElement(System::StringBuilder& builder, const QByteArray& name, bool multiLine);
    ~XmlElement();
    XmlElement(const XmlElement&) = delete;
    XmlElement& operator=(const XmlElement&) = delete;

    // "&" first, so the escapes it brings in are not escaped again.
    static QString Escape(const QString& text);

private:
    System::StringBuilder& builder_;
    QByteArray name_;
    bool multiLine_;
    int contentStart_;
    int closingBracket_;
};

}
}
