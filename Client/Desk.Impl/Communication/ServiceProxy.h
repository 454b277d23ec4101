#pragma once

#include "Communication/RemoteInvoker.h"
#include "Network/DeviceConnectionMode.h"
#include "Network/DeviceInfo.h"
#include "Network/Message.h"
#include "Network/NetworkProfile.h"
#include "Network/NetworkStatistics.h"
#include "Network/NetworkTechnology.h"
#include "Network/State.h"
#include "Statistics/VozidRawStatistics.h"
#include "System/CriticalSection.h"
#include "System/DateTime.h"
#include "Update/UpdateResult.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

Q_DECLARE_METATYPE(QFlags<Tovik::Network::NETWORK_TECHNOLOGY>)

#define SERVICE_PROXY_UNPACK(...) __VA_ARGS__

// The operations the client sends to the service, in the service's order: name, parameters,
// then the arguments as they follow the name in a call.
#define SERVICE_PROXY_OPERATIONS(X)                                                                                    \
    X(InitializeConnection,                                                                                            \
        (const QString& buildVersion, unsigned int sessionId, const QString& userSid, bool hasConsoleAccess),          \
        (, buildVersion, sessionId, userSid, hasConsoleAccess))                                                        \
    X(ProcessVozidSessionActivated, (), ())                                                                            \
    X(ProcessVozidSessionDeactivated, (), ())                                                                          \
    X(SetAutoConnect, (bool value), (, value))                                                                         \
    X(SetLedTurnedOn, (bool value), (, value))                                                                         \
    X(RestartService, (), ())                                                                                          \
    X(StopService, (), ())                                                                                             \
    X(DisableConflictingServices, (), ())                                                                              \
    X(StartScanning, (), ())                                                                                           \
    X(StartConnecting, (), ())                                                                                         \
    X(StartDisconnecting, (), ())                                                                                      \
    X(TurnOnDevice, (), ())                                                                                            \
    X(TurnOffDevice, (), ())                                                                                           \
    X(TurnOnWifi, (), ())                                                                                              \
    X(TurnOffWifi, (), ())                                                                                             \
    X(TurnOnFixed, (), ())                                                                                             \
    X(TurnOffFixed, (), ())                                                                                            \
    X(UpdateVozidStatistics, (const Statistics::VozidRawStatistics& statistics), (, statistics))                       \
    X(CheckForUpdate, (), ())                                                                                          \
    X(SetSilentUpdate, (bool value), (, value))                                                                        \
    X(SetPreferWifi, (bool value), (, value))                                                                          \
    X(DownloadUpdate, (bool isRejected), (, isRejected))                                                               \
    X(InstallFirmwareUpdate, (bool isRejected), (, isRejected))                                                        \
    X(CancelUpdateOperation, (), ())                                                                                   \
    X(ProcessUpdateInstallUserConfirmation, (), ())                                                                    \
    X(ProcessUpdateInstallationFailed, (bool isFileCorrupted), (, isFileCorrupted))                                    \
    X(ProcessExternalFirmwareUpdateInstallationFailed, (), ())                                                         \
    X(TryInstallUpdate, (), ())                                                                                        \
    X(LaunchUpdaterFromService, (const QString& directory, const QString& command, const QString& args),               \
        (, directory, command, args))                                                                                  \
    X(NotifyUserDiscardsServiceMeter, (), ())                                                                          \
    X(EnterDevicePassword, (const QString& password), (, password))                                                    \
    X(ResetDevicePassword, (const QString& masterPassword, const QString& newPassword),                                \
        (, masterPassword, newPassword))                                                                               \
    X(ChangeDevicePassword, (const QString& oldPassword, const QString& newPassword), (, oldPassword, newPassword))    \
    X(EnableDevicePassword, (const QString& password), (, password))                                                   \
    X(DisableDevicePassword, (const QString& password), (, password))                                                  \
    X(EnterDeviceCardUnlockCode, (const QString& code), (, code))                                                      \
    X(SetConnectionModePreference, (Network::DEVICE_CONNECTION_MODE_PREFERENCE preference), (, preference))            \
    X(SendNetworkMessage, (const QSharedPointer<Network::Message>& message), (, message))                              \
    X(AddNetworkMessage, (const QSharedPointer<Network::Message>& message), (, message))                               \
    X(RemoveNetworkMessage, (const QString& messageId), (, messageId))                                                 \
    X(UpdateNetworkMessageUnread, (const QString& messageId, bool unread), (, messageId, unread))                      \
    X(UpdateNetworkMessage, (const QSharedPointer<Network::Message>& message), (, message))                            \
    X(RefreshBalance, (), ())                                                                                          \
    X(AddChangeNetworkProfile, (const Network::NetworkProfile& profile), (, profile))                                  \
    X(RemoveNetworkProfile, (const QString& profileId), (, profileId))                                                 \
    X(ActivateNetworkProfile, (const QString& profileId), (, profileId))                                               \
    X(NotifyPreferredWifiNetworkAccepted, (const QString& a, const QString& b, const QString& c, const QString& d),    \
        (, a, b, c, d))                                                                                                \
    X(SetFixedPreferredAdapterId, (const QString& adapterId), (, adapterId))                                           \
    X(RetrieveNetworkList, (), ())                                                                                     \
    X(SelectNetwork, (unsigned int networkId), (, networkId))                                                          \
    X(SetAutoNetworkSelection, (), ())

// The service's reports in the service's order. M: written into "App.Properties" by the proxy;
// E: handed to the installed ServiceEvents. Name, parameters, arguments.
#define SERVICE_PROXY_CALLBACKS(M, E)                                                                                  \
    M(SetDeviceInfoMain, (Network::DeviceInfo info), (info))                                                           \
    M(SetDeviceInfoWifi, (Network::DeviceInfo info), (info))                                                           \
    M(SetDeviceInfoFixed, (Network::DeviceInfo info), (info))                                                          \
    M(SetDeviceName, (QString name), (name))                                                                           \
    M(SetDeviceCapabilities,                                                                                           \
        (bool isReadyToConnectSupported, bool isManualScanSupported, bool isLedSupported, bool isTurnOffSupported,     \
            bool isWifiTurnOffSupported, bool isFixedTurnOffSupported),                                                \
        (isReadyToConnectSupported, isManualScanSupported, isLedSupported, isTurnOffSupported, isWifiTurnOffSupported, \
            isFixedTurnOffSupported))                                                                                  \
    M(SetSettings, (bool isAutoConnect, bool isLedEnabled, bool isSilentUpdate, bool isPreferWifi),                    \
        (isAutoConnect, isLedEnabled, isSilentUpdate, isPreferWifi))                                                   \
    M(SetInstallationIds, (QString machineId, QString installationId), (machineId, installationId))                    \
    M(SetState, (Network::STATE state), (state))                                                                       \
    M(SetNetworkStatisticsMain, (Network::NetworkStatistics statistics), (statistics))                                 \
    M(SetNetworkStatisticsWifi, (Network::NetworkStatistics statistics), (statistics))                                 \
    M(SetNetworkStatisticsFixed, (Network::NetworkStatistics statistics), (statistics))                                \
    M(SetWifiState, (Network::WIFI_STATE state), (state))                                                              \
    M(SetFixedState, (Network::FIXED_STATE state), (state))                                                            \
    M(SetTimeToStartConnecting, (System::DateTime time), (time))                                                       \
    M(SetConnectedTime, (System::DateTime time), (time))                                                               \
    M(SetWifiConnectedTime, (System::DateTime time), (time))                                                           \
    M(SetFixedConnectedTime, (System::DateTime time), (time))                                                          \
    M(SetBatteryStatus, (bool isDischarging, int level), (isDischarging, level))                                       \
    E(ProcessUpdateResult, (Update::UPDATE_RESULT result), (result))                                                   \
    E(InstallUpdate, (QString currentDirectory, QString updateCommand, bool tryInstallFromService),                    \
        (currentDirectory, updateCommand, tryInstallFromService))                                                      \
    E(SetDownloadUpdateProgress, (int percent), (percent))                                                             \
    E(SetFirmwareUpdateProgress, (int percent), (percent))                                                             \
    E(SetLastCheckUpdateAvailable,                                                                                     \
        (bool isUpdateAvailable, Update::UPDATE_TYPE type, System::DateTime time, QString oldVersion,                  \
            QString newVersion, Network::DEVICE_MODEL deviceModel),                                                    \
        (isUpdateAvailable, type, time, oldVersion, newVersion, deviceModel))                                          \
    E(StartExternalFirmwareUpdate, (QString executable, QString arguments), (executable, arguments))                   \
    E(ProcessEnterDevicePasswordSucceeded, (), ())                                                                     \
    E(ProcessEnterDevicePasswordFailed, (), ())                                                                        \
    E(ProcessResetDevicePasswordSucceeded, (), ())                                                                     \
    E(ProcessResetDevicePasswordFailed, (), ())                                                                        \
    E(ProcessChangeDevicePasswordSucceeded, (), ())                                                                    \
    E(ProcessChangeDevicePasswordFailed, (), ())                                                                       \
    E(ProcessEnableDevicePasswordSucceeded, (), ())                                                                    \
    E(ProcessEnableDevicePasswordFailed, (), ())                                                                       \
    E(ProcessDisableDevicePasswordSucceeded, (), ())                                                                   \
    E(ProcessDisableDevicePasswordFailed, (), ())                                                                      \
    E(ProcessEnterDeviceCardUnlockCodeSucceeded, (), ())                                                               \
    E(ProcessEnterDeviceCardUnlockCodeFailed, (), ())                                                                  \
    E(ProcessConnectionModePreferenceChangeSucceeded, (), ())                                                          \
    E(ProcessConnectionModePreferenceChangeFailed, (), ())                                                             \
    E(UpdateNetworkMessages, (QVector<QSharedPointer<Network::Message>> messages), (messages))                         \
    E(ProcessNetworkMessageAdded, (QSharedPointer<Network::Message> message), (message))                               \
    E(ProcessNetworkMessageUpdated, (QSharedPointer<Network::Message> message), (message))                             \
    E(ProcessNetworkMessageRemoved, (QString messageId), (messageId))                                                  \
    M(SetBalance, (QString balance, System::DateTime balanceTime), (balance, balanceTime))                             \
    E(ProcessBalanceRequestFailed, (), ())                                                                             \
    M(SetPhoneNumber, (QString phoneNumber), (phoneNumber))                                                            \
    E(SetSupportedDevicePaths, (QStringList paths), (paths))                                                           \
    E(NotifyContentUpdated, (QString contentPath, QStringList installedContentIds),                                    \
        (contentPath, installedContentIds))                                                                            \
    E(ProcessPreferredWifiNetworkFound,                                                                                \
        (QString networkName, QString profileName, QString externalProfileName, QString externalAdapterId),            \
        (networkName, profileName, externalProfileName, externalAdapterId))                                            \
    E(ProcessAutomatic2g3gDisconnection, (), ())                                                                       \
    E(NotifyNetworkProfileListUpdated, (QList<Network::NetworkProfile> profiles), (profiles))                          \
    E(NotifyNetworkProfileActivated, (QString networkProfileId), (networkProfileId))                                   \
    E(ProcessNetworkSelectionCompleted, (bool isSucceeded), (isSucceeded))                                             \
    E(ProcessNetworkListRetrievalCompleted, (bool isSucceeded, QMap<quint32, QString> networks),                       \
        (isSucceeded, networks))                                                                                       \
    E(ProcessNetworkProfileSaveFailed, (), ())                                                                         \
    E(ProcessOperationRefused, (QString operation), (operation))

namespace Tovik {
namespace Communication {

// What the client does with the service's reports that are more than state: results of
// operations, update offers, messages and profiles. Runs on the GUI thread.
class ServiceEvents
{
public:
    virtual ~ServiceEvents() = default;
#define SERVICE_PROXY_NO_EVENT(name, params, args)
#define SERVICE_PROXY_EVENT(name, params, args) virtual void name params = 0;
    SERVICE_PROXY_CALLBACKS(SERVICE_PROXY_NO_EVENT, SERVICE_PROXY_EVENT)
#undef SERVICE_PROXY_EVENT
};

// The client's end of the vozid pipe; exists only while the pipe is open. Senders take SyncRoot,
// ask GetInstance and call one operation while they hold it; nothing is sent while it is null.
class ServiceProxy : public RemoteInvoker
{
public:
    static const char* const PipeName;
    static const char* const BuildVersion;
    // The longest a call with result waits for its write and its reply.
    static const int CallTimeoutMs = 5000;

    ~ServiceProxy() override;

    static System::CriticalSection SyncRoot;
    static ServiceProxy* GetInstance();
    // A strong reference for a caller that must wait without holding SyncRoot.
    static QSharedPointer<ServiceProxy> GetShared();

    // One attempt. With reportStopped a failed attempt shows the service as stopped.
    static void TryConnect(bool reportStopped);
    static void TryDisconnect();

    // Hands the usage counters over; true when the frame was written. Waits at most
    // CallTimeoutMs, and never while holding SyncRoot.
    static bool SendVozidStatistics(const Statistics::VozidRawStatistics& statistics);

    // Written on the GUI thread by the application's start.
    static void SetApplicationCorrupted();

    // The receiver of the reports that are not mirrored; null drops them.
    static void SetEvents(ServiceEvents* events);
    // The service's user besides the superuser and the one the machine settings name (tests run it
    // as themselves), and the pipe's name.
    static void SetServiceUserId(unsigned uid);
    static void SetPipeName(const QString& name);
    static QString GetPipeName();

    unsigned int GetSessionId() const { return sessionId_; }
    const QString& GetUserSid() const { return userSid_; }

    // One-way, with result (the write waits at most CallTimeoutMs), and synchronous (waits at
    // most CallTimeoutMs in all; call it without SyncRoot, on a reference from GetShared).
#define SERVICE_PROXY_DECLARE_OPERATION(name, params, ...)                                                             \
    void InvokeAsync_##name params;                                                                                    \
    QSharedPointer<RemoteAsyncResult<void>> BeginInvoke_##name params;                                                 \
    RemoteResult<void> Invoke_##name params;
    SERVICE_PROXY_OPERATIONS(SERVICE_PROXY_DECLARE_OPERATION)
#undef SERVICE_PROXY_DECLARE_OPERATION

protected:
    // Made by TryConnect; a harness that hands it a link of its own derives from it.
    ServiceProxy();
    void InitCallbacks() override;

private:

    void ProtocolDisposedRoutine();
    static void SetServiceStopped();
    static void CheckGuiThread();

    // Run on the GUI thread with copies of the values; they hold nothing of the proxy, which may
    // be gone by then.
#define SERVICE_PROXY_DECLARE_HANDLER(name, params, args) static void name params;
    SERVICE_PROXY_CALLBACKS(SERVICE_PROXY_DECLARE_HANDLER, SERVICE_PROXY_DECLARE_HANDLER)
#undef SERVICE_PROXY_DECLARE_HANDLER

    const unsigned int sessionId_;
    const QString userSid_;

    static QSharedPointer<ServiceProxy> instance_;
};

}
}
