#pragma once

#include <QColor>
#include <QString>

namespace Tovik {
namespace GUI {

// A caption in the rich-text form of the buttons; the caption is escaped first, so its own "<"
// and "&" show as they are.
inline QString ColoredCaption(const QString& caption, const QColor& color)
{
    return QStringLiteral("<FONT COLOR=%2>%1</FONT>").arg(caption.toHtmlEscaped(), color.name());
}

}
}
