#pragma once

#include "GuiUnits/DetailedMainWindow/Tabs/DetailedTabUnit.h"
#include "GuiUnits/DetailedMainWindow/Tabs/LntDetailedMessageTableModel.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Tabs {
class LntDetailedMessageTab;
}
}
}

namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

// The messages tab of the detailed main window ("MessagesTab"). The plug-in core feeds it through
// its actions and hears its events by path. The list lives in the unit, so feeding it makes no page;
// the page is made when it is first shown or asked for, and shows the list held by then.
// The buttons and the USSD list follow "AppState" and "MainState"; the list holds "UssdCommands"
// in the catalogue's language and ends with "New USSD". GUI thread only.
class LntDetailedMessageTabUnit : public DetailedTabUnit
{
public:
    LntDetailedMessageTabUnit();
    ~LntDetailedMessageTabUnit() override;

    void Init() override;
    void updateLocalization() override;

protected:
    QWidget* CreateWidget() override;
    // The USSD list is sized in InitWidget by fonts that a place in the window changes.
    bool MovesNewWidgetBeforeInit() const override { return false; }
    void InitWidget() override;

private:
    // Null while there is no page.
    GUI::DetailedMainWindow::Tabs::LntDetailedMessageTab* Tab();

    void UpdateNetworkMessages(const QVector<QSharedPointer<Network::Message>>& messages);
    void AddNetworkMessage(const QSharedPointer<Network::Message>& message);
    void UpdateNetworkMessage(const QSharedPointer<Network::Message>& message);
    void RemoveNetworkMessage(const QString& messageId);
    void ClearNetworkMessages();

    void FitFixedColumns();
    void UpdateControlsState();
    void FillUssdCommands();
    void AdjustUssdComboBoxPopup();
    void UssdComboBox_Activated(int index);
    void MessagesTable_CustomContextMenuRequested(const QPoint& position);
    void MessagesTable_DoubleClicked(const QModelIndex& index);
    void OpenMessageAction_Triggered();
    void RemoveMessageAction_Triggered();
    void Model_UnreadMessagesCountChanged(int count);
    void RaiseOpenMessage(const QModelIndex& index);

    QPointer<QMenu> menu_;
    QPointer<QAction> openMessageAction_;
    QPointer<QAction> removeMessageAction_;
    LntDetailedMessageTableModel model_;
};

}
}
}
}
