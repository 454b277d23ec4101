/*
 * Swallows the focus frame primitive and forwards every other one to the base style unchanged.
 */
#include "GUI/NoFocusProxyStyle.h"

namespace Tovik {
namespace GUI {

void NoFocusProxyStyle::drawPrimitive(
    PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (element == PE_FrameFocusRect)
        return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

}
}
