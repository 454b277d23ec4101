/*
 * Keeps the program's single connection to the service, sending calls out and bringing context
 * answers back. Connect opens the pipe, checks who is at the other end, starts the protocol and
 * sends InitializeConnection, all under SyncRoot. Answers reach ProcessContext on the receive
 * thread and are passed on to the GUI thread. The connection ends through Disconnect, which is
 * silent, or through Protocol_Disposed, which calls the handlers; whichever empties
 * currentInstance first under the lock decides.
 */
#include "Communication/ServiceProxy.h"

#include "Communication/PipeProtocol.h"
#include "Communication/ServicePeer.h"
#include "Plugin/InterfaceProvider.h"
#include "System/Environment.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "TroubleshooterApplication.h"

#include <QFile>

#include <atomic>

namespace Tovik {
namespace Communication {

using System::Lock;

const char* const ServiceProxy::PipeName = "Lunetra_LunetraInternet_Service_Troubleshooter_Pipe";
System::CriticalSection ServiceProxy::SyncRoot;

namespace {

QSharedPointer<ServiceProxy> currentInstance;
QString pipeName = QLatin1String(ServiceProxy::PipeName);
// Atomic, like the handler below, so both can be set without taking SyncRoot.
std::atomic<unsigned> serviceUid{0};
std::atomic<ServiceProxy::ContextHandler> contextHandler{nullptr};

}

ServiceProxy::ServiceProxy(const HandlerList& disconnectionHandlers)
    : sessionId_(System::Environment::GetCurrentSessionId())
    , userSid_(System::Environment::GetUserSid())
    , disconnectionHandlers_(disconnectionHandlers)
{
}

ServiceProxy::~ServiceProxy() { SetProtocol(QSharedPointer<Protocol>()); }

void ServiceProxy::SetContextHandler(ContextHandler handler) { contextHandler = handler; }

void ServiceProxy::SetPipeName(const QString& name)
{
    Lock guard(SyncRoot);
    pipeName = name;
}

void ServiceProxy::SetServiceUserId(unsigned uid) { serviceUid = uid; }

// Takes no lock itself: copying the pointer while another thread swaps it would be a race. The
// copy keeps the proxy alive after the caller lets go of SyncRoot.
QSharedPointer<ServiceProxy> ServiceProxy::GetInstance() { return currentInstance; }

bool ServiceProxy::Connect(const HandlerList& disconnectionHandlers)
{
    QSharedPointer<ServiceProxy> proxy;
    QSharedPointer<RemoteAsyncResult<void>> initialization;
    {
        Lock guard(SyncRoot);
        // The existing connection keeps the handlers it was made with; those passed to this call
        // are not used.
        if (currentInstance)
            return true;
        const QString name = pipeName;
        const QSharedPointer<Protocol> protocol = PipeProtocol::Connect(name);
        if (!protocol)
            return false;
        // With the default user and a named user id of 998 the list is {0, 998}; when no user is
        // named it is {0}.
        QList<unsigned> serviceUids{serviceUid.load()};
        unsigned named = 0;
        if (NamedServiceUserId(&named))
            serviceUids.append(named);
        if (!IsServicePeer(*protocol, name, serviceUids)) {
            TOVIK_LOG_ERROR("ServiceProxy: The other end of " << name << " is not the service; dropped");
            protocol->Disconnect();
            return false;
        }
        proxy.reset(new ServiceProxy(disconnectionHandlers));
        // Set before Start, so a pipe that closes at once is still noticed. A disposal reported
        // from another thread waits for SyncRoot and then finds currentInstance already pointing
        // to this proxy.
        protocol->SetDisposedDelegate(System::Delegate<void()>(proxy.data(), &ServiceProxy::Protocol_Disposed));
        proxy->SetProtocol(protocol);
        protocol->Start();
        currentInstance = proxy;
        initialization = proxy->InvokeAsync_InitializeConnection(QLatin1String(TroubleshooterApplication::BuildVersion),
            proxy->sessionId_, proxy->userSid_, System::Environment::CurrentSessionHasConsoleAccess());
    }
    if (!initialization->sent)
        return false;
    TOVIK_LOG_INFO("ServiceProxy: Connected to the service");
    return true;
}

void ServiceProxy::Disconnect()
{
    // Declared outside the locked block, so this reference is released only after SyncRoot is
    // free. With currentInstance empty, a later Protocol_Disposed returns early and calls no
    // handlers.
    QSharedPointer<ServiceProxy> dropped;
    {
        Lock guard(SyncRoot);
        dropped.swap(currentInstance);
    }
    if (dropped)
        TOVIK_LOG_INFO("ServiceProxy: Disconnected from the service");
}

void ServiceProxy::Protocol_Disposed()
{
    QSharedPointer<ServiceProxy> self;
    {
        Lock guard(SyncRoot);
        // True when Disconnect took the instance first, or when a newer connection has replaced
        // this one.
        if (currentInstance.data() != this)
            return;
        // Released outside the lock, and after the handlers: they may run on this proxy's thread.
        self.swap(currentInstance);
    }
    TOVIK_LOG_INFO("ServiceProxy: Disconnected from the service");
    // The lock is free and currentInstance is empty here, so a handler may call Connect again;
    // self keeps this list alive meanwhile.
    for (const System::Delegate<void()>& handler : disconnectionHandlers_)
        handler();
}

QSharedPointer<RemoteAsyncResult<void>> ServiceProxy::InvokeAsync_InitializeConnection(
    const QString& buildVersion, unsigned int sessionId, const QString& userSid, bool hasConsoleAccess)
{
    return BeginInvoke<void>(
        QStringLiteral("InitializeConnection"), buildVersion, sessionId, userSid, hasConsoleAccess);
}

QSharedPointer<RemoteAsyncResult<void>> ServiceProxy::InvokeAsync_RequestForContext(const QString& requestId)
{
    return BeginInvoke<void>(QStringLiteral("RequestForContext"), requestId);
}

void ServiceProxy::InitCallbacks()
{
    // Runs on the receive thread: the proxy may be gone before a queued member could run, so the
    // answer travels on to the GUI thread without it.
    RegisterCallback(QStringLiteral("ProcessContext"), nullptr, &ServiceProxy::ProcessContext);
}

void ServiceProxy::ProcessContext(QMap<QString, QString> context, QString requestId)
{
    TOVIK_LOG_INFO("ServiceProxy::ProcessContext(senderId = " << requestId << ")");
    {
        Lock guard(SyncRoot);
        // An answer that arrives after its connection was dropped or replaced is discarded.
        if (currentInstance.data() != this)
            return;
    }
    // Read once, so the test and the call below use the same handler even if SetContextHandler
    // runs in between.
    const ContextHandler handler = contextHandler;
    auto* invoker = Plugin::InterfaceProvider::GetInterface<System::SynchronizeInvoke>();
    if (!handler || !invoker)
        return;
    invoker->InvokeAsync(System::Delegate<void(QMap<QString, QString>, QString)>(handler), context, requestId);
}

}
}
