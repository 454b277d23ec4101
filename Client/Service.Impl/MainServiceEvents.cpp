/*
 * Receives the device manager's events, logs them and hands them on by one of two routes. A change
 * of the current wifi or fixed device is checked and posted through the invoker to its Invoker_
 * method, while state, scan and connection failure reports go straight to the connection state
 * machine on the thread that raised them. No state is kept or changed here, and an event is
 * dropped after its log line when its receiver does not exist.
 */
#include "MainService.h"

#include "ConnectionStateMachine.h"
#include "Network/Device.h"
#include "Network/DeviceManager.h"
#include "ServiceFacade.h"
#include "ServiceSettings.h"
#include "System/Assert.h"
#include "System/Lock.h"
#include "System/SingleThreadSynchronizeInvoke.h"

#include "System/Logger.h"

// The handlers of the stores' and the device manager's events. Each writes its trace line; what
// it does for the clients and the connection belongs to the state machine and the relays.

namespace Tovik {

using namespace Network;

void MainService::DeviceManager_CurrentWifiDeviceChanged(DEVICE_KIND kind)
{
    // A kind of another role is refused before it is logged or posted, so the Invoker_ method gets
    // a wifi kind or DEVICE_KIND_Null, which means that there is no current wifi device.
    if (TOVIK_ALARM_IF(!(DeviceKindHelper::IsWifiDeviceKind(kind) || kind == DEVICE_KIND_Null)))
        return;
    TOVIK_LOG_INFO("MainService::DeviceManager_CurrentWifiDeviceChanged("
        << "kind = " << DeviceKindHelper::ToString(kind) << ")");
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(
            System::Delegate<void(DEVICE_KIND)>(this, &MainService::Invoker_ProcessCurrentWifiDeviceChanged), kind);
}

void MainService::DeviceManager_CurrentFixedDeviceChanged(DEVICE_KIND kind)
{
    // Same rule as for wifi: DEVICE_KIND_Null must pass, since it is how the loss of the current
    // fixed device is reported.
    if (TOVIK_ALARM_IF(!(DeviceKindHelper::IsFixedDeviceKind(kind) || kind == DEVICE_KIND_Null)))
        return;
    TOVIK_LOG_INFO("MainService::DeviceManager_CurrentFixedDeviceChanged("
        << "kind = " << DeviceKindHelper::ToString(kind) << ")");
    if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
        invoker->InvokeAsync(
            System::Delegate<void(DEVICE_KIND)>(this, &MainService::Invoker_ProcessCurrentFixedDeviceChanged), kind);
}

void MainService::DeviceManager_DeviceStateChanged(DEVICE_KIND kind, DEVICE_STATE state)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_DeviceStateChanged("
        << "kind = " << DeviceKindHelper::ToString(kind)
        << ", state = " << DeviceStateHelper::DEVICE_STATE_ToString(state) << ")");
    // Called directly, not posted, so the state machine must cope with the raising thread. The
    // local shared pointer keeps it alive until the call returns, even if the service lets go of
    // it meanwhile.
    if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
        connection->ProcessDeviceStateChanged(kind, state);
}

void MainService::DeviceManager_ScanningSucceeded(DEVICE_KIND kind, QString networkName, QString baseStationId,
    int signalQuality, int signalStrength, double referenceSignalQuality, int referenceSignalStrength,
    int signalQualityPercent)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_ScanningSucceeded("
        << "kind = " << DeviceKindHelper::ToString(kind) << ", networkName = " << networkName
        << ", baseStationId = " << baseStationId << ", signalQuality = " << signalQuality
        << ", signalStrength = " << signalStrength << ", referenceSignalQuality = " << referenceSignalQuality
        << ", referenceSignalStrength = " << referenceSignalStrength
        << ", signalQualityPercent = " << signalQualityPercent << ")");
    // The arguments must keep this order: several neighbours are plain ints, so a swap of quality
    // and strength would compile without a word.
    if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
        connection->ProcessScanningSucceeded(kind, networkName, baseStationId, signalQuality, signalStrength,
            referenceSignalQuality, referenceSignalStrength, signalQualityPercent);
}

void MainService::DeviceManager_ScanningFailed(DEVICE_KIND kind)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_ScanningFailed("
        << "kind = " << DeviceKindHelper::ToString(kind) << ")");
    if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
        connection->ProcessScanningFailed(kind);
}

void MainService::DeviceManager_ConnectionFailed(DEVICE_KIND kind, QString phase)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_ConnectionFailed("
        << "kind = " << DeviceKindHelper::ToString(kind) << ", phase = " << phase << ")");
    // The phase text is passed on as received; it is not checked or interpreted here.
    if (const std::shared_ptr<ConnectionStateMachine> connection = GetConnection())
        connection->ProcessConnectionFailed(kind, phase);
}

}
