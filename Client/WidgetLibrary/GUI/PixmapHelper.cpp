/*
 * Builds a picture of another size from nine parts of a source, or paints it directly. The public
 * resizing calls differ in whether the edges and centre are stretched or repeated, and meet in
 * ResizePixmap, which makes the target; DrawTiled skips that step and uses the caller's painter.
 * Both ways end in DrawParts, which works out the rectangles and hands repeated parts to
 * DrawRepeated. No state is kept between calls.
 */
#include "GUI/PixmapHelper.h"

#include <QPainter>

#include <algorithm>

namespace Tovik {
namespace GUI {

QPixmap PixmapHelper::ResizePixmapByScaling(
    const QPixmap& source, const QSize& size, int left, int right, int top, int bottom)
{
    return ResizePixmap(true, source, size, left, right, top, bottom);
}

QPixmap PixmapHelper::ResizePixmapByScaling(const QPixmap& source, const QSize& size, int border)
{
    return ResizePixmap(true, source, size, border, border, border, border);
}

QPixmap PixmapHelper::ResizePixmapByTiling(
    const QPixmap& source, const QSize& size, int left, int right, int top, int bottom)
{
    return ResizePixmap(false, source, size, left, right, top, bottom);
}

QPixmap PixmapHelper::ResizePixmapByTiling(const QPixmap& source, const QSize& size, int border)
{
    return ResizePixmap(false, source, size, border, border, border, border);
}

QPixmap PixmapHelper::ResizePixmap(
    bool scaling, const QPixmap& source, const QSize& size, int left, int right, int top, int bottom)
{
    QPixmap result(ResultSize(size, left, right, top, bottom));
    // A new QPixmap holds undefined pixels, and DrawParts may skip parts, so the fill comes first.
    // A null source gives this blank picture, not a null one.
    result.fill(Qt::transparent);
    if (source.isNull())
        return result;
    QPainter painter(&result);
    // The parts do not overlap and land on transparent pixels: copying them is what blending them
    // would give, without the blending.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    DrawParts(painter, scaling, source, size, left, right, top, bottom);
    return result;
}

void PixmapHelper::DrawTiled(
    QPainter& painter, const QPixmap& source, const QSize& size, int left, int right, int top, int bottom)
{
    if (!source.isNull())
        DrawParts(painter, false, source, size, left, right, top, bottom);
}

QSize PixmapHelper::ResultSize(const QSize& size, int left, int right, int top, int bottom)
{
    // Borders of 8 and 8 with a width of 10 give 16, so the middle becomes 0 wide, not negative.
    return QSize(std::max(size.width(), left + right), std::max(size.height(), top + bottom));
}

void PixmapHelper::DrawParts(
    QPainter& painter, bool scaling, const QPixmap& source, const QSize& size, int left, int right, int top, int bottom)
{
    const QSize resultSize = ResultSize(size, left, right, top, bottom);
    // With left 6, right 4, a source 20 wide and a size of 100, dw is 90 and sw is 10: the right
    // corners are taken from x = 16 and go to x = 96.
    const int dw = resultSize.width() - left - right;
    const int dh = resultSize.height() - top - bottom;
    const int sw = source.width() - left - right;
    const int sh = source.height() - top - bottom;

    painter.drawPixmap(QRect(0, 0, left, top), source, QRect(0, 0, left, top));
    painter.drawPixmap(QRect(left + dw, 0, right, top), source, QRect(left + sw, 0, right, top));
    painter.drawPixmap(QRect(0, top + dh, left, bottom), source, QRect(0, top + sh, left, bottom));
    painter.drawPixmap(QRect(left + dw, top + dh, right, bottom), source, QRect(left + sw, top + sh, right, bottom));

    const QRect parts[][2] = {
        {QRect(left, 0, dw, top), QRect(left, 0, sw, top)},
        {QRect(left, top + dh, dw, bottom), QRect(left, top + sh, sw, bottom)},
        {QRect(0, top, left, dh), QRect(0, top, left, sh)},
        {QRect(left + dw, top, right, dh), QRect(left + sw, top, right, sh)},
        {QRect(left, top, dw, dh), QRect(left, top, sw, sh)},
    };
    for (const auto& part : parts) {
        const QRect& target = part[0];
        const QRect& from = part[1];
        // DrawRepeated divides by the size of from, so this check must stay ahead of it.
        if (target.isEmpty() || from.isEmpty())
            continue;
        if (scaling)
            painter.drawPixmap(target, source, from);
        else
            DrawRepeated(painter, target, source, from);
    }
}

void PixmapHelper::DrawRepeated(QPainter& painter, const QRect& target, const QPixmap& source, const QRect& from)
{
    // A few repeats are drawn straight from the source; many small ones go through a copy of the
    // part, which the painter repeats at once.
    const int kMostPieces = 16;
    // Rounded up: 90 pixels filled from 20 give (90 + 19) / 20 = 5 columns. With 3 rows that is 15
    // pieces, drawn one by one; with 4 rows it is 20, and the copy is used.
    const int columns = (target.width() + from.width() - 1) / from.width();
    const int rows = (target.height() + from.height() - 1) / from.height();
    if (columns * rows > kMostPieces) {
        painter.drawTiledPixmap(target, source.copy(from), QPoint(0, 0));
        return;
    }
    for (int y = 0; y < target.height(); y += from.height()) {
        for (int x = 0; x < target.width(); x += from.width()) {
            // The last column and row are cut, not squeezed: at x = 80 of 90 a piece 20 wide
            // becomes 10 wide in both source and target.
            const QSize piece(std::min(from.width(), target.width() - x), std::min(from.height(), target.height() - y));
            painter.drawPixmap(QRect(target.topLeft() + QPoint(x, y), piece), source, QRect(from.topLeft(), piece));
        }
    }
}

}
}
