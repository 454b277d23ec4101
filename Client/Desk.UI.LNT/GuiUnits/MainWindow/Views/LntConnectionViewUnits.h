#pragma once

#include "GuiUnits/MainWindow/Views/LntViewUnit.h"

#include <cstdint>

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Views {
class LntDetailedConnectedView;
class LntDetailedReadyToConnectView;
class LntDetailedWifiNetworkView;
class LntDetailedWaitAutoconnectView;
class LntDetailedConnectionFailView;
}
}
}
namespace GuiUnits {
namespace MainWindow {
namespace Views {

// A view with Connect, which the service refuses to a login that may not change the connection:
// the refusal takes the place of the view's line under the title until the next Connect, or until
// the view goes. Only the current view takes it.
class LntConnectViewUnit : public LntViewUnit
{
public:
    void OnActivated() override;
    void OnDeactivated() override;

protected:
    using LntViewUnit::LntViewUnit;

    // Call from Init.
    void WatchRefusal();
    // The view's own line, or the refusal while there is one.
    void ShowAdditionalText();
    // Run on Connect: the refusal goes until the service answers again.
    void ForgetRefusal();
    virtual QString AdditionalText() = 0;
    virtual GUI::Label* AdditionalLabel() = 0;

private:
    bool current_ = false;
    bool refused_ = false;
};

// The modem has found a network; Connect asks the service to connect.
class LntReadyToConnectViewUnit : public LntConnectViewUnit
{
public:
    explicit LntReadyToConnectViewUnit(const QString& id);
    void Init() override;

protected:
    QWidget* CreateWidget() override;
    void StyleWidget() override;
    void Localize() override;
    QString AdditionalText() override;
    GUI::Label* AdditionalLabel() override;

private:
    GUI::DetailedMainWindow::Views::LntDetailedReadyToConnectView* View();
};

// The modem is connected: speed, technology, roaming and balance follow the state properties.
class LntConnectedViewUnit : public LntViewUnit
{
public:
    explicit LntConnectedViewUnit(const QString& id);
    void Init() override;

protected:
    QWidget* CreateWidget() override;
    void StyleWidget() override;
    void Localize() override;

private:
    GUI::DetailedMainWindow::Views::LntDetailedConnectedView* View();
    void ShowSpeed();
    void ShowTechnology();
    void ShowBalance(const QString& balance);
};

// The Wi-Fi views with a title that is a link where the system has a network centre: the one with
// networks found and the connected one, which names the network.
class LntWifiNetworkViewUnit : public LntViewUnit
{
public:
    void Init() override;

protected:
    enum Kind
    {
        NetworksFound,
        Connected,
        NoNetworks,
    };
    LntWifiNetworkViewUnit(const QString& id, Kind kind);

    void StyleWidget() override;
    void Localize() override;

private:
    GUI::DetailedMainWindow::Views::LntDetailedWifiNetworkView* View();
    void RenderTitle();

    Kind kind_;
};

class LntWifiReadyToConnectViewUnit : public LntWifiNetworkViewUnit
{
public:
    explicit LntWifiReadyToConnectViewUnit(const QString& id);

protected:
    QWidget* CreateWidget() override;
};

class LntWifiNoNetworkViewUnit : public LntWifiNetworkViewUnit
{
public:
    explicit LntWifiNoNetworkViewUnit(const QString& id);

protected:
    QWidget* CreateWidget() override;
};

class LntWifiConnectedViewUnit : public LntWifiNetworkViewUnit
{
public:
    explicit LntWifiConnectedViewUnit(const QString& id);

protected:
    QWidget* CreateWidget() override;
};

// The service will connect by itself at an announced moment: the seconds left count down while
// the view is current, and Connect connects at once.
class LntWaitAutoconnectViewUnit : public LntConnectViewUnit
{
public:
    explicit LntWaitAutoconnectViewUnit(const QString& id);
    ~LntWaitAutoconnectViewUnit() override;
    void Init() override;
    void OnActivated() override;
    void OnDeactivated() override;

protected:
    QWidget* CreateWidget() override;
    void StyleWidget() override;
    void Localize() override;
    QString AdditionalText() override;
    GUI::Label* AdditionalLabel() override;

private:
    GUI::DetailedMainWindow::Views::LntDetailedWaitAutoconnectView* View();
    void SetConnectTime(const QVariant& time);
    void UpdateCountdown();

    // The seconds left when the connect time came, and the tick count then; the count runs on
    // the monotonic clock, so a change of the wall clock does not disturb it.
    long long secondsAtStart_ = 0;
    uint64_t startTick_ = 0;
    unsigned int timerId_ = 0;
};

class LntConnectionFailViewUnit : public LntViewUnit
{
public:
    explicit LntConnectionFailViewUnit(const QString& id);
    void Init() override;

protected:
    QWidget* CreateWidget() override;
    void StyleWidget() override;
    void Localize() override;

private:
    GUI::DetailedMainWindow::Views::LntDetailedConnectionFailView* View();
};

}
}
}
}
