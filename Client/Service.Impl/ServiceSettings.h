#pragma once

#include "System/DateTime.h"

#include <QList>
#include <QPair>
#include <QString>

namespace Tovik {

// Typed accessors of the service's registry values: one place for each value's name, type and
// default.
class ServiceSettings
{
public:
    static const QString ProductRoot;

    // Sets the product root and records the first start.
    static void Initialize();

    static bool IsLogEnabled();
    static bool IsAssertEnabled();
    static bool IsEmulationEnabled();
    static bool IsSupplicantLogEnabled();
    static bool IsPollingLogEnabled();
    static bool IsDeviceStatusLogEnabled();
    static bool IsLedTurnedOn();
    static void SetLedTurnedOn(bool value);
    static bool IsSilentUpdate();
    static void SetSilentUpdate(bool value);
    static bool IsAutoConnect();
    static void SetAutoConnect(bool value);
    static bool IsPreferWifi();
    static void SetPreferWifi(bool value);
    static bool IsStartWimaxOnStartup();
    static void SetStartWimaxOnStartup(bool value);

    static System::DateTime GetTrafficLastUpdateTime();
    static void SetTrafficLastUpdateTime(const System::DateTime& value);
    // The traffic counters: prefix "" (main device), "Wifi" or "Fixed", then the counter's name
    // ("TotalBytesReceivedToday" ... "TotalBytesSentThisYear").
    static quint64 GetTrafficCounter(const QString& name);
    static void SetTrafficCounter(const QString& name, quint64 value);
    // The last update time and the named counters in one write.
    static void SetTrafficCounters(const System::DateTime& lastUpdate, const QList<QPair<QString, quint64>>& counters);
    static const char* const TrafficCounterNames[6];
    static const char* const TrafficCounterPrefixes[3];

    // Key: the device model's id text.
    static System::DateTime GetDeviceLastPlugTime(const QString& key);
    static void SetDeviceLastPlugTime(const QString& key, const System::DateTime& value);

    // Identity values of the last main device, under "TargetingCache": "cached_imsi",
    // "cached_imei", "cached_iccid", "cached_mac".
    static QString GetTargetingCacheValue(const QString& name);
    static void SetTargetingCacheValue(const QString& name, const QString& value);

    // Under "PhoneNumbers", by IMSI.
    static QString GetPhoneNumber(const QString& imsi);
    static void SetPhoneNumber(const QString& imsi, const QString& number);
    static System::DateTime GetPhoneNumberLastUpdateTime(const QString& imsi);
    static void SetPhoneNumberLastUpdateTime(const QString& imsi, const System::DateTime& value);

    static unsigned int GetUpdatePathID();
    static unsigned int GetUpdateCheckDelayMax();
    static unsigned int GetUpdateTriggersInterval();
    static unsigned int GetUpdateCheckIntervalAfterFailure();
    static unsigned int GetUpdateCheckIntervalAfterSuccess();
    static System::DateTime GetLastUpdateCheckTime();
    static void SetLastUpdateCheckTime(const System::DateTime& value);
    static bool IsLastUpdateCheckFailed();
    static void SetLastUpdateCheckFailed(bool value);
    static bool IsLastCheckUpdateAvailable();
    static void SetLastCheckUpdateAvailable(bool value);
    static System::DateTime GetLastCheckUpdateAvailableTime();
    static void SetLastCheckUpdateAvailableTime(const System::DateTime& value);
    static QString GetLastCheckUpdateNewVersion();
    static void SetLastCheckUpdateNewVersion(const QString& value);
    static QString GetLastCheckUpdateOldVersion();
    static void SetLastCheckUpdateOldVersion(const QString& value);
    static unsigned int GetLastCheckUpdateDeviceModel();
    static void SetLastCheckUpdateDeviceModel(unsigned int value);
    static unsigned int GetLastCheckUpdateType();
    static void SetLastCheckUpdateType(unsigned int value);
    static System::DateTime GetLastUpdateUserRejectedTime();
    static void SetLastUpdateUserRejectedTime(const System::DateTime& value);
    static System::DateTime GetLastFirmwareUpdateUserRejectedTime();
    static void SetLastFirmwareUpdateUserRejectedTime(const System::DateTime& value);
    static QString GetUpdateFileName();
    static void SetUpdateFileName(const QString& value);
    static QString GetCachedUpdateIndex();
    static void SetCachedUpdateIndex(const QString& value);
    static QString GetCachedUpdateIndexMd5();
    static void SetCachedUpdateIndexMd5(const QString& value);
    static bool IsDownloadFolderCleanAllowed();
    static void SetDownloadFolderCleanAllowed(bool value);

    // The install folder the set-up recorded; without one the machine data folder (made when
    // missing), with a trailing "/".
    static QString GetInstallLocation();
    static bool IsSTCEnabled();
    static unsigned int GetStatPathID();
    // Milliseconds; values outside 1 to 3599999 give 30000.
    static unsigned int GetRawStatisticsFlushInterval();

    // The operator's statistics server: an https base URL ending in "/", and the file of the CA
    // certificates its certificate is checked against (empty: the system's).
    static QString GetStatisticsServerUrl();
    static QString GetStatisticsServerCaFile();

    static QString GetInstallationId();
    static QString GetMachineId();
    static int GetDaysFromFirstStart();

    static void SetServiceMeterEnabled(bool value);
    static QString GetSignalQualitySpeedTable(const QString& key);
    static void SetSignalQualitySpeedTable(const QString& key, const QString& value);
    static QString GetSpeedLevelTable(const QString& key);
    static void SetSpeedLevelTable(const QString& key, const QString& value);
    static unsigned int GetWMin(const QString& key);
    static void SetWMin(const QString& key, unsigned int value);
    static unsigned int GetWMax(const QString& key);
    static void SetWMax(const QString& key, unsigned int value);
    static unsigned int GetServiceMeterVersion(const QString& key);
    static void SetServiceMeterVersion(const QString& key, unsigned int value);

    static QString GetNetworkStatusServerUrl();
    static void SetNetworkStatusServerUrl(const QString& value);
    static unsigned int GetNetworkStatusServerUpdateInterval();
    static void SetNetworkStatusServerUpdateInterval(unsigned int value);

    // Thresholds are stored transformed, never as plain numbers; reads never go below the floors.
    static int GetSignalStrengthThreshold(const QString& key);
    static void SetSignalStrengthThreshold(int value, const QString& key);
    static int GetSignalQualityThreshold(const QString& key);
    static void SetSignalQualityThreshold(int value, const QString& key);

    static const QString DefaultSignalQualitySpeedTable;
    static const QString DefaultSpeedLevelTable;
    static const unsigned int DefaultWMin = 83;
    static const unsigned int DefaultWMax = 916;
    static const int SignalStrengthThresholdFloor = -90;
    static const int SignalQualityThresholdFloor = 15;

private:
    static QString NewGuidText();
};

}
