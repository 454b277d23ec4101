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

namespace {

QString MessageId(const MainService::MessagePointer& message)
{
    return message ? message->GetMessageId() : QString();
}

}

void MainService::MessageManager_MessageAdded(MessagePointer message)
{
    TOVIK_LOG_INFO("MainService::MessageManager_MessageAdded(" << "message = " << MessageId(message) << ")");
}

void MainService::MessageManager_MessageUpdated(MessagePointer message)
{
    TOVIK_LOG_INFO("MainService::MessageManager_MessageUpdated(" << "message = " << MessageId(message) << ")");
}

void MainService::MessageManager_MessageRemoved(MessagePointer message)
{
    TOVIK_LOG_INFO("MainService::MessageManager_MessageRemoved(" << "message = " << MessageId(message) << ")");
}

void MainService::MessageManager_DeletedMessagesCacheUpdated(MessageList messages)
{
    TOVIK_LOG_INFO("MainService::MessageManager_DeletedMessagesCacheUpdated(" << "count = " << messages.size() << ")");
}

void MainService::DeviceManager_CurrentWifiDeviceChanged(DEVICE_KIND kind)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_CurrentWifiDeviceChanged(" << "kind = " << DeviceKindHelper::ToString(kind) << ")");
}

void MainService::DeviceManager_CurrentFixedDeviceChanged(DEVICE_KIND kind)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_CurrentFixedDeviceChanged(" << "kind = " << DeviceKindHelper::ToString(kind) << ")");
}

void MainService::DeviceManager_DeviceStateChanged(DEVICE_KIND kind, DEVICE_STATE state)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_DeviceStateChanged(" << "kind = " << DeviceKindHelper::ToString(kind) << ", state = " << DeviceStateHelper::DEVICE_STATE_ToString(state) << ")");
    if (ConnectionStateMachine* connection = GetConnection())
        if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
            invoker->InvokeAsync(System::Delegate<void(DEVICE_KIND, DEVICE_STATE)>(connection, &ConnectionStateMachine::Invoker_ProcessDeviceStateChanged),
                                 kind, state);
}

void MainService::DeviceManager_ScanningSucceeded(DEVICE_KIND kind, QString networkName, QString baseStationId, int signalQuality,
                                                  int signalStrength, double referenceSignalQuality, int referenceSignalStrength,
                                                  int signalQualityPercent)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_ScanningSucceeded(" << "kind = " << DeviceKindHelper::ToString(kind) << ", networkName = " << networkName << ", baseStationId = " << baseStationId
                                                       << ", signalQuality = " << signalQuality << ", signalStrength = " << signalStrength
                                                       << ", referenceSignalQuality = " << referenceSignalQuality
                                                       << ", referenceSignalStrength = " << referenceSignalStrength
                                                       << ", signalQualityPercent = " << signalQualityPercent << ")");
    if (ConnectionStateMachine* connection = GetConnection())
        if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
            invoker->InvokeAsync(System::Delegate<void(DEVICE_KIND, QString, QString, int, int, double, int, int)>(
                                     connection, &ConnectionStateMachine::Invoker_ProcessScanningSucceeded),
                                 kind, networkName, baseStationId, signalQuality, signalStrength, referenceSignalQuality,
                                 referenceSignalStrength, signalQualityPercent);
}

void MainService::DeviceManager_ScanningFailed(DEVICE_KIND kind)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_ScanningFailed(" << "kind = " << DeviceKindHelper::ToString(kind) << ")");
    if (ConnectionStateMachine* connection = GetConnection())
        if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
            invoker->InvokeAsync(System::Delegate<void(DEVICE_KIND)>(connection, &ConnectionStateMachine::Invoker_ProcessScanningFailed), kind);
}

void MainService::DeviceManager_ConnectionFailed(DEVICE_KIND kind, QString phase)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_ConnectionFailed(" << "kind = " << DeviceKindHelper::ToString(kind) << ", phase = " << phase << ")");
    if (ConnectionStateMachine* connection = GetConnection())
        if (const QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker = GetInvoker())
            invoker->InvokeAsync(System::Delegate<void(DEVICE_KIND, QString)>(connection, &ConnectionStateMachine::Invoker_ProcessConnectionFailed), kind, phase);
}

void MainService::DeviceManager_IpAddressChanged(DEVICE_KIND kind, QString ipAddress)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_IpAddressChanged(" << "kind = " << DeviceKindHelper::ToString(kind) << ", ipAddress = " << ipAddress << ")");
}

void MainService::DeviceManager_BatteryStatusChanged(DEVICE_KIND kind, bool isDischarging, int batteryLevel)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_BatteryStatusChanged(" << "kind = " << DeviceKindHelper::ToString(kind) << ", isDischarging = " << isDischarging << ", batteryLevel = " << batteryLevel << ")");
}

void MainService::DeviceManager_MessageReceived(DEVICE_KIND kind, MessagePointer message)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_MessageReceived(" << "kind = " << DeviceKindHelper::ToString(kind) << ", message = " << MessageId(message) << ")");
}

void MainService::DeviceManager_MessageSendingStarted(DEVICE_KIND kind, MessagePointer message)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_MessageSendingStarted(" << "kind = " << DeviceKindHelper::ToString(kind) << ", message = " << MessageId(message) << ")");
}

void MainService::DeviceManager_MessageSendingSucceeded(DEVICE_KIND kind, QString messageId, int messageNumber)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_MessageSendingSucceeded(" << "kind = " << DeviceKindHelper::ToString(kind) << ", messageId = " << messageId << ", messageNumber = " << messageNumber << ")");
}

void MainService::DeviceManager_MessageSendingFailed(DEVICE_KIND kind, QString messageId, int errorCode)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_MessageSendingFailed(" << "kind = " << DeviceKindHelper::ToString(kind) << ", messageId = " << messageId << ", errorCode = " << errorCode << ")");
}

void MainService::DeviceManager_EnterPasswordCompleted(DEVICE_KIND kind, bool success)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_EnterPasswordCompleted(" << "kind = " << DeviceKindHelper::ToString(kind) << ", success = " << success << ")");
}

void MainService::DeviceManager_ResetPasswordCompleted(DEVICE_KIND kind, bool success)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_ResetPasswordCompleted(" << "kind = " << DeviceKindHelper::ToString(kind) << ", success = " << success << ")");
}

void MainService::DeviceManager_ChangePasswordCompleted(DEVICE_KIND kind, bool success)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_ChangePasswordCompleted(" << "kind = " << DeviceKindHelper::ToString(kind) << ", success = " << success << ")");
}

void MainService::DeviceManager_EnablePasswordCompleted(DEVICE_KIND kind, bool success)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_EnablePasswordCompleted(" << "kind = " << DeviceKindHelper::ToString(kind) << ", success = " << success << ")");
}

void MainService::DeviceManager_DisablePasswordCompleted(DEVICE_KIND kind, bool success)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_DisablePasswordCompleted(" << "kind = " << DeviceKindHelper::ToString(kind) << ", success = " << success << ")");
}

void MainService::DeviceManager_EnterCardUnlockCodeCompleted(DEVICE_KIND kind, bool success)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_EnterCardUnlockCodeCompleted(" << "kind = " << DeviceKindHelper::ToString(kind) << ", success = " << success << ")");
}

void MainService::DeviceManager_ConnectionModePreferenceChangeCompleted(DEVICE_KIND kind, bool success)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_ConnectionModePreferenceChangeCompleted(" << "kind = " << DeviceKindHelper::ToString(kind) << ", success = " << success << ")");
}

void MainService::DeviceManager_DeviceInfoChanged(DEVICE_KIND kind)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_DeviceInfoChanged(" << "kind = " << DeviceKindHelper::ToString(kind) << ")");
}

void MainService::DeviceManager_NetworkListRetrievalCompleted(DEVICE_KIND kind, bool success, NetworkMap networks)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_NetworkListRetrievalCompleted(" << "kind = " << DeviceKindHelper::ToString(kind) << ", success = " << success << ", networks = " << networks.size() << ")");
}

void MainService::DeviceManager_NetworkSelectionCompleted(DEVICE_KIND kind, bool success)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_NetworkSelectionCompleted(" << "kind = " << DeviceKindHelper::ToString(kind) << ", success = " << success << ")");
}

void MainService::DeviceManager_DeviceMessageCacheInitialized(DEVICE_KIND kind, MessageList messages)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_DeviceMessageCacheInitialized(" << "kind = " << DeviceKindHelper::ToString(kind) << ", messages = " << messages.size() << ")");
}

void MainService::DeviceManager_MessageDeletedFromCache(DEVICE_KIND kind, MessagePointer message)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_MessageDeletedFromCache(" << "kind = " << DeviceKindHelper::ToString(kind) << ", message = " << MessageId(message) << ")");
}

}
