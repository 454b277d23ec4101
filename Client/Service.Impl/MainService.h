#pragma once

#include "Network/DeviceConnectionMode.h"
#include "Network/DeviceInfo.h"
#include "Network/DeviceKind.h"
#include "Network/DeviceState.h"
#include "Network/Message.h"
#include "Network/MessageReceipt.h"
#include "Network/NetworkStatistics.h"
#include "Network/State.h"
#include "System/CriticalSection.h"
#include "System/DateTime.h"
#include "System/PlainTextProperties.h"
#include "System/Service.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <vector>

namespace Tovik {

namespace Network {
class Device;
class DeviceInfo;
}
namespace Communication {
class VozidProxy;
}
class ConnectionStateMachine;
class MainServiceConnectionHost;

// The service program's one service object: brings the managers and devices up and down, reacts
// to power, address, device-tree and content events, and holds the state the clients see. Every
// change of its state runs on its invoker, "MainService::Invoker".
class MainService : public System::Service
{
    // The main-device change hands the active profile on through the host.
    friend class MainServiceConnectionHost;

public:
    using MessagePointer = QSharedPointer<Network::Message>;
    using MessageList = QList<MessagePointer>;
    using NetworkMap = QMap<quint32, QString>;

    static const char* const ServiceName;
    static const char* const ServiceDescription;
    static const char* const BuildVersion;
    static const char* const ContentMutexName;
    // How long a user's change of the message store may wait for the disk: a kill within it loses
    // the read marks and removals of at most that time (a removed message comes back), never a
    // received or sent message.
    static const int MessageSaveDelayMs = 250;
    // How often a save is tried again while a device's message waits for the disk (the modem keeps
    // it until then): on its own, not only when something else changes the store.
    static constexpr int MessageSaveRetryMs = 5000;

    static MainService* GetInstance();
    ~MainService() override;

    // Application mode: makes a new invoker the service's and runs the start on it; returns when
    // the start has run.
    void StartOnOwnInvoker();
    // Application mode: the stop, run on the invoker, which is disposed by it.
    void StopOnOwnInvoker();

    Network::Device* GetCurrentMainDevice();
    Network::Device* GetCurrentWifiDevice();
    Network::Device* GetCurrentFixedDevice();
    Network::STATE GetState();
    // The connection state machine of the current main device; null while the service is stopped.
    std::shared_ptr<ConnectionStateMachine> GetConnection();
    Network::STATE GetDisplayedState();
    QString GetContentFolder();
    QString GetContentUsageMarker();

    void SetAutoNetworkSelection();
    void Invoker_SetFixedPreferredAdapterId(QString adapterId);

    // Balance: the service's thread, which runs the balance manager's reply time-outs.
    QSharedPointer<System::SynchronizeInvoke> GetBalanceTimerInvoker() const { return GetInvoker(); }

    // From the update manager's thread, after it installed content.
    void NotifyContentUpdated(QString contentPath, QStringList contentIds);

    // The targeting parameters the start gives the update manager.
    static System::PlainTextProperties BuildTargetingParameters();
    // The greatest of "Content" and the "Content.*" sub-folders, their numbers compared by value.
    static QString ChooseContentFolderName(const QStringList& contentFolderNames);
    // How long the start (and the installation of parked content) waits for the content lock
    // before it goes on without it.
    static void SetContentLockTimeout(unsigned int seconds);
    static unsigned int GetContentLockTimeout();
    // How long after the first main device of a start-up turn-on it is turned on.
    static const int StartupTurnOnDelayMs = 2000;

    // The tick of the last wake-up check; for the timer routine.
    void Invoker_DetectPossibleWakeup();
    void Invoker_TimerRoutine();
    void ChooseContentFolder();
    void DeleteContentUsageMarker();
    void Invoker_ProcessContentUpdated();

    // Client link: the state push of a new client, the troubleshooter's context and the client's requests
    void InitializeGUI(unsigned int sessionId);
    // The push to one connection, which alone receives it however many share its session.
    void InitializeGUI(const QSharedPointer<Communication::VozidProxy>& vozid);
    void FillContext(QMap<QString, QString>& context);
    static void FillContext(QMap<QString, QString>& context, Network::STATE state,
        const Network::NetworkStatistics& main, const Network::DeviceInfo& mainInfo);
    void StartConnectingIfReadyToConnect();
    void StartScanning();
    void StartConnecting();
    void StartDisconnecting();
    void TurnOnDevice();
    void TurnOffDevice();

    // Traffic accounting, Wi-Fi and fixed devices, small requests
    void Invoker_UpdateNetworkStatistics();
    // One tick at the given time; the timer's tick passes the wall clock.
    void Invoker_UpdateNetworkStatisticsAt(System::DateTime now);
    // Writes the counters and the last update time now, whatever the interval.
    void SaveTraffic();
    Network::WIFI_STATE GetWifiState();
    Network::FIXED_STATE GetFixedState();
    Network::NetworkStatistics GetNetworkStatisticsWifi();
    Network::NetworkStatistics GetNetworkStatisticsFixed();
    void UpdateWifiState(Network::WIFI_STATE newState);
    void UpdateFixedState(Network::FIXED_STATE newState);
    void ClearNotifiedPreferredWifiNetworks();
    void CheckPreferredWifiNetworks();
    void NotifyUserDiscardsServiceMeter();
    void TurnOffFixed();
    void TurnOnFixed();
    void TurnOffWifi();
    void TurnOnWifi();
    void Invoker_ProcessCurrentWifiDeviceChanged(Network::DEVICE_KIND kind);
    void Invoker_ProcessWifiDeviceStateChanged(Network::DEVICE_KIND kind, Network::DEVICE_STATE deviceState);
    void Invoker_TurnOffWifiDevice(Network::DEVICE_KIND kind);
    void Invoker_TurnOnWifiDevice(Network::DEVICE_KIND kind);
    void Invoker_ProcessCurrentFixedDeviceChanged(Network::DEVICE_KIND kind);
    void Invoker_ProcessFixedDeviceStateChanged(Network::DEVICE_KIND kind, Network::DEVICE_STATE deviceState);
    void Invoker_TurnOffFixedDevice(Network::DEVICE_KIND kind);
    void Invoker_TurnOnFixedDevice(Network::DEVICE_KIND kind);

    // Update manager: the mobile connection's state and a plugged device's model for the targeting.
    void SetUpdatesWwanConnected(bool connected);

protected:
    void Invoker_OnStart() override;
    void Invoker_OnStop() override;
    void Invoker_OnShutdown() override;
    void Invoker_OnPowerEvent(unsigned long eventType) override;
    void Invoker_OnGlobalDeviceInserted(QString devicePath) override;
    void Invoker_OnGlobalDeviceRemoved(QString devicePath) override;
    void Invoker_OnGlobalIpAddressChanged() override;

private:
    MainService();
    MainService(const MainService&) = delete;
    MainService& operator=(const MainService&) = delete;

    void Invoker_SetAutoNetworkSelection();
    void Subscribe(bool subscribe);
    void RestoreTrafficCounters();

    // The handlers of the device-manager, message-store and profile-store events; what each
    // does with the event belongs to the connection, device-event and relay code.
    void MessageManager_MessageAdded(MessagePointer message);
    void MessageManager_MessageUpdated(MessagePointer message);
    void MessageManager_MessageRemoved(MessagePointer message);
    void MessageManager_DeletedMessagesCacheUpdated(MessageList messages);
    // A user's own change (read, removed) is saved with the others of the next moments: at most
    // MessageSaveDelayMs after the first one unsaved. Anything else is saved before it is reported.
    void SaveMessagesSoon();
    // The save in delayMs; one due sooner stays.
    void SaveMessagesIn(int delayMs);
    void Invoker_SaveMessagesRoutine();
    void DeviceManager_CurrentMainDeviceChanged(Network::DEVICE_KIND kind);
    void DeviceManager_CurrentWifiDeviceChanged(Network::DEVICE_KIND kind);
    void DeviceManager_CurrentFixedDeviceChanged(Network::DEVICE_KIND kind);
    void DeviceManager_DeviceStateChanged(Network::DEVICE_KIND kind, Network::DEVICE_STATE state);
    void DeviceManager_ScanningSucceeded(Network::DEVICE_KIND kind, QString networkName, QString baseStationId,
        int signalQuality, int signalStrength, double referenceSignalQuality, int referenceSignalStrength,
        int signalQualityPercent);
    void DeviceManager_ScanningFailed(Network::DEVICE_KIND kind);
    void DeviceManager_ConnectionFailed(Network::DEVICE_KIND kind, QString phase);
    void DeviceManager_IpAddressChanged(Network::DEVICE_KIND kind, QString ipAddress);
    void DeviceManager_BatteryStatusChanged(Network::DEVICE_KIND kind, bool isDischarging, int batteryLevel);
    void DeviceManager_MessageReceived(
        Network::DEVICE_KIND kind, MessagePointer message, Network::MessageReceipt receipt);
    void DeviceManager_MessageSendingStarted(Network::DEVICE_KIND kind, MessagePointer message);
    void DeviceManager_MessageSendingSucceeded(Network::DEVICE_KIND kind, QString messageId, int messageNumber);
    void DeviceManager_MessageSendingFailed(Network::DEVICE_KIND kind, QString messageId, int errorCode);
    void DeviceManager_EnterPasswordCompleted(Network::DEVICE_KIND kind, bool success);
    void DeviceManager_ResetPasswordCompleted(Network::DEVICE_KIND kind, bool success);
    void DeviceManager_ChangePasswordCompleted(Network::DEVICE_KIND kind, bool success);
    void DeviceManager_EnablePasswordCompleted(Network::DEVICE_KIND kind, bool success);
    void DeviceManager_DisablePasswordCompleted(Network::DEVICE_KIND kind, bool success);
    void DeviceManager_EnterCardUnlockCodeCompleted(Network::DEVICE_KIND kind, bool success);
    void DeviceManager_ConnectionModePreferenceChangeCompleted(Network::DEVICE_KIND kind, bool success);
    void DeviceManager_DeviceInfoChanged(Network::DEVICE_KIND kind);
    void DeviceManager_NetworkListRetrievalCompleted(Network::DEVICE_KIND kind, bool success, NetworkMap networks);
    void DeviceManager_NetworkSelectionCompleted(Network::DEVICE_KIND kind, bool success);
    void DeviceManager_DeviceMessageCacheInitialized(
        Network::DEVICE_KIND kind, MessageList messages, Network::MessageReceipt receipt);
    void DeviceManager_MessageDeletedFromCache(Network::DEVICE_KIND kind, MessagePointer message);

    Network::Device* DeviceOfKind(Network::DEVICE_KIND kind);
    // The connection's main statistics record (a spare one before the connection exists); the
    // caller holds lock_.
    Network::NetworkStatistics& MainRecord();
    void Invoker_ProcessCurrentMainDeviceChanged(Network::DEVICE_KIND kind);
    // The state push to the first connection of the session, or to only that connection when given.
    void PushState(unsigned int sessionId, const Communication::VozidProxy* only);

    System::CriticalSection lock_;
    unsigned int startupTurnOnTimerId_;
    System::CriticalSection messageSaveLock_;
    unsigned int messageSaveTimerId_ = 0;
    bool messageSavePending_ = false;
    int messageSaveDelayMs_ = 0;
    Network::WIFI_STATE wifiState_;
    Network::FIXED_STATE fixedState_;
    Network::DEVICE_KIND currentMainDeviceKind_;
    Network::DEVICE_KIND currentWifiDeviceKind_;
    Network::DEVICE_KIND currentFixedDeviceKind_;
    Network::NetworkStatistics networkStatisticsWifi_;
    Network::NetworkStatistics networkStatisticsFixed_;
    System::DateTime lastTrafficUpdateTime_;
    System::DateTime lastTrafficSaveTime_;
    // The counters as last stored (empty before the first save): unchanged ones are not written again.
    QVector<qint64> savedTraffic_;
    System::DateTime wifiConnectedTime_;
    System::DateTime fixedConnectedTime_;
    QSet<QString> notifiedPreferredWifiNetworks_;
    System::DateTime lastPreferredWifiNetworkNotificationTime_;
    QString contentFolder_;
    QString contentUsageMarker_;
    quint32 lastWakeupCheckTick_;
    std::unique_ptr<MainServiceConnectionHost> connectionHost_;
    // One per start, released by the stop.
    std::shared_ptr<ConnectionStateMachine> connection_;

    // SIM operations, message and device relays, network selection, profiles and targeting
public:
    void SetConnectionModePreference(Network::DEVICE_CONNECTION_MODE_PREFERENCE value);
    void EnterDeviceCardUnlockCode(QString code);
    void EnterDevicePassword(QString password);
    void EnableDevicePassword(QString password);
    void DisableDevicePassword(QString password);
    void ChangeDevicePassword(QString oldPassword, QString newPassword);
    void ResetDevicePassword(QString masterPassword, QString newPassword);
    void SelectNetwork(quint32 networkId);
    void RetrieveNetworkList();
    void SetFixedPreferredAdapterId(QString adapterId);
    void NetworkProfileManager_ProfileListUpdated();
    void NetworkProfileManager_ActiveProfileUpdated();
    // Works the identities out from the current main device and hands them to the update targeting.
    void UpdateTargetingParameters();
    // The current_* and cached_* keys for the technology; false for a technology that has none.
    static bool BuildIdentityParameters(Network::NETWORK_TECHNOLOGY technology, const Network::DeviceInfo& info,
        System::PlainTextProperties* parameters);
    // The country and network code at the start of an IMSI as a number; 0 when it is none.
    static unsigned int NetworkIdOfImsi(const QString& imsi);
    // A '*' for each character: codes, PINs and PUKs never reach the log in clear.
    static QString Masked(const QString& secret);

private:
    void Invoker_SetConnectionModePreference(Network::DEVICE_CONNECTION_MODE_PREFERENCE value);
    void Invoker_EnterDeviceCardUnlockCode(QString code);
    void Invoker_EnterDevicePassword(QString password);
    void Invoker_EnableDevicePassword(QString password);
    void Invoker_DisableDevicePassword(QString password);
    void Invoker_ChangeDevicePassword(QString oldPassword, QString newPassword);
    void Invoker_ResetDevicePassword(QString masterPassword, QString newPassword);
    void PostSecurityCompletion(const char* handler, Network::DEVICE_KIND kind, bool success,
        void (MainService::*step)(Network::DEVICE_KIND, bool));
    void RelaySecurityCompletion(bool success, bool connectionMode, const char* succeeded, const char* failed);
    void Invoker_ProcessConnectionModePreferenceChangeCompleted(Network::DEVICE_KIND kind, bool success);
    void Invoker_ProcessEnterCardUnlockCodeCompleted(Network::DEVICE_KIND kind, bool success);
    void Invoker_ProcessEnterPasswordCompleted(Network::DEVICE_KIND kind, bool success);
    void Invoker_ProcessEnablePasswordCompleted(Network::DEVICE_KIND kind, bool success);
    void Invoker_ProcessDisablePasswordCompleted(Network::DEVICE_KIND kind, bool success);
    void Invoker_ProcessChangePasswordCompleted(Network::DEVICE_KIND kind, bool success);
    void Invoker_ProcessResetPasswordCompleted(Network::DEVICE_KIND kind, bool success);
    void Invoker_ProcessDeviceInfoChanged(Network::DEVICE_KIND kind);
    void Invoker_ProcessBatteryStatusChanged(Network::DEVICE_KIND kind, bool isDischarging, int batteryLevel);
    void Invoker_ProcessIpAddressChanged(Network::DEVICE_KIND kind, QString ipAddress);
    void Invoker_SelectNetwork(quint32 networkId);
    void Invoker_RetrieveNetworkList();
    void Invoker_ProcessNetworkListRetrievalCompleted(Network::DEVICE_KIND kind, bool success, NetworkMap networks);
    void Invoker_ProcessNetworkSelectionCompleted(Network::DEVICE_KIND kind, bool success);
    void GiveActiveProfileToMainDevice();
    // Hands the identity parameters to the update manager's targeting.
    void GiveUpdateTargetingParameters(const System::PlainTextProperties& parameters);

    // Current main device change.
    void Invoker_StartupTurnOnTimerRoutine();
    void PushMainDeviceChange(Network::Device* device);
    void PushConnectionRecords();
    void RecordDevicePlugged(const Network::DeviceInfo& info);
};

}
