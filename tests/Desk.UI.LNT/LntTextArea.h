#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QRect>
#include <QWidget>

// Where a label draws `text` by its font and alignment (whole, even where that is wider than the
// label and gets cut off), in the coordinates of `in`, one of its ancestors. `text` is the plain
// text, for labels that show it as rich text.
inline QRect TextArea(const QLabel* label, const QString& text, const QWidget* in)
{
    const QRect local = label->fontMetrics().boundingRect(label->contentsRect(), int(label->alignment()), text);
    return QRect(label->mapTo(in, local.topLeft()), local.size());
}

// The label's own rectangle in the coordinates of `in`: what it shows is cut off outside it.
inline QRect AreaIn(const QWidget* widget, const QWidget* in)
{
    return QRect(widget->mapTo(in, QPoint(0, 0)), widget->size());
}
