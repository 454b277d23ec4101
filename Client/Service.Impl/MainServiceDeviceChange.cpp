#include "MainService.h"

#include "Communication/VozidProxy.h"
#include "ConnectionStateMachine.h"
#include "MainServiceConnectionHost.h"
#include "Network/Device.h"
#include "ServiceSettings.h"
#include "System/Assert.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/SingleThreadSynchronizeInvoke.h"

// The change of the current main device: the connection starts over from the new device's own
// state, and the clients, stores and managers hear of the new device.

namespace Tovik {

using namespace Network;
using Communication::VozidProxy;

void MainService::DeviceManager_CurrentMainDeviceChanged(DEVICE_KIND kind)
{
    if (TOVIK_ALARM_IF(!(DeviceKindHelper::IsMainDeviceKind(kind) || kind == DEVICE_KIND_Null)))
        return;
    TOVIK_LOG_INFO("MainService::DeviceManager_CurrentMainDeviceChanged("
        << "kind = " << DeviceKindHelper::ToString(kind) << ")");
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(
            System::Delegate<void(DEVICE_KIND)>(this, &MainService::Invoker_ProcessCurrentMainDeviceChanged), kind);
}

void MainService::Invoker_ProcessCurrentMainDeviceChanged(DEVICE_KIND kind)
{
    TOVIK_LOG_INFO("MainService::Invoker_ProcessCurrentMainDeviceChanged("
        << "kind = " << DeviceKindHelper::ToString(kind) << ")");
    const std::shared_ptr<ConnectionStateMachine> connection = GetConnection();
    if (!connection)
        return;
    Device* device = DeviceOfKind(kind);

    // What was counted on the old device must reach the stored totals before they are read back.
    connectionHost_->SaveTraffic();
    NetworkStatistics statistics;
    qint64 totals[6];
    for (int i = 0; i < 6; ++i)
        totals[i] = static_cast<qint64>(
            ServiceSettings::GetTrafficCounter(QLatin1String(ServiceSettings::TrafficCounterNames[i])));
    statistics.SetTotalBytes(totals[0], totals[1], totals[2], totals[3], totals[4], totals[5]);
    {
        System::Lock lock(lock_);
        currentMainDeviceKind_ = kind;
    }
    connection->Invoker_ResetForMainDevice(kind, statistics);

    PushMainDeviceChange(device);
    const DeviceInfo info = device ? device->GetDeviceInfo() : DeviceInfo();
    connectionHost_->SetScriptDeviceInfo(info);
    connectionHost_->ProcessNetworkIdChanged(NetworkIdOfImsi(info.GetImsi()));
    connectionHost_->ApplyActiveNetworkProfile();
    connectionHost_->UpdateStatisticsDeviceInfo(info);
    connectionHost_->TrafficPass();
    connectionHost_->RefreshIdentityCache();
    PushConnectionRecords();

    if (!device || device->IsNull())
        return;
    if (ServiceSettings::IsStartWimaxOnStartup()) {
        if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
            invoker->StartTimer(startupTurnOnTimerId_,
                System::Delegate<void()>(this, &MainService::Invoker_StartupTurnOnTimerRoutine), StartupTurnOnDelayMs,
                false);
        ServiceSettings::SetStartWimaxOnStartup(false);
    }
    RecordDevicePlugged(info);
}

void MainService::PushMainDeviceChange(Device* device)
{
    const bool readyToConnect = device && device->IsReadyToConnectSupported();
    const bool manualScan = device && device->IsManualScanSupported();
    const bool led = device && device->IsLedSupported();
    const bool turnOff = device && device->IsTurnOffSupported();
    Device* wifi = GetCurrentWifiDevice();
    Device* fixed = GetCurrentFixedDevice();
    VozidProxy::InvokeAsyncAll(QStringLiteral("SetDeviceName"), device ? device->GetDeviceName() : QString());
    VozidProxy::InvokeAsyncAll(QStringLiteral("SetDeviceCapabilities"), readyToConnect, manualScan, led, turnOff,
        wifi && wifi->IsTurnOffSupported(), fixed && fixed->IsTurnOffSupported());
    VozidProxy::InvokeAsyncAll(QStringLiteral("SetSettings"), ServiceSettings::IsAutoConnect(),
        ServiceSettings::IsLedTurnedOn(), ServiceSettings::IsSilentUpdate(), ServiceSettings::IsPreferWifi());
    VozidProxy::InvokeAsyncAll(QStringLiteral("SetDeviceInfoMain"), device ? device->GetDeviceInfo() : DeviceInfo());
    // A new device has not told its battery yet.
    VozidProxy::InvokeAsyncAll(QStringLiteral("SetBatteryStatus"), false, -1);
}

void MainService::PushConnectionRecords()
{
    const std::shared_ptr<ConnectionStateMachine> connection = GetConnection();
    if (!connection)
        return;
    {
        System::Lock lock(lock_);
        connectionHost_->PushConnectedTime(connection->GetConnectedTime());
        connectionHost_->PushNetworkStatistics(connection->GetNetworkStatistics());
        connectionHost_->PushTimeToStartConnecting(connection->GetTimeToStartConnecting());
    }
    connectionHost_->PushState(connection->GetDisplayedState());
}

void MainService::RecordDevicePlugged(const DeviceInfo& info)
{
    const QString modelId = DeviceModelHelper::GetDeviceModelId(info.GetDeviceModel());
    const System::DateTime now = connectionHost_->Now();
    ServiceSettings::SetDeviceLastPlugTime(modelId, now);
    connectionHost_->SetCurrentDeviceModelData(
        QStringLiteral("DEVICE_LAST_PLUG_") + modelId, QStringLiteral("SecondsSinceLastPlugged_") + modelId, now);
}

void MainService::Invoker_StartupTurnOnTimerRoutine()
{
    TOVIK_LOG_INFO("MainService::Invoker_StartupTurnOnTimerRoutine()");
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->StopTimer(startupTurnOnTimerId_);
    if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
        connection->TurnOnDevice();
}

}
