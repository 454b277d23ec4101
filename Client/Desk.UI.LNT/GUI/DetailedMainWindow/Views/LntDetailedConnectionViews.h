#pragma once

#include "GUI/DetailedMainWindow/Views/LntDetailedView.h"

#include <QWidget>

class QLabel;

namespace Tovik {
namespace GUI {
class Button;
class Label;
namespace DetailedMainWindow {
namespace Views {

// The modem has found a network: its name, the signal level and Connect.
class LntDetailedReadyToConnectView : public QWidget
{
    Q_OBJECT
public:
    explicit LntDetailedReadyToConnectView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    Label* additionalTextLabel = nullptr;
    Label* titleLabel = nullptr;
    Button* connectButton = nullptr;
    QLabel* connectionIcon = nullptr;
    QLabel* readyIcon = nullptr;
};

// The modem is connected: network name, signal, speed, technology at home or in roaming, balance
// and Disconnect.
class LntDetailedConnectedView : public QWidget
{
    Q_OBJECT
public:
    explicit LntDetailedConnectedView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    Label* titleLabel = nullptr;
    QLabel* connectionIcon = nullptr;
    Label* informationalLabel = nullptr;
    Button* disconnectButton = nullptr;
    QLabel* connectionModeLabel = nullptr;
    QLabel* connectionModeRoamingLabel = nullptr;
    Label* balanceValueLabel = nullptr;
    QLabel* balanceIcon = nullptr;
};

// The Wi-Fi adapter has found networks or is connected: a title that may be a link, the signal
// quality and Turn off; the connected form also has a caption above the network name.
class LntDetailedWifiNetworkView : public QWidget
{
    Q_OBJECT
public:
    QLabel* connectionIcon = nullptr;
    Label* titleButton = nullptr;
    Button* wifiOffButton = nullptr;
    Label* titleLabel = nullptr; // connected form only

protected:
    LntDetailedWifiNetworkView(const char* className, bool caption, QWidget* parent, Qt::WindowFlags flags);
};

TOVIK_LNT_DETAILED_VIEW(LntDetailedWifiReadyToConnectView, LntDetailedWifiNetworkView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedWifiNoNetworkView, LntDetailedWifiNetworkView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedWifiConnectedView, LntDetailedWifiNetworkView)

// A network was found and the service will connect by itself: name, signal, countdown, Connect.
class LntDetailedWaitAutoconnectView : public QWidget
{
    Q_OBJECT
public:
    explicit LntDetailedWaitAutoconnectView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    QLabel* connectionIcon = nullptr;
    Button* connectButton = nullptr;
    Label* autoconnectTextLabel = nullptr;
    QLabel* readyIcon = nullptr;
    Label* titleLabel = nullptr;
    Label* additionalTextLabel = nullptr;
};

// Connecting failed: the text, the signal level and an error mark.
class LntDetailedConnectionFailView : public QWidget
{
    Q_OBJECT
public:
    explicit LntDetailedConnectionFailView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    Label* titleLabel = nullptr;
    QLabel* connectionIcon = nullptr;
    QLabel* errorIcon = nullptr;
};

}
}
}
}
