#include "MainServiceConnectionHost.h"

#include "Facilities/BaseStationStatusManager.h"
#include "Network/Device.h"
#include "Communication/VozidProxy.h"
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

// Traffic accounting not there yet.
void MainServiceConnectionHost::TrafficPass() {}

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

// Wi-Fi and fixed device handling not there yet.
void MainServiceConnectionHost::CheckPreferredWifiNetworks() {}

void MainServiceConnectionHost::TurnOffWifiDevice(DEVICE_KIND kind)
{
    TOVIK_LOG_WARN("MainService: no Wi-Fi handling to turn off " << DeviceKindHelper::ToString(kind));
}

void MainServiceConnectionHost::TurnOnWifiDevice(DEVICE_KIND kind)
{
    TOVIK_LOG_WARN("MainService: no Wi-Fi handling to turn on " << DeviceKindHelper::ToString(kind));
}

void MainServiceConnectionHost::ProcessWifiDeviceStateChanged(DEVICE_KIND, DEVICE_STATE) {}

void MainServiceConnectionHost::ProcessFixedDeviceStateChanged(DEVICE_KIND, DEVICE_STATE) {}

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

void MainServiceConnectionHost::AddConnectedNetworkEntry(const QString& deviceId, const QString& baseStationId,
                                                         NETWORK_TECHNOLOGY technology)
{
    if (const auto statistics = StartedStatistics())
        statistics->AddConnectedNetworkEntry(deviceId, baseStationId, technology);
}

void MainServiceConnectionHost::AddConnectionFailure(const QString& deviceId, const QString& baseStationId, const QString& phase,
                                                     NETWORK_TECHNOLOGY technology)
{
    if (const auto statistics = StartedStatistics())
        statistics->AddConnectionFailure(deviceId, baseStationId, phase, technology);
}

// Traffic accounting not there yet.
void MainServiceConnectionHost::SaveTraffic() {}

// Script plug-ins not there yet.
void MainServiceConnectionHost::SetScriptDeviceInfo(const DeviceInfo&) {}

// Profile store not there yet.
void MainServiceConnectionHost::ProcessNetworkIdChanged(unsigned int) {}

// Profile store not there yet.
void MainServiceConnectionHost::ApplyActiveNetworkProfile() {}

void MainServiceConnectionHost::UpdateStatisticsDeviceInfo(const DeviceInfo& info)
{
    const std::shared_ptr<Statistics::ServiceStatisticsManager> statistics = ServiceFacade::GetStatisticsManager();
    if (statistics && statistics->IsStarted())
        statistics->UpdateDeviceInfo(info);
}

// Identity cache not there yet.
void MainServiceConnectionHost::RefreshIdentityCache() {}

// Updates manager not there yet.
void MainServiceConnectionHost::SetCurrentDeviceModelData(const QString&, const QString&, const System::DateTime&) {}

}
