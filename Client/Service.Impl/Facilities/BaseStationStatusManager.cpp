#include "Facilities/BaseStationStatusManager.h"

#include "Statistics/ServiceStatisticsManager.h"
#include "System/Environment.h"
#include "System/Lock.h"

#include <QUrl>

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

namespace {

QString Encoded(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

}

QString BaseStationStatusManager::BuildStatusRequestUrl(const QString& baseUrl, const Network::NetworkStatistics& record,
                                                        const Network::DeviceInfo& device, unsigned int tableVersion)
{
    QString url = baseUrl;
    if (!url.isEmpty() && !url.endsWith('/'))
        url += '/';
    url += "bs_status?action=set_device_status";
    switch (record.GetNetworkTechnology()) {
    case Network::NETWORK_TECHNOLOGY_Wimax:
        url += "&mac=" + Encoded(QString(device.GetMacAddress()).remove(':'));
        url += "&bsid=" + Encoded(QString(record.GetBaseStationId()).remove(':'));
        url += "&dl_rssi=" + QString::number(record.GetSignalStrength());
        url += "&dl_cinr=" + QString::number(record.GetSignalQuality());
        break;
    case Network::NETWORK_TECHNOLOGY_Lte:
        url += "&imei=" + Encoded(device.GetImei()) + "&iccid=" + Encoded(device.GetIccid()) + "&imsi=" + Encoded(device.GetImsi());
        url += "&ecgi=" + Encoded(record.GetBaseStationId());
        url += "&dl_rssi=" + QString::number(record.GetSignalStrength());
        url += "&dl_sinr=" + QString::number(record.GetSignalQuality());
        url += "&dl_rsrp=" + QString::number(record.GetReferenceSignalStrength());
        url += "&dl_rsrq10=" + QString::number(static_cast<long long>(record.GetReferenceSignalQuality() * 10));
        break;
    case Network::NETWORK_TECHNOLOGY_2g:
    case Network::NETWORK_TECHNOLOGY_3g:
        url += "&imei=" + Encoded(device.GetImei()) + "&iccid=" + Encoded(device.GetIccid()) + "&imsi=" + Encoded(device.GetImsi());
        url += "&cgi=" + Encoded(record.GetBaseStationId());
        url += "&dl_rssi=" + QString::number(record.GetSignalStrength());
        break;
    default:
        break;
    }
    url += "&tx_power10=" + QString::number(static_cast<long long>(record.GetTransmitPower() * 10));
    url += "&model_name=" + Encoded(Network::DeviceModelHelper::GetDeviceModelIdSela(device.GetDeviceModel()));
    url += "&cinr_table_version=" + QString::number(tableVersion);
    url += "&product_version=" + Encoded(Statistics::ServiceStatisticsManager::ProductVersion.ToString());
    url += "&os_name=Windows";
    url += "&os_version=" + Encoded(System::Environment::GetOperatingSystemVersion().ToString());
    url += sizeof(void*) == 8 ? "&os_bitness=64" : "&os_bitness=32";
    url += "&dl_speed=" + QString::number(static_cast<long long>(record.GetCurrentIncomingSpeed() * 1024));
    url += "&ul_speed=" + QString::number(static_cast<long long>(record.GetCurrentOutgoingSpeed() * 1024));
    if (!record.GetIpAddress().isEmpty())
        url += "&ip=" + Encoded(record.GetIpAddress());
    return url;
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
