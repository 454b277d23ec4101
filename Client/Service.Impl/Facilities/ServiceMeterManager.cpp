/*
 * Turns a signal quality reading into an estimated speed and a service level from 0 to 5. Each
 * model's speed table, level thresholds and weight bounds live in the settings, are loaded into
 * serviceMeterData_ on first use and are dropped when the server sends new ones, so the next query
 * reads them afresh. Stored data that does not parse is overwritten with the defaults and loaded
 * again. lock_ guards the map, while the settings are read and written outside it.
 */
#include "Facilities/ServiceMeterManager.h"

#include "Facilities/BaseStationStatusManager.h"
#include "ServiceSettings.h"
#include "System/Assert.h"
#include "System/Lock.h"
#include "System/Logger.h"

#include <QStringList>

namespace Tovik {
namespace Facilities {

using Network::DEVICE_MODEL;
using System::Lock;

namespace {

// The result tells an unreadable field from a real 0, which the value alone cannot.
bool ToInt(const QString& field, int& value)
{
    bool ok = false;
    value = field.toInt(&ok);
    return ok;
}

}

ServiceMeterManager::ServiceMeterManager(BaseStationStatusManager* baseStationStatus)
    : baseStationStatus_(baseStationStatus)
{
}

QString ServiceMeterManager::ModelKey(DEVICE_MODEL model)
{
    return Network::DeviceModelHelper::GetDeviceModelIdSela(model);
}

// The text is the lowest quality, the number of speeds, then the speeds. "-5,3,100,200,300" gives
// 100, 200 and 300 for the qualities -5, -4 and -3; a count of 4 there is refused, as five fields
// less two leave three. A bad speed is found after the outputs have begun to change, so they are
// usable only when this returns true.
bool ServiceMeterManager::ParseSignalQualitySpeedTable(const QString& text, QList<int>& speeds, int& first)
{
    const QStringList fields = text.split(QLatin1Char(','), Qt::KeepEmptyParts);
    if (fields.size() < 3)
        return false;
    int count = 0;
    if (!ToInt(fields[1], count) || count != fields.size() - 2)
        return false;
    int start = 0;
    if (!ToInt(fields[0], start))
        return false;
    first = start;
    speeds.clear();
    for (int i = 2; i < fields.size(); ++i) {
        int speed = 0;
        if (!ToInt(fields[i], speed))
            return false;
        speeds.append(speed);
    }
    return true;
}

// An empty text splits into one empty field, which is not a number, so it is refused and not read
// as an empty list.
bool ServiceMeterManager::ParseSpeedLevels(const QString& text, QList<int>& levels)
{
    levels.clear();
    for (const QString& field : text.split(QLatin1Char(','), Qt::KeepEmptyParts)) {
        int level = 0;
        if (!ToInt(field, level))
            return false;
        levels.append(level);
    }
    return true;
}

void ServiceMeterManager::LoadModelData(DEVICE_MODEL model, bool logSpoiled)
{
    {
        Lock lock(lock_);
        // Indexing adds an entry for an unknown model, so isLoaded_, not the presence of an entry,
        // says whether the data is there.
        if (serviceMeterData_[model].isLoaded_)
            return;
    }
    const QString key = ModelKey(model);
    const QString table = ServiceSettings::GetSignalQualitySpeedTable(key);
    const QString levelsText = ServiceSettings::GetSpeedLevelTable(key);
    const unsigned int wMin = ServiceSettings::GetWMin(key);
    const unsigned int wMax = ServiceSettings::GetWMax(key);
    const unsigned int version = ServiceSettings::GetServiceMeterVersion(key);
    QList<int> speeds, levels;
    int first = 0;
    const bool tableParsed = ParseSignalQualitySpeedTable(table, speeds, first);
    const bool levelsParsed = ParseSpeedLevels(levelsText, levels);
    if (tableParsed && levelsParsed) {
        Lock lock(lock_);
        ServiceMeterModelData& data = serviceMeterData_[model];
        data.isLoaded_ = true;
        data.cinrMin = first;
        data.speedBySignalQuality = speeds;
        data.speedLevels = levels;
        data.tableVersion = static_cast<int>(version);
        // The settings hold the weights in whole thousandths: 850 becomes 0.85.
        data.wMin = wMin / 1000.0;
        data.wMax = wMax / 1000.0;
    } else {
        if (logSpoiled)
            TOVIK_LOG_WARN(
                "ServiceMeterManager: register contained spoiled data. Loading defaults for device: " << key);
        SaveDefaultModelData(model);
    }
    Lock lock(lock_);
    if (TOVIK_ALARM_IF(!serviceMeterData_[model].isLoaded_))
        TOVIK_LOG_ERROR("ServiceMeterManager: Default settings for '" << key << "' are corrupted");
}

// Replaces the whole stored set, version 0 included, and loads it the usual way. The warning is
// switched off for that load, as the caller has already dealt with it.
void ServiceMeterManager::SaveDefaultModelData(DEVICE_MODEL model)
{
    const QString key = ModelKey(model);
    ServiceSettings::SetSignalQualitySpeedTable(key, ServiceSettings::DefaultSignalQualitySpeedTable);
    ServiceSettings::SetSpeedLevelTable(key, ServiceSettings::DefaultSpeedLevelTable);
    ServiceSettings::SetWMin(key, ServiceSettings::DefaultWMin);
    ServiceSettings::SetWMax(key, ServiceSettings::DefaultWMax);
    ServiceSettings::SetServiceMeterVersion(key, 0);
    LoadModelData(model, false);
}

// Both tables are parsed before the first write, so a bad one leaves the stored set as it was
// instead of mixing old and new parts. Only the settings change here; the caller drops the loaded
// copy.
void ServiceMeterManager::SaveModelData(const QString& signalQualityTable, DEVICE_MODEL model, int tableVersion,
    const QString& speedLevels, int wMinX1000, int wMaxX1000)
{
    QList<int> speeds, levels;
    int first = 0;
    const bool tableParsed = ParseSignalQualitySpeedTable(signalQualityTable, speeds, first);
    const bool levelsParsed = ParseSpeedLevels(speedLevels, levels);
    if (tableParsed && levelsParsed) {
        const QString key = ModelKey(model);
        ServiceSettings::SetSignalQualitySpeedTable(key, signalQualityTable);
        ServiceSettings::SetSpeedLevelTable(key, speedLevels);
        ServiceSettings::SetWMin(key, static_cast<unsigned int>(wMinX1000));
        ServiceSettings::SetWMax(key, static_cast<unsigned int>(wMaxX1000));
        ServiceSettings::SetServiceMeterVersion(key, static_cast<unsigned int>(tableVersion));
        return;
    }
    if (!tableParsed)
        TOVIK_LOG_ERROR("ServiceMeterManager: Signal Quality parsing failed: " << signalQualityTable);
    if (!levelsParsed)
        TOVIK_LOG_ERROR("ServiceMeterManager: Speed Level parsing failed: " << speedLevels);
}

void ServiceMeterManager::ProcessServerProperties(const System::PlainTextProperties& properties, DEVICE_MODEL model)
{
    // A switch-off ends the handling, so tables sent in the same answer are ignored.
    if (properties.GetInt32(QStringLiteral("disable_servicemeter"), 0) == 1) {
        ServiceSettings::SetServiceMeterEnabled(false);
        return;
    }
    if (properties.Contains(QStringLiteral("cinr_min_dl")))
        ServiceSettings::SetServiceMeterEnabled(true);
    if (properties.Contains(QStringLiteral("cinr_table_version"))) {
        SaveModelData(
            properties.GetString(QStringLiteral("cinr_table"), ServiceSettings::DefaultSignalQualitySpeedTable), model,
            properties.GetInt32(QStringLiteral("cinr_table_version"), 0),
            properties.GetString(QStringLiteral("speed_table"), ServiceSettings::DefaultSpeedLevelTable),
            properties.GetInt32(QStringLiteral("w_min_x1000"), ServiceSettings::DefaultWMin),
            properties.GetInt32(QStringLiteral("w_max_x1000"), ServiceSettings::DefaultWMax));
        Lock lock(lock_);
        // Makes the next LoadModelData read the settings again. After refused tables this only
        // brings back the stored ones.
        serviceMeterData_.remove(model);
    }
}

int ServiceMeterManager::GetTableVersion(DEVICE_MODEL model)
{
    LoadModelData(model, true);
    Lock lock(lock_);
    TOVIK_ALARM_IF(!serviceMeterData_[model].isLoaded_);
    return serviceMeterData_[model].tableVersion;
}

int ServiceMeterManager::GetSpeedForSignalQuality(int signalQuality, DEVICE_MODEL model)
{
    LoadModelData(model, true);
    Lock lock(lock_);
    const ServiceMeterModelData& data = serviceMeterData_[model];
    TOVIK_ALARM_IF(!data.isLoaded_);
    if (data.speedBySignalQuality.isEmpty())
        return 0;
    // The subtraction is done in 64 bits so that extreme values cannot overflow. With cinrMin -5
    // and three speeds, quality -4 gives index 1, -9 gives -4 and takes the first speed, and 10
    // gives 15 and takes the last.
    const long long index = static_cast<long long>(signalQuality) - data.cinrMin;
    if (index < 0)
        return data.speedBySignalQuality.first();
    if (index >= data.speedBySignalQuality.size())
        return data.speedBySignalQuality.last();
    return data.speedBySignalQuality[static_cast<int>(index)];
}

void ServiceMeterManager::UpdateServiceMeter(
    DEVICE_MODEL model, const QString& baseStationId, int signalQuality, Network::NetworkStatistics& record)
{
    LoadModelData(model, true);
    double wMin, wMax;
    int tableVersion;
    Network::BaseStationStatus status;
    {
        // The values are copied out so that the arithmetic below runs without the lock.
        Lock lock(lock_);
        const ServiceMeterModelData& data = serviceMeterData_[model];
        TOVIK_ALARM_IF(!data.isLoaded_);
        wMin = data.wMin;
        wMax = data.wMax;
        tableVersion = data.tableVersion;
        if (baseStationStatus_)
            status = baseStationStatus_->FindBaseStationStatus(baseStationId);
    }
    const double lower = status.GetCinrMinDl();
    const double upper = status.GetCinrMaxDl();
    const int utilisation = status.GetUtilRateDl();
    // A utilisation of 25 leaves a factor of 0.75.
    const double load = 1.0 - utilisation / 100.0;
    // Between the bounds the weight grows in a straight line: with bounds 10 and 30 and weights
    // 0.5 and 1.0, quality 15 gives 0.5 + 0.5 * 5 / 20 = 0.625. That branch needs lower <= quality
    // < upper, so the divisor is above zero.
    double weight;
    if (signalQuality < lower)
        weight = wMin;
    else if (signalQuality >= upper)
        weight = wMax;
    else
        weight = wMin + (wMax - wMin) * (signalQuality - lower) / (upper - lower);
    const int speed = GetSpeedForSignalQuality(signalQuality, model);
    // Speed 1000 with weight 0.625 and load 0.75 gives 468.75, which is cut to 468.
    const double product = speed * (weight * load);
    // Outside the 32-bit range (a nonsense table or status) the estimate is pinned to its end.
    const int estimated = product >= 2147483647.0 ? 2147483647
        : product <= -2147483648.0                ? -2147483647 - 1
                                                  : static_cast<int>(product);
    // The level is the number of thresholds reached: with 100, 300, 500 and 1000 an estimate of
    // 468 gives 2. Counting stops at the first higher one, so the thresholds must ascend, and at 5
    // however many follow.
    int level = 0;
    {
        Lock lock(lock_);
        for (int threshold : serviceMeterData_[model].speedLevels) {
            if (threshold > estimated || level == 5)
                break;
            ++level;
        }
    }
    record.UpdateServiceMeter(estimated, static_cast<Network::SERVICE_LEVEL>(level), false, static_cast<int>(lower),
        static_cast<int>(upper), utilisation, tableVersion);
}

}
}
