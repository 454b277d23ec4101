#include "MainService.h"

#include "Communication/VozidProxy.h"
#include "ConnectionStateMachine.h"
#include "DeviceRoleStates.h"
#include "Network/Device.h"
#include "PreferredWifiNetworks.h"
#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "Statistics/ServiceStatisticsManager.h"
#include "System/Assert.h"
#include "System/IO/Path.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "TrafficAccounting.h"

// The current Wi-Fi adapter: its state as the clients see it, its record, the switch off and on,
// the drop of a mobile connection when Wi-Fi is preferred, and the preferred-network notice.

namespace Tovik {

using namespace Network;
using Communication::VozidProxy;
using System::DateTime;
using System::Lock;

namespace {

// Mobile technologies a Wi-Fi connection replaces when the user prefers Wi-Fi.
const NetworkTechnologies kDroppedForWifi =
    NetworkTechnologies(NETWORK_TECHNOLOGY_Lte) | NETWORK_TECHNOLOGY_2g | NETWORK_TECHNOLOGY_3g;

void SendCapabilities(Device* main, Device* wifi, Device* fixed)
{
    VozidProxy::InvokeAsyncAll(QStringLiteral("SetDeviceCapabilities"), main && main->IsReadyToConnectSupported(),
        main && main->IsManualScanSupported(), main && main->IsLedSupported(), main && main->IsTurnOffSupported(),
        wifi && wifi->IsTurnOffSupported(), fixed && fixed->IsTurnOffSupported());
}

}

WIFI_STATE MainService::GetWifiState()
{
    Lock lock(lock_);
    return wifiState_;
}

NetworkStatistics MainService::GetNetworkStatisticsWifi()
{
    Lock lock(lock_);
    return networkStatisticsWifi_;
}

void MainService::UpdateWifiState(WIFI_STATE newState)
{
    WIFI_STATE oldState;
    {
        Lock lock(lock_);
        oldState = wifiState_;
    }
    if (newState != oldState && oldState == WIFI_STATE_Connected) {
        const std::shared_ptr<Statistics::ServiceStatisticsManager> statistics = ServiceFacade::GetStatisticsManager();
        if (statistics && statistics->IsStarted())
            statistics->CloseWifiBaseStationEntry();
    }
    Lock lock(lock_);
    wifiState_ = newState;
}

void MainService::ClearNotifiedPreferredWifiNetworks()
{
    Lock lock(lock_);
    notifiedPreferredWifiNetworks_ = QSet<QString>();
}

void MainService::TurnOffWifi()
{
    if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
        connection->TurnOffWifi();
}

void MainService::TurnOnWifi()
{
    if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
        connection->TurnOnWifi();
}

void MainService::Invoker_ProcessCurrentWifiDeviceChanged(DEVICE_KIND kind)
{
    Device* device = DeviceOfKind(kind);
    Device* main = GetCurrentMainDevice();
    Device* fixed = GetCurrentFixedDevice();
    TOVIK_LOG_INFO(
        "MainService::Invoker_ProcessCurrentWifiDeviceChanged(device = " << DeviceKindHelper::ToString(kind) << ")");
    // The counters are reloaded from the store: what was counted since the last save goes there first.
    SaveTraffic();
    {
        Lock lock(lock_);
        networkStatisticsWifi_ = NetworkStatistics();
        TrafficAccounting::Load(TrafficAccounting::ROLE_Wifi, networkStatisticsWifi_);
        currentWifiDeviceKind_ = kind;
        if (connection_)
            connection_->SetCurrentKinds(currentWifiDeviceKind_, currentFixedDeviceKind_);
    }
    const DeviceInfo info = device ? device->GetDeviceInfo() : DeviceInfo();
    SendCapabilities(main, device, fixed);
    VozidProxy::InvokeAsyncAll(QStringLiteral("SetDeviceInfoWifi"), info);
    Invoker_ProcessWifiDeviceStateChanged(kind, device ? device->GetDeviceState() : DEVICE_STATE_Absent);
    const std::shared_ptr<Statistics::ServiceStatisticsManager> statistics = ServiceFacade::GetStatisticsManager();
    if (statistics && statistics->IsStarted())
        statistics->UpdateDeviceInfo(info);
}

void MainService::Invoker_ProcessWifiDeviceStateChanged(DEVICE_KIND kind, DEVICE_STATE deviceState)
{
    Device* device = DeviceOfKind(kind);
    TOVIK_LOG_INFO("MainService::Invoker_ProcessWifiDeviceStateChanged(device = "
        << DeviceKindHelper::ToString(kind)
        << ", deviceState = " << DeviceStateHelper::DEVICE_STATE_ToString(deviceState) << ")");
    const STATE mainState = GetState();
    WIFI_STATE oldState;
    {
        Lock lock(lock_);
        oldState = wifiState_;
    }
    WIFI_STATE newState;
    if (!DeviceRoleStates::ToWifiState(deviceState, &newState)) {
        TOVIK_UNEXPECTED_SWITCH_VALUE(deviceState);
        return;
    }
    const auto clearRecord = [this] {
        Lock lock(lock_);
        networkStatisticsWifi_.ClearIpAddress();
        networkStatisticsWifi_.ClearTraffic();
    };
    switch (deviceState) {
    case DEVICE_STATE_Absent:
    case DEVICE_STATE_SoftwareOff:
    case DEVICE_STATE_Scanning:
        clearRecord();
        ClearNotifiedPreferredWifiNetworks();
        break;
    case DEVICE_STATE_HardwareOff: {
        Lock lock(lock_);
        networkStatisticsWifi_.ClearIpAddress();
        networkStatisticsWifi_.ClearTraffic();
        if (connection_)
            connection_->ClearTurnOnOffQueue();
    }
        ClearNotifiedPreferredWifiNetworks();
        break;
    case DEVICE_STATE_Ready:
        clearRecord();
        CheckPreferredWifiNetworks();
        break;
    case DEVICE_STATE_Connected: {
        {
            Lock lock(lock_);
            if (device) {
                networkStatisticsWifi_.UpdateIpAddress(device->RetrieveIpAddress());
                device->UpdateNetworkStatisticsNetworkName(networkStatisticsWifi_);
            }
            if (oldState != WIFI_STATE_Connected) {
                wifiConnectedTime_ = DateTime::Now();
                VozidProxy::InvokeAsyncAll(QStringLiteral("SetWifiConnectedTime"), wifiConnectedTime_);
            }
            VozidProxy::InvokeAsyncAll(QStringLiteral("SetNetworkStatisticsWifi"), networkStatisticsWifi_);
        }
        Device* main = GetCurrentMainDevice();
        if (ServiceSettings::IsPreferWifi() && mainState == STATE_Connected && main
            && (main->GetDeviceInfo().GetSupportedNetworkTechnologies() & kDroppedForWifi)) {
            if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
                connection->StartDisconnecting();
            VozidProxy::InvokeAsyncSession(
                VozidProxy::GetActiveSessionId(), QStringLiteral("ProcessAutomatic2g3gDisconnection"));
        }
        break;
    }
    default:
        break;
    }
    UpdateWifiState(newState);
    VozidProxy::InvokeAsyncAll(QStringLiteral("SetWifiState"), newState);
}

void MainService::Invoker_TurnOffWifiDevice(DEVICE_KIND kind)
{
    TOVIK_LOG_INFO("MainService::Invoker_TurnOffWifiDevice(kind = " << DeviceKindHelper::ToString(kind) << ")");
    WIFI_STATE previous;
    bool current;
    {
        Lock lock(lock_);
        previous = wifiState_;
        current = kind == currentWifiDeviceKind_;
        if (current) {
            networkStatisticsWifi_.ClearIpAddress();
            UpdateWifiState(WIFI_STATE_TurningOff);
            VozidProxy::InvokeAsyncAll(QStringLiteral("SetNetworkStatisticsWifi"), networkStatisticsWifi_);
            VozidProxy::InvokeAsyncAll(QStringLiteral("SetWifiState"), WIFI_STATE_TurningOff);
        }
    }
    Device* device = DeviceOfKind(kind);
    if ((device && device->TurnOff()) || !current)
        return;
    {
        Lock lock(lock_);
        if (wifiState_ != WIFI_STATE_TurningOff)
            return;
        UpdateWifiState(previous);
    }
    if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
        connection->Invoker_RefreshDeviceState();
    VozidProxy::InvokeAsyncAll(QStringLiteral("SetWifiState"), GetWifiState());
}

void MainService::Invoker_TurnOnWifiDevice(DEVICE_KIND kind)
{
    TOVIK_LOG_INFO("MainService::Invoker_TurnOnWifiDevice(kind = " << DeviceKindHelper::ToString(kind) << ")");
    WIFI_STATE previous;
    bool current;
    {
        Lock lock(lock_);
        previous = wifiState_;
        current = kind == currentWifiDeviceKind_;
        if (current) {
            if (WifiStateHelper::IsOn(wifiState_))
                return;
            UpdateWifiState(WIFI_STATE_TurningOn);
            VozidProxy::InvokeAsyncAll(QStringLiteral("SetWifiState"), WIFI_STATE_TurningOn);
        }
    }
    Device* device = DeviceOfKind(kind);
    if (device && device->TurnOn())
        return;
    {
        Lock lock(lock_);
        if (wifiState_ != WIFI_STATE_TurningOn)
            return;
        UpdateWifiState(previous);
    }
    if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
        connection->Invoker_RefreshDeviceState();
    VozidProxy::InvokeAsyncAll(QStringLiteral("SetWifiState"), GetWifiState());
}

void MainService::CheckPreferredWifiNetworks()
{
    Device* wifi = GetCurrentWifiDevice();
    if (GetState() != STATE_Connected || !wifi || wifi->GetDeviceState() != DEVICE_STATE_Ready)
        return;
    const QStringList visible = wifi->GetAvailableNetworks();
    const QList<PreferredWifiNetworks::Entry> entries = PreferredWifiNetworks::Read(System::IO::Path::Combine(
        GetContentFolder(), QStringLiteral("PreferredWifiNetworks/PreferredWifiNetworks.csv")));
    Lock lock(lock_);
    PreferredWifiNetworks::Entry found;
    if (!PreferredWifiNetworks::Check(entries, visible, DateTime::Now(), notifiedPreferredWifiNetworks_,
            lastPreferredWifiNetworkNotificationTime_, &found))
        return;
    const unsigned int active = VozidProxy::GetActiveSessionId();
    if (VozidProxy::FindSession(active))
        VozidProxy::InvokeAsyncSession(active, QStringLiteral("ProcessPreferredWifiNetworkFound"), found.name,
            found.profile, wifi->GetExternalConnectionProfileName(found.name, found.profile),
            wifi->GetExternalConnectionAdapterId());
}

}
