#include "Network/Private/HttpBased/HuaweiHilinkCommandController.h"

#include "Network/Private/HttpBased/HilinkXml.h"
#include "System/Assert.h"
#include "System/DateTime.h"
#include "System/Environment.h"
#include "System/HttpUtils.h"
#include "System/Logger.h"
#include "System/Settings.h"
#include "System/StringUtils.h"

#include <cmath>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

using System::HttpException;
using System::HttpTimeouts;
using System::HttpUtils;
using System::PlainTextProperties;

namespace {

using P = HttpBasedCommandController;

QString N(P::PROPERTY_KIND kind) { return P::GetPropertyName(kind); }

QString Text(const PlainTextProperties& p, const char* key) { return p.GetString(QString::fromLatin1(key), QString()); }

int Int(const PlainTextProperties& p, const char* key, int defaultValue)
{
    return p.GetInt32(QString::fromLatin1(key), defaultValue);
}

const char kNetworkBand[] = "<NetworkBand>-1599902084</NetworkBand>";

}

const char* const HuaweiHilinkCommandController::DefaultAddressSetting = "HiLinkDefaultAddress";
const char* const HuaweiHilinkCommandController::HostNameSetting = "HiLinkHostName";
const char* const HuaweiHilinkCommandController::UserNameSetting = "HiLinkUserName";
const char* const HuaweiHilinkCommandController::PasswordSetting = "HiLinkPassword";

HuaweiHilinkCommandController::HuaweiHilinkCommandController(const LogPollingDelegate& logPolling)
    : HttpBasedCommandController(logPolling)
    , hostName_(System::Settings::GetGlobalString(QString::fromLatin1(HostNameSetting), QStringLiteral("modem.home")))
    , userName_(System::Settings::GetGlobalString(QString::fromLatin1(UserNameSetting), QStringLiteral("admin")))
    , password_(System::Settings::GetGlobalString(QString::fromLatin1(PasswordSetting), QStringLiteral("cXVpbGw=")))
    , sendStatusInterval_(1000)
{
    SetHostAddress(
        System::Settings::GetGlobalString(QString::fromLatin1(DefaultAddressSetting), QStringLiteral("192.168.8.1")));
}

HuaweiHilinkCommandController::~HuaweiHilinkCommandController() = default;

QString HuaweiHilinkCommandController::GetHostName() const { return hostName_; }

// The modems never confirm another address, so resolution keeps the configured one.
bool HuaweiHilinkCommandController::IsAddressValid(const QString&, const HttpTimeouts&) const { return false; }

QString HuaweiHilinkCommandController::Url(const char* path) const
{
    return QStringLiteral("http://") + GetHostAddress() + QLatin1String(path);
}

QString HuaweiHilinkCommandController::DoHttpCmdGetContent(
    const HttpTimeouts& timeouts, const QString& url, const QString& body, const char* requestName)
{
    const QByteArray request =
        (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><request>") + body + QStringLiteral("</request>"))
            .toUtf8();
    try {
        return HttpUtils::UploadAndDownloadToString(
            url, request.constData(), request.size(), PageTimeouts(timeouts), HttpUtils::ProgressDelegate());
    } catch (const HttpException& e) {
        TOVIK_LOG_INFO(Prefix() << ":  " << requestName << " failed. Reason: " << e.GetMessage());
        LogPolling(url + QStringLiteral(" failed. Reason: ") + e.GetMessage(), QString());
        return QString();
    }
}

bool HuaweiHilinkCommandController::TryLogin(const HttpTimeouts& timeouts)
{
    const QString body = QStringLiteral("<Username>") + EscapeHilinkXmlText(userName_)
        + QStringLiteral("</Username><Password>") + EscapeHilinkXmlText(password_) + QStringLiteral("</Password>");
    return DoHttpCmd(timeouts, Url("/api/user/login"), body, "Login", false);
}

void HuaweiHilinkCommandController::Logout(const HttpTimeouts& timeouts)
{
    DoHttpCmd(timeouts, Url("/api/user/logout"), QStringLiteral("<Logout>1</Logout>"), "Logout", false);
}

bool HuaweiHilinkCommandController::IsLoginNeeded(const HttpTimeouts& timeouts)
{
    QString body;
    PlainTextProperties properties;
    if (!TryFetchPropertiesFromUrl(Url("/api/user/state-login"), timeouts, true, body, properties))
        return false;
    return properties.Contains(QStringLiteral("State")) && Int(properties, "State", -1) != 0;
}

bool HuaweiHilinkCommandController::DoHttpCmd(
    const HttpTimeouts& timeouts, const QString& url, const QString& body, const char* requestName, bool login)
{
    const bool loggedIn = login && IsLoginNeeded(timeouts);
    if (loggedIn && !TryLogin(timeouts)) {
        TOVIK_LOG_ERROR(Prefix() << ": Could not login");
        return false;
    }
    const QString response = DoHttpCmdGetContent(timeouts, url, body, requestName);
    if (loggedIn)
        Logout(timeouts);
    if (response.isEmpty())
        return false;
    PlainTextProperties properties;
    if (FlattenHilinkXml(response, properties)
        && Text(properties, "response").compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0) {
        TOVIK_LOG_INFO(Prefix() << ": " << requestName << " succeeded");
        LogPolling(url + QStringLiteral(" succeeded"), response);
        return true;
    }
    TOVIK_LOG_INFO("response = " << response);
    return false;
}

bool HuaweiHilinkCommandController::TryFetchPropertiesFromUrl(
    const QString& url, const HttpTimeouts& timeouts, bool logFailures, QString& body, PlainTextProperties& properties)
{
    try {
        body = HttpUtils::DownloadToString(url, PageTimeouts(timeouts));
    } catch (const HttpException& e) {
        if (logFailures) {
            TOVIK_LOG_WARN(Prefix() << ": Status request failed for url: " << url << "; reason: " << e.GetMessage());
            LogPolling(url + QStringLiteral(" failed. Reason: ") + e.GetMessage(), QString());
        }
        return false;
    }
    LogPolling(url + QStringLiteral(" succeeded"), body);
    return FlattenHilinkXml(body, properties);
}

bool HuaweiHilinkCommandController::TryFetchDocument(DOCUMENT document, const char* path, const HttpTimeouts& timeouts,
    bool logFailures, PlainTextProperties& properties)
{
    if (!TryFetchPropertiesFromUrl(Url(path), timeouts, logFailures, documents_[document].body, properties))
        return false;
    documents_[document].fetched = true;
    return true;
}

bool HuaweiHilinkCommandController::TryFetchPolledProperties(
    PlainTextProperties& properties, const HttpTimeouts& timeouts, bool logFailures)
{
    for (Fetched& document : documents_)
        document.fetched = false;
    properties.Merge(N(PROPERTY_KIND_InterfaceType), QStringLiteral("lte"));
    properties.Merge(N(PROPERTY_KIND_SupportsReadyToConnect), QStringLiteral("1"));
    properties.Merge(N(PROPERTY_KIND_Supports2g3g), QStringLiteral("1"));
    properties.Merge(N(PROPERTY_KIND_SupportsLte), QStringLiteral("0"));

    PlainTextProperties info;
    if (!TryFetchDocument(DOCUMENT_DeviceInfo, "/api/device/information", timeouts, logFailures, info))
        return false;
    properties.Merge(N(PROPERTY_KIND_DeviceName), QStringLiteral("Huawei ") + Text(info, "DeviceName"));
    properties.Merge(N(PROPERTY_KIND_3gppImei), Text(info, "Imei"));
    properties.Merge(N(PROPERTY_KIND_3gppImsi), Text(info, "Imsi"));
    properties.Merge(N(PROPERTY_KIND_3gppUiccId), Text(info, "Iccid").remove(QLatin1Char('F'), Qt::CaseInsensitive));
    properties.Merge(N(PROPERTY_KIND_FirmwareVersion), Text(info, "SoftwareVersion"));
    properties.Merge(N(PROPERTY_KIND_AsicVersion), Text(info, "HardwareVersion"));

    PlainTextProperties pin;
    if (!TryFetchDocument(DOCUMENT_PinStatus, "/api/pin/status", timeouts, logFailures, pin))
        return false;
    if (pin.Contains(QStringLiteral("SimPinTimes")) && Int(pin, "SimPinTimes", -1) != -1)
        properties.Merge(N(PROPERTY_KIND_PinTries), QString::number(Int(pin, "SimPinTimes", -1)));
    if (pin.Contains(QStringLiteral("SimPukTimes")) && Int(pin, "SimPukTimes", -1) != -1)
        properties.Merge(N(PROPERTY_KIND_PukTries), QString::number(Int(pin, "SimPukTimes", -1)));
    const int pinOptState = Int(pin, "PinOptState", -1);
    if (pinOptState == 258)
        properties.Merge(N(PROPERTY_KIND_PinEnabled), QStringLiteral("0"));
    else if (pinOptState == 259)
        properties.Merge(N(PROPERTY_KIND_PinEnabled), QStringLiteral("1"));

    const int simState = Int(pin, "SimState", -1);
    switch (simState) {
    case 255:
    case 256:
        properties.Merge(N(PROPERTY_KIND_State), QStringLiteral("SimMissing"));
        return true;
    case 260:
        properties.Merge(N(PROPERTY_KIND_State), QStringLiteral("PinRequired"));
        return true;
    case 261:
        properties.Merge(N(PROPERTY_KIND_State), QStringLiteral("PukRequired"));
        return true;
    case 257:
        break;
    default:
        TOVIK_LOG_ERROR(Prefix() << ": Unknown SimState: " << simState);
        return false;
    }

    PlainTextProperties plmn;
    if (!TryFetchDocument(DOCUMENT_CurrentPlmn, "/api/net/current-plmn", timeouts, logFailures, plmn))
        return false;
    const QString numeric = plmn.GetString(QStringLiteral("Numeric"), QStringLiteral("0"));
    QString name = Text(plmn, "FullName");
    if (name.isEmpty())
        name = Text(plmn, "ShortName");
    if (name.isEmpty() && numeric != QLatin1String("0"))
        name = numeric;
    properties.Merge(N(PROPERTY_KIND_3gppSpn), name);
    properties.Merge(N(PROPERTY_KIND_3gppPlmn), numeric);
    properties.Merge(N(PROPERTY_KIND_3gppCgi), numeric + QStringLiteral("0000000"));
    const int rat = Int(plmn, "Rat", -1);
    if (rat == 0)
        properties.Merge(N(PROPERTY_KIND_ConnectionMode), QStringLiteral("Gsm"));
    else if (rat == 2)
        properties.Merge(N(PROPERTY_KIND_ConnectionMode), QStringLiteral("Umts"));

    PlainTextProperties registration;
    if (!TryFetchDocument(DOCUMENT_Register, "/api/net/register", timeouts, logFailures, registration))
        return false;
    properties.Merge(N(PROPERTY_KIND_IsAutoNetworkSelection),
        Int(registration, "Mode", 0) == 0 ? QStringLiteral("1") : QStringLiteral("0"));

    PlainTextProperties network;
    if (!TryFetchDocument(DOCUMENT_Network, "/api/net/network", timeouts, logFailures, network))
        return false;
    static const char* const kPreferences[] = {
        "LtePreferred", "2gOnly", "3gOnly", "2gPreferred", "3gPreferred", "LteOnly"};
    const int networkMode = Int(network, "NetworkMode", -1);
    if (networkMode >= 0 && networkMode <= 5)
        properties.Merge(N(PROPERTY_KIND_ConnectionModePreference), QString::fromLatin1(kPreferences[networkMode]));

    PlainTextProperties notifications;
    if (!TryFetchDocument(
            DOCUMENT_Notifications, "/api/monitoring/check-notifications", timeouts, logFailures, notifications))
        return false;
    properties.Merge(N(PROPERTY_KIND_NewSmsAvailable),
        Int(notifications, "UnreadMessage", 0) != 0 ? QStringLiteral("1") : QStringLiteral("0"));

    PlainTextProperties status;
    if (!TryFetchDocument(DOCUMENT_Status, "/api/monitoring/status", timeouts, logFailures, status))
        return false;
    const int signal = Int(status, "SignalStrength", 127);
    properties.Merge(N(PROPERTY_KIND_3gppRssi),
        signal == 127 ? QStringLiteral("127")
                      : QString::number(qint64(std::trunc(double(signal) / 99.0 * 62.0 - 113.0))));
    properties.Merge(N(PROPERTY_KIND_Ip), Text(status, "WanIPAddress"));
    properties.Merge(N(PROPERTY_KIND_IsRoaming), Text(status, "RoamingStatus"));
    const int connectionStatus = Int(status, "ConnectionStatus", -1);
    bool connected = false;
    switch (connectionStatus) {
    case 7:
        properties.Merge(N(PROPERTY_KIND_State), QStringLiteral("ConnectError"));
        break;
    case 112:
    case 113:
    case 902:
        properties.Merge(
            N(PROPERTY_KIND_State), name.isEmpty() ? QStringLiteral("NoNetwork") : QStringLiteral("Ready"));
        break;
    case 900:
        properties.Merge(N(PROPERTY_KIND_State), QStringLiteral("Connecting"));
        break;
    case 901:
    case 903:
        properties.Merge(N(PROPERTY_KIND_State), QStringLiteral("Connected"));
        connected = true;
        break;
    default:
        TOVIK_LOG_ERROR(Prefix() << ": Unknown connection status: " << connectionStatus);
        return false;
    }
    if (!connected)
        return true;

    PlainTextProperties traffic;
    if (!TryFetchDocument(
            DOCUMENT_TrafficStatistics, "/api/monitoring/traffic-statistics", timeouts, logFailures, traffic))
        return false;
    properties.Merge(N(PROPERTY_KIND_ConnectedTime), Text(traffic, "CurrentConnectTime"));
    properties.Merge(N(PROPERTY_KIND_ReceivedBytes), Text(traffic, "CurrentDownload"));
    properties.Merge(N(PROPERTY_KIND_SentBytes), Text(traffic, "CurrentUpload"));
    return true;
}

bool HuaweiHilinkCommandController::TryStartConnecting(const HttpTimeouts& timeouts)
{
    return DoHttpCmd(timeouts, Url("/api/dialup/dial"), QStringLiteral("<Action>1</Action>"), "Connect", true);
}

bool HuaweiHilinkCommandController::TryStartDisconnecting(const HttpTimeouts& timeouts)
{
    return DoHttpCmd(timeouts, Url("/api/dialup/dial"), QStringLiteral("<Action>0</Action>"), "Disconnect", true);
}

bool HuaweiHilinkCommandController::PinCommand(const HttpTimeouts& timeouts, const char* name, int operation,
    const QString& current, const QString& newPin, const QString& puk)
{
    const QString body = QStringLiteral("<OperateType>%1</OperateType><CurrentPin>%2</CurrentPin><NewPin>%3</NewPin>"
                                        "<PukCode>%4</PukCode>")
                             .arg(QString::number(operation), EscapeHilinkXmlText(current), EscapeHilinkXmlText(newPin),
                                 EscapeHilinkXmlText(puk));
    return DoHttpCmd(timeouts, Url("/api/pin/operate"), body, name, true);
}

bool HuaweiHilinkCommandController::TryEnterPassword(const HttpTimeouts& timeouts, const QString& pin)
{
    return PinCommand(timeouts, "EnterPin", 0, pin, QString(), QString());
}

bool HuaweiHilinkCommandController::TryEnablePassword(const HttpTimeouts& timeouts, const QString& pin)
{
    return PinCommand(timeouts, "EnablePin", 1, pin, QString(), QString());
}

bool HuaweiHilinkCommandController::TryDisablePassword(const HttpTimeouts& timeouts, const QString& pin)
{
    return PinCommand(timeouts, "DisablePin", 2, pin, QString(), QString());
}

bool HuaweiHilinkCommandController::TryChangePassword(
    const HttpTimeouts& timeouts, const QString& oldPin, const QString& newPin)
{
    return PinCommand(timeouts, "ChangePin", 3, oldPin, newPin, QString());
}

bool HuaweiHilinkCommandController::TryResetPassword(
    const HttpTimeouts& timeouts, const QString& puk, const QString& newPin)
{
    return PinCommand(timeouts, "ResetPin", 4, newPin, newPin, puk);
}

bool HuaweiHilinkCommandController::TrySetAutoNetworkSelection(const HttpTimeouts& timeouts)
{
    return DoHttpCmd(timeouts, Url("/api/net/register"), QStringLiteral("<Mode>0</Mode><Plmn></Plmn><Rat></Rat>"),
        "SetAutoNetworkSelection", true);
}

bool HuaweiHilinkCommandController::TrySelectNetwork(
    const HttpTimeouts& timeouts, quint32 networkId, quint32 radioAccessTechnology)
{
    const QString body =
        QStringLiteral("<Mode>1</Mode><Plmn>%1</Plmn><Rat>%2</Rat>").arg(networkId).arg(radioAccessTechnology);
    return DoHttpCmd(timeouts, Url("/api/net/register"), body, "RegisterNetwork", true);
}

bool HuaweiHilinkCommandController::TrySetConnectionModePreference(
    const HttpTimeouts& timeouts, DEVICE_CONNECTION_MODE_PREFERENCE preference)
{
    static const int kModes[] = {-1, 1, 2, 5, 3, 4, 0};
    const int value = int(preference);
    if (value < 0 || value > 6) {
        TOVIK_UNEXPECTED_SWITCH_VALUE(value);
        return false;
    }
    if (value == 0)
        return false;
    const QString body =
        QStringLiteral("<NetworkMode>%1</NetworkMode>").arg(kModes[value]) + QLatin1String(kNetworkBand);
    return DoHttpCmd(timeouts, Url("/api/net/network"), body, "SetConnectionModePreference", true);
}

bool HuaweiHilinkCommandController::TrySendSms(const HttpTimeouts& timeouts, QSharedPointer<OutgoingSmsMessage> message)
{
    if (!message)
        return false;
    const QString content = message->GetContent();
    const QString body =
        QStringLiteral("<Index>-1</Index><Phones><Phone>%1</Phone></Phones><Sca></Sca><Content>%2</Content>"
                       "<Length>%3</Length><Reserved>1</Reserved><Date>%4</Date>")
            .arg(EscapeHilinkXmlText(message->GetAddress()), EscapeHilinkXmlText(content),
                QString::number(content.size()),
                EscapeHilinkXmlText(message->GetTimeStamp().Format(true, "%Y-%m-%d %H:%M:%S")));
    message.reset();
    if (!DoHttpCmd(timeouts, Url("/api/sms/send-sms"), body, "SendSms", true))
        return false;
    for (int read = 0; read < MaxSendStatusReads; ++read) {
        if (read > 0)
            System::Environment::Sleep(sendStatusInterval_);
        QString statusBody;
        PlainTextProperties status;
        if (!TryFetchPropertiesFromUrl(Url("/api/sms/send-status"), timeouts, true, statusBody, status))
            return false;
        if (!Text(status, "SucPhone").isEmpty()) {
            TOVIK_LOG_INFO(Prefix() << ": api/sms/send-status returned sending success");
            return true;
        }
        if (!Text(status, "FailPhone").isEmpty()) {
            TOVIK_LOG_INFO(Prefix() << ": api/sms/send-status returned sending failure");
            return false;
        }
    }
    TOVIK_LOG_WARN(Prefix() << ": api/sms/send-status gave no result after " << MaxSendStatusReads << " reads");
    return false;
}

bool HuaweiHilinkCommandController::TryReadSmses(const HttpTimeouts& timeouts, IncomingSmsList& messages)
{
    const bool loggedIn = IsLoginNeeded(timeouts);
    if (loggedIn && !TryLogin(timeouts)) {
        TOVIK_LOG_ERROR(Prefix() << ": Could not login");
        return false;
    }
    bool result = false;
    for (int page = 1;; ++page) {
        if (page > MaxSmsPages) {
            TOVIK_LOG_WARN(Prefix() << ": stopped reading messages after " << MaxSmsPages << " full pages");
            result = true;
            break;
        }
        const QString body = DoHttpCmdGetContent(timeouts, Url("/api/sms/sms-list"),
            QStringLiteral(
                "<PageIndex>%1</PageIndex><ReadCount>20</ReadCount><BoxType>1</BoxType><SortType>0</SortType>"
                "<Ascending>0</Ascending><UnreadPreferred>0</UnreadPreferred>")
                .arg(page),
            "GetSmsList");
        if (body.isEmpty())
            break;
        HilinkSmsPage parsed;
        const bool ok = ParseHilinkSmsPage(body, System::DateTime::Now(), parsed);
        for (const HilinkSms& sms : parsed.messages) {
            if (!sms.unread)
                continue;
            // One that is handed over stays unread until it is kept: a failed save loses nothing.
            if (sms.type == 1 || sms.type == 2) {
                auto message = QSharedPointer<IncomingSimpleSmsMessage>::create();
                message->SetAddress(sms.sender);
                message->SetContent(sms.content);
                message->SetTimeStamp(sms.timeStamp);
                message->SetPartsCount(1);
                message->SetPartTimeStamp(0, sms.timeStamp);
                messages.append(IncomingSms{message, sms.index});
            } else {
                TryMarkSmsRead(timeouts, sms.index);
            }
        }
        if (!ok) {
            TOVIK_LOG_ERROR(Prefix() << ": Could not parse XML: " << body);
            break;
        }
        if (parsed.count < 20) {
            result = true;
            break;
        }
    }
    if (loggedIn)
        Logout(timeouts);
    return result;
}

bool HuaweiHilinkCommandController::TryMarkSmsRead(const HttpTimeouts& timeouts, const QString& index)
{
    if (DoHttpCmd(timeouts, Url("/api/sms/set-read"), QStringLiteral("<Index>%1</Index>").arg(EscapeHilinkXmlText(index)),
            "SetSmsRead", true))
        return true;
    TOVIK_LOG_WARN(Prefix() << ": Could not set message read. Message index: " << index);
    return false;
}

bool HuaweiHilinkCommandController::TryRetrieveNetworkList(const HttpTimeouts& timeouts, QList<NetworkInfo>& networks)
{
    const QString url = Url("/api/net/plmn-list");
    QString body;
    try {
        body = HttpUtils::DownloadToString(url, PageTimeouts(timeouts));
    } catch (const HttpException& e) {
        TOVIK_LOG_WARN(Prefix() << ": Status request failed for url: " << url << "; reason: " << e.GetMessage());
        LogPolling(url + QStringLiteral(" failed. Reason: ") + e.GetMessage(), QString());
        return false;
    }
    LogPolling(url + QStringLiteral(" succeeded"), body);
    if (!ParseHilinkNetworkList(body, networks)) {
        TOVIK_LOG_ERROR(Prefix() << ": Could not parse XML: " << body);
        return false;
    }
    return true;
}

void HuaweiHilinkCommandController::LogContent(const QString& title, const QString& body)
{
    TOVIK_LOG_INFO(Prefix() << ": " << title << ":");
    for (const QString& line : System::StringUtils::SplitLines(body, Qt::SkipEmptyParts))
        TOVIK_LOG_INFO(Prefix() << ": " << line);
}

void HuaweiHilinkCommandController::TraceLastContent()
{
    static const struct
    {
        DOCUMENT document;
        const char* title;
    } kOrder[] = {
        {DOCUMENT_PinStatus, "Pin Status"},
        {DOCUMENT_Status, "Status"},
        {DOCUMENT_CurrentPlmn, "CurrentPlmn"},
        {DOCUMENT_DeviceInfo, "Device Info"},
        {DOCUMENT_TrafficStatistics, "Traffic Statistics"},
        {DOCUMENT_Network, "Network"},
        {DOCUMENT_Notifications, "Notifications"},
    };
    for (const auto& entry : kOrder)
        if (documents_[entry.document].fetched)
            LogContent(QString::fromLatin1(entry.title), documents_[entry.document].body);
}

// No such commands on these modems.
bool HuaweiHilinkCommandController::TryStartFirmwareUpdate(const HttpTimeouts&) { return false; }
bool HuaweiHilinkCommandController::TryTurnOn(const HttpTimeouts&) { return false; }
bool HuaweiHilinkCommandController::TryTurnOff(const HttpTimeouts&) { return false; }
bool HuaweiHilinkCommandController::TryEnableRelaxation(const HttpTimeouts&) { return false; }
bool HuaweiHilinkCommandController::TryDisableRelaxation(const HttpTimeouts&) { return false; }
bool HuaweiHilinkCommandController::TryEnterCardUnlockCode(const HttpTimeouts&, const QString&) { return false; }

}
}
}
}
