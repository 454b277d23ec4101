#pragma once

#include <QObject>

class QAbstractItemView;

namespace Tovik {
namespace GUI {

// Shows the whole text of an item view's cell that the view cuts with an ellipsis as the cell's
// tooltip, where the model gives the cell no tooltip of its own. Lives as long as the view.
class CutCellToolTips : public QObject
{
public:
    static void Install(QAbstractItemView* view);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CutCellToolTips(QAbstractItemView* view);

    QAbstractItemView* view_;
};

}
}
