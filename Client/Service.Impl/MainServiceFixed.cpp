/*
 * Keeps the state, address, traffic record and connected time of the current fixed adapter and
 * tells the clients when they change. A device change saves and reloads the counters, then runs
 * the new device's state through the same method that handles state reports. Switching off or on
 * first shows a transitional state, then asks the device with lock_ released, and goes back to the
 * earlier state if the device refuses. UpdateFixedState is also called with lock_ already held, so
 * that lock must stay re-entrant.
 */
#include "MainService.h"

#include "Communication/VozidProxy.h"
#include "ConnectionStateMachine.h"
#include "DeviceRoleStates.h"
#include "Network/Device.h"
#include "ServiceFacade.h"
#include "Statistics/ServiceStatisticsManager.h"
#include "System/Assert.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/SingleThreadSynchronizeInvoke.h"
#include "TrafficAccounting.h"

// The current fixed (wired) adapter: its state as the clients see it, its record and connected
// time, the switch off and on; and the service-meter dismissal of the clients.

namespace Tovik {

using namespace Network;
using Communication::VozidProxy;
using System::DateTime;
using System::Lock;

FIXED_STATE MainService::GetFixedState()
{
    Lock lock(lock_);
    return fixedState_;
}

NetworkStatistics MainService::GetNetworkStatisticsFixed()
{
    Lock lock(lock_);
    return networkStatisticsFixed_;
}

// Stores the state and closes the statistics entry when the adapter leaves Connected; Connected to
// Connected closes nothing. It sends nothing to the clients, so each caller has to send
// SetFixedState itself.
void MainService::UpdateFixedState(FIXED_STATE newState)
{
    FIXED_STATE oldState;
    {
        Lock lock(lock_);
        oldState = fixedState_;
    }
    if (newState != oldState && oldState == FIXED_STATE_Connected) {
        const std::shared_ptr<Statistics::ServiceStatisticsManager> statistics = ServiceFacade::GetStatisticsManager();
        if (statistics && statistics->IsStarted())
            statistics->CloseBaseStationEntry();
    }
    Lock lock(lock_);
    fixedState_ = newState;
}

void MainService::TurnOffFixed()
{
    Device* device = GetCurrentFixedDevice();
    const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
    // The kind is posted, not the pointer: the device is looked up again when the call runs, as it
    // may be gone by then. With no current device the request does nothing.
    if (device && invoker)
        invoker->InvokeAsync(
            System::Delegate<void(DEVICE_KIND)>(this, &MainService::Invoker_TurnOffFixedDevice), device->GetKind());
}

void MainService::TurnOnFixed()
{
    Device* device = GetCurrentFixedDevice();
    const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker();
    if (device && invoker)
        invoker->InvokeAsync(
            System::Delegate<void(DEVICE_KIND)>(this, &MainService::Invoker_TurnOnFixedDevice), device->GetKind());
}

void MainService::NotifyUserDiscardsServiceMeter()
{
    Lock lock(lock_);
    // connection_ is used directly here, not through GetConnection, so lock_ has to be held for as
    // long as it is read.
    if (!connection_ || connection_->GetState() != STATE_Connected)
        return;
    const std::shared_ptr<Statistics::ServiceStatisticsManager> statistics = ServiceFacade::GetStatisticsManager();
    if (!statistics || !statistics->IsStarted())
        return;
    Device* main = GetCurrentMainDevice();
    // Read once, so that the time of the dismissal and the length of the connection agree:
    // connected at 10:00:00 and dismissed at 10:02:30 gives 150 seconds.
    const DateTime now = DateTime::Now();
    statistics->AddMainDeviceServiceMeterDiscarding(main ? main->GetDeviceInfo().GetDeviceId() : QString(),
        connection_->NetworkStatisticsMain(), now, (now - connection_->GetConnectedTime()).GetTotalSeconds());
}

void MainService::Invoker_ProcessCurrentFixedDeviceChanged(DEVICE_KIND kind)
{
    Device* device = DeviceOfKind(kind);
    Device* main = GetCurrentMainDevice();
    Device* wifi = GetCurrentWifiDevice();
    TOVIK_LOG_INFO(
        "MainService::Invoker_ProcessCurrentFixedDeviceChanged(device = " << DeviceKindHelper::ToString(kind) << ")");
    // The counters are reloaded from the store: what was counted since the last save goes there first.
    SaveTraffic();
    {
        Lock lock(lock_);
        // Start from an empty record before loading, so that nothing counted for the previous
        // adapter is left in the new one's.
        networkStatisticsFixed_ = NetworkStatistics();
        TrafficAccounting::Load(TrafficAccounting::ROLE_Fixed, networkStatisticsFixed_);
        currentFixedDeviceKind_ = kind;
        // The state machine gets the new kinds under the same lock that changed them, so the two
        // do not differ for other holders of lock_.
        if (connection_)
            connection_->SetCurrentKinds(currentWifiDeviceKind_, currentFixedDeviceKind_);
    }
    const DeviceInfo info = device ? device->GetDeviceInfo() : DeviceInfo();
    // Clients read the flags by position: four for the main device, then turn-off for wifi and for
    // fixed. A missing device gives false for its flags.
    VozidProxy::InvokeAsyncAll(QStringLiteral("SetDeviceCapabilities"), main && main->IsReadyToConnectSupported(),
        main && main->IsManualScanSupported(), main && main->IsLedSupported(), main && main->IsTurnOffSupported(),
        wifi && wifi->IsTurnOffSupported(), device && device->IsTurnOffSupported());
    VozidProxy::InvokeAsyncAll(QStringLiteral("SetDeviceInfoFixed"), info);
    // A new device may raise no state report of its own, so its present state is processed here.
    // With no device it is Absent, which clears the address and traffic.
    Invoker_ProcessFixedDeviceStateChanged(kind, device ? device->GetDeviceState() : DEVICE_STATE_Absent);
    const std::shared_ptr<Statistics::ServiceStatisticsManager> statistics = ServiceFacade::GetStatisticsManager();
    if (statistics && statistics->IsStarted())
        statistics->UpdateDeviceInfo(info);
}

// Does not check that kind is the current fixed device: the caller must see to that, as the shared
// record and state are changed regardless.
void MainService::Invoker_ProcessFixedDeviceStateChanged(DEVICE_KIND kind, DEVICE_STATE deviceState)
{
    Device* device = DeviceOfKind(kind);
    TOVIK_LOG_INFO("MainService::Invoker_ProcessFixedDeviceStateChanged(device = "
        << DeviceKindHelper::ToString(kind)
        << ", deviceState = " << DeviceStateHelper::DEVICE_STATE_ToString(deviceState) << ")");
    FIXED_STATE oldState;
    {
        Lock lock(lock_);
        oldState = fixedState_;
    }
    FIXED_STATE newState;
    // A device state with no fixed counterpart ends here, before the record, the stored state or
    // the clients are touched.
    if (!DeviceRoleStates::ToFixedState(deviceState, &newState)) {
        TOVIK_UNEXPECTED_SWITCH_VALUE(deviceState);
        return;
    }
    switch (deviceState) {
    case DEVICE_STATE_Absent:
    case DEVICE_STATE_SoftwareOff:
    case DEVICE_STATE_Scanning: {
        Lock lock(lock_);
        networkStatisticsFixed_.ClearIpAddress();
        networkStatisticsFixed_.ClearTraffic();
        break;
    }
    case DEVICE_STATE_ObtainingIp:
    case DEVICE_STATE_Connected: {
        Lock lock(lock_);
        if (device)
            networkStatisticsFixed_.UpdateIpAddress(device->RetrieveIpAddress());
        // Only the step into Connected sets the time. If Connected is reported at 10:00 and again
        // at 10:05, the connected time stays 10:00. This needs oldState, read before
        // UpdateFixedState replaces it.
        if (deviceState == DEVICE_STATE_Connected && oldState != FIXED_STATE_Connected) {
            fixedConnectedTime_ = DateTime::Now();
            VozidProxy::InvokeAsyncAll(QStringLiteral("SetFixedConnectedTime"), fixedConnectedTime_);
        }
        VozidProxy::InvokeAsyncAll(QStringLiteral("SetNetworkStatisticsFixed"), networkStatisticsFixed_);
        break;
    }
    default:
        break;
    }
    // The state is stored and sent last, after the address and connected time, so the message that
    // says Connected follows the data that belongs to it.
    UpdateFixedState(newState);
    VozidProxy::InvokeAsyncAll(QStringLiteral("SetFixedState"), newState);
}

void MainService::Invoker_TurnOffFixedDevice(DEVICE_KIND kind)
{
    TOVIK_LOG_INFO("MainService::Invoker_TurnOffFixedDevice(kind = " << DeviceKindHelper::ToString(kind) << ")");
    FIXED_STATE previous;
    bool current;
    {
        Lock lock(lock_);
        previous = fixedState_;
        // Remembered for the check after TurnOff: only a current device had its state changed
        // here, so only then is there something to put back.
        current = kind == currentFixedDeviceKind_;
        if (current) {
            networkStatisticsFixed_.ClearIpAddress();
            UpdateFixedState(FIXED_STATE_TurningOff);
            VozidProxy::InvokeAsyncAll(QStringLiteral("SetNetworkStatisticsFixed"), networkStatisticsFixed_);
            VozidProxy::InvokeAsyncAll(QStringLiteral("SetFixedState"), FIXED_STATE_TurningOff);
        }
    }
    Device* device = DeviceOfKind(kind);
    if ((device && device->TurnOff()) || !current)
        return;
    {
        Lock lock(lock_);
        // lock_ was free while the device was asked, so a state report may have come in. Only our
        // own TurningOff mark is undone; a newer state stays.
        if (fixedState_ != FIXED_STATE_TurningOff)
            return;
        UpdateFixedState(previous);
    }
    if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
        connection->Invoker_RefreshDeviceState();
    // Read again instead of sending previous, since the refresh just before may have moved the
    // state on.
    VozidProxy::InvokeAsyncAll(QStringLiteral("SetFixedState"), GetFixedState());
}

void MainService::Invoker_TurnOnFixedDevice(DEVICE_KIND kind)
{
    TOVIK_LOG_INFO("MainService::Invoker_TurnOnFixedDevice(kind = " << DeviceKindHelper::ToString(kind) << ")");
    FIXED_STATE previous;
    {
        Lock lock(lock_);
        previous = fixedState_;
        if (kind == currentFixedDeviceKind_) {
            // Already on: the device is not asked and the clients are told nothing, as nothing
            // changes for them.
            if (FixedStateHelper::IsOn(fixedState_))
                return;
            UpdateFixedState(FIXED_STATE_TurningOn);
            VozidProxy::InvokeAsyncAll(QStringLiteral("SetFixedState"), FIXED_STATE_TurningOn);
        }
    }
    Device* device = DeviceOfKind(kind);
    // A missing device counts as a refusal. For the current adapter SoftwareOff would then go to
    // TurningOn and back to the earlier state.
    if (device && device->TurnOn())
        return;
    {
        Lock lock(lock_);
        if (fixedState_ != FIXED_STATE_TurningOn)
            return;
        UpdateFixedState(previous);
    }
    if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
        connection->Invoker_RefreshDeviceState();
    VozidProxy::InvokeAsyncAll(QStringLiteral("SetFixedState"), GetFixedState());
}

}
