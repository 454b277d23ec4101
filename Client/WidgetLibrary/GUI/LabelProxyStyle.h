#pragma once

#include <QProxyStyle>

namespace Tovik {
namespace GUI {

// The style of the buttons' picture labels: a disabled label shows its picture unchanged, since
// the buttons bring their own disabled pictures.
class LabelProxyStyle : public QProxyStyle
{
    Q_OBJECT
public:
    LabelProxyStyle();

    QPixmap generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap, const QStyleOption* option) const override;
};

}
}
