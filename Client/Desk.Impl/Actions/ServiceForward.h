#pragma once

#include "Communication/ServiceProxy.h"
#include "System/Lock.h"

namespace Tovik {

// Queues a request on the service link, or drops it while there is none. The proxy stays alive
// while SyncRoot is held, so the request goes to a live link or nowhere.
template <typename Send> void ForwardToService(Send send)
{
    System::Lock lock(Communication::ServiceProxy::SyncRoot);
    if (Communication::ServiceProxy* proxy = Communication::ServiceProxy::GetInstance())
        send(*proxy);
}

}
