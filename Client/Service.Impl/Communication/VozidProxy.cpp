#include "Communication/VozidProxy.h"

#include "Communication/PipeProtocol.h"
#include "MainService.h"
#include "Network/Device.h"
#include "Network/DeviceManager.h"
#include "Network/MessageManager.h"
#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "Update/UpdatesManager.h"
#include "Update/UpdatesManagerComponent.h"

#include "Platform/Sessions.h"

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

bool IsConsoleUser(unsigned int uid)
{
    Platform::Sessions::User user;
    return Platform::Sessions::ConsoleUser(&user) && user.uid == uid;
}

}

VozidProxy::VozidProxy() : sessionId_(INVALID_SESSION_ID), initialized_(false), peerUid_(0xFFFFFFFFu) {}

VozidProxy::~VozidProxy()
{
    SetProtocol(QSharedPointer<Protocol>());
}

void VozidProxy::StartListening(const QString& pipeName)
{
    {
        std::lock_guard<std::recursive_mutex> lock(vozidListLock);
        listeningPipe = pipeName;
    }
    PipeProtocol::StartListening(pipeName, System::Delegate<void(QSharedPointer<Protocol>)>(&VozidProxy::PipeProtocol_Connected));
}

void VozidProxy::StopListening()
{
    QList<QSharedPointer<VozidProxy>> dropped;
    QString pipe;
    {
        std::lock_guard<std::recursive_mutex> lock(vozidListLock);
        pipe = listeningPipe;
        listeningPipe.clear();
        dropped.swap(vozidList);
        dropped.append(disposedList);
        disposedList.clear();
    }
    if (!pipe.isEmpty())
        PipeProtocol::StopListening(pipe);
    for (const QSharedPointer<VozidProxy>& vozid : dropped) {
        if (Protocol* protocol = vozid->GetProtocol()) {
            protocol->SetDisposedDelegate(System::Delegate<void()>());
            protocol->Disconnect();
        }
    }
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
        if (vozid->sessionId_ == sessionId)
            return vozid;
    return QSharedPointer<VozidProxy>();
}

QString VozidProxy::GetUserSid() const
{
    System::Lock lock(fieldsLock_);
    return userSid_;
}

bool VozidProxy::IsPrivileged() const
{
    const unsigned int uid = peerUid_;
    return initialized_ && (uid == 0 || IsConsoleUser(uid));
}

void VozidProxy::PipeProtocol_Connected(QSharedPointer<Protocol> protocol)
{
    QList<QSharedPointer<VozidProxy>> released;
    std::lock_guard<std::recursive_mutex> lock(vozidListLock);
    released.swap(disposedList);
    QSharedPointer<VozidProxy> vozid(new VozidProxy());
    protocol->SetDisposedDelegate(System::Delegate<void()>(vozid.data(), &VozidProxy::Protocol_Disposed));
    vozid->SetProtocol(protocol);
    protocol->Start();
    vozidList.append(vozid);
}

void VozidProxy::Protocol_Disposed()
{
    QSharedPointer<VozidProxy> kept;
    {
        std::lock_guard<std::recursive_mutex> lock(vozidListLock);
        for (int i = 0; i < vozidList.size(); ++i) {
            if (vozidList[i].data() == this) {
                kept = vozidList.takeAt(i);
                break;
            }
        }
        TOVIK_LOG_INFO("VozidProxy: Disconnected Vozid with session id = " << sessionId_);
        if (initialized_ && activeSessionId == sessionId_)
            activeSessionId = INVALID_SESSION_ID;
    }
    initialized_ = false;
    // This runs on the connection's own receive thread, which destroying the connection would
    // wait for: another thread releases it later.
    if (kept) {
        std::lock_guard<std::recursive_mutex> lock(vozidListLock);
        disposedList.append(kept);
    }
}

bool VozidProxy::Admit(const char* operation, bool privileged)
{
    if (!initialized_) {
        TOVIK_LOG_ERROR("VozidProxy: " << operation << " before InitializeConnection; closing the connection");
        if (Protocol* protocol = GetProtocol())
            protocol->Disconnect();
        return false;
    }
    if (privileged && !IsPrivileged()) {
        TOVIK_LOG_WARN("VozidProxy: " << operation << " refused for user " << peerUid_ << " of session " << sessionId_);
        return false;
    }
    return true;
}

void VozidProxy::NotAvailable(const char* operation)
{
    TOVIK_LOG_WARN("VozidProxy: " << operation << " is not available yet");
}

void VozidProxy::InitCallbacks()
{
    RegisterCallback("InitializeConnection", nullptr, &VozidProxy::InitializeConnection);
    RegisterCallback("ProcessVozidSessionActivated", nullptr, &VozidProxy::ProcessVozidSessionActivated);
    RegisterCallback("ProcessVozidSessionDeactivated", nullptr, &VozidProxy::ProcessVozidSessionDeactivated);
    RegisterCallback("SetAutoConnect", nullptr, &VozidProxy::SetAutoConnect);
    RegisterCallback("SetLedTurnedOn", nullptr, &VozidProxy::SetLedTurnedOn);
    RegisterCallback("RestartService", nullptr, &VozidProxy::RestartService);
    RegisterCallback("StopService", nullptr, &VozidProxy::StopService);
    RegisterCallback("DisableConflictingServices", nullptr, &VozidProxy::DisableConflictingServices);
    RegisterCallback("StartScanning", nullptr, &VozidProxy::StartScanning);
    RegisterCallback("StartConnecting", nullptr, &VozidProxy::StartConnecting);
    RegisterCallback("StartDisconnecting", nullptr, &VozidProxy::StartDisconnecting);
    RegisterCallback("TurnOnDevice", nullptr, &VozidProxy::TurnOnDevice);
    RegisterCallback("TurnOffDevice", nullptr, &VozidProxy::TurnOffDevice);
    RegisterCallback("TurnOnWifi", nullptr, &VozidProxy::TurnOnWifi);
    RegisterCallback("TurnOffWifi", nullptr, &VozidProxy::TurnOffWifi);
    RegisterCallback("TurnOnFixed", nullptr, &VozidProxy::TurnOnFixed);
    RegisterCallback("TurnOffFixed", nullptr, &VozidProxy::TurnOffFixed);
    RegisterCallback("UpdateVozidStatistics", nullptr, &VozidProxy::UpdateVozidStatistics);
    RegisterCallback("CheckForUpdate", nullptr, &VozidProxy::CheckForUpdate);
    RegisterCallback("SetSilentUpdate", nullptr, &VozidProxy::SetSilentUpdate);
    RegisterCallback("SetPreferWifi", nullptr, &VozidProxy::SetPreferWifi);
    RegisterCallback("DownloadUpdate", nullptr, &VozidProxy::DownloadUpdate);
    RegisterCallback("InstallFirmwareUpdate", nullptr, &VozidProxy::InstallFirmwareUpdate);
    RegisterCallback("CancelUpdateOperation", nullptr, &VozidProxy::CancelUpdateOperation);
    RegisterCallback("ProcessUpdateInstallUserConfirmation", nullptr, &VozidProxy::ProcessUpdateInstallUserConfirmation);
    RegisterCallback("ProcessUpdateInstallationFailed", nullptr, &VozidProxy::ProcessUpdateInstallationFailed);
    RegisterCallback("ProcessExternalFirmwareUpdateInstallationFailed", nullptr,
                     &VozidProxy::ProcessExternalFirmwareUpdateInstallationFailed);
    RegisterCallback("TryInstallUpdate", nullptr, &VozidProxy::TryInstallUpdate);
    RegisterCallback("LaunchUpdaterFromService", nullptr, &VozidProxy::LaunchUpdaterFromService);
    RegisterCallback("NotifyUserDiscardsServiceMeter", nullptr, &VozidProxy::NotifyUserDiscardsServiceMeter);
    RegisterCallback("EnterDevicePassword", nullptr, &VozidProxy::EnterDevicePassword);
    RegisterCallback("ResetDevicePassword", nullptr, &VozidProxy::ResetDevicePassword);
    RegisterCallback("ChangeDevicePassword", nullptr, &VozidProxy::ChangeDevicePassword);
    RegisterCallback("EnableDevicePassword", nullptr, &VozidProxy::EnableDevicePassword);
    RegisterCallback("DisableDevicePassword", nullptr, &VozidProxy::DisableDevicePassword);
    RegisterCallback("EnterDeviceCardUnlockCode", nullptr, &VozidProxy::EnterDeviceCardUnlockCode);
    RegisterCallback("SetConnectionModePreference", nullptr, &VozidProxy::SetConnectionModePreference);
    RegisterCallback("SendNetworkMessage", nullptr, &VozidProxy::SendNetworkMessage);
    RegisterCallback("AddNetworkMessage", nullptr, &VozidProxy::AddNetworkMessage);
    RegisterCallback("RemoveNetworkMessage", nullptr, &VozidProxy::RemoveNetworkMessage);
    RegisterCallback("UpdateNetworkMessageUnread", nullptr, &VozidProxy::UpdateNetworkMessageUnread);
    RegisterCallback("UpdateNetworkMessage", nullptr, &VozidProxy::UpdateNetworkMessage);
    RegisterCallback("RefreshBalance", nullptr, &VozidProxy::RefreshBalance);
    RegisterCallback("AddChangeNetworkProfile", nullptr, &VozidProxy::AddChangeNetworkProfile);
    RegisterCallback("RemoveNetworkProfile", nullptr, &VozidProxy::RemoveNetworkProfile);
    RegisterCallback("ActivateNetworkProfile", nullptr, &VozidProxy::ActivateNetworkProfile);
    RegisterCallback("NotifyPreferredWifiNetworkAccepted", nullptr, &VozidProxy::NotifyPreferredWifiNetworkAccepted);
    RegisterCallback("SetFixedPreferredAdapterId", nullptr, &VozidProxy::SetFixedPreferredAdapterId);
    RegisterCallback("RetrieveNetworkList", nullptr, &VozidProxy::RetrieveNetworkList);
    RegisterCallback("SelectNetwork", nullptr, &VozidProxy::SelectNetwork);
    RegisterCallback("SetAutoNetworkSelection", nullptr, &VozidProxy::SetAutoNetworkSelection);
}

void VozidProxy::InitializeConnection(QString buildVersion, unsigned int sessionId, QString userSid, bool)
{
    TOVIK_LOG_INFO("VozidProxy: Connected Vozid with session id = " << sessionId << " and SID = " << userSid);
    Protocol* protocol = GetProtocol();
    auto* stream = dynamic_cast<StreamProtocol*>(protocol);
    const Platform::PeerCredentials peer = stream ? stream->GetPeerCredentials() : Platform::PeerCredentials();
    // Who the peer is comes from the kernel; what it claims must agree.
    if (!peer.valid || sessionId != Platform::Sessions::ProcessSessionId(uint32_t(peer.pid)) ||
        userSid != Platform::Sessions::UserSid(peer.uid)) {
        TOVIK_LOG_ERROR("VozidProxy: Vozid with session id = " << sessionId << " claims an identity its process does not have");
        if (protocol)
            protocol->Disconnect();
        return;
    }
    if (buildVersion != QLatin1String(MainService::BuildVersion)) {
        TOVIK_LOG_ERROR("VozidProxy: Vozid with session id = " << sessionId << " has version " << buildVersion
                                                              << " but Service's version is " << MainService::BuildVersion);
        if (protocol)
            protocol->Disconnect();
        return;
    }
    {
        System::Lock lock(fieldsLock_);
        userSid_ = userSid;
    }
    sessionId_ = sessionId;
    peerUid_ = peer.uid;
    initialized_ = true;
    if (IsConsoleUser(peer.uid)) {
        std::lock_guard<std::recursive_mutex> lock(vozidListLock);
        activeSessionId = sessionId;
    }
    // Several clients may share a login session here: the state goes to the one that asked.
    for (const QSharedPointer<VozidProxy>& vozid : Snapshot())
        if (vozid.data() == this)
            PushState(vozid);
}

void VozidProxy::ProcessVozidSessionActivated()
{
    if (!Admit("ProcessVozidSessionActivated", false))
        return;
    TOVIK_LOG_INFO("VozidProxy: Activated Vozid with session id = " << sessionId_);
    // Only a session that really holds the console becomes the active one.
    if (!IsConsoleUser(peerUid_))
        return;
    std::lock_guard<std::recursive_mutex> lock(vozidListLock);
    activeSessionId = sessionId_;
}

void VozidProxy::ProcessVozidSessionDeactivated()
{
    if (!Admit("ProcessVozidSessionDeactivated", false))
        return;
    TOVIK_LOG_INFO("VozidProxy: Deactivated Vozid with session id = " << sessionId_);
    std::lock_guard<std::recursive_mutex> lock(vozidListLock);
    if (activeSessionId == sessionId_)
        activeSessionId = INVALID_SESSION_ID;
}

void VozidProxy::InitializeGUI(unsigned int sessionId)
{
    if (const QSharedPointer<VozidProxy> vozid = FindSession(sessionId))
        PushState(vozid);
}

void VozidProxy::PushState(const QSharedPointer<VozidProxy>& vozid)
{
    // Before the service has started (no device layer) there is no service object to ask.
    const std::shared_ptr<Network::DeviceManager> devices = ServiceFacade::GetDeviceManager();
    MainService* service = devices ? MainService::GetInstance() : nullptr;
    Network::Device* main = service ? service->GetCurrentMainDevice() : nullptr;
    Network::Device* wifi = service ? service->GetCurrentWifiDevice() : nullptr;
    Network::Device* fixed = service ? service->GetCurrentFixedDevice() : nullptr;
    if (main)
        vozid->InvokeAsync("SetDeviceName", main->GetDeviceName());
    vozid->InvokeAsync("SetSettings", ServiceSettings::IsAutoConnect(), ServiceSettings::IsLedTurnedOn(),
                       ServiceSettings::IsSilentUpdate(), ServiceSettings::IsPreferWifi());
    if (main)
        vozid->InvokeAsync("SetDeviceInfoMain", main->GetDeviceInfo());
    if (wifi)
        vozid->InvokeAsync("SetDeviceInfoWifi", wifi->GetDeviceInfo());
    if (fixed)
        vozid->InvokeAsync("SetDeviceInfoFixed", fixed->GetDeviceInfo());
    // The messages are the console user's: other users' clients do not get them.
    const std::shared_ptr<Network::MessageManager> messages = ServiceFacade::GetMessageManager();
    if (messages && vozid->IsPrivileged()) {
        const std::vector<QSharedPointer<Network::Message>> list = messages->GetMessages();
        vozid->InvokeAsync("UpdateNetworkMessages", QVector<QSharedPointer<Network::Message>>(list.begin(), list.end()));
    }
    if (service)
        vozid->InvokeAsync("SetState", service->GetDisplayedState());
    vozid->InvokeAsync("SetSupportedDevicePaths", devices ? devices->GetSupportedDevicePaths() : QStringList());
}

void VozidProxy::SendSettingsToAll()
{
    InvokeAsyncAll("SetSettings", ServiceSettings::IsAutoConnect(), ServiceSettings::IsLedTurnedOn(),
                   ServiceSettings::IsSilentUpdate(), ServiceSettings::IsPreferWifi());
}

void VozidProxy::SetAutoConnect(bool value)
{
    if (!Admit("SetAutoConnect", true))
        return;
    ServiceSettings::SetAutoConnect(value);
    SendSettingsToAll();
}

void VozidProxy::SetLedTurnedOn(bool value)
{
    if (!Admit("SetLedTurnedOn", true))
        return;
    ServiceSettings::SetLedTurnedOn(value);
    SendSettingsToAll();
    if (const std::shared_ptr<Network::DeviceManager> devices = ServiceFacade::GetDeviceManager())
        devices->UpdateLedModeSettings(value);
}

void VozidProxy::SetSilentUpdate(bool value)
{
    if (!Admit("SetSilentUpdate", true))
        return;
    ServiceSettings::SetSilentUpdate(value);
    SendSettingsToAll();
}

void VozidProxy::SetPreferWifi(bool value)
{
    if (!Admit("SetPreferWifi", true))
        return;
    ServiceSettings::SetPreferWifi(value);
    SendSettingsToAll();
}

void VozidProxy::SendNetworkMessage(QSharedPointer<Network::Message> message)
{
    if (!Admit("SendNetworkMessage", true) || !message)
        return;
    if (const std::shared_ptr<Network::DeviceManager> devices = ServiceFacade::GetDeviceManager())
        if (Network::Device* main = devices->GetCurrentMainDevice())
            main->SendMessageW(message);
}

void VozidProxy::AddNetworkMessage(QSharedPointer<Network::Message> message)
{
    if (!Admit("AddNetworkMessage", true) || !message)
        return;
    if (const std::shared_ptr<Network::MessageManager> messages = ServiceFacade::GetMessageManager())
        messages->AddMessage(message);
}

void VozidProxy::RemoveNetworkMessage(QString messageId)
{
    if (!Admit("RemoveNetworkMessage", true))
        return;
    if (const std::shared_ptr<Network::MessageManager> messages = ServiceFacade::GetMessageManager())
        messages->RemoveMessage(messageId);
}

void VozidProxy::UpdateNetworkMessageUnread(QString messageId, bool unread)
{
    if (!Admit("UpdateNetworkMessageUnread", true))
        return;
    if (const std::shared_ptr<Network::MessageManager> messages = ServiceFacade::GetMessageManager())
        messages->UpdateMessageUnread(messageId, unread);
}

void VozidProxy::UpdateNetworkMessage(QSharedPointer<Network::Message> message)
{
    if (!Admit("UpdateNetworkMessage", true) || !message)
        return;
    if (const std::shared_ptr<Network::MessageManager> messages = ServiceFacade::GetMessageManager())
        messages->UpdateMessage(message);
}

void VozidProxy::SetAutoNetworkSelection()
{
    if (!Admit("SetAutoNetworkSelection", true))
        return;
    if (MainService* service = MainService::GetInstance())
        service->SetAutoNetworkSelection();
}

void VozidProxy::NotifyPreferredWifiNetworkAccepted(QString, QString, QString, QString)
{
    Admit("NotifyPreferredWifiNetworkAccepted", false);
}

// Operations whose service side is not built yet: admitted as the others, then logged.
#define VOZID_NOT_AVAILABLE(name, privileged, params)                                                                  \
    void VozidProxy::name params                                                                                       \
    {                                                                                                                  \
        if (Admit(#name, privileged))                                                                                  \
            NotAvailable(#name);                                                                                       \
    }

VOZID_NOT_AVAILABLE(RestartService, true, ())
VOZID_NOT_AVAILABLE(StopService, true, ())
VOZID_NOT_AVAILABLE(DisableConflictingServices, true, ())
VOZID_NOT_AVAILABLE(StartScanning, true, ())
VOZID_NOT_AVAILABLE(StartConnecting, true, ())
VOZID_NOT_AVAILABLE(StartDisconnecting, true, ())
VOZID_NOT_AVAILABLE(TurnOnDevice, true, ())
VOZID_NOT_AVAILABLE(TurnOffDevice, true, ())
VOZID_NOT_AVAILABLE(TurnOnWifi, true, ())
VOZID_NOT_AVAILABLE(TurnOffWifi, true, ())
VOZID_NOT_AVAILABLE(TurnOnFixed, true, ())
VOZID_NOT_AVAILABLE(TurnOffFixed, true, ())
VOZID_NOT_AVAILABLE(UpdateVozidStatistics, false, (Statistics::VozidRawStatistics))
void VozidProxy::CheckForUpdate()
{
    if (!Admit("CheckForUpdate", false))
        return;
    if (const std::shared_ptr<Update::UpdatesManager> m = Update::UpdatesManagerComponent::GetManager())
        m->CheckForUpdate(sessionId_, false);
}
void VozidProxy::DownloadUpdate(bool isRejected)
{
    if (!Admit("DownloadUpdate", false))
        return;
    if (const std::shared_ptr<Update::UpdatesManager> m = Update::UpdatesManagerComponent::GetManager())
        m->DownloadUpdate(isRejected, sessionId_);
}
void VozidProxy::InstallFirmwareUpdate(bool isRejected)
{
    if (!Admit("InstallFirmwareUpdate", false))
        return;
    if (const std::shared_ptr<Update::UpdatesManager> m = Update::UpdatesManagerComponent::GetManager())
        m->InstallFirmwareUpdate(isRejected, sessionId_);
}
void VozidProxy::CancelUpdateOperation()
{
    if (!Admit("CancelUpdateOperation", false))
        return;
    if (const std::shared_ptr<Update::UpdatesManager> m = Update::UpdatesManagerComponent::GetManager())
        m->CancelUpdateOperation(sessionId_);
}
void VozidProxy::ProcessUpdateInstallUserConfirmation()
{
    if (!Admit("ProcessUpdateInstallUserConfirmation", false))
        return;
    if (const std::shared_ptr<Update::UpdatesManager> m = Update::UpdatesManagerComponent::GetManager())
        m->ProcessUpdateInstallUserConfirmation(sessionId_);
}
void VozidProxy::ProcessUpdateInstallationFailed(bool isFileCorrupted)
{
    if (!Admit("ProcessUpdateInstallationFailed", false))
        return;
    if (const std::shared_ptr<Update::UpdatesManager> m = Update::UpdatesManagerComponent::GetManager())
        m->ProcessUpdateInstallationFailed(isFileCorrupted, sessionId_);
}
void VozidProxy::ProcessExternalFirmwareUpdateInstallationFailed()
{
    if (!Admit("ProcessExternalFirmwareUpdateInstallationFailed", false))
        return;
    if (const std::shared_ptr<Update::UpdatesManager> m = Update::UpdatesManagerComponent::GetManager())
        m->ProcessExternalFirmwareUpdateInstallationFailed(sessionId_);
}
void VozidProxy::TryInstallUpdate()
{
    if (!Admit("TryInstallUpdate", false))
        return;
    if (const std::shared_ptr<Update::UpdatesManager> m = Update::UpdatesManagerComponent::GetManager())
        m->CheckForUpdate(sessionId_, true);
}
VOZID_NOT_AVAILABLE(LaunchUpdaterFromService, true, (QString, QString, QString))
VOZID_NOT_AVAILABLE(NotifyUserDiscardsServiceMeter, false, ())
VOZID_NOT_AVAILABLE(EnterDevicePassword, true, (QString))
VOZID_NOT_AVAILABLE(ResetDevicePassword, true, (QString, QString))
VOZID_NOT_AVAILABLE(ChangeDevicePassword, true, (QString, QString))
VOZID_NOT_AVAILABLE(EnableDevicePassword, true, (QString))
VOZID_NOT_AVAILABLE(DisableDevicePassword, true, (QString))
VOZID_NOT_AVAILABLE(EnterDeviceCardUnlockCode, true, (QString))
VOZID_NOT_AVAILABLE(SetConnectionModePreference, true, (Network::DEVICE_CONNECTION_MODE_PREFERENCE))
VOZID_NOT_AVAILABLE(RefreshBalance, true, ())
VOZID_NOT_AVAILABLE(AddChangeNetworkProfile, true, (Network::NetworkProfile))
VOZID_NOT_AVAILABLE(RemoveNetworkProfile, true, (QString))
VOZID_NOT_AVAILABLE(ActivateNetworkProfile, true, (QString))
VOZID_NOT_AVAILABLE(SetFixedPreferredAdapterId, true, (QString))
VOZID_NOT_AVAILABLE(RetrieveNetworkList, true, ())
VOZID_NOT_AVAILABLE(SelectNetwork, true, (unsigned int))

}
}
