#pragma once

#include "GuiUnits/GuiTrayIconUnit.h"

namespace Tovik {
namespace GuiUnits {

// The operator's notification-area icon at "App.SystemTray": the icon and tooltip of the published
// state with the unread-messages overlay, and the Wi-Fi offer and automatic-disconnection balloons
// with what a click on them does.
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

    QString offeredNetworkName_;
    QString offeredSecondString_;
    QString offeredProfileName_;
    QString offeredAdapterId_;
};

}
}
