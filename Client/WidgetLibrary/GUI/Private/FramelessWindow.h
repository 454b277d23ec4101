#pragma once

#include <QColor>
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
    void Paint(QWidget* window) const;

    const QPixmap& Background() const { return background_; }
    // Recoloured when first asked for: a window that opens active does not pay for it at start.
    const QPixmap& InactiveBackground() const;

private:
    QPoint dragOffset_;
    bool dragging_ = false;
    QPixmap background_;
    QColor active_;
    QColor inactive_;
    mutable QPixmap inactiveBackground_;
    mutable bool inactiveMade_ = true;
};

}
}
}
