#pragma once

#include <QColor>
#include <QMargins>
#include <QPixmap>
#include <QPoint>

class QMouseEvent;
class QWidget;

namespace Tovik {
namespace GUI {
namespace Private {

// A copy of the picture with (second − first) added to red, green and blue of every pixel that is
// not fully transparent, each clamped to 0…255; equal colours give an unchanged copy.
QPixmap RecolorPixmap(const QPixmap& pixmap, const QColor& first, const QColor& second);

// What the frameless form and dialog share: dragging by the left button anywhere on the window
// and painting one of two background pictures.
class FramelessWindow
{
public:
    // Starts a drag on a left press (the event is accepted); true when it did.
    bool Press(QWidget* window, QMouseEvent* event);
    // The position a drag moves the window to; false when no drag goes on.
    bool DragPosition(QMouseEvent* event, QPoint* position) const;
    void Release(QMouseEvent* event);

    void SetBackground(const QPixmap& background, const QColor& active, const QColor& inactive);
    // The source's corners, edges and centre laid out at the window's size as
    // PixmapHelper::ResizePixmapByTiling does, each time the window is painted: no picture of the
    // window's size is kept, whose memory is a large part of a window's first showing.
    void SetTiledBackground(
        const QPixmap& source, const QMargins& borders, const QColor& active, const QColor& inactive);
    void Paint(QWidget* window) const;

    // The pictures the window shows at that size, active and inactive.
    QPixmap Background(const QSize& size) const;
    QPixmap InactiveBackground(const QSize& size) const;

private:
    // Recoloured when first asked for: a window that opens active does not pay for it at start.
    const QPixmap& Inactive() const;
    QPixmap AtSize(const QPixmap& picture, const QSize& size) const;

    QPoint dragOffset_;
    bool dragging_ = false;
    QPixmap background_;
    bool tiled_ = false;
    QMargins borders_;
    QColor active_;
    QColor inactive_;
    mutable QPixmap inactiveBackground_;
    mutable bool inactiveMade_ = true;
};

}
}
}
