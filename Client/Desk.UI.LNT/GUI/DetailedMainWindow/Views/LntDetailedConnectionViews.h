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

// The frame the connection views share: a fixed form named after its class, with the network's
// title and the signal picture.
class LntDetailedConnectionView : public QWidget
{
    Q_OBJECT
public:
    Label* titleLabel = nullptr;
    QLabel* connectionIcon = nullptr;

protected:
    LntDetailedConnectionView(const char* className, QWidget* parent, Qt::WindowFlags flags);
};

// The modem has found a network: its name, the signal level and Connect.
class LntDetailedReadyToConnectView : public LntDetailedConnectionView
{
    Q_OBJECT
public:
    explicit LntDetailedReadyToConnectView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    Label* additionalTextLabel = nullptr;
    Button* connectButton = nullptr;
    QLabel* readyIcon = nullptr;
};

// The modem is connected: network name, signal, speed, technology at home or in roaming, balance
// and Disconnect.
class LntDetailedConnectedView : public LntDetailedConnectionView
{
    Q_OBJECT
public:
    explicit LntDetailedConnectedView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    Label* informationalLabel = nullptr;
    Button* disconnectButton = nullptr;
    QLabel* connectionModeLabel = nullptr;
    QLabel* connectionModeRoamingLabel = nullptr;
    Label* balanceValueLabel = nullptr;
    QLabel* balanceIcon = nullptr;
};

// The Wi-Fi adapter has found networks or is connected: a title that may be a link, the signal
// quality and Turn off; the connected form also has a caption above the network name (its
// titleLabel; the other forms have none).
class LntDetailedWifiNetworkView : public LntDetailedConnectionView
{
    Q_OBJECT
public:
    Label* titleButton = nullptr;
    Button* wifiOffButton = nullptr;

protected:
    LntDetailedWifiNetworkView(const char* className, bool caption, QWidget* parent, Qt::WindowFlags flags);
};

TOVIK_LNT_DETAILED_VIEW(LntDetailedWifiReadyToConnectView, LntDetailedWifiNetworkView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedWifiNoNetworkView, LntDetailedWifiNetworkView)
TOVIK_LNT_DETAILED_VIEW(LntDetailedWifiConnectedView, LntDetailedWifiNetworkView)

// A network was found and the service will connect by itself: name, signal, countdown, Connect.
class LntDetailedWaitAutoconnectView : public LntDetailedConnectionView
{
    Q_OBJECT
public:
    explicit LntDetailedWaitAutoconnectView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    Button* connectButton = nullptr;
    Label* autoconnectTextLabel = nullptr;
    QLabel* readyIcon = nullptr;
    Label* additionalTextLabel = nullptr;
};

// Connecting failed: the text, the signal level and an error mark.
class LntDetailedConnectionFailView : public LntDetailedConnectionView
{
    Q_OBJECT
public:
    explicit LntDetailedConnectionFailView(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    QLabel* errorIcon = nullptr;
};

}
}
}
}
