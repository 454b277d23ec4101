#include "Facilities/BaseStationStatusManager.h"

#include "System/Lock.h"

namespace Tovik {
namespace Facilities {

using System::Lock;

BaseStationStatusManager::BaseStationStatusManager() : statusRequestsEnabled_(false) {}

BaseStationStatusManager::~BaseStationStatusManager() = default;

QString BaseStationStatusManager::GetDefaultBaseStationStatusServerUrl()
{
    return QString();
}

QString BaseStationStatusManager::GetSignalThresholdServerUrl()
{
    return QString();
}

void BaseStationStatusManager::GetBaseStationStatus(const Network::NetworkStatistics&, const Network::DeviceInfo&)
{
    // Nothing in this system switches the requests on, so no request is ever made.
    if (!statusRequestsEnabled_)
        return;
}

Network::BaseStationStatus BaseStationStatusManager::FindBaseStationStatus(const QString& baseStationId)
{
    Lock lock(lock_);
    for (const CacheEntry& entry : cache_)
        if (entry.status.GetBaseStationId() == baseStationId)
            return entry.status;
    return Network::BaseStationStatus();
}

void BaseStationStatusManager::ReloadServerSettings()
{
    Lock lock(lock_);
    handler_.ReloadServerSettings();
}

}
}
