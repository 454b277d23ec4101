#include "Support/SummaryReport.h"

#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Network/NetworkTechnology.h"
#include "ServiceProxy.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/RegistryUtils.h"
#include "System/Version.h"
#include "VozidSettings.h"

#include <QDateTime>
#include <QRegularExpression>

namespace Tovik {
namespace Support {

namespace {

const char* const kReportVersion = "LNT2.3.5";
const char* const kTimePattern = "%d.%m.%Y, %H:%M:%S";

enum : int
{
    kWimax = 1,
    kLte = 2,
    k2G = 4,
    k3G = 8
};

// The snapshot's properties, each name read with the prefix before it: "" for the client's and the
// mobile device's values, "Wifi" for the Wi-Fi adapter's.
class Properties
{
public:
    explicit Properties(const QMap<QString, QVariant>& items, const char* prefix = "")
        : items_(items)
        , prefix_(prefix)
    {
    }
    bool Has(const char* name) const { return items_.contains(Key(name)); }
    QVariant Get(const char* name) const { return items_.value(Key(name)); }
    QString Text(const char* name) const { return Get(name).toString(); }
    int Int(const char* name) const
    {
        bool ok = false;
        const int value = Get(name).toInt(&ok);
        return ok ? value : 0;
    }
    qint64 Int64(const char* name) const
    {
        bool ok = false;
        const qint64 value = Get(name).toLongLong(&ok);
        return ok ? value : 0;
    }
    double Double(const char* name) const
    {
        bool ok = false;
        const double value = Get(name).toDouble(&ok);
        return ok ? value : 0.0;
    }
    // The flag set arrives either as its own type or as a plain number.
    int Flags(const char* name) const
    {
        const QVariant value = Get(name);
        if (value.userType() == qMetaTypeId<Network::NetworkTechnologies>())
            return int(value.value<Network::NetworkTechnologies>());
        return Int(name);
    }
    System::DateTime Time(const char* name) const
    {
        const QVariant value = Get(name);
        if (value.userType() == qMetaTypeId<System::DateTime>())
            return value.value<System::DateTime>();
        if (value.canConvert<QDateTime>() && value.toDateTime().isValid())
            return System::DateTime(value.toDateTime());
        return System::DateTime();
    }

private:
    QString Key(const char* name) const { return QLatin1String(prefix_) + QLatin1String(name); }

    const QMap<QString, QVariant>& items_;
    const char* prefix_;
};

void WriteSummaryLine(System::StringBuilder& builder, int number, const QString& label, const QString& value)
{
    if (number >= 1) {
        builder << " " << (QString::number(number) + QLatin1Char('.')).leftJustified(5)
                << (label + QLatin1Char(':')).leftJustified(32);
    } else {
        builder << (label + QLatin1Char(':')).leftJustified(38);
    }
    builder << value;
    builder.WriteLine();
}

void WriteSummaryLine(System::StringBuilder& builder, int number, const char* label, const QString& value)
{
    WriteSummaryLine(builder, number, QLatin1String(label), value);
}

QString Fixed(double value, int decimals) { return QString::number(value, 'f', decimals); }
QString Speed(double value) { return Fixed(value, 3) + QStringLiteral(" Mbps"); }
QString Bytes(qint64 value) { return FormatGroupedNumber(value) + QStringLiteral(" bytes"); }

QString MobileStateText(int mainState, const QString& technology)
{
    switch (mainState) {
    case 0:
        return QString();
    case 1:
        return QStringLiteral("Scanning");
    case 2:
        return QStringLiteral("Ready To Connect");
    case 3:
        return QStringLiteral("No Network");
    case 4:
        return QStringLiteral("Connecting");
    case 5:
        return QStringLiteral("Connection Fail");
    case 6:
        return QStringLiteral("Obtaining IP");
    case 7:
        return QStringLiteral("Connection Status Check");
    case 8:
        return QStringLiteral("Connected");
    case 9:
        return QStringLiteral("Disconnecting");
    case 10:
        return technology + QStringLiteral(" Turning Off");
    case 11:
        return technology + QStringLiteral(" Turning On");
    case 12:
        return technology + QStringLiteral(" Off");
    case 13:
        return QStringLiteral("Device Off (Hardware Switch Toggled)");
    case 14:
        return QStringLiteral("SIM Absent");
    case 15:
        return QStringLiteral("Password Required");
    case 16:
        return QStringLiteral("Password Reset Required");
    case 17:
        return QStringLiteral("Card Unlock Code Required");
    case 18:
        return QStringLiteral("Wait Autoconnect");
    case 19:
        return QStringLiteral("Permission Denied");
    default:
        System::Assert::ShowAssertMessage(TOVIK_SOURCE_FILE_NAME + QStringLiteral("(") + QString::number(__LINE__)
            + QStringLiteral("):\nUnexpected switch value: ") + QString::number(mainState));
        return QString();
    }
}

QString WifiStateText(int wifiState)
{
    switch (wifiState) {
    case 1:
        return QStringLiteral("Ready To Connect");
    case 2:
        return QStringLiteral("No Network");
    case 3:
        return QStringLiteral("Connected");
    case 4:
        return QStringLiteral("Turning Off");
    case 5:
        return QStringLiteral("Turning On");
    case 6:
        return QStringLiteral("Device Off");
    case 7:
        return QStringLiteral("Device Off (Hardware Switch Toggled)");
    default:
        return QString();
    }
}

struct LinkValues
{
    QString duration, ipAddress, currentIn, maxIn, currentOut, maxOut, sent, received;
};

void WriteLinkValues(System::StringBuilder& builder, int firstNumber, const LinkValues& v)
{
    WriteSummaryLine(builder, firstNumber, "Connection Duration", v.duration);
    WriteSummaryLine(builder, firstNumber + 1, "IP Address", v.ipAddress);
    WriteSummaryLine(builder, firstNumber + 2, "Current Incoming Speed", v.currentIn);
    WriteSummaryLine(builder, firstNumber + 3, "Max Incoming Speed", v.maxIn);
    WriteSummaryLine(builder, firstNumber + 4, "Current Outgoing Speed", v.currentOut);
    WriteSummaryLine(builder, firstNumber + 5, "Max Outgoing Speed", v.maxOut);
    WriteSummaryLine(builder, firstNumber + 6, "Sent Data", v.sent);
    WriteSummaryLine(builder, firstNumber + 7, "Received Data", v.received);
}

// device: the mobile device's or the Wi-Fi adapter's properties.
LinkValues ConnectedLinkValues(const Properties& device, const System::DateTime& now)
{
    LinkValues v;
    v.ipAddress = device.Text("IpAddress");
    v.duration = FormatDuration(now - device.Time("ConnectedTime"));
    v.currentIn = Speed(device.Double("CurrentIncomingSpeed"));
    v.maxIn = Speed(device.Double("MaxIncomingSpeed"));
    v.currentOut = Speed(device.Double("CurrentOutgoingSpeed"));
    v.maxOut = Speed(device.Double("MaxOutgoingSpeed"));
    v.sent = Bytes(device.Int64("TotalBytesSent"));
    v.received = Bytes(device.Int64("TotalBytesReceived"));
    return v;
}

void WriteBlank(System::StringBuilder& builder) { builder.WriteLine(); }

// A device section's title and its first block: name, firmware, driver and state, numbered from
// firstNumber.
void WriteDeviceSection(
    System::StringBuilder& builder, const char* title, int firstNumber, const Properties& device, const QString& state)
{
    WriteBlank(builder);
    builder << "=== " << title;
    builder.WriteLine();
    WriteBlank(builder);
    WriteSummaryLine(builder, firstNumber, "Device Name", device.Text("ModelName"));
    WriteSummaryLine(builder, firstNumber + 1, "Firmware Version", device.Text("FirmwareVersion"));
    WriteSummaryLine(builder, firstNumber + 2, "Driver Version", device.Text("DriverVersion"));
    WriteSummaryLine(builder, firstNumber + 3, "State", state);
    WriteBlank(builder);
}

}

QString HideCredentials(const QString& text)
{
    // Greedy up to the last "@" of the word: a password may itself hold "@", ":" or "/", and
    // hiding a little more of an odd URL is the safe side.
    static const QRegularExpression userInfo(QStringLiteral("([A-Za-z][A-Za-z0-9+.-]*://|_proxy=)[^\\s\"'<>]*@"),
        QRegularExpression::CaseInsensitiveOption);
    QString hidden = text;
    hidden.replace(userInfo, QStringLiteral("\\1***@"));
    return hidden;
}

QString FormatDuration(const System::TimeSpan& span)
{
    long long total = span.GetTotalSeconds();
    // The most negative count has no positive counterpart; one second off is invisible here.
    const bool negative = total < 0;
    unsigned long long a =
        negative ? 0ull - static_cast<unsigned long long>(total) : static_cast<unsigned long long>(total);
    const unsigned long long hours = a / 3600;
    const unsigned long long minutes = a / 60 - hours * 60;
    const unsigned long long seconds = a - (a / 60) * 60;
    const auto two = [](unsigned long long n) { return QString::number(n).rightJustified(2, QLatin1Char('0')); };
    return (negative ? QStringLiteral("-") : QString()) + two(hours) + QLatin1Char(':') + two(minutes)
        + QLatin1Char(':') + two(seconds);
}

QString FormatGroupedNumber(qint64 value)
{
    qint64 divisor = 1;
    if (value >= 1000) {
        while (value / divisor >= 1000)
            divisor *= 1000;
    }
    QString text;
    bool first = true;
    while (divisor != 0) {
        const qint64 group = value / divisor;
        value -= group * divisor;
        if (first)
            text += QString::number(group);
        else
            text += QLatin1Char(' ') + QString::number(group).rightJustified(3, QLatin1Char('0'));
        first = false;
        divisor /= 1000;
    }
    return text;
}

QString OperatingSystemVersionText()
{
    QString text = System::Environment::GetOperatingSystemVersion().ToString();
    const QString servicePack = System::RegistryUtils::ReadStringVariable(HKEY_LOCAL_MACHINE,
        QStringLiteral("Software\\Microsoft\\Windows NT\\CurrentVersion"), QStringLiteral("CSDVersion"), QString(),
        System::REGISTRY_REDIRECTION_64);
    if (!servicePack.isEmpty())
        text += QLatin1Char(' ') + servicePack;
    return text;
}

SummarySnapshot TakeSummarySnapshot()
{
    SummarySnapshot snapshot;
    snapshot.now = System::DateTime::Now();
    snapshot.osVersion = OperatingSystemVersionText();
    auto* properties =
        GuiUnits::GuiUnitsTree::Root()[QStringLiteral("App.Properties")].GetUnitAs<GuiUnits::GuiPropertiesUnit>();
    if (properties != nullptr)
        snapshot.properties = properties->GetItems();
    return snapshot;
}

void WriteSummary(System::StringBuilder& builder, const SummarySnapshot& snapshot)
{
    const Properties p(snapshot.properties);
    const Properties wifiProperties(snapshot.properties, "Wifi");
    const System::DateTime& now = snapshot.now;
    const int appState = p.Int("AppState");
    const int mainState = p.Int("MainState");
    const int wifiState = p.Int("WifiState");
    const int supported = p.Flags("SupportedNetworkTechnologies");
    const bool connected = appState == 3;

    QString baseStationId, network, frequency, signalQuality, signalLevel, refSignalLevel, refSignalQuality,
        transmitPower, technologyName = QStringLiteral("Device"), mobileState;
    LinkValues mobile;
    if (connected) {
        switch (mainState) {
        case 2:
        case 4:
        case 5:
        case 6:
        case 7:
        case 8:
        case 18:
            baseStationId = p.Text("BaseStationId");
            if (baseStationId.isEmpty())
                baseStationId = QStringLiteral("--:--:--:--:--:--");
            network = p.Text("NetworkName");
            if (p.Int("CenterFrequency") != 0)
                frequency = QString::number(p.Int("CenterFrequency")) + QStringLiteral(" MHz");
            if (p.Has("SignalQuality"))
                signalQuality = QString::number(p.Int("SignalQuality")) + QStringLiteral(" dB");
            if (p.Has("SignalStrength"))
                signalLevel = QString::number(p.Int("SignalStrength")) + QStringLiteral(" dBm");
            if (p.Has("ReferenceSignalQuality"))
                refSignalQuality = Fixed(p.Double("ReferenceSignalQuality"), 1);
            if (p.Has("ReferenceSignalStrength"))
                refSignalLevel = QString::number(p.Int("ReferenceSignalStrength")) + QStringLiteral(" dBm");
            if (p.Has("TransmitPower"))
                transmitPower = Fixed(p.Double("TransmitPower"), 1) + QStringLiteral(" dBm");
            break;
        default:
            break;
        }
        if (mainState == 8)
            mobile = ConnectedLinkValues(p, now);
        int count = 0;
        for (const auto& t : {std::make_pair(kWimax, "WiMAX"), std::make_pair(k2G, "2G"), std::make_pair(k3G, "3G"),
                 std::make_pair(kLte, "LTE")}) {
            if (supported & t.first) {
                ++count;
                technologyName = QLatin1String(t.second);
            }
        }
        if (count != 1)
            technologyName = QStringLiteral("Device");
        mobileState = MobileStateText(mainState, technologyName);
    }

    LinkValues wifi;
    QString bssid, wifiSignalLevel, wifiSignalQuality, wifiNetwork, wifiState_;
    if (wifiState != 0) {
        if (wifiState == 1 || wifiState == 3) {
            bssid = p.Text("WifiBaseStationId");
            const int strength = p.Int("WifiSignalStrength");
            if (strength != 127)
                wifiSignalLevel = QString::number(strength) + QStringLiteral(" dBm");
            wifiSignalQuality = QString::number(p.Int("WifiSignalQualityPercent")) + QLatin1Char('%');
        }
        if (wifiState == 3) {
            wifiNetwork = p.Text("WifiNetworkName");
            wifi = ConnectedLinkValues(wifiProperties, now);
        }
        wifiState_ = WifiStateText(wifiState);
    }

    WriteSummaryLine(builder, 1, "Report Generation Time (Local)", now.Format(true, kTimePattern));
    WriteSummaryLine(builder, 2, "Report Generation Time (UTC)", now.Format(false, kTimePattern));
    WriteBlank(builder);
    WriteSummaryLine(builder, 15, "Lunetra Internet Version", QLatin1String(kReportVersion));
    WriteSummaryLine(builder, 17, "Operating System", p.Text("OsFullName"));
    WriteSummaryLine(builder, 18, "Operating System Version", snapshot.osVersion);
    WriteSummaryLine(builder, 19, "Computer Manufacturer", p.Text("ComputerManufacturer"));
    WriteSummaryLine(builder, 20, "Computer Model", p.Text("ComputerModel"));

    if (connected) {
        if (mainState != 0) {
            WriteDeviceSection(builder, "Mobile Broadband", 30, p, mobileState);
            WriteSummaryLine(builder, 40, "Phone Number (MSISDN)", p.Text("PhoneNumber"));
            if (supported & kWimax)
                WriteSummaryLine(builder, 41, "Device MAC Address", p.Text("MacAddress"));
            if (supported & (kLte | k2G | k3G)) {
                WriteSummaryLine(builder, 42, "IMSI", p.Text("Imsi"));
                WriteSummaryLine(builder, 43, "ICCID", p.Text("Iccid"));
                WriteSummaryLine(builder, 44, "IMEI", p.Text("Imei"));
            }
            WriteBlank(builder);
            const int technology = p.Int("NetworkTechnology");
            const char* name = technology == kWimax ? "WiMAX"
                : technology == kLte                ? "LTE"
                : technology == k2G                 ? "2G"
                : technology == k3G                 ? "3G"
                                                    : nullptr;
            if (name != nullptr) {
                WriteSummaryLine(builder, 50, "WWAN Technology", QLatin1String(name));
                WriteSummaryLine(builder, 51, "Network", network);
                WriteSummaryLine(builder, 52,
                    technology == kWimax     ? "BSID"
                        : technology == kLte ? "ECGI"
                                             : "CGI",
                    baseStationId);
                WriteSummaryLine(builder, 53, "Frequency", frequency);
                WriteSummaryLine(builder, 54, "Signal Level (RSSI)", signalLevel);
                WriteSummaryLine(builder, 55, technology == kWimax ? "Signal Quality (CINR)" : "Signal Quality (SINR)",
                    signalQuality);
                WriteSummaryLine(builder, 56, "Transmit Power (TX Power)", transmitPower);
                if (technology == kLte) {
                    WriteSummaryLine(builder, 57, "Ref Signal Level (RSRP)", refSignalLevel);
                    WriteSummaryLine(builder, 58, "Ref Signal Quality (RSRQ)", refSignalQuality);
                }
            }
            WriteBlank(builder);
            WriteLinkValues(builder, 60, mobile);
        }
        if (wifiState != 0) {
            WriteDeviceSection(builder, "Wi-Fi", 110, wifiProperties, wifiState_);
            WriteSummaryLine(builder, 120, "Device MAC Address", p.Text("WifiMacAddress"));
            WriteBlank(builder);
            WriteSummaryLine(builder, 130, "WWAN Technology", QStringLiteral("Wi-Fi"));
            WriteSummaryLine(builder, 131, "Network", wifiNetwork);
            WriteSummaryLine(builder, 132, "BSSID", bssid);
            WriteSummaryLine(builder, 133, "Signal Level (RSSI)", wifiSignalLevel);
            WriteSummaryLine(builder, 134, "Signal Quality", wifiSignalQuality);
            WriteBlank(builder);
            WriteLinkValues(builder, 140, wifi);
        }
    }
    WriteBlank(builder);
    WriteSummaryLine(builder, 0, "Lunetra Internet Full Version",
        QLatin1String(VozidSettings::ProductVersion) + QStringLiteral(" (LNT)"));
}

}
}
