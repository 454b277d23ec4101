#include "MainService.h"

#include "Network/Device.h"
#include "ServiceSettings.h"
#include "System/Assert.h"
#include "System/Lock.h"
#include "System/Logger.h"

// The identities of the current main modem that update requests carry, and their registry cache,
// which outlives a restart and a disconnection.

namespace Tovik {

using namespace Network;

bool MainService::BuildIdentityParameters(
    NETWORK_TECHNOLOGY technology, const DeviceInfo& info, System::PlainTextProperties* parameters)
{
    QString imsi, imei, iccid, mac, shortDeviceId;
    switch (technology) {
    case NETWORK_TECHNOLOGY_Unknown:
    case NETWORK_TECHNOLOGY_Cdma2000:
        break;
    case NETWORK_TECHNOLOGY_Wimax:
        mac = info.GetMacAddress();
        mac.remove(QLatin1Char(':'));
        shortDeviceId = mac;
        break;
    case NETWORK_TECHNOLOGY_Lte:
        imsi = info.GetImsi();
        imei = info.GetImei();
        iccid = info.GetIccid();
        shortDeviceId = info.GetShortDeviceId();
        break;
    case NETWORK_TECHNOLOGY_2g:
    case NETWORK_TECHNOLOGY_3g:
        imsi = info.GetImsi();
        imei = info.GetImei();
        iccid = info.GetIccid();
        shortDeviceId = imsi;
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(static_cast<int>(technology));
        return false;
    }
    parameters->Merge(QStringLiteral("current_imsi"), imsi);
    parameters->Merge(QStringLiteral("current_imei"), imei);
    parameters->Merge(QStringLiteral("current_iccid"), iccid);
    parameters->Merge(QStringLiteral("current_mac"), mac);
    if (technology != NETWORK_TECHNOLOGY_Unknown) {
        parameters->Merge(QStringLiteral("cached_imsi"), imsi);
        parameters->Merge(QStringLiteral("cached_imei"), imei);
        parameters->Merge(QStringLiteral("cached_iccid"), iccid);
        parameters->Merge(QStringLiteral("cached_mac"), mac);
        parameters->Merge(QStringLiteral("cached_short_device_id"), shortDeviceId);
    }
    return true;
}

void MainService::UpdateTargetingParameters()
{
    NetworkStatistics statistics;
    DeviceInfo info;
    {
        System::Lock lock(lock_);
        statistics = MainRecord();
        if (Device* device = DeviceOfKind(currentMainDeviceKind_))
            info = device->GetDeviceInfo();
    }
    System::PlainTextProperties parameters;
    // An unknown technology leaves everything as it was rather than wiping the cache.
    if (!BuildIdentityParameters(statistics.GetNetworkTechnology(), info, &parameters))
        return;
    for (const char* name : {"cached_imsi", "cached_imei", "cached_iccid", "cached_mac", "cached_short_device_id"})
        if (parameters.Contains(QLatin1String(name)))
            ServiceSettings::SetTargetingCacheValue(
                QLatin1String(name), parameters.GetString(QLatin1String(name), QString()));
    GiveUpdateTargetingParameters(parameters);
}

void MainService::GiveUpdateTargetingParameters(const System::PlainTextProperties& parameters)
{
    Q_UNUSED(parameters); // the update manager's SetTargetingParameters goes here
}

}
