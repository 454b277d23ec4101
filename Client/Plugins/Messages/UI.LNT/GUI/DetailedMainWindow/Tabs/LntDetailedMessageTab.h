#pragma once

#include <QFrame>
#include <QItemDelegate>

class QComboBox;
class QTableView;

namespace Tovik {
namespace GUI {
class Button;
class Label;

// Item delegate that draws no focus rectangle.
class NoFocusItemDelegate : public QItemDelegate
{
public:
    using QItemDelegate::QItemDelegate;

protected:
    void drawFocus(QPainter*, const QStyleOptionViewItem&, const QRect&) const override { }
};

namespace DetailedMainWindow {
namespace Tabs {

// The messages page of the detailed main window: the buttons panel (New SMS, the USSD list, the
// hidden New USSD button, the title) above the message table.
class LntDetailedMessageTab : public QFrame
{
    Q_OBJECT

public:
    LntDetailedMessageTab();
    ~LntDetailedMessageTab() override;

    struct Widgets
    {
        QFrame* ButtonsPanelFrame = nullptr;
        Button* NewSmsButton = nullptr;
        Button* NewUssdButton = nullptr;
        Label* TitleLabel = nullptr;
        QComboBox* UssdComboBox = nullptr;
        QTableView* MessagesTable = nullptr;
    } Gui;
};

}
}
}
}
