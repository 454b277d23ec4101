#include "Communication/VozidProxy.h"

#include "Communication/PipeProtocol.h"
#include "Communication/VozidRules.h"
#include "ConnectionStateMachine.h"
#include "Facilities/BalanceComponent.h"
#include "Facilities/BalanceManager.h"
#include "MainService.h"
#include "Network/Device.h"
#include "Network/DeviceManager.h"
#include "Network/MessageManager.h"
#include "Network/NetworkProfileManager.h"
#include "NetworkProfileComponent.h"
#include "ServiceFacade.h"
#include "ServiceProgramLauncher.h"
#include "ServiceSettings.h"
#include "Statistics/ServiceStatisticsManager.h"
#include "System/Guid.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "Update/UpdaterLauncher.h"
#include "Update/UpdatesManager.h"
#include "Update/UpdatesManagerComponent.h"

#include "Platform/Sessions.h"

#include <QRegularExpression>
#include <QVector>

#include <mutex>

namespace Tovik {
namespace Communication {

const char* const VozidProxy::PipeName = "Lunetra_LunetraInternet_Service_Vozid_Pipe";

namespace {

std::recursive_mutex vozidListLock;
QList<QSharedPointer<VozidProxy>> vozidList;
unsigned int activeSessionId = VozidProxy::INVALID_SESSION_ID;
QString listeningPipe;
QList<QSharedPointer<VozidProxy>> disposedList;
std::atomic<unsigned int> lastConnectionId(0);

// The two top values name no connection: INVALID_SESSION_ID and the update link's "every client".
unsigned int NextConnectionId()
{
    for (;;) {
        const unsigned int id = ++lastConnectionId;
        if (id != 0 && id < 0xFFFFFFFEu)
            return id;
    }
}

// What the first connection registered: every connection registers the same.
QStringList dispatchedCalls;
bool dispatchedKnown = false;

bool IsConsoleUser(unsigned int uid)
{
    Platform::Sessions::User user;
    return Platform::Sessions::ConsoleUser(&user) && user.uid == uid;
}

// What the client's usage counting sends: its installation id (a GUID in text) and the name of
// the system locale ("ru_RU", "es_419", "C"; the tag's "ru-RU" too); anything else, and so
// anything long, is not a record of it.
bool IsClientUsageRecord(const Statistics::VozidRawStatistics& record)
{
    static const QRegularExpression language(QStringLiteral("^(C|[a-z]{2,3}([_-]([A-Z]{2,3}|[0-9]{3}))?)$"));
    return record.UserInstallationId.size() == 36 && System::Guid(record.UserInstallationId) != System::Guid()
        && record.CurrentLanguage.size() <= 7 && language.match(record.CurrentLanguage).hasMatch();
}

}

VozidProxy::VozidProxy()
    : sessionId_(INVALID_SESSION_ID)
    , connectionId_(NextConnectionId())
    , initialized_(false)
    , peerUid_(0xFFFFFFFFu)
{
    // Values the client mirrors and keeps only the newest of; the three states it takes change by
    // change, so they are not among them.
    SetLatestCalls({QStringLiteral("SetDeviceInfoMain"), QStringLiteral("SetDeviceInfoWifi"),
        QStringLiteral("SetDeviceInfoFixed"), QStringLiteral("SetDeviceName"), QStringLiteral("SetDeviceCapabilities"),
        QStringLiteral("SetSettings"), QStringLiteral("SetInstallationIds"), QStringLiteral("SetNetworkStatisticsMain"),
        QStringLiteral("SetNetworkStatisticsWifi"), QStringLiteral("SetNetworkStatisticsFixed"),
        QStringLiteral("SetTimeToStartConnecting"), QStringLiteral("SetConnectedTime"),
        QStringLiteral("SetWifiConnectedTime"), QStringLiteral("SetFixedConnectedTime"), QStringLiteral("SetBatteryStatus"),
        QStringLiteral("SetBalance"), QStringLiteral("SetPhoneNumber")});
}

VozidProxy::~VozidProxy() { SetProtocol(QSharedPointer<Protocol>()); }

void VozidProxy::StartListening(const QString& pipeName)
{
    {
        std::lock_guard<std::recursive_mutex> lock(vozidListLock);
        listeningPipe = pipeName;
    }
    PipeProtocol::StartListening(
        pipeName, System::Delegate<void(QSharedPointer<Protocol>)>(&VozidProxy::PipeProtocol_Connected));
}

void VozidProxy::StopListening()
{
    QString pipe;
    {
        std::lock_guard<std::recursive_mutex> lock(vozidListLock);
        pipe = listeningPipe;
        listeningPipe.clear();
    }
    // Nothing is accepted any more once the listener has stopped, so the list taken after it holds
    // every connection; one accepted while the stop runs is dropped with the others.
    if (!pipe.isEmpty())
        PipeProtocol::StopListening(pipe);
    QList<QSharedPointer<VozidProxy>> dropped;
    {
        std::lock_guard<std::recursive_mutex> lock(vozidListLock);
        dropped.swap(vozidList);
        dropped.append(disposedList);
        disposedList.clear();
    }
    for (const QSharedPointer<VozidProxy>& vozid : dropped) {
        if (Protocol* protocol = vozid->GetProtocol()) {
            protocol->SetDisposedDelegate(System::Delegate<void()>());
            protocol->Disconnect();
        }
    }
    // Unbound here, which waits for operations still running: a sender's snapshot may hold the
    // last reference to a connection dropped here, and the sender may hold a lock that such an
    // operation waits for (the update manager's, the service object's). Unbound, a connection
    // goes anywhere without waiting.
    for (const QSharedPointer<VozidProxy>& vozid : dropped)
        vozid->SetProtocol(QSharedPointer<Protocol>());
    // What the peers' connections were not let log is told before the service goes.
    System::LogRepeats::LogPeerCounts();
}

unsigned int VozidProxy::GetActiveSessionId()
{
    std::lock_guard<std::recursive_mutex> lock(vozidListLock);
    return activeSessionId;
}

QList<QSharedPointer<VozidProxy>> VozidProxy::Snapshot()
{
    QList<QSharedPointer<VozidProxy>> initialized;
    std::lock_guard<std::recursive_mutex> lock(vozidListLock);
    for (const QSharedPointer<VozidProxy>& vozid : vozidList)
        if (vozid->initialized_)
            initialized.append(vozid);
    return initialized;
}

QSharedPointer<VozidProxy> VozidProxy::FindSession(unsigned int sessionId)
{
    for (const QSharedPointer<VozidProxy>& vozid : Snapshot())
        if (vozid->sessionId_ == sessionId && vozid->IsPrivileged())
            return vozid;
    return QSharedPointer<VozidProxy>();
}

QSharedPointer<VozidProxy> VozidProxy::FindConnection(unsigned int connectionId)
{
    for (const QSharedPointer<VozidProxy>& vozid : Snapshot())
        if (vozid->connectionId_ == connectionId)
            return vozid;
    return QSharedPointer<VozidProxy>();
}

unsigned int VozidProxy::GetActiveConnectionId()
{
    const QSharedPointer<VozidProxy> vozid = FindSession(GetActiveSessionId());
    return vozid ? vozid->connectionId_ : INVALID_SESSION_ID;
}

QString VozidProxy::GetUserSid() const
{
    System::Lock guard(fieldsLock_);
    return userSid_;
}

bool VozidProxy::IsPrivileged() const { return initialized_ && Platform::Sessions::MayChangeMachine(peerUid_); }

void VozidProxy::PipeProtocol_Connected(QSharedPointer<Protocol> protocol)
{
    QList<QSharedPointer<VozidProxy>> released;
    std::lock_guard<std::recursive_mutex> lock(vozidListLock);
    released.swap(disposedList);
    QSharedPointer<VozidProxy> vozid(new VozidProxy());
    protocol->SetDisposedDelegate(System::Delegate<void()>(vozid.data(), &VozidProxy::Protocol_Disposed));
    vozid->SetProtocol(protocol);
    if (auto* stream = dynamic_cast<StreamProtocol*>(protocol.data()))
        stream->ExpectHandshakeWithin(HandshakeTimeoutMs);
    protocol->Start();
    vozidList.append(vozid);
}

void VozidProxy::InvokeAsync_InstallUpdate(
    const QString& currentDirectory, const QString& updateCommand, bool tryInstallFromService)
{
    if (tryInstallFromService)
        Update::UpdaterLauncher::RecordOffer(this, currentDirectory, updateCommand, QString());
    InvokeAsync(QStringLiteral("InstallUpdate"), currentDirectory, updateCommand, tryInstallFromService);
}

void VozidProxy::Protocol_Disposed()
{
    QSharedPointer<VozidProxy> kept;
    {
        std::lock_guard<std::recursive_mutex> guard(vozidListLock);
        for (int i = 0; i < vozidList.size(); ++i) {
            if (vozidList[i].data() == this) {
                kept = vozidList.takeAt(i);
                break;
            }
        }
        if (const quint64 more = refusals_.TakeCount())
            TOVIK_LOG_WARN("VozidProxy: " << more << " more calls refused on the connection of session " << sessionId_);
        TOVIK_LOG_INFO("VozidProxy: Disconnected Vozid with session id = " << sessionId_);
        if (initialized_ && activeSessionId == sessionId_)
            activeSessionId = INVALID_SESSION_ID;
    }
    const bool wasInitialized = initialized_.exchange(false);
    // Only the operation this connection owns can end by its close; a firmware flash goes on.
    if (wasInitialized) {
        if (const std::shared_ptr<Update::UpdatesManager> updates = Update::UpdatesManagerComponent::GetManager())
            updates->ProcessVozidDisconnection(connectionId_);
    }
    // Offers are keyed by the connection's address, which a later connection may reuse.
    Update::UpdaterLauncher::ForgetConnection(this);
    // This runs on the connection's own receive thread, which destroying the connection would
    // wait for: another thread releases it later. Its threads and buffers are gone already. The
    // connections that ended before it are released here, so that what many of them held goes
    // back when they end rather than at the next connection; each was put there last on its own
    // thread, so none waits for this one.
    QList<QSharedPointer<VozidProxy>> released;
    if (kept) {
        std::lock_guard<std::recursive_mutex> guard(vozidListLock);
        released.swap(disposedList);
        disposedList.append(kept);
    }
}

bool VozidProxy::Admit(const char* operation)
{
    if (!initialized_) {
        TOVIK_LOG_ERROR("VozidProxy: " << operation << " before InitializeConnection; closing the connection");
        if (Protocol* proto = GetProtocol())
            proto->Disconnect();
        return false;
    }
    // A call without a row is nobody's to make.
    const VozidCallRule* rule = VozidRules::FindCall(QLatin1String(operation));
    if (rule && (rule->caller == VozidCallRule::CALLER_Anyone || IsPrivileged()))
        return true;
    LogRefusal(operation);
    switch (rule ? rule->refusal : VozidCallRule::REFUSAL_Silent) {
    case VozidCallRule::REFUSAL_OperationRefused:
        InvokeAsync_ProcessOperationRefused(QLatin1String(operation));
        break;
    case VozidCallRule::REFUSAL_AccessDenied:
        InvokeAsync_ProcessUpdateResult(Update::UPDATE_RESULT_AccessDenied);
        break;
    case VozidCallRule::REFUSAL_Silent:
        break;
    }
    return false;
}

void VozidProxy::LogRefusal(const char* operation)
{
    // A peer may repeat a refused call without end: each operation's refusal is logged once.
    if (refusals_.First(operation))
        TOVIK_LOG_WARN("VozidProxy: " << operation << " refused for user " << peerUid_ << " of session " << sessionId_);
}

bool VozidProxy::MaySend(const QString& name) const
{
    // A push without a row goes only where the console user's data may go.
    const VozidPushRule* rule = VozidRules::FindPush(name);
    return (rule && rule->audience == VozidPushRule::AUDIENCE_Everyone) || IsPrivileged();
}

QStringList VozidProxy::DispatchedCalls()
{
    std::lock_guard<std::recursive_mutex> guard(vozidListLock);
    QStringList calls = dispatchedCalls;
    calls.removeDuplicates();
    return calls;
}

template <typename R, typename... A> void VozidProxy::Dispatch(const char* name, R (VozidProxy::*handler)(A...))
{
    RegisterCallback(QLatin1String(name), nullptr, handler);
    std::lock_guard<std::recursive_mutex> guard(vozidListLock);
    if (!dispatchedKnown)
        dispatchedCalls.append(QLatin1String(name));
}

void VozidProxy::InitCallbacks()
{
    Dispatch("InitializeConnection", &VozidProxy::InitializeConnection);
    Dispatch("ProcessVozidSessionActivated", &VozidProxy::ProcessVozidSessionActivated);
    Dispatch("ProcessVozidSessionDeactivated", &VozidProxy::ProcessVozidSessionDeactivated);
    Dispatch("SetAutoConnect", &VozidProxy::SetAutoConnect);
    Dispatch("SetLedTurnedOn", &VozidProxy::SetLedTurnedOn);
    Dispatch("RestartService", &VozidProxy::RestartService);
    Dispatch("StopService", &VozidProxy::StopService);
    Dispatch("DisableConflictingServices", &VozidProxy::DisableConflictingServices);
    Dispatch("StartScanning", &VozidProxy::StartScanning);
    Dispatch("StartConnecting", &VozidProxy::StartConnecting);
    Dispatch("StartDisconnecting", &VozidProxy::StartDisconnecting);
    Dispatch("TurnOnDevice", &VozidProxy::TurnOnDevice);
    Dispatch("TurnOffDevice", &VozidProxy::TurnOffDevice);
    Dispatch("TurnOnWifi", &VozidProxy::TurnOnWifi);
    Dispatch("TurnOffWifi", &VozidProxy::TurnOffWifi);
    Dispatch("TurnOnFixed", &VozidProxy::TurnOnFixed);
    Dispatch("TurnOffFixed", &VozidProxy::TurnOffFixed);
    Dispatch("UpdateVozidStatistics", &VozidProxy::UpdateVozidStatistics);
    Dispatch("CheckForUpdate", &VozidProxy::CheckForUpdate);
    Dispatch("SetSilentUpdate", &VozidProxy::SetSilentUpdate);
    Dispatch("SetPreferWifi", &VozidProxy::SetPreferWifi);
    Dispatch("DownloadUpdate", &VozidProxy::DownloadUpdate);
    Dispatch("InstallFirmwareUpdate", &VozidProxy::InstallFirmwareUpdate);
    Dispatch("CancelUpdateOperation", &VozidProxy::CancelUpdateOperation);
    Dispatch("ProcessUpdateInstallUserConfirmation", &VozidProxy::ProcessUpdateInstallUserConfirmation);
    Dispatch("ProcessUpdateInstallationFailed", &VozidProxy::ProcessUpdateInstallationFailed);
    Dispatch("ProcessExternalFirmwareUpdateInstallationFailed",
        &VozidProxy::ProcessExternalFirmwareUpdateInstallationFailed);
    Dispatch("TryInstallUpdate", &VozidProxy::TryInstallUpdate);
    Dispatch("LaunchUpdaterFromService", &VozidProxy::LaunchUpdaterFromService);
    Dispatch("NotifyUserDiscardsServiceMeter", &VozidProxy::NotifyUserDiscardsServiceMeter);
    Dispatch("EnterDevicePassword", &VozidProxy::EnterDevicePassword);
    Dispatch("ResetDevicePassword", &VozidProxy::ResetDevicePassword);
    Dispatch("ChangeDevicePassword", &VozidProxy::ChangeDevicePassword);
    Dispatch("EnableDevicePassword", &VozidProxy::EnableDevicePassword);
    Dispatch("DisableDevicePassword", &VozidProxy::DisableDevicePassword);
    Dispatch("EnterDeviceCardUnlockCode", &VozidProxy::EnterDeviceCardUnlockCode);
    Dispatch("SetConnectionModePreference", &VozidProxy::SetConnectionModePreference);
    Dispatch("SendNetworkMessage", &VozidProxy::SendNetworkMessage);
    Dispatch("AddNetworkMessage", &VozidProxy::AddNetworkMessage);
    Dispatch("RemoveNetworkMessage", &VozidProxy::RemoveNetworkMessage);
    Dispatch("UpdateNetworkMessageUnread", &VozidProxy::UpdateNetworkMessageUnread);
    Dispatch("UpdateNetworkMessage", &VozidProxy::UpdateNetworkMessage);
    Dispatch("RefreshBalance", &VozidProxy::RefreshBalance);
    Dispatch("AddChangeNetworkProfile", &VozidProxy::AddChangeNetworkProfile);
    Dispatch("RemoveNetworkProfile", &VozidProxy::RemoveNetworkProfile);
    Dispatch("ActivateNetworkProfile", &VozidProxy::ActivateNetworkProfile);
    Dispatch("NotifyPreferredWifiNetworkAccepted", &VozidProxy::NotifyPreferredWifiNetworkAccepted);
    Dispatch("SetFixedPreferredAdapterId", &VozidProxy::SetFixedPreferredAdapterId);
    Dispatch("RetrieveNetworkList", &VozidProxy::RetrieveNetworkList);
    Dispatch("SelectNetwork", &VozidProxy::SelectNetwork);
    Dispatch("SetAutoNetworkSelection", &VozidProxy::SetAutoNetworkSelection);
    std::lock_guard<std::recursive_mutex> guard(vozidListLock);
    dispatchedKnown = true;
}

void VozidProxy::InitializeConnection(QString buildVersion, unsigned int sessionId, QString userSid, bool)
{
    TOVIK_LOG_INFO("VozidProxy: Connected Vozid with session id = " << sessionId << " and SID = " << userSid);
    Protocol* proto = GetProtocol();
    auto* stream = dynamic_cast<StreamProtocol*>(proto);
    const Platform::PeerCredentials peer = stream ? stream->GetPeerCredentials() : Platform::PeerCredentials();
    // Who the peer is comes from the kernel; what it claims must agree.
    if (!peer.valid || sessionId != Platform::Sessions::ProcessSessionId(uint32_t(peer.pid))
        || userSid != Platform::Sessions::UserSid(peer.uid)) {
        TOVIK_LOG_ERROR(
            "VozidProxy: Vozid with session id = " << sessionId << " claims an identity its process does not have");
        if (proto)
            proto->Disconnect();
        return;
    }
    if (buildVersion != QLatin1String(MainService::BuildVersion)) {
        TOVIK_LOG_ERROR("VozidProxy: Vozid with session id = " << sessionId << " has version " << buildVersion
                                                               << " but Service's version is "
                                                               << MainService::BuildVersion);
        if (proto)
            proto->Disconnect();
        return;
    }
    {
        System::Lock guard(fieldsLock_);
        userSid_ = userSid;
    }
    sessionId_ = sessionId;
    peerUid_ = peer.uid;
    initialized_ = true;
    stream->HandshakeDone();
    if (IsConsoleUser(peer.uid)) {
        {
            std::lock_guard<std::recursive_mutex> guard(vozidListLock);
            activeSessionId = sessionId;
        }
        if (ServiceSettings::IsAutoConnect())
            MainService::GetInstance()->StartConnectingIfReadyToConnect();
    }
    // Several clients may share a login session here: the state goes to the one that asked.
    for (const QSharedPointer<VozidProxy>& vozid : Snapshot())
        if (vozid.data() == this)
            MainService::GetInstance()->InitializeGUI(vozid);
    if (const std::shared_ptr<Update::UpdatesManager> updates = Update::UpdatesManagerComponent::GetManager())
        updates->ProcessVozidActivation(true, connectionId_, IsPrivileged());
}

void VozidProxy::ProcessVozidSessionActivated()
{
    if (!Admit("ProcessVozidSessionActivated"))
        return;
    TOVIK_LOG_INFO("VozidProxy: Activated Vozid with session id = " << sessionId_);
    // Only a session that really holds the console becomes the active one.
    if (!IsConsoleUser(peerUid_))
        return;
    {
        std::lock_guard<std::recursive_mutex> guard(vozidListLock);
        activeSessionId = sessionId_;
    }
    if (const std::shared_ptr<Update::UpdatesManager> updates = Update::UpdatesManagerComponent::GetManager())
        updates->ProcessVozidActivation(false, connectionId_);
}

void VozidProxy::ProcessVozidSessionDeactivated()
{
    if (!Admit("ProcessVozidSessionDeactivated"))
        return;
    TOVIK_LOG_INFO("VozidProxy: Deactivated Vozid with session id = " << sessionId_);
    std::lock_guard<std::recursive_mutex> guard(vozidListLock);
    if (activeSessionId == sessionId_)
        activeSessionId = INVALID_SESSION_ID;
}

void VozidProxy::SendSettingsToAll()
{
    InvokeAsyncAll(&VozidProxy::InvokeAsync_SetSettings, ServiceSettings::IsAutoConnect(),
        ServiceSettings::IsLedTurnedOn(), ServiceSettings::IsSilentUpdate(), ServiceSettings::IsPreferWifi());
}

void VozidProxy::SetAutoConnect(bool value)
{
    if (!Admit("SetAutoConnect"))
        return;
    ServiceSettings::SetAutoConnect(value);
    SendSettingsToAll();
    if (!value)
        return;
    if (MainService* service = MainService::GetInstance())
        if (const std::shared_ptr<ConnectionStateMachine> connection = service->GetConnection())
            connection->StartConnectingIfReadyToConnect();
}

void VozidProxy::SetLedTurnedOn(bool value)
{
    if (!Admit("SetLedTurnedOn"))
        return;
    ServiceSettings::SetLedTurnedOn(value);
    SendSettingsToAll();
    if (const std::shared_ptr<Network::DeviceManager> devices = ServiceFacade::GetDeviceManager())
        devices->UpdateLedModeSettings(value);
}

void VozidProxy::SetSilentUpdate(bool value)
{
    if (!Admit("SetSilentUpdate"))
        return;
    // The manager also cancels a silent check or download the new setting no longer allows.
    if (const std::shared_ptr<Update::UpdatesManager> updates = Update::UpdatesManagerComponent::GetManager())
        updates->SetSilentUpdate(value);
    else
        ServiceSettings::SetSilentUpdate(value);
    SendSettingsToAll();
}

void VozidProxy::SetPreferWifi(bool value)
{
    if (!Admit("SetPreferWifi"))
        return;
    ServiceSettings::SetPreferWifi(value);
    SendSettingsToAll();
}

void VozidProxy::SendNetworkMessage(QSharedPointer<Network::Message> message)
{
    if (!Admit("SendNetworkMessage") || !message)
        return;
    if (const std::shared_ptr<Network::DeviceManager> devices = ServiceFacade::GetDeviceManager())
        if (Network::Device* main = devices->GetCurrentMainDevice())
            main->SendMessageW(message);
}

void VozidProxy::AddNetworkMessage(QSharedPointer<Network::Message> message)
{
    if (!Admit("AddNetworkMessage") || !message)
        return;
    if (const std::shared_ptr<Network::MessageManager> messages = ServiceFacade::GetMessageManager())
        messages->AddMessage(message);
}

void VozidProxy::RemoveNetworkMessage(QString messageId)
{
    if (!Admit("RemoveNetworkMessage"))
        return;
    if (const std::shared_ptr<Network::MessageManager> messages = ServiceFacade::GetMessageManager())
        messages->RemoveMessage(messageId);
}

void VozidProxy::UpdateNetworkMessageUnread(QString messageId, bool unread)
{
    if (!Admit("UpdateNetworkMessageUnread"))
        return;
    if (const std::shared_ptr<Network::MessageManager> messages = ServiceFacade::GetMessageManager())
        messages->UpdateMessageUnread(messageId, unread);
}

void VozidProxy::UpdateNetworkMessage(QSharedPointer<Network::Message> message)
{
    if (!Admit("UpdateNetworkMessage") || !message)
        return;
    if (const std::shared_ptr<Network::MessageManager> messages = ServiceFacade::GetMessageManager())
        messages->UpdateMessage(message);
}

void VozidProxy::SetAutoNetworkSelection()
{
    if (!Admit("SetAutoNetworkSelection"))
        return;
    if (MainService* service = MainService::GetInstance())
        service->SetAutoNetworkSelection();
}

void VozidProxy::UpdateVozidStatistics(Statistics::VozidRawStatistics statistics)
{
    // Kept per user: the user is the one the handshake proved, whatever the client claims later.
    // Any user counts its own use, but the record's texts go into the machine's store and into
    // every report: only a record in the form the client makes is kept.
    if (!Admit("UpdateVozidStatistics"))
        return;
    if (!IsClientUsageRecord(statistics)) {
        LogRefusal("UpdateVozidStatistics");
        return;
    }
    if (const std::shared_ptr<Statistics::ServiceStatisticsManager> manager = ServiceFacade::GetStatisticsManager())
        manager->AddVozidStatistics(GetUserSid(), statistics);
}

void VozidProxy::NotifyPreferredWifiNetworkAccepted(QString, QString, QString, QString)
{
    Admit("NotifyPreferredWifiNetworkAccepted");
}

// Requests the service thread works: admitted, then posted there.
#define VOZID_POSTS_TO_SERVICE(name)                                                                                   \
    void VozidProxy::name()                                                                                            \
    {                                                                                                                  \
        if (Admit(#name))                                                                                              \
            MainService::GetInstance()->name();                                                                        \
    }

void VozidProxy::TurnOnWifi()
{
    if (Admit("TurnOnWifi"))
        MainService::GetInstance()->TurnOnWifi();
}

void VozidProxy::TurnOffWifi()
{
    if (Admit("TurnOffWifi"))
        MainService::GetInstance()->TurnOffWifi();
}

void VozidProxy::TurnOnFixed()
{
    if (Admit("TurnOnFixed"))
        MainService::GetInstance()->TurnOnFixed();
}

void VozidProxy::TurnOffFixed()
{
    if (Admit("TurnOffFixed"))
        MainService::GetInstance()->TurnOffFixed();
}

void VozidProxy::NotifyUserDiscardsServiceMeter()
{
    if (Admit("NotifyUserDiscardsServiceMeter"))
        MainService::GetInstance()->NotifyUserDiscardsServiceMeter();
}

void VozidProxy::RestartService()
{
    if (Admit("RestartService"))
        ServiceProgramLauncher::Start(QStringLiteral("/restart"));
}
void VozidProxy::StopService()
{
    if (Admit("StopService"))
        ServiceProgramLauncher::Start(QStringLiteral("/stop"));
}
void VozidProxy::DisableConflictingServices()
{
    if (Admit("DisableConflictingServices"))
        ServiceProgramLauncher::Start(QStringLiteral("/disable_conflicting_services"));
}
VOZID_POSTS_TO_SERVICE(StartScanning)
VOZID_POSTS_TO_SERVICE(StartConnecting)
VOZID_POSTS_TO_SERVICE(StartDisconnecting)
VOZID_POSTS_TO_SERVICE(TurnOnDevice)
VOZID_POSTS_TO_SERVICE(TurnOffDevice)
void VozidProxy::CheckForUpdate()
{
    if (!Admit("CheckForUpdate"))
        return;
    if (const std::shared_ptr<Update::UpdatesManager> m = Update::UpdatesManagerComponent::GetManager())
        m->CheckForUpdate(connectionId_, false);
}
void VozidProxy::DownloadUpdate(bool isRejected)
{
    if (!Admit("DownloadUpdate"))
        return;
    if (const std::shared_ptr<Update::UpdatesManager> m = Update::UpdatesManagerComponent::GetManager())
        m->DownloadUpdate(isRejected, connectionId_);
}
void VozidProxy::InstallFirmwareUpdate(bool isRejected)
{
    if (!Admit("InstallFirmwareUpdate"))
        return;
    if (const std::shared_ptr<Update::UpdatesManager> m = Update::UpdatesManagerComponent::GetManager())
        m->InstallFirmwareUpdate(isRejected, connectionId_);
}
void VozidProxy::CancelUpdateOperation()
{
    if (!Admit("CancelUpdateOperation"))
        return;
    if (const std::shared_ptr<Update::UpdatesManager> m = Update::UpdatesManagerComponent::GetManager())
        m->CancelUpdateOperation(connectionId_);
}
void VozidProxy::ProcessUpdateInstallUserConfirmation()
{
    if (!Admit("ProcessUpdateInstallUserConfirmation"))
        return;
    if (const std::shared_ptr<Update::UpdatesManager> m = Update::UpdatesManagerComponent::GetManager())
        m->ProcessUpdateInstallUserConfirmation(connectionId_);
}
void VozidProxy::ProcessUpdateInstallationFailed(bool isFileCorrupted)
{
    if (!Admit("ProcessUpdateInstallationFailed"))
        return;
    if (const std::shared_ptr<Update::UpdatesManager> m = Update::UpdatesManagerComponent::GetManager())
        m->ProcessUpdateInstallationFailed(isFileCorrupted, connectionId_);
}
void VozidProxy::ProcessExternalFirmwareUpdateInstallationFailed()
{
    if (!Admit("ProcessExternalFirmwareUpdateInstallationFailed"))
        return;
    if (const std::shared_ptr<Update::UpdatesManager> m = Update::UpdatesManagerComponent::GetManager())
        m->ProcessExternalFirmwareUpdateInstallationFailed(connectionId_);
}
void VozidProxy::TryInstallUpdate()
{
    if (!Admit("TryInstallUpdate"))
        return;
    if (const std::shared_ptr<Update::UpdatesManager> m = Update::UpdatesManagerComponent::GetManager())
        m->CheckForUpdate(connectionId_, true);
}
void VozidProxy::LaunchUpdaterFromService(QString directory, QString command, QString args)
{
    if (!Admit("LaunchUpdaterFromService"))
        return;
    TOVIK_LOG_INFO("VozidProxy::LaunchUpdaterFromService(directory = " << directory << ", command = " << command
                                                                       << ", args = " << args << ")");
    switch (Update::UpdaterLauncher::Launch(this, directory, command)) {
    case Update::UpdaterLauncher::RESULT_NotOffered:
        TOVIK_LOG_WARN(
            "VozidProxy: LaunchUpdaterFromService refused: the service offered no such setup to this client");
        return;
    case Update::UpdaterLauncher::RESULT_StartFailed:
        // The client that asked runs the setup itself.
        InvokeAsyncConnection(connectionId_, QStringLiteral("InstallUpdate"), directory, command, false);
        return;
    default:
        return;
    }
}
void VozidProxy::EnterDevicePassword(QString password)
{
    if (!Admit("EnterDevicePassword"))
        return;
    if (MainService* service = MainService::GetInstance())
        service->EnterDevicePassword(password);
}
void VozidProxy::ResetDevicePassword(QString unlockCode, QString newPassword)
{
    if (!Admit("ResetDevicePassword"))
        return;
    if (MainService* service = MainService::GetInstance())
        service->ResetDevicePassword(unlockCode, newPassword);
}
void VozidProxy::ChangeDevicePassword(QString oldPassword, QString newPassword)
{
    if (!Admit("ChangeDevicePassword"))
        return;
    if (MainService* service = MainService::GetInstance())
        service->ChangeDevicePassword(oldPassword, newPassword);
}
void VozidProxy::EnableDevicePassword(QString password)
{
    if (!Admit("EnableDevicePassword"))
        return;
    if (MainService* service = MainService::GetInstance())
        service->EnableDevicePassword(password);
}
void VozidProxy::DisableDevicePassword(QString password)
{
    if (!Admit("DisableDevicePassword"))
        return;
    if (MainService* service = MainService::GetInstance())
        service->DisableDevicePassword(password);
}
void VozidProxy::EnterDeviceCardUnlockCode(QString code)
{
    if (!Admit("EnterDeviceCardUnlockCode"))
        return;
    if (MainService* service = MainService::GetInstance())
        service->EnterDeviceCardUnlockCode(code);
}
void VozidProxy::SetConnectionModePreference(Network::DEVICE_CONNECTION_MODE_PREFERENCE preference)
{
    if (!Admit("SetConnectionModePreference"))
        return;
    if (MainService* service = MainService::GetInstance())
        service->SetConnectionModePreference(preference);
}
void VozidProxy::RefreshBalance()
{
    if (!Admit("RefreshBalance"))
        return;
    if (const std::shared_ptr<Facilities::BalanceManager> balance = Facilities::BalanceComponent::GetManager())
        balance->RefreshBalance(true);
}
void VozidProxy::AddChangeNetworkProfile(Network::NetworkProfile profile)
{
    if (!Admit("AddChangeNetworkProfile"))
        return;
    // The operator default is not the client's to store: it would become a custom profile without an id.
    if (profile.IsAuto()) {
        TOVIK_LOG_WARN("VozidProxy: AddChangeNetworkProfile refused for the operator's default profile");
        return;
    }
    if (const std::shared_ptr<Network::NetworkProfileManager> profiles = NetworkProfileComponent::GetManager())
        profiles->AddChangeNetworkProfile(profile);
}
void VozidProxy::RemoveNetworkProfile(QString profileId)
{
    if (!Admit("RemoveNetworkProfile"))
        return;
    if (const std::shared_ptr<Network::NetworkProfileManager> profiles = NetworkProfileComponent::GetManager())
        profiles->RemoveNetworkProfile(profileId);
}
void VozidProxy::ActivateNetworkProfile(QString profileId)
{
    if (!Admit("ActivateNetworkProfile"))
        return;
    if (const std::shared_ptr<Network::NetworkProfileManager> profiles = NetworkProfileComponent::GetManager())
        profiles->ActivateNetworkProfile(profileId);
}
void VozidProxy::SetFixedPreferredAdapterId(QString adapterId)
{
    if (!Admit("SetFixedPreferredAdapterId"))
        return;
    if (MainService* service = MainService::GetInstance())
        service->SetFixedPreferredAdapterId(adapterId);
}
void VozidProxy::RetrieveNetworkList()
{
    if (!Admit("RetrieveNetworkList"))
        return;
    if (MainService* service = MainService::GetInstance())
        service->RetrieveNetworkList();
}
void VozidProxy::SelectNetwork(unsigned int networkId)
{
    if (!Admit("SelectNetwork"))
        return;
    if (MainService* service = MainService::GetInstance())
        service->SelectNetwork(networkId);
}

}
}
