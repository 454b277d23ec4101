/*
 * Finds a page's tab through its index in the tab bar, to tell its text and rectangle.
 */
#include "GUI/TabWidget.h"

#include <QTabBar>

namespace Tovik {
namespace GUI {

TabWidget::TabWidget(QWidget* parent)
    : QTabWidget(parent)
{
}

QString TabWidget::getTabText(int index) const
{
    const QTabBar* bar = tabBar();
    return bar == nullptr ? QString() : bar->tabText(index);
}

QString TabWidget::getTabText(QWidget* page) const { return getTabText(indexOf(page)); }

QRect TabWidget::getTabRect(QWidget* page) const
{
    const QTabBar* bar = tabBar();
    const int index = indexOf(page);
    if (bar == nullptr || index < 0)
        return QRect();
    const QRect rect = bar->tabRect(index);
    // The bar's rectangle is in its own coordinates, so both corners are mapped to this widget.
    return QRect(bar->mapTo(this, rect.topLeft()), bar->mapTo(this, rect.bottomRight()));
}

}
}
