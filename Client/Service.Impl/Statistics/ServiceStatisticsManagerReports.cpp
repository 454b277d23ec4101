#include "Statistics/ServiceStatisticsManager.h"

#include "ServiceSettings.h"
#include "Statistics/ValueLists.h"
#include "Statistics/XmlElement.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/Ping.h"

#include "Platform/Registry.h"
#include "Platform/SysInfo.h"

namespace Tovik {
namespace Statistics {

using Network::NETWORK_TECHNOLOGY;
using System::StringBuilder;

namespace {

void Text(StringBuilder& b, const char* name, const QString& value)
{
    XmlElement e(b, name, false);
    b << XmlElement::Escape(value);
}

template <typename T> void Value(StringBuilder& b, const char* name, T value)
{
    XmlElement e(b, name, false);
    b << value;
}

// A list value is already report text: numbers and commas only.
void List(StringBuilder& b, const char* name, const QString& value)
{
    XmlElement e(b, name, false);
    b << value;
}

QString ReportTag()
{
    const System::Version& v = ServiceStatisticsManager::ProductVersion;
    return QStringLiteral("%1%2.%3.%4")
        .arg(QLatin1String(ServiceStatisticsManager::ProductCode))
        .arg(v.GetMajor())
        .arg(v.GetMinor())
        .arg(v.GetBuild());
}

void WriteUser(StringBuilder& b, const QString& sid, const VozidRawStatistics& u)
{
    XmlElement user(b, "User", true);
    Text(b, "UserSid", sid);
    Text(b, "UserInstallationId", u.UserInstallationId);
    Text(b, "CurrentLanguage", u.CurrentLanguage);
    Value(b, "OpenCount_MainWindowFromShortcut", u.OpenCount_MainWindowFromShortcut);
    Value(b, "OpenCount_MainWindowFromTrayIcon", u.OpenCount_MainWindowFromTrayIcon);
    {
        XmlElement clicks(b, "ButtonClicks_MainWindow", true);
        Value(b, "DeviceOff", u.ButtonClicks_MainWindow_DeviceOff);
        Value(b, "DeviceOn", u.ButtonClicks_MainWindow_DeviceOn);
        Value(b, "WifiOff", u.ButtonClicks_MainWindow_WifiOff);
        Value(b, "WifiOn", u.ButtonClicks_MainWindow_WifiOn);
        Value(b, "Scan", u.ButtonClicks_MainWindow_Scan);
        Value(b, "ConnectFromReadyToConnect", u.ButtonClicks_MainWindow_ConnectFromReadyToConnect);
        Value(b, "ConnectFromAutoconnect", u.ButtonClicks_MainWindow_ConnectFromAutoconnect);
        Value(b, "StartService", u.ButtonClicks_MainWindow_StartService);
        Value(b, "Activation", u.ButtonClicks_MainWindow_Activation);
        Value(b, "SelfCare", u.ButtonClicks_MainWindow_SelfCare);
        Value(b, "Settings", u.ButtonClicks_MainWindow_Settings);
    }
    {
        XmlElement clicks(b, "ButtonClicks_WelcomeWindow", true);
        Value(b, "SelfCare", 0);
        Value(b, "Register", 0);
        Value(b, "CheckCoverage", 0);
    }
    {
        XmlElement clicks(b, "MenuItemClicks_MainMenu", true);
        Value(b, "Open", u.MenuItemClicks_MainMenu_Open);
        Value(b, "Settings", u.MenuItemClicks_MainMenu_Settings);
        Value(b, "SelfCare", u.MenuItemClicks_MainMenu_SelfCare);
        Value(b, "WimaxOff", u.MenuItemClicks_MainMenu_WimaxOff);
        Value(b, "WimaxOn", u.MenuItemClicks_MainMenu_WimaxOn);
        Value(b, "WifiOn", u.MenuItemClicks_MainMenu_WifiOn);
        Value(b, "WifiWimaxOff", u.MenuItemClicks_MainMenu_WifiWimaxOff);
        Value(b, "Exit", u.MenuItemClicks_MainMenu_Exit);
    }
    Value(b, "OpenSeconds_MainWindow", static_cast<quint32>(u.OpenTicks_MainWindow) / 1000u);
    Value(b, "OpenSeconds_NetworkTab", static_cast<quint32>(u.OpenTicks_NetworkTab) / 1000u);
    Value(b, "OpenSeconds_SettingsTab", static_cast<quint32>(u.OpenTicks_SettingsTab) / 1000u);
    Value(b, "OpenSeconds_AboutTab", static_cast<quint32>(u.OpenTicks_AboutTab) / 1000u);
}

void WriteEntry(StringBuilder& b, const BaseStationEntry& e)
{
    const bool lte = e.NetworkTechnology == Network::NETWORK_TECHNOLOGY_Lte;
    XmlElement entry(b, "Entry", true);
    Value(b, "EntryTime", e.EntryTime.FormatIso(false));
    Value(b, "ExitTime", e.ExitTime.FormatIso(false));
    Text(b, "IPAddr", e.IpAddress);
    Value(b, "NetworkTechnology", ServiceStatisticsManager::GetNetworkTechnologyName(e.NetworkTechnology));
    List(b, "SignalStrengthMax", FormatValueList(e.SignalStrengthMax));
    List(b, "SignalStrengthMin", FormatValueList(e.SignalStrengthMin));
    List(b, "SignalStrengthAvg", FormatAverageList(e.SignalStrengthSum, e.SamplesCount));
    List(b, "SignalQualityMax", FormatValueList(e.SignalQualityMax));
    List(b, "SignalQualityMin", FormatValueList(e.SignalQualityMin));
    List(b, "SignalQualityAvg", FormatAverageList(e.SignalQualitySum, e.SamplesCount));
    if (lte) {
        List(b, "ReferenceSignalStrengthMax", FormatValueList(e.ReferenceSignalStrengthMax));
        List(b, "ReferenceSignalStrengthMin", FormatValueList(e.ReferenceSignalStrengthMin));
        List(b, "ReferenceSignalStrengthAvg", FormatAverageList(e.ReferenceSignalStrengthSum, e.SamplesCount));
        List(b, "ReferenceSignalQualityMax", FormatValueList(e.ReferenceSignalQualityMax, 127.0));
        List(b, "ReferenceSignalQualityMin", FormatValueList(e.ReferenceSignalQualityMin, 127.0));
        List(b, "ReferenceSignalQualityAvg", FormatAverageList(e.ReferenceSignalQualitySum, e.SamplesCount));
    }
    List(b, "TxPwrMax", FormatValueList(e.TransmitPowerMax, 44.0));
    List(b, "TxPwrMin", FormatValueList(e.TransmitPowerMin, 44.0));
    List(b, "TxPwrAvg", FormatAverageList(e.TransmitPowerSum, e.SamplesCount));
    List(b, "PingRTTMax", FormatValueList(e.PingRttMax, quint16(System::Ping::INVALID_PING_RTT)));
    List(b, "PingRTTMin", FormatValueList(e.PingRttMin, quint16(System::Ping::INVALID_PING_RTT)));
    List(b, "PingRTTAvg", FormatAverageList(e.PingRttSum, e.PingsCount));
    List(b, "ULSpeedMax", FormatValueList(e.OutgoingSpeedMax));
    List(b, "DLSpeedMax", FormatValueList(e.IncomingSpeedMax));
    if (!e.SignalStrengthOnIncomingSpeedMax.isEmpty())
        List(b, "SignalStrengthOnDLSpeedMax", FormatValueList(e.SignalStrengthOnIncomingSpeedMax));
    if (!e.SignalQualityOnIncomingSpeedMax.isEmpty())
        List(b, "SignalQualityOnDLSpeedMax", FormatValueList(e.SignalQualityOnIncomingSpeedMax));
    if (lte && !e.ReferenceSignalStrengthOnIncomingSpeedMax.isEmpty())
        List(b, "ReferenceSignalStrengthOnDLSpeedMax", FormatValueList(e.ReferenceSignalStrengthOnIncomingSpeedMax));
    if (lte && !e.ReferenceSignalQualityOnIncomingSpeedMax.isEmpty())
        List(b, "ReferenceSignalQualityOnDLSpeedMax",
            FormatValueList(e.ReferenceSignalQualityOnIncomingSpeedMax, 127.0));
    if (!e.TransmitPowerOnIncomingSpeedMax.isEmpty())
        List(b, "TxPwrOnDLSpeedMax", FormatValueList(e.TransmitPowerOnIncomingSpeedMax, 44.0));
    if (e.ServiceMeterEnabled.contains(true)) {
        List(b, "SM_ServiceLevel", FormatMaskedValueList(e.ServiceLevel, e.ServiceMeterEnabled));
        List(b, "SM_EstimatedSpeedDl", FormatMaskedValueList(e.EstimatedSpeedDl, e.ServiceMeterEnabled));
        List(b, "SM_CinrMinDl", FormatMaskedValueList(e.CinrMinDl, e.ServiceMeterEnabled));
        List(b, "SM_CinrMaxDl", FormatMaskedValueList(e.CinrMaxDl, e.ServiceMeterEnabled));
        List(b, "SM_UtilRateDl", FormatMaskedValueList(e.UtilRateDl, e.ServiceMeterEnabled));
    }
    List(b, "BytesReceivedOnStart", FormatValueList(e.BytesReceivedOnStart));
    List(b, "BytesSentOnStart", FormatValueList(e.BytesSentOnStart));
    List(b, "BytesReceivedOnStop", FormatValueList(e.BytesReceivedOnStop));
    List(b, "BytesSentOnStop", FormatValueList(e.BytesSentOnStop));
}

void WriteDevice(StringBuilder& b, const QString& id, const DeviceRawStatistics& d)
{
    XmlElement device(b, "Device", true);
    {
        XmlElement technologies(b, "NetworkTechnologies", true);
        for (int flag = 1; flag <= 64; flag <<= 1) {
            const auto technology = static_cast<NETWORK_TECHNOLOGY>(flag);
            if (d.NetworkTechnologies.testFlag(technology))
                Value(b, "NetworkTechnology", ServiceStatisticsManager::GetNetworkTechnologyName(technology));
        }
    }
    Text(b, "DeviceId", id);
    Text(b, "ModelName", d.ModelName);
    Text(b, "DriverVersion", d.DriverVersion);
    Text(b, "FirmwareVersion", d.FirmwareVersion);
    if (d.IsEmulated)
        Value(b, "IsEmulated", 1);
    Value(b, "FailedScanningsCount", d.FailedScanningsCount);
    Value(b, "SucceededScanningsCount", d.SucceededScanningsCount);
    Value(b, "FailedConnectionsCount", d.FailedConnectionsCount);
    Value(b, "ConnectedSeconds", d.ConnectedTime / 1000);
    Value(b, "DisconnectedSeconds", d.DisconnectedTime / 1000);
    Value(b, "PermissionDeniedSeconds", d.PermissionDeniedTime / 1000);
    {
        XmlElement stations(b, "BaseStations", true);
        for (auto it = d.BaseStations.constBegin(); it != d.BaseStations.constEnd(); ++it) {
            XmlElement station(b, "BaseStation", true);
            Text(b, "Bsid", it.key());
            XmlElement entries(b, "Entries", true);
            for (const BaseStationEntry& entry : it.value().Entries)
                WriteEntry(b, entry);
        }
    }
    {
        XmlElement discardings(b, "ServiceMeterDiscardings", true);
        for (const ServiceMeterRawStatistics& s : d.ServiceMeterDiscardings) {
            XmlElement discarding(b, "Discarding", true);
            Text(b, "Bsid", s.Bsid);
            Value(b, "OccurredTime", s.OccurredTime.FormatIso(true));
            Value(b, "ConnectedSeconds", s.ConnectedSeconds);
            Value(b, "Rssi", static_cast<int>(s.Rssi));
            Value(b, "Cinr", static_cast<int>(s.Cinr));
            Value(b, "TxPwr", s.TxPwr);
            Value(b, "ULSpeed", static_cast<unsigned int>(s.ULSpeed));
            Value(b, "DLSpeed", static_cast<unsigned int>(s.DLSpeed));
            Value(b, "ULSpeedMax", static_cast<unsigned int>(s.ULSpeedMax));
            Value(b, "DLSpeedMax", static_cast<unsigned int>(s.DLSpeedMax));
            Value(b, "ServiceLevel", static_cast<unsigned int>(s.ServiceLevel));
            Value(b, "DLSpeedEstimated", static_cast<unsigned int>(s.DLSpeedEstimated));
            Value(b, "CinrMinDl", s.CinrMinDl);
            Value(b, "CinrMaxDl", s.CinrMaxDl);
            Value(b, "UtilRateDl", s.UtilRateDl);
            Value(b, "TableVersion", s.TableVersion);
        }
    }
    {
        XmlElement networkEntries(b, "NetworkEntries", true);
        for (const NetworkEntry& n : d.NetworkEntries) {
            XmlElement entry(b, "NetworkEntry", true);
            Value(b, "NetworkTechnology", ServiceStatisticsManager::GetNetworkTechnologyName(n.NetworkTechnology));
            Text(b, "Bsid", n.Bsid);
            Value(b, "Timestamp", n.Timestamp.FormatIso(true));
            Value(b, "Result", n.Result);
            Text(b, "Reason", n.Reason);
        }
    }
}

}

void ServiceStatisticsManager::BuildStatisticsReport(
    StringBuilder& b, ServiceStatisticsManager& manager, const System::DateTime& reportDate)
{
    b.Clear();
    b.SetIndentationUnit(QString());
    const ServiceRawStatistics& raw = manager.raw_;
    XmlElement root(b, "StatisticsReport", true);
    Text(b, "ReportVersion", QLatin1String(ReportVersion));
    Text(b, "ReportTag", ReportTag());
    Value(b, "ReportDate", reportDate.FormatIsoDate(true));
    Text(b, "MachineId", ServiceSettings::GetMachineId());
    Text(b, "InstallationId", ServiceSettings::GetInstallationId());
    WriteSystemProperties(b);
    Value(b, "ProductVersion", ProductVersion.ToString());
    Value(b, "ProductCode", ProductCode);
    Value(b, "AutoConnect", ServiceSettings::IsAutoConnect() ? 1 : 0);
    Value(b, "SilentUpdate", ServiceSettings::IsSilentUpdate() ? 1 : 0);
    Value(b, "LedTurnedOn", ServiceSettings::IsLedTurnedOn() ? 1 : 0);
    Value(b, "DaysFromFirstStart", ServiceSettings::GetDaysFromFirstStart());
    Value(b, "FailedStatisticsSendingsCount", raw.FailedStatisticsSendingsCount);
    Value(b, "MetricsInterval", static_cast<qint64>(METRICS_INTERVAL));
    {
        XmlElement users(b, "Users", true);
        for (auto it = raw.Users.constBegin(); it != raw.Users.constEnd(); ++it)
            WriteUser(b, it.key(), it.value());
    }
    {
        XmlElement devices(b, "Devices", true);
        for (auto it = raw.Devices.constBegin(); it != raw.Devices.constEnd(); ++it)
            WriteDevice(b, it.key(), it.value());
    }
}

void ServiceStatisticsManager::BuildUpdateStatisticsReport(StringBuilder& b, const QString& eventName,
    const QMap<QString, QVariant>& properties, const System::DateTime& reportTime)
{
    b.Clear();
    b.SetIndentationUnit(QStringLiteral(" "));
    XmlElement root(b, "UpdateStatisticsReport", true);
    Value(b, "ReportTime", reportTime.FormatIso(true));
    Text(b, "MachineId", ServiceSettings::GetMachineId());
    Text(b, "InstallationId", ServiceSettings::GetInstallationId());
    Value(b, "ProductVersion", ProductVersion.ToString());
    XmlElement event(b, (eventName + QStringLiteral("Properties")).toLatin1(), true);
    WriteVariantMap(properties, b);
}

void ServiceStatisticsManager::WriteSystemProperties(StringBuilder& b)
{
    // Linux has no service packs, editions registry or product types: the edition is the
    // distribution's name, the service pack 0.0 and no type is written.
    Text(b, "OSVersion", System::Environment::GetOperatingSystemVersion().ToString());
    Value(b, "OSBitness", System::Environment::Is64BitOperatingSystem ? 64 : 32);
    Value(b, "OSServicePackVersion", QStringLiteral("0.0"));
    Text(b, "OSEdition", Platform::SysInfo::OsPrettyName());
    Text(b, "ComputerManufacturer", System::Environment::GetComputerManufacturer());
    Text(b, "ComputerModel", System::Environment::GetComputerModel());
    XmlElement versions(b, "DotNetVersions", true);
    for (const QString& version : GetDotNetFrameworkVersions())
        Text(b, "DotNetVersion", version);
}

QStringList ServiceStatisticsManager::GetDotNetFrameworkVersions()
{
    QStringList versions;
    const QStringList keys = Platform::Registry::SubKeys(
        Platform::Registry::LocalMachine, QStringLiteral("Software\\Microsoft\\NET Framework Setup\\NDP"));
    for (const QString& name : keys)
        if (name.startsWith(QLatin1Char('v')))
            versions.append(name.mid(1));
    return versions;
}

QString ServiceStatisticsManager::GetNetworkTechnologyName(NETWORK_TECHNOLOGY technology)
{
    switch (technology) {
    case Network::NETWORK_TECHNOLOGY_Unknown:
        return QString();
    case Network::NETWORK_TECHNOLOGY_Wimax:
        return QStringLiteral("WiMAX");
    case Network::NETWORK_TECHNOLOGY_Lte:
        return QStringLiteral("LTE");
    case Network::NETWORK_TECHNOLOGY_2g:
        return QStringLiteral("2G");
    case Network::NETWORK_TECHNOLOGY_3g:
        return QStringLiteral("3G");
    case Network::NETWORK_TECHNOLOGY_Cdma2000:
        return QStringLiteral("CDMA2000");
    case Network::NETWORK_TECHNOLOGY_Wifi:
        return QStringLiteral("Wi-Fi");
    case Network::NETWORK_TECHNOLOGY_Ethernet:
        return QStringLiteral("Ethernet");
    }
    TOVIK_UNEXPECTED_SWITCH_VALUE(technology);
    return QString();
}

void ServiceStatisticsManager::WriteVariantMap(const QMap<QString, QVariant>& map, StringBuilder& b)
{
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QByteArray name = it.key().toLatin1();
        const QVariant& value = it.value();
        if (value.type() == QVariant::Map) {
            XmlElement element(b, name, true);
            WriteVariantMap(value.toMap(), b);
        } else if (value.type() == QVariant::List) {
            XmlElement element(b, name, true);
            for (const QVariant& listItem : value.toList()) {
                if (TOVIK_ALARM_IF(listItem.type() != QVariant::Map))
                    continue;
                WriteVariantMap(listItem.toMap(), b);
            }
        } else {
            XmlElement element(b, name, false);
            b << XmlElement::Escape(value.toString());
        }
    }
}

}
}
