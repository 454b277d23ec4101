#pragma once

#include "Communication/RemoteInvoker.h"
#include "Network/DeviceConnectionMode.h"
#include "Network/DeviceInfo.h"
#include "Network/DeviceKind.h"
#include "Network/Message.h"
#include "Network/NetworkProfile.h"
#include "Network/NetworkStatistics.h"
#include "Network/State.h"
#include "Statistics/VozidRawStatistics.h"
#include "System/DateTime.h"
#include "System/LogRepeats.h"
#include "Update/UpdateResult.h"

#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

namespace Tovik {
namespace Communication {

// The service end of one client connection on the client pipe.
class VozidProxy : public RemoteInvoker
{
public:
    static const char* const PipeName;
    // A connection that has not completed InitializeConnection by then is closed.
    static const int HandshakeTimeoutMs = 10000;
    static constexpr unsigned int INVALID_SESSION_ID = 0xFFFFFFFFu;

    VozidProxy();
    ~VozidProxy() override;

    static void StartListening(const QString& pipeName = QString::fromLatin1(PipeName));
    static void StopListening();
    static unsigned int GetActiveSessionId();
    // Connections that completed their handshake, in order of connection.
    static QList<QSharedPointer<VozidProxy>> Snapshot();

    // One-way calls to every client that completed its handshake and may have them
    // (VozidRules::Pushes: each connection lets through only the pushes its account may have).
    template <typename... A> static void InvokeAsyncAll(const QString& name, const A&... args)
    {
        for (const QSharedPointer<VozidProxy>& vozid : Snapshot())
            vozid->InvokeAsync(name, args...);
    }
    // One-way call to the first client of the session that may change the machine (another
    // account's program in the same session is not that session's client); nothing when it has none.
    template <typename... A>
    static void InvokeAsyncSession(unsigned int sessionId, const QString& name, const A&... args)
    {
        if (const QSharedPointer<VozidProxy> vozid = FindSession(sessionId))
            vozid->InvokeAsync(name, args...);
    }
    static QSharedPointer<VozidProxy> FindSession(unsigned int sessionId);
    // One-way call to the one connection of that number (GetConnectionId); nothing once it closed.
    template <typename... A>
    static void InvokeAsyncConnection(unsigned int connectionId, const QString& name, const A&... args)
    {
        if (const QSharedPointer<VozidProxy> vozid = FindConnection(connectionId))
            vozid->InvokeAsync(name, args...);
    }
    static QSharedPointer<VozidProxy> FindConnection(unsigned int connectionId);
    // The connection of the active session's client (FindSession), INVALID_SESSION_ID when none.
    static unsigned int GetActiveConnectionId();

    // The same two with a typed sender, e.g. InvokeAsyncAll(&VozidProxy::InvokeAsync_SetState, state).
    template <typename... P, typename... A>
    static void InvokeAsyncAll(void (VozidProxy::*sender)(P...), const A&... args)
    {
        for (const QSharedPointer<VozidProxy>& vozid : Snapshot())
            (vozid.data()->*sender)(args...);
    }
    template <typename... P, typename... A>
    static void InvokeAsyncSession(unsigned int sessionId, void (VozidProxy::*sender)(P...), const A&... args)
    {
        if (const QSharedPointer<VozidProxy> vozid = FindSession(sessionId))
            (vozid.data()->*sender)(args...);
    }
    template <typename... P, typename... A>
    static void InvokeAsyncConnection(unsigned int connectionId, void (VozidProxy::*sender)(P...), const A&... args)
    {
        if (const QSharedPointer<VozidProxy> vozid = FindConnection(connectionId))
            (vozid.data()->*sender)(args...);
    }

    // One-way calls of the client's operations, arguments in wire order; none waits.
    void InvokeAsync_SetDeviceInfoMain(const Network::DeviceInfo& info)
    {
        InvokeAsync(QStringLiteral("SetDeviceInfoMain"), info);
    }
    void InvokeAsync_SetDeviceInfoWifi(const Network::DeviceInfo& info)
    {
        InvokeAsync(QStringLiteral("SetDeviceInfoWifi"), info);
    }
    void InvokeAsync_SetDeviceInfoFixed(const Network::DeviceInfo& info)
    {
        InvokeAsync(QStringLiteral("SetDeviceInfoFixed"), info);
    }
    void InvokeAsync_SetDeviceName(const QString& deviceName)
    {
        InvokeAsync(QStringLiteral("SetDeviceName"), deviceName);
    }
    void InvokeAsync_SetDeviceCapabilities(bool isReadyToConnectSupported, bool isManualScanSupported,
        bool isLedSupported, bool isTurnOffSupported, bool isWifiTurnOffSupported, bool isFixedTurnOffSupported)
    {
        InvokeAsync(QStringLiteral("SetDeviceCapabilities"), isReadyToConnectSupported, isManualScanSupported,
            isLedSupported, isTurnOffSupported, isWifiTurnOffSupported, isFixedTurnOffSupported);
    }
    void InvokeAsync_SetSettings(bool isAutoConnect, bool isLedEnabled, bool isSilentUpdate, bool isPreferWifi)
    {
        InvokeAsync(QStringLiteral("SetSettings"), isAutoConnect, isLedEnabled, isSilentUpdate, isPreferWifi);
    }
    void InvokeAsync_SetInstallationIds(const QString& machineId, const QString& installationId)
    {
        InvokeAsync(QStringLiteral("SetInstallationIds"), machineId, installationId);
    }
    void InvokeAsync_SetState(Network::STATE state) { InvokeAsync(QStringLiteral("SetState"), state); }
    void InvokeAsync_SetNetworkStatisticsMain(const Network::NetworkStatistics& statistics)
    {
        InvokeAsync(QStringLiteral("SetNetworkStatisticsMain"), statistics);
    }
    void InvokeAsync_SetNetworkStatisticsWifi(const Network::NetworkStatistics& statistics)
    {
        InvokeAsync(QStringLiteral("SetNetworkStatisticsWifi"), statistics);
    }
    void InvokeAsync_SetNetworkStatisticsFixed(const Network::NetworkStatistics& statistics)
    {
        InvokeAsync(QStringLiteral("SetNetworkStatisticsFixed"), statistics);
    }
    void InvokeAsync_SetWifiState(Network::WIFI_STATE state) { InvokeAsync(QStringLiteral("SetWifiState"), state); }
    void InvokeAsync_SetFixedState(Network::FIXED_STATE state) { InvokeAsync(QStringLiteral("SetFixedState"), state); }
    void InvokeAsync_SetTimeToStartConnecting(const System::DateTime& time)
    {
        InvokeAsync(QStringLiteral("SetTimeToStartConnecting"), time);
    }
    void InvokeAsync_SetConnectedTime(const System::DateTime& time)
    {
        InvokeAsync(QStringLiteral("SetConnectedTime"), time);
    }
    void InvokeAsync_SetWifiConnectedTime(const System::DateTime& time)
    {
        InvokeAsync(QStringLiteral("SetWifiConnectedTime"), time);
    }
    void InvokeAsync_SetFixedConnectedTime(const System::DateTime& time)
    {
        InvokeAsync(QStringLiteral("SetFixedConnectedTime"), time);
    }
    void InvokeAsync_SetBatteryStatus(bool isDischarging, int batteryLevel)
    {
        InvokeAsync(QStringLiteral("SetBatteryStatus"), isDischarging, batteryLevel);
    }
    void InvokeAsync_ProcessUpdateResult(Update::UPDATE_RESULT result)
    {
        InvokeAsync(QStringLiteral("ProcessUpdateResult"), result);
    }
    // An offer for the service to run is recorded: LaunchUpdaterFromService starts only that.
    void InvokeAsync_InstallUpdate(
        const QString& currentDirectory, const QString& updateCommand, bool tryInstallFromService);
    void InvokeAsync_SetDownloadUpdateProgress(int percent)
    {
        InvokeAsync(QStringLiteral("SetDownloadUpdateProgress"), percent);
    }
    void InvokeAsync_SetFirmwareUpdateProgress(int percent)
    {
        InvokeAsync(QStringLiteral("SetFirmwareUpdateProgress"), percent);
    }
    void InvokeAsync_SetLastCheckUpdateAvailable(bool isUpdateAvailable, Update::UPDATE_TYPE type,
        const System::DateTime& time, const QString& oldVersion, const QString& newVersion,
        Network::DEVICE_MODEL deviceModel)
    {
        InvokeAsync(QStringLiteral("SetLastCheckUpdateAvailable"), isUpdateAvailable, type, time, oldVersion,
            newVersion, deviceModel);
    }
    void InvokeAsync_StartExternalFirmwareUpdate(const QString& executable, const QString& arguments)
    {
        InvokeAsync(QStringLiteral("StartExternalFirmwareUpdate"), executable, arguments);
    }
    void InvokeAsync_ProcessEnterDevicePasswordSucceeded()
    {
        InvokeAsync(QStringLiteral("ProcessEnterDevicePasswordSucceeded"));
    }
    void InvokeAsync_ProcessEnterDevicePasswordFailed()
    {
        InvokeAsync(QStringLiteral("ProcessEnterDevicePasswordFailed"));
    }
    void InvokeAsync_ProcessResetDevicePasswordSucceeded()
    {
        InvokeAsync(QStringLiteral("ProcessResetDevicePasswordSucceeded"));
    }
    void InvokeAsync_ProcessResetDevicePasswordFailed()
    {
        InvokeAsync(QStringLiteral("ProcessResetDevicePasswordFailed"));
    }
    void InvokeAsync_ProcessChangeDevicePasswordSucceeded()
    {
        InvokeAsync(QStringLiteral("ProcessChangeDevicePasswordSucceeded"));
    }
    void InvokeAsync_ProcessChangeDevicePasswordFailed()
    {
        InvokeAsync(QStringLiteral("ProcessChangeDevicePasswordFailed"));
    }
    void InvokeAsync_ProcessEnableDevicePasswordSucceeded()
    {
        InvokeAsync(QStringLiteral("ProcessEnableDevicePasswordSucceeded"));
    }
    void InvokeAsync_ProcessEnableDevicePasswordFailed()
    {
        InvokeAsync(QStringLiteral("ProcessEnableDevicePasswordFailed"));
    }
    void InvokeAsync_ProcessDisableDevicePasswordSucceeded()
    {
        InvokeAsync(QStringLiteral("ProcessDisableDevicePasswordSucceeded"));
    }
    void InvokeAsync_ProcessDisableDevicePasswordFailed()
    {
        InvokeAsync(QStringLiteral("ProcessDisableDevicePasswordFailed"));
    }
    void InvokeAsync_ProcessEnterDeviceCardUnlockCodeSucceeded()
    {
        InvokeAsync(QStringLiteral("ProcessEnterDeviceCardUnlockCodeSucceeded"));
    }
    void InvokeAsync_ProcessEnterDeviceCardUnlockCodeFailed()
    {
        InvokeAsync(QStringLiteral("ProcessEnterDeviceCardUnlockCodeFailed"));
    }
    void InvokeAsync_ProcessConnectionModePreferenceChangeSucceeded()
    {
        InvokeAsync(QStringLiteral("ProcessConnectionModePreferenceChangeSucceeded"));
    }
    void InvokeAsync_ProcessConnectionModePreferenceChangeFailed()
    {
        InvokeAsync(QStringLiteral("ProcessConnectionModePreferenceChangeFailed"));
    }
    void InvokeAsync_UpdateNetworkMessages(const QVector<QSharedPointer<Network::Message>>& messages)
    {
        InvokeAsync(QStringLiteral("UpdateNetworkMessages"), messages);
    }
    void InvokeAsync_ProcessNetworkMessageAdded(const QSharedPointer<Network::Message>& message)
    {
        InvokeAsync(QStringLiteral("ProcessNetworkMessageAdded"), message);
    }
    void InvokeAsync_ProcessNetworkMessageUpdated(const QSharedPointer<Network::Message>& message)
    {
        InvokeAsync(QStringLiteral("ProcessNetworkMessageUpdated"), message);
    }
    void InvokeAsync_ProcessNetworkMessageRemoved(const QString& messageId)
    {
        InvokeAsync(QStringLiteral("ProcessNetworkMessageRemoved"), messageId);
    }
    void InvokeAsync_SetBalance(const QString& balance, const System::DateTime& balanceTime)
    {
        InvokeAsync(QStringLiteral("SetBalance"), balance, balanceTime);
    }
    void InvokeAsync_ProcessBalanceRequestFailed() { InvokeAsync(QStringLiteral("ProcessBalanceRequestFailed")); }
    // A profile change could not be saved (a full disk) and was taken back.
    void InvokeAsync_ProcessNetworkProfileSaveFailed() { InvokeAsync(QStringLiteral("ProcessNetworkProfileSaveFailed")); }
    // The client's user may not make this change (the operation's name).
    void InvokeAsync_ProcessOperationRefused(const QString& operation)
    {
        InvokeAsync(QStringLiteral("ProcessOperationRefused"), operation);
    }
    void InvokeAsync_SetPhoneNumber(const QString& phoneNumber)
    {
        InvokeAsync(QStringLiteral("SetPhoneNumber"), phoneNumber);
    }
    void InvokeAsync_SetSupportedDevicePaths(const QStringList& paths)
    {
        InvokeAsync(QStringLiteral("SetSupportedDevicePaths"), paths);
    }
    void InvokeAsync_NotifyContentUpdated(const QString& contentPath, const QStringList& installedContentIds)
    {
        InvokeAsync(QStringLiteral("NotifyContentUpdated"), contentPath, installedContentIds);
    }
    void InvokeAsync_ProcessPreferredWifiNetworkFound(const QString& networkName, const QString& profileName,
        const QString& externalProfileName, const QString& externalAdapterId)
    {
        InvokeAsync(QStringLiteral("ProcessPreferredWifiNetworkFound"), networkName, profileName, externalProfileName,
            externalAdapterId);
    }
    void InvokeAsync_ProcessAutomatic2g3gDisconnection()
    {
        InvokeAsync(QStringLiteral("ProcessAutomatic2g3gDisconnection"));
    }
    void InvokeAsync_NotifyNetworkProfileListUpdated(const QList<Network::NetworkProfile>& profiles)
    {
        InvokeAsync(QStringLiteral("NotifyNetworkProfileListUpdated"), profiles);
    }
    void InvokeAsync_NotifyNetworkProfileActivated(const QString& networkProfileId)
    {
        InvokeAsync(QStringLiteral("NotifyNetworkProfileActivated"), networkProfileId);
    }
    void InvokeAsync_ProcessNetworkSelectionCompleted(bool isSucceeded)
    {
        InvokeAsync(QStringLiteral("ProcessNetworkSelectionCompleted"), isSucceeded);
    }
    void InvokeAsync_ProcessNetworkListRetrievalCompleted(bool isSucceeded, const QMap<quint32, QString>& networks)
    {
        InvokeAsync(QStringLiteral("ProcessNetworkListRetrievalCompleted"), isSucceeded, networks);
    }

    unsigned int GetSessionId() const { return sessionId_; }
    // This connection's number, never used again by another one while the service runs (the
    // update manager addresses its clients by it).
    unsigned int GetConnectionId() const { return connectionId_; }
    QString GetUserSid() const;
    // May change the machine (Platform::Sessions::MayChangeMachine), as the kernel says who it is.
    bool IsPrivileged() const;

    static void SendSettingsToAll();

    // Whether this client is to get the push of that name (VozidRules::Pushes), for a sender that
    // would otherwise gather its arguments for nothing.
    bool Receives(const QString& name) const { return MaySend(name); }

    // The calls a connection dispatches, once one has been made.
    static QStringList DispatchedCalls();

protected:
    void InitCallbacks() override;
    bool MaySend(const QString& name) const override;

private:
    static void PipeProtocol_Connected(QSharedPointer<Protocol> protocol);
    void Protocol_Disposed();

    // Whether the call may run, as its row in VozidRules::Calls says: false, and the connection
    // closed, before the handshake; false, the refusal logged once and answered as the row says,
    // when the caller's account may not make it.
    bool Admit(const char* operation);
    void LogRefusal(const char* operation);
    template <typename R, typename... A> void Dispatch(const char* name, R (VozidProxy::*handler)(A...));

    void InitializeConnection(QString buildVersion, unsigned int sessionId, QString userSid, bool hasConsoleAccess);
    void ProcessVozidSessionActivated();
    void ProcessVozidSessionDeactivated();
    void SetAutoConnect(bool value);
    void SetLedTurnedOn(bool value);
    void RestartService();
    void StopService();
    void DisableConflictingServices();
    void StartScanning();
    void StartConnecting();
    void StartDisconnecting();
    void TurnOnDevice();
    void TurnOffDevice();
    void TurnOnWifi();
    void TurnOffWifi();
    void TurnOnFixed();
    void TurnOffFixed();
    void UpdateVozidStatistics(Statistics::VozidRawStatistics statistics);
    void CheckForUpdate();
    void SetSilentUpdate(bool value);
    void SetPreferWifi(bool value);
    void DownloadUpdate(bool isRejected);
    void InstallFirmwareUpdate(bool isRejected);
    void CancelUpdateOperation();
    void ProcessUpdateInstallUserConfirmation();
    void ProcessUpdateInstallationFailed(bool isFileCorrupted);
    void ProcessExternalFirmwareUpdateInstallationFailed();
    void TryInstallUpdate();
    void LaunchUpdaterFromService(QString directory, QString command, QString args);
    void NotifyUserDiscardsServiceMeter();
    void EnterDevicePassword(QString password);
    void ResetDevicePassword(QString unlockCode, QString newPassword);
    void ChangeDevicePassword(QString oldPassword, QString newPassword);
    void EnableDevicePassword(QString password);
    void DisableDevicePassword(QString password);
    void EnterDeviceCardUnlockCode(QString code);
    void SetConnectionModePreference(Network::DEVICE_CONNECTION_MODE_PREFERENCE preference);
    void SendNetworkMessage(QSharedPointer<Network::Message> message);
    void AddNetworkMessage(QSharedPointer<Network::Message> message);
    void RemoveNetworkMessage(QString messageId);
    void UpdateNetworkMessageUnread(QString messageId, bool unread);
    void UpdateNetworkMessage(QSharedPointer<Network::Message> message);
    void RefreshBalance();
    void AddChangeNetworkProfile(Network::NetworkProfile profile);
    void RemoveNetworkProfile(QString profileId);
    void ActivateNetworkProfile(QString profileId);
    void NotifyPreferredWifiNetworkAccepted(QString a, QString b, QString c, QString d);
    void SetFixedPreferredAdapterId(QString adapterId);
    void RetrieveNetworkList();
    void SelectNetwork(unsigned int networkId);
    void SetAutoNetworkSelection();

    std::atomic<unsigned int> sessionId_;
    const unsigned int connectionId_;
    std::atomic<bool> initialized_;
    std::atomic<unsigned int> peerUid_;
    System::LogRepeats refusals_;
    mutable System::CriticalSection fieldsLock_;
    QString userSid_;
};

}
}
