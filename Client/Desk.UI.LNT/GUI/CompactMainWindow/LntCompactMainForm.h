#pragma once

#include "GUI/VozidForm.h"

#include <QPoint>
#include <QRect>
#include <QSize>

namespace Tovik {
namespace GUI {
namespace CompactMainWindow {

// The small main window (423 × 298): title bar with three small buttons, the operator's logo, the
// connection and Wi-Fi view areas with their two switch buttons, and a footer of two buttons.
// Built in code; the unit styles, words and wires it.
class LntCompactMainForm : public VozidForm
{
    Q_OBJECT
public:
    explicit LntCompactMainForm(const QString& nodePath);
    ~LntCompactMainForm() override;
};

// Where a window of `frame` size opens: in the corner of the screen's available area next to the
// panel, which lies on the side where `available` falls short of `screen`. No panel (equal
// rectangles) means the bottom-right corner.
QPoint TrayCornerPosition(const QRect& screen, const QRect& available, const QSize& frame);

// Moves the window's frame to TrayCornerPosition on the window's screen.
void MoveToTrayCorner(QWidget* window);

}
}
}
