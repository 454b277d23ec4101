#pragma once

#include "Platform/ServiceControl.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace Platform {

struct ServiceEventData
{
    QString deviceInterfaceName; // device events: the interface name ("\\?\USB#VID_...#{guid}")
    uint32_t sessionId = 0;      // session changes
};

// The service process's side of the manager: one service per process.
class ServiceDispatcher
{
public:
    using MainRoutine = std::function<void(const QStringList& arguments)>;
    using Handler = std::function<uint32_t(uint32_t control, uint32_t eventType, const ServiceEventData& data)>;

    // Runs the main routine on a thread of its own and serves controls on the calling thread, which
    // also runs the handler, until the service reports stopped. A program the manager did not
    // start gets FailedControllerConnect at once.
    static uint32_t Run(const QString& serviceName, const MainRoutine& main);

    // The status handle (non-zero), or 0 when this process is not running that service.
    static uintptr_t RegisterHandler(const QString& serviceName, const Handler& handler);
    static bool SetStatus(uintptr_t statusHandle, const ServiceStatus& status);

    // Device-interface arrivals and removals then reach the handler as device events. Returns the
    // notification handle, or 0.
    static uintptr_t RegisterDeviceNotification(uintptr_t statusHandle);
    static bool UnregisterDeviceNotification(uintptr_t notificationHandle);

    // The environment by which the manager marks the process it starts.
    static const char* ServiceNameVariable();
    static const char* NotifyFdVariable();
};

}
