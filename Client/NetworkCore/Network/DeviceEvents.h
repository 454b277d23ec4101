#pragma once

#include "Network/DeviceKind.h"
#include "Network/DeviceState.h"
#include "Network/FirmwareUpdateResult.h"
#include "Network/Message.h"
#include "Network/MessageReceipt.h"
#include "System/Event.h"

#include <QList>
#include <QMap>
#include <QSharedPointer>
#include <QString>

#include <type_traits>

namespace Tovik {
namespace Network {

// What a device reports, each event with the reporting device's kind first: a device raises them,
// the device manager raises them again for its subscribers.
class DeviceEvents
{
public:
    using NetworkMap = QMap<quint32, QString>;

    System::Event<void(DEVICE_KIND, DEVICE_STATE)> DeviceStateChanged;
    System::Event<void(DEVICE_KIND, QString, QString, int, int, double, int, int)> ScanningSucceeded;
    System::Event<void(DEVICE_KIND)> ScanningFailed;
    System::Event<void(DEVICE_KIND, QString)> ConnectionFailed;
    System::Event<void(DEVICE_KIND, QString)> IpAddressChanged;
    System::Event<void(DEVICE_KIND)> FirmwareUpdateDetected;
    System::Event<void(DEVICE_KIND, int)> FirmwareUpdateDownloading;
    System::Event<void(DEVICE_KIND, int)> FirmwareUpdateInstalling;
    System::Event<void(DEVICE_KIND, FIRMWARE_UPDATE_RESULT)> FirmwareUpdateCompleted;
    System::Event<void(DEVICE_KIND, bool, int)> BatteryStatusChanged;
    // The receipts are empty unless the device removes the messages from the modem once they are kept.
    System::Event<void(DEVICE_KIND, MessagePointer, MessageReceipt)> MessageReceived;
    System::Event<void(DEVICE_KIND, MessagePointer)> MessageSendingStarted;
    System::Event<void(DEVICE_KIND, QString, int)> MessageSendingSucceeded;
    System::Event<void(DEVICE_KIND, QString, int)> MessageSendingFailed;
    System::Event<void(DEVICE_KIND, bool)> EnterPasswordCompleted;
    System::Event<void(DEVICE_KIND, bool)> ResetPasswordCompleted;
    System::Event<void(DEVICE_KIND, bool)> ChangePasswordCompleted;
    System::Event<void(DEVICE_KIND, bool)> EnablePasswordCompleted;
    System::Event<void(DEVICE_KIND, bool)> DisablePasswordCompleted;
    System::Event<void(DEVICE_KIND, bool)> EnterCardUnlockCodeCompleted;
    System::Event<void(DEVICE_KIND, bool)> ConnectionModePreferenceChangeCompleted;
    System::Event<void(DEVICE_KIND)> DeviceInfoChanged;
    System::Event<void(DEVICE_KIND, bool)> NetworkSelectionCompleted;
    System::Event<void(DEVICE_KIND, bool, NetworkMap)> NetworkListRetrievalCompleted;
    System::Event<void(DEVICE_KIND, MessageList, MessageReceipt)> DeviceMessageCacheInitialized;
    System::Event<void(DEVICE_KIND, MessagePointer)> MessageDeletedFromCache;

    // One event named at compile time, as ForEach hands it over.
    template <auto Event> using Member = std::integral_constant<decltype(Event), Event>;

    // Calls visit(Member<&DeviceEvents::X>()) for every event X, so that code relaying all of them
    // names none and misses none.
    template <typename Visit> static void ForEach(Visit&& visit)
    {
        visit(Member<&DeviceEvents::DeviceStateChanged>());
        visit(Member<&DeviceEvents::ScanningSucceeded>());
        visit(Member<&DeviceEvents::ScanningFailed>());
        visit(Member<&DeviceEvents::ConnectionFailed>());
        visit(Member<&DeviceEvents::IpAddressChanged>());
        visit(Member<&DeviceEvents::FirmwareUpdateDetected>());
        visit(Member<&DeviceEvents::FirmwareUpdateDownloading>());
        visit(Member<&DeviceEvents::FirmwareUpdateInstalling>());
        visit(Member<&DeviceEvents::FirmwareUpdateCompleted>());
        visit(Member<&DeviceEvents::BatteryStatusChanged>());
        visit(Member<&DeviceEvents::MessageReceived>());
        visit(Member<&DeviceEvents::MessageSendingStarted>());
        visit(Member<&DeviceEvents::MessageSendingSucceeded>());
        visit(Member<&DeviceEvents::MessageSendingFailed>());
        visit(Member<&DeviceEvents::EnterPasswordCompleted>());
        visit(Member<&DeviceEvents::ResetPasswordCompleted>());
        visit(Member<&DeviceEvents::ChangePasswordCompleted>());
        visit(Member<&DeviceEvents::EnablePasswordCompleted>());
        visit(Member<&DeviceEvents::DisablePasswordCompleted>());
        visit(Member<&DeviceEvents::EnterCardUnlockCodeCompleted>());
        visit(Member<&DeviceEvents::ConnectionModePreferenceChangeCompleted>());
        visit(Member<&DeviceEvents::DeviceInfoChanged>());
        visit(Member<&DeviceEvents::NetworkSelectionCompleted>());
        visit(Member<&DeviceEvents::NetworkListRetrievalCompleted>());
        visit(Member<&DeviceEvents::DeviceMessageCacheInitialized>());
        visit(Member<&DeviceEvents::MessageDeletedFromCache>());
    }

protected:
    DeviceEvents() = default;
    ~DeviceEvents() = default;
    DeviceEvents(const DeviceEvents&) = delete;
    DeviceEvents& operator=(const DeviceEvents&) = delete;
};

}
}
