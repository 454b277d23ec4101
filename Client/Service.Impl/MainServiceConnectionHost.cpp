#include "MainServiceConnectionHost.h"

#include "Communication/VozidProxy.h"
#include "CoreJsPluginComponent.h"
#include "Facilities/BaseStationStatusManager.h"
#include "MainService.h"
#include "Network/Device.h"
#include "Network/DeviceManager.h"
#include "Network/NetworkProfileManager.h"
#include "NetworkProfileComponent.h"
#include "Scripting/CoreJsPluginManager.h"
#include "Scripting/ServiceApplicationProxy.h"
#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "Statistics/ServiceStatisticsManager.h"
#include "System/Logger.h"
#include "Update/SecondsTillNowConstraint.h"
#include "Update/UpdatesManager.h"
#include "Update/UpdatesManagerComponent.h"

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

// The machine pushes under the service lock; the client list lock is taken inside it.
void MainServiceConnectionHost::PushState(STATE displayedState)
{
    Communication::VozidProxy::InvokeAsyncAll(QStringLiteral("SetState"), displayedState);
}

void MainServiceConnectionHost::PushNetworkStatistics(const NetworkStatistics& statistics)
{
    Communication::VozidProxy::InvokeAsyncAll(QStringLiteral("SetNetworkStatisticsMain"), statistics);
}

void MainServiceConnectionHost::PushConnectedTime(const System::DateTime& time)
{
    Communication::VozidProxy::InvokeAsyncAll(QStringLiteral("SetConnectedTime"), time);
}

void MainServiceConnectionHost::PushTimeToStartConnecting(const System::DateTime& time)
{
    Communication::VozidProxy::InvokeAsyncAll(QStringLiteral("SetTimeToStartConnecting"), time);
}

bool MainServiceConnectionHost::IsAutoConnectEnabled() { return ServiceSettings::IsAutoConnect(); }

System::DateTime MainServiceConnectionHost::Now() { return System::DateTime::Now(); }

void MainServiceConnectionHost::Pause(int milliseconds) { QThread::msleep(static_cast<unsigned long>(milliseconds)); }

void MainServiceConnectionHost::TrafficPass() { MainService::GetInstance()->Invoker_UpdateNetworkStatistics(); }

void MainServiceConnectionHost::SaveTraffic() { MainService::GetInstance()->SaveTraffic(); }

void MainServiceConnectionHost::SetWwanConnected(bool connected)
{
    MainService::GetInstance()->SetUpdatesWwanConnected(connected);
}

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
    if (const std::shared_ptr<Facilities::BaseStationStatusManager> stations =
            ServiceFacade::GetBaseStationStatusManager())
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

namespace {

std::shared_ptr<Statistics::ServiceStatisticsManager> StartedStatistics()
{
    std::shared_ptr<Statistics::ServiceStatisticsManager> statistics = ServiceFacade::GetStatisticsManager();
    return statistics && statistics->IsStarted() ? statistics : nullptr;
}

}

void MainServiceConnectionHost::AddScanningSuccess(const QString& deviceId)
{
    if (const auto statistics = StartedStatistics())
        statistics->AddScanningSuccess(deviceId);
}

void MainServiceConnectionHost::AddScanningFailure(const QString& deviceId)
{
    if (const auto statistics = StartedStatistics())
        statistics->AddScanningFailure(deviceId);
}

void MainServiceConnectionHost::AddConnectedNetworkEntry(
    const QString& deviceId, const QString& baseStationId, NETWORK_TECHNOLOGY technology)
{
    if (const auto statistics = StartedStatistics())
        statistics->AddConnectedNetworkEntry(deviceId, baseStationId, technology);
}

void MainServiceConnectionHost::AddConnectionFailure(
    const QString& deviceId, const QString& baseStationId, const QString& phase, NETWORK_TECHNOLOGY technology)
{
    if (const auto statistics = StartedStatistics())
        statistics->AddConnectionFailure(deviceId, baseStationId, phase, technology);
}

// Traffic accounting not there yet.
void MainServiceConnectionHost::SetScriptDeviceInfo(const DeviceInfo& info)
{
    if (const std::shared_ptr<Scripting::CoreJsPluginManager> plugins = CoreJsPluginComponent::GetManager())
        if (Scripting::ServiceApplicationProxy* application = plugins->GetApplication())
            application->SetDeviceInfo(info);
}

void MainServiceConnectionHost::ProcessNetworkIdChanged(unsigned int networkId)
{
    if (const std::shared_ptr<Network::NetworkProfileManager> profiles = NetworkProfileComponent::GetManager())
        profiles->ProcessNetworkIdChanged(networkId);
}

void MainServiceConnectionHost::ApplyActiveNetworkProfile()
{
    MainService::GetInstance()->GiveActiveProfileToMainDevice();
}

void MainServiceConnectionHost::UpdateStatisticsDeviceInfo(const DeviceInfo& info)
{
    const std::shared_ptr<Statistics::ServiceStatisticsManager> statistics = ServiceFacade::GetStatisticsManager();
    if (statistics && statistics->IsStarted())
        statistics->UpdateDeviceInfo(info);
}

// Identity cache not there yet.
void MainServiceConnectionHost::RefreshIdentityCache() { MainService::GetInstance()->UpdateTargetingParameters(); }

void MainServiceConnectionHost::SetCurrentDeviceModelData(
    const QString& key, const QString& constraintName, const System::DateTime& plugTime)
{
    if (const std::shared_ptr<Update::UpdatesManager> updates = Update::UpdatesManagerComponent::GetManager())
        updates->SetCurrentDeviceModelData(
            key, constraintName, QSharedPointer<Update::Constraint>(new Update::SecondsTillNowConstraint(plugTime)));
}

}
