#pragma once

#include "GuiUnits/GuiTrayIconUnit.h"
#include "System/DateTime.h"

#include <QObject>
#include <QSharedPointer>

#include <cstdint>
#include <memory>

namespace Tovik {
namespace Network {
class Message;
}
namespace GuiUnits {

// The operator's notification-area icon at "App.SystemTray": the icon and tooltip of the published
// state with the unread-messages overlay and its animations, the single and double click on the
// icon, the new-message, Wi-Fi offer, automatic-disconnection and ready-to-connect balloons with
// what a click on them does, and the context menu with its items shown by state. Its timers run on
// the GUI invoker and exist from "App.Events.Initialized" on.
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
    // The operator's self-care page in the browser, or the box that says none is there; the
    // compact window's account button opens it too.
    static void OpenSelfCarePage();

    static constexpr int AnimationIntervalMs = 333;
    static constexpr int RefreshIntervalMs = 1000;
    // How often the notification area's presence is looked at: Qt tells of no change to it.
    static constexpr int HostCheckIntervalMs = 1000;

private:
    void CreateTimers();
    void OnActivated(int reason);
    void OnClickTimer();
    void OnStateChanged(QString name, QVariant value);
    void OnTimeToStartConnecting(QString name, QVariant value);
    void OnNetworkMessage(QSharedPointer<Network::Message> message);
    void ShowReadyToConnectBalloon();
    void StartAnimation();
    void OnAnimationTick();
    void StartRefreshTimer();
    void CheckHost();
    // The notification area is looked at only while it holds a window: both main windows hidden.
    void WatchWindow(QWidget* window);
    void FollowWindows();
    void StartHostWatch();
    void StartTimer(uint32_t id, void (LntGuiTrayIconUnit::*routine)(), int interval, bool runNow);
    void StopTimer(uint32_t id);
    // Sets `holds` to the condition: starting when it begins to hold, stopping `timer` when it ends.
    void FollowCondition(bool& holds, bool nowHolds, void (LntGuiTrayIconUnit::*start)(), uint32_t timer);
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

    uint32_t clickTimerId_ = 0;
    uint32_t refreshTimerId_ = 0;
    uint32_t animationTimerId_ = 0;
    uint32_t hostTimerId_ = 0;
    bool hostAvailable_ = false;
    bool watchingHost_ = false;
    std::unique_ptr<QObject> windowWatch_;
    bool isAnimating_ = false;
    int connectingAnimationPhase_ = 0;
    int scanningAnimationPhase_ = 0;
    QString offeredNetworkName_;
    QString offeredSecondString_;
    QString offeredProfileName_;
    QString offeredAdapterId_;
    System::DateTime autoconnectNoticedAt_ = System::DateTime::MinValue;
    System::DateTime timeToStartConnecting_ = System::DateTime::MinValue;
    bool isRefreshing_ = false;
    bool exitAfterDisconnect_ = false;
};

}
}
