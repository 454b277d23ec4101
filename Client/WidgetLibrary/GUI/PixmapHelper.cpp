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
    const QSize resultSize(std::max(size.width(), left + right), std::max(size.height(), top + bottom));
    QPixmap result(resultSize);
    result.fill(Qt::transparent);
    if (source.isNull())
        return result;

    const int dw = resultSize.width() - left - right;
    const int dh = resultSize.height() - top - bottom;
    const int sw = source.width() - left - right;
    const int sh = source.height() - top - bottom;

    QPainter painter(&result);
    // The parts do not overlap and land on transparent pixels: copying them is what blending them
    // would give, without the blending.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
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
        if (target.isEmpty() || from.isEmpty())
            continue;
        if (scaling) {
            painter.drawPixmap(target, source, from);
        } else {
            painter.drawTiledPixmap(target, source.copy(from), QPoint(0, 0));
        }
    }
    return result;
}

}
}
