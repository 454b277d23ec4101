#pragma once

#include <QRect>

class QLabel;
class QWidget;

namespace Tovik {
namespace GUI {
class Button;
class Label;
namespace DetailedMainWindow {
namespace Views {

// The parts the state views are made of, placed as the form designer places them.

// A text in the skin's font at that size and colour ("r, g, b"), without a border.
Label* AddViewText(
    QWidget* parent, const char* name, const QRect& geometry, int px, const char* colour, Qt::Alignment alignment);
// A frameless button; its caption's style is 13 px in the skin's font unless given.
Button* AddViewButton(
    QWidget* parent, const char* name, const QRect& geometry, const char* captionStyle = "font: 13px \"SkinNormal\";");
// A picture from the resources; a null resource leaves it empty.
QLabel* AddViewPicture(QWidget* parent, const char* name, const QRect& geometry, const char* resource);

// The grey of the views' texts.
extern const char* const kViewGrey;
// The green of a network's name and of the buttons that connect.
extern const char* const kViewGreen;
// The views are as wide as their place in the compact window; in the detailed window the group
// switch column covers their right edge, so what they show stays left of this.
constexpr int kViewVisibleWidth = 264;

}
}
}
}
