#include "MainService.h"

#include "Communication/VozidProxy.h"
#include "Network/Device.h"
#include "Network/DeviceManager.h"
#include "Network/MessageManager.h"
#include "ServiceFacade.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/Type.h"

// Device message reports go straight into the store; a change from a device or the network is
// saved before it goes to the clients. A message the disk would not take is still shown (it has
// arrived), and a modem that holds it keeps it until a save gets through: tried again a moment
// later, then every MessageSaveRetryMs until one does. A user's own read marks and removals are
// saved together a moment later (MessageSaveDelayMs): a burst of them costs one write of the
// store, not one each.

namespace Tovik {

using namespace Network;
using Communication::VozidProxy;
using System::Lock;

namespace {

QString DeviceName(Device* device) { return device ? System::Type::GetShortName(*device) : QStringLiteral("null"); }

QString MessageId(const MainService::MessagePointer& message) { return message ? message->GetMessageId() : QString(); }

QString MessageKind(const MainService::MessagePointer& message)
{
    return message ? MESSAGE_KIND_ToString(message->GetKind()) : QString();
}

}

void MainService::DeviceManager_MessageReceived(DEVICE_KIND kind, MessagePointer message, MessageReceipt receipt)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_MessageReceived(device = "
        << DeviceName(DeviceOfKind(kind)) << ", messageId = " << MessageId(message)
        << ", kind = " << MessageKind(message) << ")");
    // One the disk did not take stays on the modem until a save gets through: the first try again
    // is a moment later.
    if (const std::shared_ptr<MessageManager> messages = ServiceFacade::GetMessageManager())
        if (!messages->AddMessage(message, receipt))
            SaveMessagesSoon();
}

void MainService::DeviceManager_MessageSendingStarted(DEVICE_KIND kind, MessagePointer message)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_MessageSendingStarted(device = "
        << DeviceName(DeviceOfKind(kind)) << ", messageId = " << MessageId(message)
        << ", kind = " << MessageKind(message) << ")");
    if (const std::shared_ptr<MessageManager> messages = ServiceFacade::GetMessageManager())
        messages->AddMessage(message);
}

void MainService::DeviceManager_MessageSendingSucceeded(DEVICE_KIND kind, QString messageId, int messageNumber)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_MessageSendingSucceeded(device = "
        << DeviceName(DeviceOfKind(kind)) << ", messageId = " << messageId << ", messageNumber = " << messageNumber
        << ")");
    if (const std::shared_ptr<MessageManager> messages = ServiceFacade::GetMessageManager())
        messages->ProcessMessageSendingSucceeded(messageId, messageNumber);
}

void MainService::DeviceManager_MessageSendingFailed(DEVICE_KIND kind, QString messageId, int errorCode)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_MessageSendingFailed(device = "
        << DeviceName(DeviceOfKind(kind)) << ", messageId = " << messageId << ", errorCode = " << errorCode << ")");
    if (const std::shared_ptr<MessageManager> messages = ServiceFacade::GetMessageManager())
        messages->ProcessMessageSendingFailed(messageId, errorCode);
}

void MainService::DeviceManager_MessageDeletedFromCache(DEVICE_KIND kind, MessagePointer message)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_MessageDeletedFromCache(device = "
        << DeviceName(DeviceOfKind(kind)) << ", messageId = " << MessageId(message)
        << ", kind = " << MessageKind(message) << ")");
    if (const std::shared_ptr<MessageManager> messages = ServiceFacade::GetMessageManager())
        messages->ProcessMessageDeletedFromDeviceCache(message);
}

void MainService::DeviceManager_DeviceMessageCacheInitialized(
    DEVICE_KIND kind, MessageList messages, MessageReceipt receipt)
{
    TOVIK_LOG_INFO("MainService::DeviceManager_DeviceMessageCacheInitialized(device = "
        << DeviceName(DeviceOfKind(kind)) << ", number of messages = " << messages.size() << ")");
    if (const std::shared_ptr<MessageManager> store = ServiceFacade::GetMessageManager())
        if (!store->ProcessDeviceMessageCacheInitialized(messages, receipt))
            SaveMessagesSoon();
}

// Messages are the console user's: only entitled clients get them.
void MainService::MessageManager_MessageAdded(MessagePointer message)
{
    if (!message)
        return;
    if (const std::shared_ptr<MessageManager> messages = ServiceFacade::GetMessageManager())
        messages->Save();
    VozidProxy::InvokeAsyncAll(QStringLiteral("ProcessNetworkMessageAdded"), message);
}

void MainService::MessageManager_MessageUpdated(MessagePointer message)
{
    if (!message)
        return;
    if (MessageManager::IsRaisingUserChange())
        SaveMessagesSoon();
    else if (const std::shared_ptr<MessageManager> messages = ServiceFacade::GetMessageManager())
        messages->Save();
    VozidProxy::InvokeAsyncAll(QStringLiteral("ProcessNetworkMessageUpdated"), message);
}

void MainService::MessageManager_MessageRemoved(MessagePointer message)
{
    if (!message)
        return;
    if (MessageManager::IsRaisingUserChange())
        SaveMessagesSoon();
    else if (const std::shared_ptr<MessageManager> messages = ServiceFacade::GetMessageManager())
        messages->Save();
    VozidProxy::InvokeAsyncAll(QStringLiteral("ProcessNetworkMessageRemoved"), message->GetMessageId());
}

void MainService::SaveMessagesSoon() { SaveMessagesIn(MessageSaveDelayMs); }

void MainService::SaveMessagesIn(int delayMs)
{
    {
        Lock lock(messageSaveLock_);
        // Not put off by later changes: a steady stream of them is still saved every interval. A
        // user's change does not wait out a retry's longer delay.
        if (messageSavePending_ && messageSaveDelayMs_ <= delayMs)
            return;
        if (messageSaveTimerId_ != 0) {
            messageSavePending_ = true;
            messageSaveDelayMs_ = delayMs;
            GetInvoker()->StartTimer(messageSaveTimerId_,
                System::Delegate<void()>(this, &MainService::Invoker_SaveMessagesRoutine), delayMs, false);
            return;
        }
    }
    // Before the start there is no timer: saved at once.
    if (const std::shared_ptr<MessageManager> messages = ServiceFacade::GetMessageManager())
        messages->Save();
}

void MainService::Invoker_SaveMessagesRoutine()
{
    {
        Lock lock(messageSaveLock_);
        GetInvoker()->StopTimer(messageSaveTimerId_);
        messageSavePending_ = false;
    }
    if (const std::shared_ptr<MessageManager> messages = ServiceFacade::GetMessageManager()) {
        messages->Save();
        if (messages->HasHeldReceipts())
            SaveMessagesIn(MessageSaveRetryMs);
    }
}

void MainService::MessageManager_DeletedMessagesCacheUpdated(MessageList messages)
{
    TOVIK_LOG_INFO(
        "MainService::MessageManager_DeletedMessagesCacheUpdated(message count = " << messages.size() << ")");
    for (const MessagePointer& message : messages)
        if (Device* device = GetCurrentMainDevice())
            device->DeleteMessageFromCache(message);
}

}
