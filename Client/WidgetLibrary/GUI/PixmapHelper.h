#pragma once

#include <QPixmap>
#include <QSize>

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

private:
    static QPixmap ResizePixmap(
        bool scaling, const QPixmap& source, const QSize& size, int left, int right, int top, int bottom);
};

}
}
