#include "Network/Private/HttpBased/TovikHttpCommandController.h"

#include "System/HttpUtils.h"
#include "System/Logger.h"
#include "System/Settings.h"
#include "System/StringUtils.h"

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

using System::HttpException;
using System::HttpTimeouts;
using System::HttpUtils;

const char* const TovikHttpCommandController::DefaultAddressSetting = "TovikRouterDefaultAddress";
const char* const TovikHttpCommandController::HostNameSetting = "TovikRouterHostName";

TovikHttpCommandController::TovikHttpCommandController(const LogPollingDelegate& logPolling)
    : HttpBasedCommandController(logPolling)
    , statusRequestCounter_(0)
    , hostName_(
          System::Settings::GetGlobalString(QString::fromLatin1(HostNameSetting), QStringLiteral("mobile.router.")))
{
    SetHostAddress(
        System::Settings::GetGlobalString(QString::fromLatin1(DefaultAddressSetting), QStringLiteral("192.168.0.1")));
}

TovikHttpCommandController::~TovikHttpCommandController() = default;

QString TovikHttpCommandController::GetHostName() const { return hostName_; }

bool TovikHttpCommandController::TryFetchPolledProperties(
    System::PlainTextProperties& properties, const HttpTimeouts& timeouts, bool logFailures)
{
    const QString url = QStringLiteral("http://%1/status?%2").arg(GetHostAddress()).arg(statusRequestCounter_);
    // Wraps as a signed counter would; only its change from one request to the next matters.
    statusRequestCounter_ = qint32(quint32(statusRequestCounter_) + 1u);
    QString body;
    try {
        body = HttpUtils::DownloadToString(url, PageTimeouts(timeouts));
    } catch (const HttpException& e) {
        if (logFailures) {
            TOVIK_LOG_WARN(Prefix() << ": Status request failed. Reason: " << e.GetMessage());
            LogPolling(url + QStringLiteral(" failed. Reason: ") + e.GetMessage(), QString());
        }
        return false;
    }
    lastStatusBody_ = body;
    LogPolling(url + QStringLiteral(" succeeded"), body);
    properties = System::PlainTextProperties(body);
    if (properties.GetString(GetPropertyName(PROPERTY_KIND_InterfaceType), QString()) == QLatin1String("lte"))
        properties.Merge(GetPropertyName(PROPERTY_KIND_SupportsLte), QStringLiteral("1"));
    properties.Merge(GetPropertyName(PROPERTY_KIND_NewSmsAvailable), QStringLiteral("0"));
    return true;
}

bool TovikHttpCommandController::DoHttpCmd(const HttpTimeouts& timeouts, const QString& url, const char* requestName)
{
    QString body;
    try {
        body = HttpUtils::DownloadToString(url, PageTimeouts(timeouts));
    } catch (const HttpException& e) {
        TOVIK_LOG_INFO(Prefix() << ":  " << requestName << " failed. Reason: " << e.GetMessage());
        LogPolling(url + QStringLiteral(" failed. Reason: ") + e.GetMessage(), QString());
        return false;
    }
    if (!body.startsWith(QLatin1String("OK")))
        return false;
    TOVIK_LOG_INFO(Prefix() << ": " << requestName << " succeeded");
    LogPolling(url + QStringLiteral(" succeeded"), body);
    return true;
}

bool TovikHttpCommandController::IsAddressValid(const QString& address, const HttpTimeouts& timeouts) const
{
    QString body;
    try {
        body = HttpUtils::DownloadToString(QStringLiteral("http://%1/status").arg(address), PageTimeouts(timeouts));
    } catch (const HttpException& e) {
        TOVIK_LOG_WARN(Prefix() << ": Cannot request status on the new host address. Reason: " << e.GetMessage());
        return false;
    }
    const System::PlainTextProperties properties(body);
    return properties.Contains(GetPropertyName(PROPERTY_KIND_DeviceName))
        && properties.Contains(GetPropertyName(PROPERTY_KIND_State));
}

void TovikHttpCommandController::TraceLastContent()
{
    TOVIK_LOG_INFO(Prefix() << ": Content:");
    for (const QString& line : System::StringUtils::SplitLines(lastStatusBody_, Qt::SkipEmptyParts))
        TOVIK_LOG_INFO(Prefix() << ": " << line);
}

#define TOVIK_HTTP_COMMAND(Operation, Name, Path)                                                                      \
    bool TovikHttpCommandController::Operation(const HttpTimeouts& timeouts)                                           \
    {                                                                                                                  \
        return DoHttpCmd(timeouts, QStringLiteral("http://") + GetHostAddress() + QStringLiteral(Path), Name);         \
    }

TOVIK_HTTP_COMMAND(TryStartConnecting, "StartConnecting", "/cmd?action=connect")
TOVIK_HTTP_COMMAND(TryTurnOn, "TurnOn", "/cmd?action=enable-connect")
TOVIK_HTTP_COMMAND(TryTurnOff, "TurnOff", "/cmd?action=disable-connect")
TOVIK_HTTP_COMMAND(TryEnableRelaxation, "EnableRelaxation", "/cmd?action=enable-relaxation")
TOVIK_HTTP_COMMAND(TryDisableRelaxation, "DisableRelaxation", "/cmd?action=disable-relaxation")
TOVIK_HTTP_COMMAND(TryStartFirmwareUpdate, "StartFirmwareUpdate", "/cmd?action=start-update")
#undef TOVIK_HTTP_COMMAND

// The routers have no such commands.
bool TovikHttpCommandController::TryStartDisconnecting(const HttpTimeouts&) { return false; }
bool TovikHttpCommandController::TryEnterPassword(const HttpTimeouts&, const QString&) { return false; }
bool TovikHttpCommandController::TryResetPassword(const HttpTimeouts&, const QString&, const QString&) { return false; }
bool TovikHttpCommandController::TryChangePassword(const HttpTimeouts&, const QString&, const QString&)
{
    return false;
}
bool TovikHttpCommandController::TryEnablePassword(const HttpTimeouts&, const QString&) { return false; }
bool TovikHttpCommandController::TryDisablePassword(const HttpTimeouts&, const QString&) { return false; }
bool TovikHttpCommandController::TryEnterCardUnlockCode(const HttpTimeouts&, const QString&) { return false; }
bool TovikHttpCommandController::TrySetConnectionModePreference(const HttpTimeouts&, DEVICE_CONNECTION_MODE_PREFERENCE)
{
    return false;
}
bool TovikHttpCommandController::TrySendSms(const HttpTimeouts&, QSharedPointer<OutgoingSmsMessage>) { return false; }
bool TovikHttpCommandController::TryReadSmses(const HttpTimeouts&, IncomingSmsList&) { return false; }
bool TovikHttpCommandController::TryMarkSmsRead(const HttpTimeouts&, const QString&) { return false; }
bool TovikHttpCommandController::TryRetrieveNetworkList(const HttpTimeouts&, QList<NetworkInfo>&) { return false; }
bool TovikHttpCommandController::TrySelectNetwork(const HttpTimeouts&, quint32, quint32) { return false; }
bool TovikHttpCommandController::TrySetAutoNetworkSelection(const HttpTimeouts&) { return false; }

}
}
}
}
