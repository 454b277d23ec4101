#include "Facilities/BaseStationStatusManager.h"

#include "Facilities/BoostOfferManager.h"
#include "Facilities/ServiceMeterManager.h"
#include "ServiceFacade.h"
#include "Statistics/ServiceStatisticsManager.h"
#include "System/Environment.h"
#include "System/HttpRedirectException.h"
#include "System/HttpUnauthorizedException.h"
#include "System/HttpUtils.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/PlainTextProperties.h"
#include "System/Settings.h"
#include "System/SynchronizeInvoke.h"

#include <QUrl>

#include <thread>

namespace Tovik {
namespace Facilities {

using System::Lock;

namespace {

const int kCacheSize = 5;
const int kAttempts = 3;

}

BaseStationStatusManager::BaseStationStatusManager()
    : statusRequestsEnabled_(false)
    , runningRequests_(0)
{
}

BaseStationStatusManager::~BaseStationStatusManager()
{
    std::unique_lock<std::mutex> guard(requestsLock_);
    requestsDone_.wait(guard, [this] { return runningRequests_ == 0; });
}

void BaseStationStatusManager::SetStatusRequestsEnabled(bool enabled)
{
    Lock lock(lock_);
    statusRequestsEnabled_ = enabled;
}

Network::BaseStationStatus BaseStationStatusManager::MakeStatus(
    const Network::NetworkStatistics& record, const Network::DeviceInfo& device)
{
    Network::BaseStationStatus status;
    const Network::NETWORK_TECHNOLOGY technology = record.GetNetworkTechnology();
    status.SetNetworkTechnology(technology);
    status.SetBaseStationId(record.GetBaseStationId());
    status.SetSignalQuality(record.GetSignalQuality());
    status.SetSignalStrength(record.GetSignalStrength());
    status.SetTransmitPower(record.GetTransmitPower());
    if (technology == Network::NETWORK_TECHNOLOGY_Wimax) {
        status.SetMacAddress(device.GetMacAddress());
    } else {
        status.SetImei(device.GetImei());
        status.SetIccid(device.GetIccid());
        status.SetImsi(device.GetImsi());
    }
    if (technology == Network::NETWORK_TECHNOLOGY_Lte) {
        status.SetReferenceSignalQuality(record.GetReferenceSignalQuality());
        status.SetReferenceSignalStrength(record.GetReferenceSignalStrength());
    }
    status.SetLoadStatus(-1);
    return status;
}

int BaseStationStatusManager::IndexOf(const QString& baseStationId) const
{
    for (int i = 0; i < cache_.size(); ++i)
        if (cache_[i].status.GetBaseStationId() == baseStationId)
            return i;
    return -1;
}

void BaseStationStatusManager::Store(const System::DateTime& time, const Network::BaseStationStatus& status)
{
    const int index = IndexOf(status.GetBaseStationId());
    if (index >= 0) {
        cache_[index] = CacheEntry{time, status};
        return;
    }
    cache_.append(CacheEntry{time, status});
    while (cache_.size() > kCacheSize)
        cache_.removeFirst();
}

void BaseStationStatusManager::RaiseReceived(const Network::BaseStationStatus& status)
{
    if (status.GetLoadStatus() != -1 && !BaseStationStatusReceived.IsEmpty())
        BaseStationStatusReceived.Raise(status);
}

QString BaseStationStatusManager::GetDefaultBaseStationStatusServerUrl() { return QString(); }

QString BaseStationStatusManager::GetSignalThresholdServerUrl() { return QString(); }

namespace {

QString Encoded(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

}

QString BaseStationStatusManager::BuildStatusRequestUrl(const QString& baseUrl,
    const Network::NetworkStatistics& record, const Network::DeviceInfo& device, unsigned int tableVersion)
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
        url += "&imei=" + Encoded(device.GetImei()) + "&iccid=" + Encoded(device.GetIccid())
            + "&imsi=" + Encoded(device.GetImsi());
        url += "&ecgi=" + Encoded(record.GetBaseStationId());
        url += "&dl_rssi=" + QString::number(record.GetSignalStrength());
        url += "&dl_sinr=" + QString::number(record.GetSignalQuality());
        url += "&dl_rsrp=" + QString::number(record.GetReferenceSignalStrength());
        url += "&dl_rsrq10=" + QString::number(static_cast<long long>(record.GetReferenceSignalQuality() * 10));
        break;
    case Network::NETWORK_TECHNOLOGY_2g:
    case Network::NETWORK_TECHNOLOGY_3g:
        url += "&imei=" + Encoded(device.GetImei()) + "&iccid=" + Encoded(device.GetIccid())
            + "&imsi=" + Encoded(device.GetImsi());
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

void BaseStationStatusManager::GetBaseStationStatus(
    const Network::NetworkStatistics& mainRecord, const Network::DeviceInfo& mainDevice)
{
    QString url;
    Network::BaseStationStatus known;
    bool fresh = false;
    {
        Lock lock(lock_);
        if (!statusRequestsEnabled_)
            return;
        const Network::NETWORK_TECHNOLOGY technology = mainRecord.GetNetworkTechnology();
        const bool cellular = technology == Network::NETWORK_TECHNOLOGY_Lte
            || technology == Network::NETWORK_TECHNOLOGY_2g || technology == Network::NETWORK_TECHNOLOGY_3g;
        if (technology != Network::NETWORK_TECHNOLOGY_Wimax
            && !(cellular
                && mainRecord.GetBaseStationId().startsWith(
                    System::Settings::GetGlobalString("NetworkStatusOperatorPrefix", ""))))
            return;

        const System::DateTime now = Statistics::ServiceStatisticsManager::Now();
        const int index = IndexOf(mainRecord.GetBaseStationId());
        if (index >= 0 && cache_[index].time + System::TimeSpan(handler_.GetUpdateInterval()) > now) {
            known = cache_[index].status;
            fresh = true;
        } else if (!handler_.IsHttpUpdatesEnabled()) {
            return;
        } else {
            if (index >= 0)
                cache_[index].time = now;
            else
                Store(now, MakeStatus(mainRecord, mainDevice));
            url = handler_.GetUrl();
        }
    }
    if (fresh) {
        RaiseReceived(known);
        return;
    }
    {
        std::lock_guard<std::mutex> guard(requestsLock_);
        ++runningRequests_;
    }
    std::thread([this, url, mainDevice, mainRecord] {
        StatusRequestRoutine(url, mainDevice, mainRecord);
        std::lock_guard<std::mutex> guard(requestsLock_);
        --runningRequests_;
        requestsDone_.notify_all();
    }).detach();
}

void BaseStationStatusManager::StatusRequestRoutine(
    const QString& url, const Network::DeviceInfo& device, const Network::NetworkStatistics& record)
{
    System::SynchronizeInvoke::SetCurrentThreadName("BaseStationStatusManager::StatusRequestRoutine()");
    QString baseUrl = url;
    int lastCode = 0;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        if (ServiceFacade::IsStopping()) {
            TOVIK_LOG_INFO("BaseStationStatusManager: Base station status check cancelled: service is stopping");
            return;
        }
        std::shared_ptr<ServiceMeterManager> meter = ServiceFacade::GetServiceMeterManager();
        const unsigned int tableVersion =
            meter ? static_cast<unsigned int>(meter->GetTableVersion(device.GetDeviceModel())) : 0;
        const QString requestUrl = BuildStatusRequestUrl(baseUrl, record, device, tableVersion);
        QString answer;
        try {
            answer = System::HttpUtils::DownloadToString(requestUrl);
        } catch (const System::HttpUnauthorizedException& e) {
            TOVIK_LOG_INFO("BaseStationStatusManager: " << e.GetMessage());
            lastCode = e.GetCode();
            if (e.GetRetryInterval() > 0) {
                Lock lock(lock_);
                handler_.ProcessRetryRequest(baseUrl, e.GetRetryInterval());
                return;
            }
            break;
        } catch (const System::HttpRedirectException& e) {
            TOVIK_LOG_INFO("BaseStationStatusManager: " << e.GetMessage());
            lastCode = e.GetCode();
            if (e.GetLocationUrl().isEmpty())
                break;
            if (attempt == kAttempts - 1) {
                TOVIK_LOG_INFO(
                    "BaseStationStatusManager: Base station status request failed. Redirection chain too long");
                break;
            }
            baseUrl = e.GetLocationUrl();
            continue;
        } catch (const System::HttpException& e) {
            TOVIK_LOG_INFO("BaseStationStatusManager: " << e.GetMessage());
            lastCode = e.GetCode();
            break;
        }
        TOVIK_LOG_INFO("BaseStationStatusManager: Server was requested successfuly. url = " << requestUrl);

        const System::PlainTextProperties properties(answer);
        Network::BaseStationStatus status = MakeStatus(record, device);
        const int interval = properties.GetInt32("update_interval", -1);
        status.SetLoadStatus(properties.GetInt32("bs_status", -1));
        status.SetCinrMinDl(properties.GetInt32("cinr_min_dl", 10));
        status.SetCinrMaxDl(properties.GetInt32("cinr_max_dl", 20));
        status.SetUtilRateDl(properties.GetInt32("dl_rr_util_rate_avg", 80));
        RaiseReceived(status);
        if (meter)
            meter->ProcessServerProperties(properties, device.GetDeviceModel());
        if (std::shared_ptr<BoostOfferManager> boost = ServiceFacade::GetBoostOfferManager())
            boost->Update(properties);

        Lock lock(lock_);
        if (status.GetLoadStatus() != -1 || interval != -1) {
            QString text = "BaseStationStatusManager: Base station baseStationId = " + status.GetBaseStationId();
            if (status.GetLoadStatus() != -1)
                text += ", status = " + QString::number(status.GetLoadStatus());
            if (interval != -1)
                text += ", update_interval = " + QString::number(interval) + " sec";
            text += ", cinr_min_dl = " + QString::number(status.GetCinrMinDl())
                + ", cinr_max_dl = " + QString::number(status.GetCinrMaxDl())
                + ", util_rate_dl = " + QString::number(status.GetUtilRateDl());
            TOVIK_LOG_INFO(text);
        }
        handler_.ProcessAnswer(interval, baseUrl);
        const System::DateTime now = Statistics::ServiceStatisticsManager::Now();
        if (status.GetLoadStatus() != -1) {
            Store(now, status);
        } else {
            const int index = IndexOf(status.GetBaseStationId());
            if (index >= 0)
                cache_[index].time = now;
        }
        return;
    }
    Lock lock(lock_);
    handler_.ProcessFailure(lastCode);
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
