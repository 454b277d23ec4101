#include "MainService.h"

#include "Communication/VozidProxy.h"
#include "ConnectionStateMachine.h"
#include "Facilities/BalanceComponent.h"
#include "Facilities/BalanceManager.h"
#include "Facilities/BaseStationStatusManager.h"
#include "Facilities/ServiceMeterManager.h"
#include "Network/Device.h"
#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "Statistics/ServiceStatisticsManager.h"
#include "System/Lock.h"
#include "TrafficAccounting.h"

// The once-a-second traffic tick: the statistics records of the three device roles refreshed from
// the devices, the period counters rolled over and saved, and the records sent to the clients.

namespace Tovik {

using namespace Network;
using Communication::VozidProxy;
using System::DateTime;
using System::Lock;

namespace {

const char* const kDeviceStatusFile = "DeviceStatus.csv";

}

void MainService::Invoker_UpdateNetworkStatistics() { Invoker_UpdateNetworkStatisticsAt(DateTime::Now()); }

void MainService::Invoker_UpdateNetworkStatisticsAt(DateTime now)
{
    // Not started, or the stop has begun: the managers and devices are going, the stop saves.
    if (!GetConnection() || ServiceFacade::IsStopping())
        return;
    bool technologyChanged = false;
    bool modeChanged = false;
    DEVICE_KIND changedKind = DEVICE_KIND_Null;
    DEVICE_CONNECTION_MODE newMode = DEVICE_CONNECTION_MODE_Unknown;
    {
        Lock lock(lock_);
        Device* main = GetCurrentMainDevice();
        Device* wifi = GetCurrentWifiDevice();
        Device* fixed = GetCurrentFixedDevice();
        const STATE state = connection_->GetState();
        NetworkStatistics& mainRecord = connection_->NetworkStatisticsMain();
        bool refreshed = false;
        bool signalRefreshed = false;

        if (StateHelper::SupportsConnectionMode(state) && main) {
            const NETWORK_TECHNOLOGY oldTechnology = mainRecord.GetNetworkTechnology();
            const DEVICE_CONNECTION_MODE oldMode = mainRecord.GetConnectionMode();
            main->UpdateNetworkStatisticsConnectionMode(mainRecord);
            if (mainRecord.GetConnectionMode() != oldMode) {
                modeChanged = true;
                changedKind = main->GetKind();
                newMode = mainRecord.GetConnectionMode();
            }
            if (mainRecord.GetNetworkTechnology() != oldTechnology)
                technologyChanged = true;
            const DEVICE_KIND kind = main->GetKind();
            // The emulated modem changes its network and selection mode by a manual selection, as
            // the real ones do.
            if (kind == DEVICE_KIND_ComPort || kind == DEVICE_KIND_HttpBased || kind == DEVICE_KIND_Dravo
                || kind == DEVICE_KIND_Emulated)
                main->UpdateNetworkStatisticsNetworkName(mainRecord);
            refreshed = true;
        }
        if (wifiState_ != WIFI_STATE_DeviceAbsent && wifi) {
            wifi->UpdateNetworkStatisticsConnectionMode(networkStatisticsWifi_);
            refreshed = true;
        }
        if (fixedState_ != FIXED_STATE_DeviceAbsent && fixed) {
            fixed->UpdateNetworkStatisticsConnectionMode(networkStatisticsFixed_);
            refreshed = true;
        }
        if (state != STATE_DeviceAbsent && state != STATE_PermissionDenied && main) {
            main->UpdateNetworkStatisticsPasswordProtectionMode(mainRecord);
            main->UpdateNetworkStatisticsPasswordsTriesRemained(mainRecord);
            refreshed = true;
        }
        if (StateHelper::SupportsSignalLevel(state) && main) {
            main->UpdateNetworkStatisticsSignal(mainRecord);
            if (const std::shared_ptr<Facilities::ServiceMeterManager> meter = ServiceFacade::GetServiceMeterManager())
                meter->UpdateServiceMeter(main->GetDeviceInfo().GetDeviceModel(), mainRecord.GetBaseStationId(),
                    mainRecord.GetSignalQuality(), mainRecord);
            signalRefreshed = refreshed = true;
        }
        if ((wifiState_ == WIFI_STATE_Connected || wifiState_ == WIFI_STATE_ReadyToConnect) && wifi) {
            wifi->UpdateNetworkStatisticsSignal(networkStatisticsWifi_);
            signalRefreshed = refreshed = true;
        }
        if (signalRefreshed && ServiceSettings::IsDeviceStatusLogEnabled())
            TrafficAccounting::AppendStatusLine(QLatin1String(kDeviceStatusFile),
                TrafficAccounting::FormatStatusLine(now, main ? main->GetDeviceInfo().GetDeviceId() : QString(),
                    mainRecord, networkStatisticsWifi_.GetSignalQualityPercent()));

        NetworkStatistics* const records[TrafficAccounting::ROLE_Count] = {
            &mainRecord, &networkStatisticsWifi_, &networkStatisticsFixed_};
        if (TrafficAccounting::ApplyRollOver(TrafficAccounting::FindRollOver(lastTrafficUpdateTime_, now), records))
            refreshed = true;
        lastTrafficUpdateTime_ = now;

        const std::shared_ptr<Statistics::ServiceStatisticsManager> statistics = ServiceFacade::GetStatisticsManager();
        const bool collecting = statistics && statistics->IsStarted();
        if ((state == STATE_Connected || state == STATE_ConnectionStatusCheck) && main) {
            main->UpdateNetworkStatisticsTraffic(mainRecord);
            refreshed = true;
            const DeviceInfo info = main->GetDeviceInfo();
            if (const std::shared_ptr<Facilities::BaseStationStatusManager> stations =
                    ServiceFacade::GetBaseStationStatusManager())
                stations->GetBaseStationStatus(mainRecord, info);
            if (collecting)
                statistics->UpdateTraffic(0, info.GetDeviceId(), mainRecord);
        }
        if (wifiState_ == WIFI_STATE_Connected && wifi) {
            wifi->UpdateNetworkStatisticsTraffic(networkStatisticsWifi_);
            refreshed = true;
            if (collecting)
                statistics->UpdateTraffic(1, wifi->GetDeviceInfo().GetDeviceId(), networkStatisticsWifi_);
        }
        if (fixedState_ == FIXED_STATE_Connected && fixed) {
            fixed->UpdateNetworkStatisticsTraffic(networkStatisticsFixed_);
            refreshed = true;
            if (collecting)
                statistics->UpdateTraffic(2, fixed->GetDeviceInfo().GetDeviceId(), networkStatisticsFixed_);
        }

        // A crash loses at most one interval of counted traffic (30 s by default); an idle device
        // costs no write at all.
        if (TrafficAccounting::IsSaveDue(lastTrafficSaveTime_, now, ServiceSettings::GetRawStatisticsFlushInterval())) {
            lastTrafficSaveTime_ = now;
            TrafficAccounting::Save(lastTrafficUpdateTime_, records, &savedTraffic_);
        }

        if (refreshed) {
            VozidProxy::InvokeAsyncAll(QStringLiteral("SetNetworkStatisticsMain"), mainRecord);
            VozidProxy::InvokeAsyncAll(QStringLiteral("SetNetworkStatisticsWifi"), networkStatisticsWifi_);
            VozidProxy::InvokeAsyncAll(QStringLiteral("SetNetworkStatisticsFixed"), networkStatisticsFixed_);
        }
    }
    // The balance manager may send a request: not under the service lock.
    if (modeChanged) {
        if (const std::shared_ptr<Facilities::BalanceManager> balance = Facilities::BalanceComponent::GetManager())
            balance->ProcessDeviceConnectionModeChange(changedKind, newMode);
    }
    // The targeting identities follow the technology; they are worked out outside the service lock.
    if (technologyChanged)
        UpdateTargetingParameters();
}

void MainService::SaveTraffic()
{
    Lock lock(lock_);
    // Without the connection there is no main record to save, and the stored one must stay.
    if (!connection_)
        return;
    NetworkStatistics* const records[TrafficAccounting::ROLE_Count] = {
        &connection_->NetworkStatisticsMain(), &networkStatisticsWifi_, &networkStatisticsFixed_};
    lastTrafficSaveTime_ = lastTrafficUpdateTime_;
    TrafficAccounting::Save(lastTrafficUpdateTime_, records);
}

}
