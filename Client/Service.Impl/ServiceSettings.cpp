#include "ServiceSettings.h"

#include "System/Guid.h"
#include "System/Lock.h"
#include "System/RegistryUtils.h"
#include "System/Settings.h"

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

QString Key(const char* name, const QString& key)
{
    return QString::fromLatin1(name) + key;
}

}

void ServiceSettings::Initialize()
{
    System::Lock lock(Settings::SyncRoot);
    Settings::InitializeSettings(ProductRoot);
    if (GetDaysFromFirstStart() == 0)
        Settings::SetGlobalQword(QStringLiteral("FirstStartTime"), static_cast<quint64>(System::DateTime::Now().GetValue()));
}

bool ServiceSettings::IsLedTurnedOn() { return Settings::GetGlobalBoolean(QStringLiteral("LedTurnedOn"), true); }
bool ServiceSettings::IsSilentUpdate() { return Settings::GetGlobalBoolean(QStringLiteral("SilentUpdate"), true); }
bool ServiceSettings::IsAutoConnect() { return Settings::GetGlobalBoolean(QStringLiteral("AutoConnect"), false); }
bool ServiceSettings::IsSTCEnabled() { return Settings::GetGlobalBoolean(QStringLiteral("STCEnabled"), true); }
unsigned int ServiceSettings::GetStatPathID() { return Settings::GetGlobalDword(QStringLiteral("StatPathID"), 0xFFFFFFFFu); }

unsigned int ServiceSettings::GetRawStatisticsFlushInterval()
{
    const unsigned int value = Settings::GetGlobalDword(QStringLiteral("RawStatisticsFlushInterval"), kDefaultFlushInterval);
    return value < 1 || value > kMaxFlushInterval ? kDefaultFlushInterval : value;
}

QString ServiceSettings::GetStatisticsServerUrl()
{
    return Settings::GetGlobalString(QStringLiteral("StatisticsServerUrl"), QStringLiteral("https://stat.lunetra.example/"));
}

QString ServiceSettings::GetStatisticsServerCaFile()
{
    return Settings::GetGlobalString(QStringLiteral("StatisticsServerCaFile"), QString());
}

QString ServiceSettings::NewGuidText()
{
    return System::Guid::Generate().ToString();
}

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
    QString id = RegistryUtils::ReadStringVariable(HKEY_LOCAL_MACHINE, tovikKey, kMachineIdName, QString(), System::REGISTRY_REDIRECTION_64);
    if (id.isEmpty())
        id = RegistryUtils::ReadStringVariable(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Lunetra"), kMachineIdName, QString(),
                                               System::REGISTRY_REDIRECTION_64);
    if (id.isEmpty())
        id = NewGuidText();
    RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE, tovikKey, kMachineIdName, id, System::REGISTRY_REDIRECTION_64);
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

void ServiceSettings::SetServiceMeterEnabled(bool value) { Settings::SetGlobalBoolean(QStringLiteral("ServiceMeterEnabled"), value); }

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

unsigned int ServiceSettings::GetWMin(const QString& key) { return Settings::GetGlobalDword(Key("WMin_", key), DefaultWMin); }
void ServiceSettings::SetWMin(const QString& key, unsigned int value) { Settings::SetGlobalDword(Key("WMin_", key), value); }
unsigned int ServiceSettings::GetWMax(const QString& key) { return Settings::GetGlobalDword(Key("WMax_", key), DefaultWMax); }
void ServiceSettings::SetWMax(const QString& key, unsigned int value) { Settings::SetGlobalDword(Key("WMax_", key), value); }

unsigned int ServiceSettings::GetServiceMeterVersion(const QString& key)
{
    return Settings::GetGlobalDword(Key("ServiceMeterVersion_", key), 0);
}

void ServiceSettings::SetServiceMeterVersion(const QString& key, unsigned int value)
{
    Settings::SetGlobalDword(Key("ServiceMeterVersion_", key), value);
}

QString ServiceSettings::GetNetworkStatusServerUrl() { return Settings::GetGlobalString(QStringLiteral("NetworkStatusServerUrl"), QString()); }
void ServiceSettings::SetNetworkStatusServerUrl(const QString& value) { Settings::SetGlobalString(QStringLiteral("NetworkStatusServerUrl"), value); }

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
    return Decode(Settings::GetGlobalDword(Key("SLVT_", key), kStrengthStoredDefault), kStrengthMask, SignalStrengthThresholdFloor);
}

void ServiceSettings::SetSignalStrengthThreshold(int value, const QString& key)
{
    Settings::SetGlobalDword(Key("SLVT_", key), Encode(value, kStrengthMask));
}

int ServiceSettings::GetSignalQualityThreshold(const QString& key)
{
    return Decode(Settings::GetGlobalDword(Key("SQVT_", key), kQualityStoredDefault), kQualityMask, SignalQualityThresholdFloor);
}

void ServiceSettings::SetSignalQualityThreshold(int value, const QString& key)
{
    Settings::SetGlobalDword(Key("SQVT_", key), Encode(value, kQualityMask));
}

}
