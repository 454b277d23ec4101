#pragma once

#include <QProxyStyle>

namespace Tovik {
namespace GUI {

// Draws everything its base draws except focus frames; any number of widgets may share one.
class NoFocusProxyStyle : public QProxyStyle
{
public:
    void drawPrimitive(
        PrimitiveElement element, const QStyleOption* option, QPainter* painter, const QWidget* widget) const override;
};

}
}
