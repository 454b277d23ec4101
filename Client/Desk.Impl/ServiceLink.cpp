#include "ServiceLink.h"

#include "ServiceProxy.h"

#include "System/Lock.h"

namespace Tovik {

using Communication::ServiceProxy;

bool ServiceLink::TryConnect(bool reportFailure)
{
    ServiceProxy::TryConnect(reportFailure);
    System::Lock lock(ServiceProxy::SyncRoot);
    return ServiceProxy::GetInstance() != nullptr;
}

void ServiceLink::TryDisconnect() { ServiceProxy::TryDisconnect(); }

void ServiceLink::SetApplicationCorrupted() { ServiceProxy::SetApplicationCorrupted(); }

bool ServiceLink::InvokeAsync(const QString& operation)
{
    System::Lock lock(ServiceProxy::SyncRoot);
    ServiceProxy* proxy = ServiceProxy::GetInstance();
    if (proxy == nullptr)
        return false;
    proxy->InvokeAsync(operation);
    return true;
}

}
