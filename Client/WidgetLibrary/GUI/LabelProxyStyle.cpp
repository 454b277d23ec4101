/*
 * Hands the base style Normal in place of Disabled, so a disabled label's picture is not greyed.
 */
#include "GUI/LabelProxyStyle.h"

namespace Tovik {
namespace GUI {

// The cast chooses between the QStyle and QString constructors.
LabelProxyStyle::LabelProxyStyle()
    : QProxyStyle(static_cast<QStyle*>(nullptr))
{
}

QPixmap LabelProxyStyle::generatedIconPixmap(QIcon::Mode mode, const QPixmap& pixmap, const QStyleOption* option) const
{
    return QProxyStyle::generatedIconPixmap(mode == QIcon::Disabled ? QIcon::Normal : mode, pixmap, option);
}

}
}
