#pragma once

#include "Communication/RemoteInvoker.h"
#include "Network/DeviceConnectionMode.h"
#include "Network/Message.h"
#include "Network/NetworkProfile.h"
#include "Statistics/VozidRawStatistics.h"

#include <QList>
#include <QSharedPointer>
#include <QString>

#include <atomic>

namespace Tovik {
namespace Communication {

// The service end of one client connection on the client pipe.
class VozidProxy : public RemoteInvoker
{
public:
    static const char* const PipeName;
    static constexpr unsigned int INVALID_SESSION_ID = 0xFFFFFFFFu;

    VozidProxy();
    ~VozidProxy() override;

    static void StartListening(const QString& pipeName = QString::fromLatin1(PipeName));
    static void StopListening();
    static unsigned int GetActiveSessionId();
    // Connections that completed their handshake, in order of connection.
    static QList<QSharedPointer<VozidProxy>> Snapshot();

    // One-way calls to every client that completed its handshake.
    template <typename... A>
    static void InvokeAsyncAll(const QString& name, const A&... args)
    {
        for (const QSharedPointer<VozidProxy>& vozid : Snapshot())
            vozid->InvokeAsync(name, args...);
    }
    // One-way calls carrying the console user's data (messages, profiles, identities): only to the
    // clients of the console user or the superuser.
    template <typename... A>
    static void InvokeAsyncEntitled(const QString& name, const A&... args)
    {
        for (const QSharedPointer<VozidProxy>& vozid : Snapshot())
            if (vozid->IsPrivileged())
                vozid->InvokeAsync(name, args...);
    }
    // One-way call to the first client of the session; nothing when it has none.
    template <typename... A>
    static void InvokeAsyncSession(unsigned int sessionId, const QString& name, const A&... args)
    {
        if (const QSharedPointer<VozidProxy> vozid = FindSession(sessionId))
            vozid->InvokeAsync(name, args...);
    }
    static QSharedPointer<VozidProxy> FindSession(unsigned int sessionId);

    unsigned int GetSessionId() const { return sessionId_; }
    QString GetUserSid() const;
    // The console user or the superuser, as the kernel and the login sessions say.
    bool IsPrivileged() const;

    // Sends the whole state to the client of the session, ending before the handshake's reply.
    static void InitializeGUI(unsigned int sessionId);
    static void SendSettingsToAll();
    static void PushState(const QSharedPointer<VozidProxy>& vozid);

protected:
    void InitCallbacks() override;

private:
    static void PipeProtocol_Connected(QSharedPointer<Protocol> protocol);
    void Protocol_Disposed();

    // False, and the connection closed, before the handshake; false when the caller lacks the
    // right to a privileged operation.
    bool Admit(const char* operation, bool privileged);
    void NotAvailable(const char* operation);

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
    std::atomic<bool> initialized_;
    std::atomic<unsigned int> peerUid_;
    mutable System::CriticalSection fieldsLock_;
    QString userSid_;
};

}
}
