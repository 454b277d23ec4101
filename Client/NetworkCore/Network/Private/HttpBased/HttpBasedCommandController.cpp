#include "Network/Private/HttpBased/HttpBasedCommandController.h"

#include "Network/Private/HttpBased/HostAddressRules.h"
#include "System/Assert.h"
#include "System/HttpUtils.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/Type.h"

#include "Platform/Network.h"

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

const char* const kPropertyNames[] = {
    "InterfaceType",
    "MAC",
    "DeviceName",
    "RfVersion",
    "AsicVersion",
    "FirmwareVersion",
    "State",
    "NetworkName",
    "NSPID",
    "ConnectedTime",
    "BSID",
    "CenterFreq",
    "CINR",
    "RSSI",
    "TxPWR",
    "ReceivedBytes",
    "SentBytes",
    "IP",
    "DefaultGateway",
    "NextConnectTime",
    "SessionID",
    "IsReadyForUpdate",
    "UpdateState",
    "UpdateProgress",
    "3GPP.IMEI",
    "3GPP.UICC-ID",
    "3GPP.IMSI",
    "3GPP.CGI",
    "3GPP.CenterFreq",
    "3GPP.SINR",
    "3GPP.RSSI",
    "3GPP.RSRP",
    "3GPP.RSRQ",
    "3GPP.TxPWR",
    "3GPP.SPN",
    "3GPP.PLMN",
    "BatteryState",
    "BatteryLevel",
    "WifiSecurityMode",
    "WebGuiUrl",
    "ConnectingPhase",
    "SupportsConnectDisabling",
    "SupportsReadyToConnect",
    "PinTries",
    "PukTries",
    "PinEnabled",
    "Supports2g3g",
    "SupportsLte",
    "ConnectionMode",
    "ConnectionModePreference",
    "NewSmsAvailable",
    "IsRoaming",
    "IsAutoNetworkSelection",
};
static_assert(sizeof kPropertyNames / sizeof kPropertyNames[0] == 53, "one name per property kind");

}

HttpBasedCommandController::HttpBasedCommandController(const LogPollingDelegate& logPolling)
    : logPolling_(logPolling)
{
}

HttpBasedCommandController::~HttpBasedCommandController() = default;

QString HttpBasedCommandController::GetPropertyName(PROPERTY_KIND kind)
{
    if (int(kind) < 0 || int(kind) >= 53) {
        TOVIK_UNEXPECTED_SWITCH_VALUE(int(kind));
        return QString();
    }
    return QString::fromLatin1(kPropertyNames[kind]);
}

QString HttpBasedCommandController::GetHostAddress() const
{
    System::Lock lock(lock_);
    return hostAddress_;
}

void HttpBasedCommandController::SetHostAddress(const QString& address)
{
    System::Lock lock(lock_);
    hostAddress_ = address;
}

void HttpBasedCommandController::LogPolling(const QString& title, const QString& content)
{
    if (!logPolling_.IsEmpty())
        logPolling_(title, content);
}

QString HttpBasedCommandController::Prefix() const { return System::Type::GetShortName(*this); }

void HttpBasedCommandController::PerformHostResolution(const System::HttpTimeouts& timeouts)
{
    const QString hostName = GetHostName();
    if (hostName.isEmpty())
        return;
    const QString resolved = System::HttpUtils::ResolveHost(hostName);
    if (resolved.isEmpty())
        return;
    QString current;
    QString port;
    SplitHostAddress(GetHostAddress(), current, port);
    if (resolved == current)
        return;
    std::vector<Platform::NetworkAdapter> adapters;
    Platform::Network::ListAdapters(adapters, nullptr);
    if (!IsDeviceNetworkAddress(resolved, adapters)) {
        TOVIK_LOG_WARN(Prefix() << ": refused host address " << resolved << " outside the device's network");
        return;
    }
    const QString candidate = resolved + port;
    TOVIK_LOG_INFO(Prefix() << ": trying to change host address to " << candidate);
    if (!IsAddressValid(candidate, timeouts))
        return;
    TOVIK_LOG_INFO(Prefix() << ": changed host address to " << candidate);
    SetHostAddress(candidate);
}

}
}
}
}
