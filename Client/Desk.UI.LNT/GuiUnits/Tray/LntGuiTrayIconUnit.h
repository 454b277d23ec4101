#pragma once

#include "GuiUnits/GuiTrayIconUnit.h"

namespace Tovik {
namespace GuiUnits {

// The operator's notification-area icon at "App.SystemTray": the icon and tooltip of the published
// state with the unread-messages overlay, the Wi-Fi offer and automatic-disconnection balloons with
// what a click on them does, and the context menu with its items shown by state.
class LntGuiTrayIconUnit : public GuiTrayIconUnit
{
public:
    static const QString WifiNetworkFoundBalloonContext;
    static const QString AutomaticDisconnectBalloonContext;

    explicit LntGuiTrayIconUnit(const QString& id = QStringLiteral("SystemTray"));
    ~LntGuiTrayIconUnit() override;

    void Init() override;
    void updateLocalization() override { UpdateIconAndToolTip(); }

    static QString GetToolTipTitle(const QString& deviceName);
    static QString GetTechnologyText();
    void UpdateIconAndToolTip();

private:
    void SetIconWithOverlay(const QIcon& icon);
    void OnCreated();
    void OnPropertyChanged(QString name, QVariant value);
    void OnWifiNetworkFound(QString networkName, QString second, QString profileName, QString adapterId);
    void OnAutomaticDisconnection();
    void OnBalloonClicked();
    void ShowMainWindow();
    void AddMenu();
    void UpdateMenuTexts();
    void RefreshMenu();
    // Item predicates, read from "App.Properties" when the menu asks.
    bool NotLocked();
    bool CanConnect();
    bool CanDisconnect();
    bool WifiItemsAllowed();
    bool WifiIsOn();
    bool WifiIsOff();
    bool Never() { return false; }
    bool MainOnWifiOff();
    bool MainOffWifiOn();
    bool AllOff();
    // Item triggers.
    void OpenMainWindow();
    void OpenSelfCare();
    void Connect();
    void Disconnect();
    void TurnOnWifi();
    void TurnOffWifi();
    void TurnOnMainDevice();
    void TurnOffAllDevices();
    void Exit();

    QString offeredNetworkName_;
    QString offeredSecondString_;
    QString offeredProfileName_;
    QString offeredAdapterId_;
    bool exitAfterDisconnect_ = false;
};

}
}
