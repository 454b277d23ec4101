#pragma once

#include "GuiUnits/DetailedMainWindow/Tabs/DetailedTabUnit.h"

#include <QFrame>
#include <QPointer>

namespace Tovik {
namespace GUI {
class Button;

namespace DetailedMainWindow {
namespace Tabs {

// Two picture buttons over the area where one of the two sub-tabs is shown.
class LntDetailedOptionsTab : public QFrame
{
    Q_OBJECT
public:
    explicit LntDetailedOptionsTab(QWidget* parent = nullptr);

    QFrame* TabHeaderPlaceholder = nullptr;
    Button* NetworkTabButton = nullptr;
    Button* StatisticsTabButton = nullptr;
    QWidget* OptionsTabsPlaceholder = nullptr;
};

}
}
}

namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

// The container of the network and statistics sub-tabs; the network one is shown first.
class LntDetailedOptionsTabUnit : public DetailedTabUnit
{
public:
    explicit LntDetailedOptionsTabUnit(const QString& id);

    void Init() override;
    void updateLocalization() override;

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;

private:
    void OnApplicationInitialized();
    void OnSwitchToTab(QString tabId);
    void SelectNetworkTab();
    void SelectStatisticsTab();
    void ShowSubTab(const QString& tabId);

    QPointer<QWidget> shown_;
};

}
}
}
}
