#pragma once

#include "System/DateTime.h"

#include <QString>

namespace Tovik {

// Typed accessors of the service's registry values: one place for each value's name, type and
// default. Only the values the statistics and facility managers use are here so far.
class ServiceSettings
{
public:
    static const QString ProductRoot;

    // Sets the product root and records the first start.
    static void Initialize();

    static bool IsLedTurnedOn();
    static bool IsSilentUpdate();
    static bool IsAutoConnect();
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
