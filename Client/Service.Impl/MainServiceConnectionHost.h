#pragma once

#include "ConnectionStateMachine.h"
#include "Network/DeviceInfo.h"

namespace Tovik {

// What the connection state machine and the main-device change reach of the service: the device
// manager, the settings, the clients, the statistics and base-station managers, the traffic pass,
// the Wi-Fi and fixed state handling, the profile store, the script plug-ins and the updates manager.
class MainServiceConnectionHost : public ConnectionStateMachine::Host
{
public:
    Network::Device* GetDevice(Network::DEVICE_KIND kind) override;
    QList<Network::Device*> GetExclusiveDevices(Network::Device* device) override;
    void PushState(Network::STATE displayedState) override;
    void PushNetworkStatistics(const Network::NetworkStatistics& statistics) override;
    void PushConnectedTime(const System::DateTime& time) override;
    void PushTimeToStartConnecting(const System::DateTime& time) override;
    bool IsAutoConnectEnabled() override;
    System::DateTime Now() override;
    void Pause(int milliseconds) override;
    void TrafficPass() override;
    // Saves the counted traffic before the device change reloads the records.
    void SaveTraffic();
    void SetWwanConnected(bool connected) override;
    void ConnectionLeft() override;
    void SetCurrentGateway(const QString& gateway) override;
    void ReloadBaseStationSettings() override;
    void CheckPreferredWifiNetworks() override;
    void TurnOffWifiDevice(Network::DEVICE_KIND kind) override;
    void TurnOnWifiDevice(Network::DEVICE_KIND kind) override;
    void ProcessWifiDeviceStateChanged(Network::DEVICE_KIND kind, Network::DEVICE_STATE state) override;
    void ProcessFixedDeviceStateChanged(Network::DEVICE_KIND kind, Network::DEVICE_STATE state) override;
    void AddScanningSuccess(const QString& deviceId) override;
    void AddScanningFailure(const QString& deviceId) override;
    void AddConnectedNetworkEntry(
        const QString& deviceId, const QString& baseStationId, Network::NETWORK_TECHNOLOGY technology) override;
    void AddConnectionFailure(const QString& deviceId, const QString& baseStationId, const QString& phase,
        Network::NETWORK_TECHNOLOGY technology) override;

    // Main-device change.
    void SetScriptDeviceInfo(const Network::DeviceInfo& info);
    void ProcessNetworkIdChanged(unsigned int networkId);
    void ApplyActiveNetworkProfile();
    void UpdateStatisticsDeviceInfo(const Network::DeviceInfo& info);
    void RefreshIdentityCache();
    void SetCurrentDeviceModelData(const QString& key, const QString& constraintName, const System::DateTime& plugTime);
};

}
