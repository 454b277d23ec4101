/*
 * Answers tooltip requests on an item view's viewport. Install puts a filter object there;
 * eventFilter finds the cell under the mouse, measures its content with the view's own delegate
 * and shows the display text when the cell is too narrow for it. In the other cases it returns
 * false, and the event goes on to the viewport as usual.
 */
#include "GUI/CutCellToolTips.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QToolTip>

namespace Tovik {
namespace GUI {

CutCellToolTips::CutCellToolTips(QAbstractItemView* view)
    : QObject(view)
    , view_(view)
{
}

void CutCellToolTips::Install(QAbstractItemView* view)
{
    // Item positions and tooltip events belong to the viewport, so the filter sits there, while
    // the view is its parent and deletes it.
    view->viewport()->installEventFilter(new CutCellToolTips(view));
}

bool CutCellToolTips::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ToolTip || watched != view_->viewport() || view_->textElideMode() == Qt::ElideNone)
        return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = view_->indexAt(help->pos());
    // The model's own tooltip (a message's state) is the view's to show.
    if (!index.isValid() || !index.data(Qt::ToolTipRole).toString().isEmpty())
        return false;
    const QString text = index.data(Qt::DisplayRole).toString();
    QAbstractItemDelegate* delegate = view_->itemDelegate(index);
    if (text.isEmpty() || delegate == nullptr)
        return false;
    // The cell is cut where its delegate needs more room than the column gives.
    const QRect cell = view_->visualRect(index);
    // The delegate's size hint depends on font, icon size and elide mode, so the option has to
    // repeat the view's settings or the measured width would not match the drawn cell.
    QStyleOptionViewItem option;
    option.initFrom(view_->viewport());
    option.rect = cell;
    option.font = view_->font();
    option.fontMetrics = view_->fontMetrics();
    const int icon = view_->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, view_);
    option.decorationSize = view_->iconSize().isValid() ? view_->iconSize() : QSize(icon, icon);
    option.textElideMode = view_->textElideMode();
    // A hint of 120 in a column of 100 counts as cut; a hint of exactly 100 fits.
    if (delegate->sizeHint(option, index).width() <= cell.width())
        return false;
    // Given the cell's rectangle, Qt hides the tooltip once the mouse leaves that cell.
    QToolTip::showText(help->globalPos(), text, view_->viewport(), cell);
    return true;
}

}
}
