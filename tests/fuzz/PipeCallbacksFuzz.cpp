// What a client sends on the service's client pipe, or the repair tool on its troubleshooter pipe:
// a call of one of the service's operations, whose arguments the service's own callback table
// reads from the fuzzer's bytes. The connection has not shaken hands, so no operation acts on what
// it read. First byte: bit 0 picks the pipe, bit 1 asks for a reply; second byte: the operation.
#include "Communication/Protocol.h"
#include "Communication/TroubleshooterProxy.h"
#include "Communication/VozidProxy.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace Tovik;
using Communication::ProtocolMessage;

// Delivers what it is given and sends nowhere.
class FuzzProtocol : public Communication::Protocol
{
public:
    void Start() override { }
    void Disconnect() override { }
    void SetDisposedDelegate(const System::Delegate<void()>&) override { }
    bool SendMessage(QSharedPointer<ProtocolMessage>) override { return true; }
    void SendMessageAsync(QSharedPointer<ProtocolMessage>) override { }
    QSharedPointer<System::AsyncResult<bool>> BeginSendMessage(QSharedPointer<ProtocolMessage>) override
    {
        auto result = QSharedPointer<System::AsyncResult<bool>>::create();
        result->SetResult(true);
        result->SetCompleted();
        return result;
    }
    void Deliver(ProtocolMessage& message) { OnMessageReceived(message); }
};

template <typename Proxy> class Bound : public Proxy
{
public:
    explicit Bound(const QSharedPointer<Communication::Protocol>& protocol) { Proxy::SetProtocol(protocol); }
};

// In the order the seeds use.
const char* const kVozidOperations[] = {"InitializeConnection", "ProcessVozidSessionActivated",
    "ProcessVozidSessionDeactivated", "SetAutoConnect", "SetLedTurnedOn", "RestartService", "StopService",
    "DisableConflictingServices", "StartScanning", "StartConnecting", "StartDisconnecting", "TurnOnDevice",
    "TurnOffDevice", "TurnOnWifi", "TurnOffWifi", "TurnOnFixed", "TurnOffFixed", "UpdateVozidStatistics",
    "CheckForUpdate", "SetSilentUpdate", "SetPreferWifi", "DownloadUpdate", "InstallFirmwareUpdate",
    "CancelUpdateOperation", "ProcessUpdateInstallUserConfirmation", "ProcessUpdateInstallationFailed",
    "ProcessExternalFirmwareUpdateInstallationFailed", "TryInstallUpdate", "LaunchUpdaterFromService",
    "NotifyUserDiscardsServiceMeter", "EnterDevicePassword", "ResetDevicePassword", "ChangeDevicePassword",
    "EnableDevicePassword", "DisableDevicePassword", "EnterDeviceCardUnlockCode", "SetConnectionModePreference",
    "SendNetworkMessage", "AddNetworkMessage", "RemoveNetworkMessage", "UpdateNetworkMessageUnread",
    "UpdateNetworkMessage", "RefreshBalance", "AddChangeNetworkProfile", "RemoveNetworkProfile",
    "ActivateNetworkProfile", "NotifyPreferredWifiNetworkAccepted", "SetFixedPreferredAdapterId",
    "RetrieveNetworkList", "SelectNetwork", "SetAutoNetworkSelection"};
const char* const kTroubleshooterOperations[] = {"InitializeConnection", "RequestForContext"};

template <size_t N> const char* Pick(const char* const (&names)[N], uint8_t index) { return names[index % N]; }

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto vozidLink = QSharedPointer<FuzzProtocol>::create();
    static const auto troubleshooterLink = QSharedPointer<FuzzProtocol>::create();
    static Bound<Communication::VozidProxy> vozid(vozidLink);
    static Bound<Communication::TroubleshooterProxy> troubleshooter(troubleshooterLink);
    if (size < 2)
        return 0;
    const bool toVozid = (data[0] & 1) == 0;
    const quint32 kind = (data[0] & 2) ? 1 : 0;
    const char* name = toVozid ? Pick(kVozidOperations, data[1]) : Pick(kTroubleshooterOperations, data[1]);
    ProtocolMessage message;
    message << QStringLiteral("RemoteInvoker") << kind << qint32(kind) << QString::fromLatin1(name);
    message.AppendBuffer(reinterpret_cast<const char*>(data + 2), int(size - 2));
    (toVozid ? vozidLink : troubleshooterLink)->Deliver(message);
    return 0;
}
