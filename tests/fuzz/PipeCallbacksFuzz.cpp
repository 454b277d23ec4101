// What a client sends on the service's client pipe, or the repair tool on its troubleshooter pipe:
// a call of one of the service's operations, whose arguments the service's own callback table
// reads from the fuzzer's bytes. The connection has not shaken hands, so no operation acts on what
// it read. First byte: bit 0 picks the pipe, bit 1 asks for a reply; second byte: the operation.
#include "Communication/TroubleshooterProxy.h"
#include "Communication/VozidProxy.h"
#include "FuzzProtocol.h"

#include <cstddef>
#include <cstdint>

namespace {

using namespace Tovik;
using FuzzLink::Bound;
using FuzzLink::FuzzProtocol;
using FuzzLink::Pick;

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
    const char* name = toVozid ? Pick(kVozidOperations, data[1]) : Pick(kTroubleshooterOperations, data[1]);
    (toVozid ? vozidLink : troubleshooterLink)->DeliverCall(name, data[0] & 2, data + 2, size - 2);
    return 0;
}
