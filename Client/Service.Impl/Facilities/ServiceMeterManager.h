#pragma once

#include "Network/DeviceKind.h"
#include "Network/NetworkStatistics.h"
#include "System/CriticalSection.h"
#include "System/PlainTextProperties.h"

#include <QList>
#include <QMap>
#include <QString>

namespace Tovik {
namespace Facilities {

class BaseStationStatusManager;

// Estimates the download speed the main device can expect on its base station and its service
// level, from per-model tables kept in the settings (with built-in defaults) and the base
// station's status.
class ServiceMeterManager
{
public:
    // The status manager stands for the service facade's; without one the default status holds.
    explicit ServiceMeterManager(BaseStationStatusManager* baseStationStatus);
    ServiceMeterManager(const ServiceMeterManager&) = delete;
    ServiceMeterManager& operator=(const ServiceMeterManager&) = delete;

    void UpdateServiceMeter(Network::DEVICE_MODEL model, const QString& baseStationId, int signalQuality,
        Network::NetworkStatistics& record);
    void ProcessServerProperties(const System::PlainTextProperties& properties, Network::DEVICE_MODEL model);
    int GetTableVersion(Network::DEVICE_MODEL model);
    int GetSpeedForSignalQuality(int signalQuality, Network::DEVICE_MODEL model);

    static bool ParseSignalQualitySpeedTable(const QString& text, QList<int>& speeds, int& first);
    static bool ParseSpeedLevels(const QString& text, QList<int>& levels);

private:
    struct ServiceMeterModelData
    {
        bool isLoaded_ = false;
        int cinrMin = 0;
        QList<int> speedBySignalQuality;
        double wMin = 0;
        double wMax = 0;
        int tableVersion = 0;
        QList<int> speedLevels;
    };

    void LoadModelData(Network::DEVICE_MODEL model, bool logSpoiled);
    void SaveDefaultModelData(Network::DEVICE_MODEL model);
    void SaveModelData(const QString& signalQualityTable, Network::DEVICE_MODEL model, int tableVersion,
        const QString& speedLevels, int wMinX1000, int wMaxX1000);
    static QString ModelKey(Network::DEVICE_MODEL model);

    System::CriticalSection lock_;
    QMap<Network::DEVICE_MODEL, ServiceMeterModelData> serviceMeterData_;
    BaseStationStatusManager* baseStationStatus_;
};

}
}
