#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace Tovik {
namespace GUI {

// A caption in the rich-text form of the buttons; the caption is escaped first, so its own "<"
// and "&" show as they are.
inline QString ColoredCaption(const QString& caption, const QColor& color)
{
    return QStringLiteral("<FONT COLOR=%2>%1</FONT>").arg(caption.toHtmlEscaped(), color.name());
}

// Fills a button's four state pictures; a null disabled picture means the normal one.
inline void SetStatePictures(
    QPixmap* pictures, const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed, const QPixmap& disabled)
{
    pictures[0] = normal;
    pictures[1] = hover;
    pictures[2] = pressed;
    pictures[3] = disabled.isNull() ? normal : disabled;
}

}
}
