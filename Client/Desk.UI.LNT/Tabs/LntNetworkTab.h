#pragma once

#include "GuiUnits/DetailedMainWindow/Tabs/DetailedTabUnit.h"
#include "Tabs/LntTabSupport.h"

#include <QFrame>

class QLabel;

namespace Tovik {
namespace GUI {
class Label;

namespace DetailedMainWindow {
namespace Tabs {

// Live figures of the modem (left) and the Wi-Fi adapter (right), six rows each.
class LntDetailedNetworkTab : public QFrame
{
    Q_OBJECT
public:
    explicit LntDetailedNetworkTab(QWidget* parent = nullptr);

    Label* TitleLabel = nullptr;
    QLabel* MainConnectionIcon = nullptr;
    QLabel* WifiConnectionIcon = nullptr;
    Label* WifiTitleLabel = nullptr;
    // Main rows then Wi-Fi rows: max session speed, current speed, data, signal, IP address, network name.
    GuiUnits::DetailedMainWindow::Tabs::LntValueRow rows[12];

    Label* MaxSessionSpeedValueLabel(bool wifi) const { return rows[wifi ? 6 : 0].value; }
    Label* CurrentSpeedValueLabel(bool wifi) const { return rows[wifi ? 7 : 1].value; }
    Label* DataReceivedSentValueLabel(bool wifi) const { return rows[wifi ? 8 : 2].value; }
    Label* SignalLabel(bool wifi) const { return rows[wifi ? 9 : 3].caption; }
    Label* SignalValueLabel(bool wifi) const { return rows[wifi ? 9 : 3].value; }
    Label* IpAddressValueLabel(bool wifi) const { return rows[wifi ? 10 : 4].value; }
    Label* NetworkNameValueLabel(bool wifi) const { return rows[wifi ? 11 : 5].value; }
};

}
}
}

namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

// Shows what "App.Properties" holds; refreshed on every change of a watched property.
class LntDetailedNetworkTabUnit : public DetailedTabUnit
{
public:
    explicit LntDetailedNetworkTabUnit(const QString& id);

    void Init() override;
    void updateLocalization() override;
    // A byte count with the network texts of the client catalogue.
    static QString FormatBytes(qint64 bytes);

protected:
    QWidget* CreateWidget() override;
    void InitWidget() override;

private:
    Tovik::GUI::DetailedMainWindow::Tabs::LntDetailedNetworkTab* Existing();
    void UpdateAll();
    void ClearAll();
    void UpdateMainColumn();
    void UpdateWifiColumn();
    void ShowTraffic(bool wifi);

    // The tab shows the cleared picture of the current texts: until the application runs, no
    // change of a watched property alters it.
    bool cleared_ = false;
};

}
}
}
}
