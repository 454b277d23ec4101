#pragma once

#include "System/Delegate.h"
#include "System/Service.h"
#include "System/SingleThreadSynchronizeInvoke.h"

#include "Platform/ServiceDispatcher.h"

#include <QString>

namespace Tovik {
namespace System {

// The route the service manager's controls take into the service object.
class ServiceTestAccess
{
public:
    static void Control(
        Service& service, unsigned long control, unsigned long eventType, const QString& name = QString())
    {
        Platform::ServiceEventData data;
        data.deviceInterfaceName = name;
        Service::ServiceCommandRoutine(control, eventType, &data, &service);
    }
    // What the service base runs on its thread when the address watch fires.
    static void IpAddressChanged(Service& service)
    {
        service.serviceThread_->Invoke(Delegate<void()>(&service, &Service::Invoker_OnGlobalIpAddressChanged));
    }
    // Returns once everything queued on the service thread before it has run.
    static void Flush(Service& service) { service.serviceThread_->Invoke(Delegate<void()>(&Nothing)); }
    // Runs the routine on the service thread and returns when it has run.
    static void Run(Service& service, const Delegate<void()>& routine) { service.serviceThread_->Invoke(routine); }

private:
    static void Nothing() { }
};

}
}
