#include "MainService.h"

#include "Communication/VozidProxy.h"
#include "ConnectionStateMachine.h"
#include "Facilities/BalanceComponent.h"
#include "Facilities/BalanceManager.h"
#include "Network/Device.h"
#include "Network/DeviceManager.h"
#include "Network/MessageManager.h"
#include "Network/NetworkProfileManager.h"
#include "NetworkProfileComponent.h"
#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "System/Lock.h"
#include "System/Logger.h"

#include <QVector>

namespace Tovik {

using Communication::VozidProxy;
using Network::Device;
using System::DateTime;
using System::Lock;

void MainService::InitializeGUI(unsigned int sessionId) { PushState(sessionId, nullptr); }

void MainService::InitializeGUI(const QSharedPointer<VozidProxy>& vozid)
{
    if (vozid)
        PushState(vozid->GetSessionId(), vozid.data());
}

void MainService::PushState(unsigned int sessionId, const VozidProxy* only)
{
    TOVIK_LOG_INFO("MainService::InitializeGUI()");
    // Looked up again for every step: a client that has left gets no further step.
    const auto target = [sessionId, only]() -> QSharedPointer<VozidProxy> {
        for (const QSharedPointer<VozidProxy>& vozid : VozidProxy::Snapshot())
            if (only ? vozid.data() == only : vozid->GetSessionId() == sessionId)
                return vozid;
        return QSharedPointer<VozidProxy>();
    };
    // Which of these the client's account may have (identities, the phone number, the messages),
    // its connection decides (VozidRules::Pushes).

    // Before the start there is no device layer: the steps that ask a device are left out.
    Device* main = GetCurrentMainDevice();
    Device* wifi = GetCurrentWifiDevice();
    Device* fixed = GetCurrentFixedDevice();
    const Network::DeviceInfo mainInfo = main ? main->GetDeviceInfo() : Network::DeviceInfo();

    if (main)
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_SetDeviceName(main->GetDeviceName());
    if (main)
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_SetDeviceCapabilities(main->IsReadyToConnectSupported(), main->IsManualScanSupported(),
                main->IsLedSupported(), main->IsTurnOffSupported(), wifi && wifi->IsTurnOffSupported(),
                fixed && fixed->IsTurnOffSupported());
    if (const QSharedPointer<VozidProxy> vozid = target())
        vozid->InvokeAsync_SetSettings(ServiceSettings::IsAutoConnect(), ServiceSettings::IsLedTurnedOn(),
            ServiceSettings::IsSilentUpdate(), ServiceSettings::IsPreferWifi());
    if (const QSharedPointer<VozidProxy> vozid = target())
        vozid->InvokeAsync_SetInstallationIds(ServiceSettings::GetMachineId(), ServiceSettings::GetInstallationId());
    if (main)
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_SetDeviceInfoMain(mainInfo);
    if (wifi)
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_SetDeviceInfoWifi(wifi->GetDeviceInfo());
    if (fixed)
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_SetDeviceInfoFixed(fixed->GetDeviceInfo());
    if (const std::shared_ptr<Facilities::BalanceManager> balance = Facilities::BalanceComponent::GetManager())
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_SetBalance(balance->GetBalance(), balance->GetBalanceUpdateTime());
    if (!mainInfo.GetImsi().isEmpty())
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_SetPhoneNumber(ServiceSettings::GetPhoneNumber(mainInfo.GetImsi()));

    {
        // Times, statistics and radio states from one moment.
        Lock lock(lock_);
        ConnectionStateMachine* connection = connection_.get();
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_SetConnectedTime(connection ? connection->GetConnectedTime() : DateTime::MinValue);
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_SetWifiConnectedTime(wifiConnectedTime_);
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_SetFixedConnectedTime(fixedConnectedTime_);
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_SetNetworkStatisticsMain(
                connection ? connection->GetNetworkStatistics() : Network::NetworkStatistics());
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_SetNetworkStatisticsWifi(networkStatisticsWifi_);
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_SetNetworkStatisticsFixed(networkStatisticsFixed_);
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_SetTimeToStartConnecting(
                connection ? connection->GetTimeToStartConnecting() : DateTime::MinValue);
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_SetWifiState(wifiState_);
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_SetFixedState(fixedState_);
    }

    if (const std::shared_ptr<Network::MessageManager> messages = ServiceFacade::GetMessageManager())
        if (const QSharedPointer<VozidProxy> vozid = target();
            vozid && vozid->Receives(QStringLiteral("UpdateNetworkMessages"))) {
            const std::vector<QSharedPointer<Network::Message>> list = messages->GetMessages();
            vozid->InvokeAsync_UpdateNetworkMessages(
                QVector<QSharedPointer<Network::Message>>(list.begin(), list.end()));
        }
    if (const std::shared_ptr<Network::NetworkProfileManager> profiles = NetworkProfileComponent::GetManager()) {
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_NotifyNetworkProfileListUpdated(profiles->GetAllProfiles());
        if (const QSharedPointer<VozidProxy> vozid = target())
            vozid->InvokeAsync_NotifyNetworkProfileActivated(profiles->GetActiveProfileId());
    }
    if (const QSharedPointer<VozidProxy> vozid = target())
        vozid->InvokeAsync_SetState(GetDisplayedState());
    if (const QSharedPointer<VozidProxy> vozid = target()) {
        const std::shared_ptr<Network::DeviceManager> devices = ServiceFacade::GetDeviceManager();
        vozid->InvokeAsync_SetSupportedDevicePaths(devices ? devices->GetSupportedDevicePaths() : QStringList());
    }
}

// The client's requests: each only posts its work to the service thread.

void MainService::StartConnectingIfReadyToConnect()
{
    if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
        connection->StartConnectingIfReadyToConnect();
}

void MainService::StartScanning()
{
    if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
        connection->StartScanning();
}

void MainService::StartConnecting()
{
    if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
        connection->StartConnecting();
}

void MainService::StartDisconnecting()
{
    if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
        connection->StartDisconnecting();
}

void MainService::TurnOnDevice()
{
    if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
        connection->TurnOnDevice();
}

void MainService::TurnOffDevice()
{
    if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
        connection->TurnOffDevice();
}

}
