#include "MainServiceConnectionHost.h"

#include "Facilities/BaseStationStatusManager.h"
#include "MainService.h"
#include "Network/Device.h"
#include "Network/DeviceManager.h"
#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "Statistics/ServiceStatisticsManager.h"
#include "System/Logger.h"

#include <QThread>

namespace Tovik {

using namespace Network;

Device* MainServiceConnectionHost::GetDevice(DEVICE_KIND kind)
{
    const std::shared_ptr<DeviceManager> devices = ServiceFacade::GetDeviceManager();
    return devices ? devices->GetDevice(kind) : nullptr;
}

QList<Device*> MainServiceConnectionHost::GetExclusiveDevices(Device* device)
{
    const std::shared_ptr<DeviceManager> devices = ServiceFacade::GetDeviceManager();
    return devices ? devices->GetExclusiveDevices(device).values() : QList<Device*>();
}

// Client link not there yet: the pushes are traced only.
void MainServiceConnectionHost::PushState(STATE displayedState)
{
    TOVIK_LOG_INFO("MainService: SetState " << STATE_ToString(displayedState));
}

void MainServiceConnectionHost::PushNetworkStatistics(const NetworkStatistics&) {}

void MainServiceConnectionHost::PushConnectedTime(const System::DateTime&) {}

void MainServiceConnectionHost::PushTimeToStartConnecting(const System::DateTime&) {}

bool MainServiceConnectionHost::IsAutoConnectEnabled()
{
    return ServiceSettings::IsAutoConnect();
}

System::DateTime MainServiceConnectionHost::Now()
{
    return System::DateTime::Now();
}

void MainServiceConnectionHost::Pause(int milliseconds)
{
    QThread::msleep(static_cast<unsigned long>(milliseconds));
}

void MainServiceConnectionHost::TrafficPass()
{
    MainService::GetInstance()->Invoker_UpdateNetworkStatistics();
}

void MainServiceConnectionHost::SaveTraffic()
{
    MainService::GetInstance()->SaveTraffic();
}

// Updates manager not there yet.
void MainServiceConnectionHost::SetWwanConnected(bool) {}

void MainServiceConnectionHost::ConnectionLeft()
{
    const std::shared_ptr<Statistics::ServiceStatisticsManager> statistics = ServiceFacade::GetStatisticsManager();
    if (statistics && statistics->IsStarted())
        statistics->UpdateBaseStationEntry();
}

void MainServiceConnectionHost::SetCurrentGateway(const QString& gateway)
{
    const std::shared_ptr<Statistics::ServiceStatisticsManager> statistics = ServiceFacade::GetStatisticsManager();
    if (statistics && statistics->IsStarted())
        statistics->SetCurrentIpAddress(gateway);
}

void MainServiceConnectionHost::ReloadBaseStationSettings()
{
    if (const std::shared_ptr<Facilities::BaseStationStatusManager> stations = ServiceFacade::GetBaseStationStatusManager())
        stations->ReloadServerSettings();
}

void MainServiceConnectionHost::CheckPreferredWifiNetworks()
{
    MainService* service = MainService::GetInstance();
    // A fresh connection announces every preferred network in view once more.
    service->ClearNotifiedPreferredWifiNetworks();
    service->CheckPreferredWifiNetworks();
}

void MainServiceConnectionHost::TurnOffWifiDevice(DEVICE_KIND kind)
{
    MainService::GetInstance()->Invoker_TurnOffWifiDevice(kind);
}

void MainServiceConnectionHost::TurnOnWifiDevice(DEVICE_KIND kind)
{
    MainService::GetInstance()->Invoker_TurnOnWifiDevice(kind);
}

void MainServiceConnectionHost::ProcessWifiDeviceStateChanged(DEVICE_KIND kind, DEVICE_STATE state)
{
    MainService::GetInstance()->Invoker_ProcessWifiDeviceStateChanged(kind, state);
}

void MainServiceConnectionHost::ProcessFixedDeviceStateChanged(DEVICE_KIND kind, DEVICE_STATE state)
{
    MainService::GetInstance()->Invoker_ProcessFixedDeviceStateChanged(kind, state);
}

}
