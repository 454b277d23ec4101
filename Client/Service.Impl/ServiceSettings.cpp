#include "ServiceSettings.h"

#include "System/Guid.h"
#include "System/Lock.h"
#include "System/RegistryUtils.h"
#include "System/Settings.h"

#include "Platform/Paths.h"

namespace Tovik {

using System::Settings;

const QString ServiceSettings::ProductRoot = QStringLiteral("Software\\Lunetra\\Lunetra Internet");

const QString ServiceSettings::DefaultSignalQualitySpeedTable = QStringLiteral(
    "-3,47,409801,636932,875793,1131256,1408194,1711477,2045979,2416571,2828125,3285513,3793607,4357278,4981400,"
    "5670843,6430479,7265181,8179821,9179270,10268401,11452085,12735194,14122601,15619176,17229793,17273088,17273088,"
    "17273088,17273088,17273088,17273088,17273088,17273088,17273088,17273088,17273088,17273088,17273088,17273088,"
    "17273088,17273088,17273088,17273088,17273088,17273088,17273088,17273088,17273088");
const QString ServiceSettings::DefaultSpeedLevelTable = QStringLiteral("0,64000,128000,512000,5000000");

namespace {

const unsigned int kDefaultFlushInterval = 30000;
const unsigned int kMaxFlushInterval = 3599999;
const QString kMachineIdName = QStringLiteral("MachineId");

// The threshold transform: (100 - threshold) times an odd factor, masked per value kind.
const quint32 kThresholdFactor = 0x9E3779B1u;
const quint32 kStrengthMask = 0x5A17C3E1u;
const quint32 kQualityMask = 0x3C96A50Fu;

constexpr quint32 InverseOf(quint32 odd)
{
    quint32 x = odd; // Newton's iteration doubles the correct low bits each step
    for (int i = 0; i < 5; ++i)
        x *= 2u - odd * x;
    return x;
}

const quint32 kThresholdInverse = InverseOf(kThresholdFactor);
static_assert(InverseOf(kThresholdFactor) * kThresholdFactor == 1u, "factor must be invertible");

constexpr quint32 Encode(int threshold, quint32 mask)
{
    return (static_cast<quint32>(100 - threshold) * kThresholdFactor) ^ mask;
}

int Decode(quint32 stored, quint32 mask, int floor)
{
    const int difference = static_cast<qint32>((stored ^ mask) * kThresholdInverse);
    const long long threshold = 100LL - difference;
    return threshold < floor ? floor : static_cast<int>(threshold);
}

// With nothing stored the floors apply: no network is refused for its signal beyond them.
const quint32 kStrengthStoredDefault = Encode(-90, kStrengthMask);
const quint32 kQualityStoredDefault = Encode(15, kQualityMask);

QString Key(const char* name, const QString& key) { return QString::fromLatin1(name) + key; }

}

void ServiceSettings::Initialize()
{
    System::Lock lock(Settings::SyncRoot);
    Settings::InitializeSettings(ProductRoot);
    if (GetDaysFromFirstStart() == 0)
        Settings::SetGlobalQword(
            QStringLiteral("FirstStartTime"), static_cast<quint64>(System::DateTime::Now().GetValue()));
}

namespace {

bool Flag(const char* name, bool defaultValue) { return Settings::GetGlobalBoolean(QLatin1String(name), defaultValue); }
void SetFlag(const char* name, bool value) { Settings::SetGlobalBoolean(QLatin1String(name), value); }
unsigned int Dword(const char* name, unsigned int defaultValue)
{
    return Settings::GetGlobalDword(QLatin1String(name), defaultValue);
}
void SetDword(const char* name, unsigned int value) { Settings::SetGlobalDword(QLatin1String(name), value); }
QString Text(const char* name) { return Settings::GetGlobalString(QLatin1String(name), QString()); }
void SetText(const char* name, const QString& value) { Settings::SetGlobalString(QLatin1String(name), value); }

// Stored as the qword of the seconds since 1970; missing means never.
System::DateTime Time(const QString& subkey, const QString& name)
{
    const quint64 never = static_cast<quint64>(System::DateTime::MinValue.GetValue());
    const quint64 value =
        subkey.isEmpty() ? Settings::GetGlobalQword(name, never) : Settings::GetGlobalQword(subkey, name, never);
    return System::DateTime(static_cast<long long>(value));
}

void SetTime(const QString& subkey, const QString& name, const System::DateTime& value)
{
    const quint64 stored = static_cast<quint64>(value.GetValue());
    if (subkey.isEmpty())
        Settings::SetGlobalQword(name, stored);
    else
        Settings::SetGlobalQword(subkey, name, stored);
}

System::DateTime Time(const char* name) { return Time(QString(), QLatin1String(name)); }
void SetTime(const char* name, const System::DateTime& value) { SetTime(QString(), QLatin1String(name), value); }

const QString kTargetingCache = QStringLiteral("TargetingCache");
const QString kPhoneNumbers = QStringLiteral("PhoneNumbers");
const QString kUninstallKey =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet");

}

const char* const ServiceSettings::TrafficCounterNames[6] = {"TotalBytesReceivedToday", "TotalBytesSentToday",
    "TotalBytesReceivedThisMonth", "TotalBytesSentThisMonth", "TotalBytesReceivedThisYear", "TotalBytesSentThisYear"};
const char* const ServiceSettings::TrafficCounterPrefixes[3] = {"", "Wifi", "Fixed"};

bool ServiceSettings::IsLogEnabled() { return Flag("LogEnabled", false); }
bool ServiceSettings::IsAssertEnabled() { return Flag("AssertEnabled", false); }
bool ServiceSettings::IsEmulationEnabled() { return Flag("EmulationEnabled", false); }
bool ServiceSettings::IsSupplicantLogEnabled() { return Flag("SupplicantLogEnabled", false); }
bool ServiceSettings::IsPollingLogEnabled() { return Flag("PollingLogEnabled", false); }
bool ServiceSettings::IsDeviceStatusLogEnabled() { return Flag("DeviceStatusLogEnabled", false); }
bool ServiceSettings::IsLedTurnedOn() { return Flag("LedTurnedOn", true); }
void ServiceSettings::SetLedTurnedOn(bool value) { SetFlag("LedTurnedOn", value); }
bool ServiceSettings::IsSilentUpdate() { return Flag("SilentUpdate", true); }
void ServiceSettings::SetSilentUpdate(bool value) { SetFlag("SilentUpdate", value); }
bool ServiceSettings::IsAutoConnect() { return Flag("AutoConnect", false); }
void ServiceSettings::SetAutoConnect(bool value) { SetFlag("AutoConnect", value); }
bool ServiceSettings::IsPreferWifi() { return Flag("PreferWifi", false); }
void ServiceSettings::SetPreferWifi(bool value) { SetFlag("PreferWifi", value); }
bool ServiceSettings::IsStartWimaxOnStartup() { return Flag("StartWimaxOnStartup", false); }
void ServiceSettings::SetStartWimaxOnStartup(bool value) { SetFlag("StartWimaxOnStartup", value); }

System::DateTime ServiceSettings::GetTrafficLastUpdateTime() { return Time("TrafficLastUpdateTime"); }
void ServiceSettings::SetTrafficLastUpdateTime(const System::DateTime& value)
{
    SetTime("TrafficLastUpdateTime", value);
}
quint64 ServiceSettings::GetTrafficCounter(const QString& name) { return Settings::GetGlobalQword(name, 0); }
void ServiceSettings::SetTrafficCounter(const QString& name, quint64 value) { Settings::SetGlobalQword(name, value); }
void ServiceSettings::SetTrafficCounters(
    const System::DateTime& lastUpdate, const QList<QPair<QString, quint64>>& counters)
{
    QList<QPair<QString, uint64_t>> values{{QStringLiteral("TrafficLastUpdateTime"), quint64(lastUpdate.GetValue())}};
    for (const auto& counter : counters)
        values.append({counter.first, counter.second});
    Settings::SetGlobalQwords(values);
}

System::DateTime ServiceSettings::GetDeviceLastPlugTime(const QString& key)
{
    return Time(QString(), Key("DeviceLastPlugTime_", key));
}
void ServiceSettings::SetDeviceLastPlugTime(const QString& key, const System::DateTime& value)
{
    SetTime(QString(), Key("DeviceLastPlugTime_", key), value);
}

QString ServiceSettings::GetTargetingCacheValue(const QString& name)
{
    return Settings::GetGlobalString(kTargetingCache, name, QString());
}
void ServiceSettings::SetTargetingCacheValue(const QString& name, const QString& value)
{
    Settings::SetGlobalString(kTargetingCache, name, value);
}

QString ServiceSettings::GetPhoneNumber(const QString& imsi)
{
    return Settings::GetGlobalString(kPhoneNumbers, imsi, QString());
}
void ServiceSettings::SetPhoneNumber(const QString& imsi, const QString& number)
{
    Settings::SetGlobalString(kPhoneNumbers, imsi, number);
}
System::DateTime ServiceSettings::GetPhoneNumberLastUpdateTime(const QString& imsi)
{
    return Time(kPhoneNumbers, imsi + QStringLiteral("_LastUpdateTime"));
}
void ServiceSettings::SetPhoneNumberLastUpdateTime(const QString& imsi, const System::DateTime& value)
{
    SetTime(kPhoneNumbers, imsi + QStringLiteral("_LastUpdateTime"), value);
}

unsigned int ServiceSettings::GetUpdatePathID() { return Dword("UpdatePathID", 0xFFFFFFFFu); }
unsigned int ServiceSettings::GetUpdateCheckDelayMax() { return Dword("UpdateCheckDelayMax", 21600); }
unsigned int ServiceSettings::GetUpdateTriggersInterval() { return Dword("UpdateTriggersInterval", 60); }
unsigned int ServiceSettings::GetUpdateCheckIntervalAfterFailure()
{
    return Dword("UpdateCheckIntervalAfterFailure", 10800);
}
unsigned int ServiceSettings::GetUpdateCheckIntervalAfterSuccess()
{
    return Dword("UpdateCheckIntervalAfterSuccess", 86400);
}
System::DateTime ServiceSettings::GetLastUpdateCheckTime() { return Time("LastUpdateCheckTime"); }
void ServiceSettings::SetLastUpdateCheckTime(const System::DateTime& value) { SetTime("LastUpdateCheckTime", value); }
bool ServiceSettings::IsLastUpdateCheckFailed() { return Flag("LastUpdateCheckFailed", false); }
void ServiceSettings::SetLastUpdateCheckFailed(bool value) { SetFlag("LastUpdateCheckFailed", value); }
bool ServiceSettings::IsLastCheckUpdateAvailable() { return Flag("LastCheckUpdateAvailable", false); }
void ServiceSettings::SetLastCheckUpdateAvailable(bool value) { SetFlag("LastCheckUpdateAvailable", value); }
System::DateTime ServiceSettings::GetLastCheckUpdateAvailableTime() { return Time("LastCheckUpdateAvailableTime"); }
void ServiceSettings::SetLastCheckUpdateAvailableTime(const System::DateTime& value)
{
    SetTime("LastCheckUpdateAvailableTime", value);
}
QString ServiceSettings::GetLastCheckUpdateNewVersion() { return Text("LastCheckUpdateNewVersion"); }
void ServiceSettings::SetLastCheckUpdateNewVersion(const QString& value)
{
    SetText("LastCheckUpdateNewVersion", value);
}
QString ServiceSettings::GetLastCheckUpdateOldVersion() { return Text("LastCheckUpdateOldVersion"); }
void ServiceSettings::SetLastCheckUpdateOldVersion(const QString& value)
{
    SetText("LastCheckUpdateOldVersion", value);
}
unsigned int ServiceSettings::GetLastCheckUpdateDeviceModel() { return Dword("LastCheckUpdateDeviceModel", 0); }
void ServiceSettings::SetLastCheckUpdateDeviceModel(unsigned int value)
{
    SetDword("LastCheckUpdateDeviceModel", value);
}
unsigned int ServiceSettings::GetLastCheckUpdateType() { return Dword("LastCheckUpdateType", 0); }
void ServiceSettings::SetLastCheckUpdateType(unsigned int value) { SetDword("LastCheckUpdateType", value); }
System::DateTime ServiceSettings::GetLastUpdateUserRejectedTime() { return Time("LastUpdateUserRejectedTime"); }
void ServiceSettings::SetLastUpdateUserRejectedTime(const System::DateTime& value)
{
    SetTime("LastUpdateUserRejectedTime", value);
}
System::DateTime ServiceSettings::GetLastFirmwareUpdateUserRejectedTime()
{
    return Time("LastFirmwareUpdateUserRejectedTime");
}
void ServiceSettings::SetLastFirmwareUpdateUserRejectedTime(const System::DateTime& value)
{
    SetTime("LastFirmwareUpdateUserRejectedTime", value);
}
QString ServiceSettings::GetUpdateFileName() { return Text("UpdateFileName"); }
void ServiceSettings::SetUpdateFileName(const QString& value) { SetText("UpdateFileName", value); }
QString ServiceSettings::GetCachedUpdateIndex() { return Text("CachedUpdateIndex"); }
void ServiceSettings::SetCachedUpdateIndex(const QString& value) { SetText("CachedUpdateIndex", value); }
QString ServiceSettings::GetCachedUpdateIndexMd5() { return Text("CachedUpdateIndexMd5"); }
void ServiceSettings::SetCachedUpdateIndexMd5(const QString& value) { SetText("CachedUpdateIndexMd5", value); }
bool ServiceSettings::IsDownloadFolderCleanAllowed() { return Flag("DownloadFolderCleanAllowed", false); }
void ServiceSettings::SetDownloadFolderCleanAllowed(bool value) { SetFlag("DownloadFolderCleanAllowed", value); }

QString ServiceSettings::GetInstallLocation()
{
    System::Lock lock(Settings::SyncRoot);
    const QString recorded = System::RegistryUtils::ReadStringVariable(HKEY_LOCAL_MACHINE, kUninstallKey,
        QStringLiteral("InstallLocation"), QString(), System::REGISTRY_REDIRECTION_64);
    if (!recorded.isEmpty())
        return recorded;
    // Not set up: the stores go with the machine's data (under the root), never into the program's folder.
    const QString data = Platform::Paths::MachineDataDir();
    Platform::Paths::EnsureDir(data);
    return data.endsWith(QLatin1Char('/')) ? data : data + QLatin1Char('/');
}
bool ServiceSettings::IsSTCEnabled() { return Settings::GetGlobalBoolean(QStringLiteral("STCEnabled"), true); }
unsigned int ServiceSettings::GetStatPathID()
{
    return Settings::GetGlobalDword(QStringLiteral("StatPathID"), 0xFFFFFFFFu);
}

unsigned int ServiceSettings::GetRawStatisticsFlushInterval()
{
    const unsigned int value =
        Settings::GetGlobalDword(QStringLiteral("RawStatisticsFlushInterval"), kDefaultFlushInterval);
    return value < 1 || value > kMaxFlushInterval ? kDefaultFlushInterval : value;
}

QString ServiceSettings::GetStatisticsServerUrl()
{
    return Settings::GetGlobalString(
        QStringLiteral("StatisticsServerUrl"), QStringLiteral("https://stat.lunetra.example/"));
}

QString ServiceSettings::GetStatisticsServerCaFile()
{
    return Settings::GetGlobalString(QStringLiteral("StatisticsServerCaFile"), QString());
}

QString ServiceSettings::NewGuidText() { return System::Guid::Generate().ToString(); }

QString ServiceSettings::GetInstallationId()
{
    System::Lock lock(Settings::SyncRoot);
    QString id = Settings::GetGlobalString(QStringLiteral("InstallationId"), QString());
    if (id.isEmpty()) {
        id = NewGuidText();
        Settings::SetGlobalString(QStringLiteral("InstallationId"), id);
    }
    return id;
}

QString ServiceSettings::GetMachineId()
{
    using System::RegistryUtils;
    System::Lock lock(Settings::SyncRoot);
    const QString tovikKey = QStringLiteral("Software\\Tovik");
    QString id = RegistryUtils::ReadStringVariable(
        HKEY_LOCAL_MACHINE, tovikKey, kMachineIdName, QString(), System::REGISTRY_REDIRECTION_64);
    if (id.isEmpty())
        id = RegistryUtils::ReadStringVariable(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Lunetra"), kMachineIdName,
            QString(), System::REGISTRY_REDIRECTION_64);
    if (id.isEmpty())
        id = NewGuidText();
    RegistryUtils::WriteStringVariable(
        HKEY_LOCAL_MACHINE, tovikKey, kMachineIdName, id, System::REGISTRY_REDIRECTION_64);
    return id;
}

int ServiceSettings::GetDaysFromFirstStart()
{
    System::Lock lock(Settings::SyncRoot);
    const System::DateTime now = System::DateTime::Now();
    const System::DateTime first(static_cast<long long>(
        Settings::GetGlobalQword(QStringLiteral("FirstStartTime"), static_cast<quint64>(now.GetValue()))));
    const int days = now.GetDaysDiff(true, first);
    return days < 0 ? 0 : days;
}

void ServiceSettings::SetServiceMeterEnabled(bool value)
{
    Settings::SetGlobalBoolean(QStringLiteral("ServiceMeterEnabled"), value);
}

QString ServiceSettings::GetSignalQualitySpeedTable(const QString& key)
{
    return Settings::GetGlobalString(Key("SignalQualitySpeedTable_", key), DefaultSignalQualitySpeedTable);
}

void ServiceSettings::SetSignalQualitySpeedTable(const QString& key, const QString& value)
{
    Settings::SetGlobalString(Key("SignalQualitySpeedTable_", key), value);
}

QString ServiceSettings::GetSpeedLevelTable(const QString& key)
{
    return Settings::GetGlobalString(Key("SpeedLevelTable_", key), DefaultSpeedLevelTable);
}

void ServiceSettings::SetSpeedLevelTable(const QString& key, const QString& value)
{
    Settings::SetGlobalString(Key("SpeedLevelTable_", key), value);
}

unsigned int ServiceSettings::GetWMin(const QString& key)
{
    return Settings::GetGlobalDword(Key("WMin_", key), DefaultWMin);
}
void ServiceSettings::SetWMin(const QString& key, unsigned int value)
{
    Settings::SetGlobalDword(Key("WMin_", key), value);
}
unsigned int ServiceSettings::GetWMax(const QString& key)
{
    return Settings::GetGlobalDword(Key("WMax_", key), DefaultWMax);
}
void ServiceSettings::SetWMax(const QString& key, unsigned int value)
{
    Settings::SetGlobalDword(Key("WMax_", key), value);
}

unsigned int ServiceSettings::GetServiceMeterVersion(const QString& key)
{
    return Settings::GetGlobalDword(Key("ServiceMeterVersion_", key), 0);
}

void ServiceSettings::SetServiceMeterVersion(const QString& key, unsigned int value)
{
    Settings::SetGlobalDword(Key("ServiceMeterVersion_", key), value);
}

QString ServiceSettings::GetNetworkStatusServerUrl()
{
    return Settings::GetGlobalString(QStringLiteral("NetworkStatusServerUrl"), QString());
}
void ServiceSettings::SetNetworkStatusServerUrl(const QString& value)
{
    Settings::SetGlobalString(QStringLiteral("NetworkStatusServerUrl"), value);
}

unsigned int ServiceSettings::GetNetworkStatusServerUpdateInterval()
{
    return Settings::GetGlobalDword(QStringLiteral("NetworkStatusServerUpdateInterval"), 300);
}

void ServiceSettings::SetNetworkStatusServerUpdateInterval(unsigned int value)
{
    Settings::SetGlobalDword(QStringLiteral("NetworkStatusServerUpdateInterval"), value);
}

int ServiceSettings::GetSignalStrengthThreshold(const QString& key)
{
    return Decode(Settings::GetGlobalDword(Key("SLVT_", key), kStrengthStoredDefault), kStrengthMask,
        SignalStrengthThresholdFloor);
}

void ServiceSettings::SetSignalStrengthThreshold(int value, const QString& key)
{
    Settings::SetGlobalDword(Key("SLVT_", key), Encode(value, kStrengthMask));
}

int ServiceSettings::GetSignalQualityThreshold(const QString& key)
{
    return Decode(
        Settings::GetGlobalDword(Key("SQVT_", key), kQualityStoredDefault), kQualityMask, SignalQualityThresholdFloor);
}

void ServiceSettings::SetSignalQualityThreshold(int value, const QString& key)
{
    Settings::SetGlobalDword(Key("SQVT_", key), Encode(value, kQualityMask));
}

}
