#pragma once

#include <QPixmap>
#include <QRect>
#include <QSize>

class QPainter;

namespace Tovik {
namespace GUI {

// Nine-part resizing: the corners stay as they are, the edges and the centre are stretched or
// repeated. left and right are widths, top and bottom heights; a size smaller than the borders
// gives a picture of the borders' size.
class PixmapHelper
{
public:
    static QPixmap ResizePixmapByScaling(
        const QPixmap& source, const QSize& size, int left, int right, int top, int bottom);
    static QPixmap ResizePixmapByScaling(const QPixmap& source, const QSize& size, int border);
    static QPixmap ResizePixmapByTiling(
        const QPixmap& source, const QSize& size, int left, int right, int top, int bottom);
    static QPixmap ResizePixmapByTiling(const QPixmap& source, const QSize& size, int border);
    // Paints what ResizePixmapByTiling gives at the painter's origin, with its composition mode,
    // without making the picture.
    static void DrawTiled(
        QPainter& painter, const QPixmap& source, const QSize& size, int left, int right, int top, int bottom);

private:
    static QPixmap ResizePixmap(
        bool scaling, const QPixmap& source, const QSize& size, int left, int right, int top, int bottom);
    static QSize ResultSize(const QSize& size, int left, int right, int top, int bottom);
    static void DrawParts(QPainter& painter, bool scaling, const QPixmap& source, const QSize& size, int left,
        int right, int top, int bottom);
    static void DrawRepeated(QPainter& painter, const QRect& target, const QPixmap& source, const QRect& from);
};

}
}
