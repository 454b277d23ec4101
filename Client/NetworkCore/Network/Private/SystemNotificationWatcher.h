#pragma once

#include "Platform/Event.h"
#include "System/SingleThreadSynchronizeInvoke.h"

#include <QSharedPointer>

#include <memory>

class QSocketNotifier;

namespace Platform {
class DeviceMonitor;
}

namespace Tovik {
namespace Network {

class DeviceManager;

namespace Private {

// Passes the machine's device arrivals and removals (as device paths, "USB\VID_...\...") and its
// IP address changes to a device manager, from a worker thread of its own.
class SystemNotificationWatcher
{
public:
    explicit SystemNotificationWatcher(DeviceManager* manager);
    ~SystemNotificationWatcher();

    // False when neither source could be opened.
    bool Start();
    void Stop();

    // "\\?\USB#VID_...#serial#{guid}" -> "USB\VID_...\serial\{guid}".
    static QString ToDevicePath(const QString& interfaceName);

private:
    SystemNotificationWatcher(const SystemNotificationWatcher&) = delete;
    SystemNotificationWatcher& operator=(const SystemNotificationWatcher&) = delete;

    void Invoker_Open(bool* opened);
    void Invoker_Close();
    void Invoker_DispatchDevices();
    void Invoker_CheckAddress();

    DeviceManager* manager_;
    QSharedPointer<System::SingleThreadSynchronizeInvoke> invoker_;
    std::unique_ptr<Platform::DeviceMonitor> monitor_;
    QSocketNotifier* notifier_;
    Platform::Event addressEvent_;
    bool watchingAddress_;
    unsigned int addressTimer_;
};

}
}
}
