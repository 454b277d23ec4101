#include "ServiceProxy.h"

#include "Communication/PipeProtocol.h"
#include "Communication/ServicePeer.h"
#include "Plugin/InterfaceProvider.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/SynchronizeInvoke.h"
#include "System/Type.h"

#include "Platform/Clock.h"

#include <atomic>

namespace Tovik {
namespace Communication {

using System::Delegate;
using System::Lock;

const char* const ServiceProxy::PipeName = "Lunetra_LunetraInternet_Service_Vozid_Pipe";
const char* const ServiceProxy::BuildVersion = "2.3.5.4210";
System::CriticalSection ServiceProxy::SyncRoot;
QSharedPointer<ServiceProxy> ServiceProxy::instance_;

namespace {

QString pipeName = QLatin1String(ServiceProxy::PipeName);
std::atomic<unsigned> serviceUid{0};
std::atomic<ServiceEvents*> events{nullptr};

System::SynchronizeInvoke* GuiInvoker() { return Plugin::InterfaceProvider::GetInterface<System::SynchronizeInvoke>(); }

// The reply of a call whose write began at start, waited for until CallTimeoutMs after start.
RemoteResult<void> AwaitReply(RemoteAsyncResult<void>& pending, uint64_t start)
{
    RemoteResult<void> result;
    result.sent = pending.sent;
    if (pending.sent) {
        const uint64_t spent = Platform::Clock::TickCount64() - start;
        const int left = spent >= uint64_t(ServiceProxy::CallTimeoutMs) ? 0 : int(ServiceProxy::CallTimeoutMs - spent);
        RemoteInvoker::WaitWithin(pending, left);
    }
    result.succeeded = pending.succeeded;
    return result;
}

}

void ServiceProxy::CheckGuiThread()
{
    System::SynchronizeInvoke* gui = GuiInvoker();
    System::Assert::AlarmIfNotEqual(gui != nullptr && !gui->InvokeRequired(), true,
        QStringLiteral("!VozidApplication::getInstance()->getGuiInvoker()->InvokeRequired()"),
        QStringLiteral("Communication\\ServiceProxy"), __LINE__);
}

ServiceProxy::ServiceProxy()
    : sessionId_(System::Environment::GetCurrentSessionId())
    , userSid_(System::Environment::GetUserSid())
{
}

ServiceProxy::~ServiceProxy()
{
    // Closing the pipe below raises the disposal notification: it must not reach this object.
    if (Protocol* link = GetProtocol())
        link->SetDisposedDelegate(Delegate<void()>());
    SetProtocol(QSharedPointer<Protocol>());
}

ServiceProxy* ServiceProxy::GetInstance() { return instance_.data(); }

QSharedPointer<ServiceProxy> ServiceProxy::GetShared()
{
    Lock guard(SyncRoot);
    return instance_;
}

void ServiceProxy::SetEvents(ServiceEvents* receiver) { events = receiver; }

void ServiceProxy::SetServiceUserId(unsigned uid) { serviceUid = uid; }

void ServiceProxy::SetPipeName(const QString& name)
{
    Lock guard(SyncRoot);
    pipeName = name;
}

QString ServiceProxy::GetPipeName()
{
    Lock guard(SyncRoot);
    return pipeName;
}

void ServiceProxy::TryConnect(bool reportStopped)
{
    QSharedPointer<ServiceProxy> proxy;
    QSharedPointer<RemoteAsyncResult<void>> handshake;
    bool opened = false;
    {
        Lock guard(SyncRoot);
        if (instance_)
            return;
        const QString name = pipeName;
        QSharedPointer<Protocol> link = PipeProtocol::Connect(name);
        // Nothing the other end says is trusted before the kernel has named it the service.
        QList<unsigned> serviceUids{0u, serviceUid.load()};
        unsigned named = 0;
        if (link && NamedServiceUserId(&named))
            serviceUids.append(named);
        if (link && !IsServicePeer(*link, name, serviceUids)) {
            TOVIK_LOG_ERROR("ServiceProxy: The other end of " << name << " is not the service; dropped");
            link->Disconnect();
            link.reset();
        }
        if (link) {
            opened = true;
            proxy.reset(new ServiceProxy());
            link->SetDisposedDelegate(Delegate<void()>(proxy.data(), &ServiceProxy::ProtocolDisposedRoutine));
            proxy->SetProtocol(link);
            link->Start();
            instance_ = proxy;
            handshake = proxy->BeginInvoke_InitializeConnection(QLatin1String(BuildVersion), proxy->sessionId_,
                proxy->userSid_, System::Environment::CurrentSessionHasConsoleAccess());
        }
    }
    if (opened) {
        if (handshake && handshake->sent)
            TOVIK_LOG_INFO(System::Type::GetShortName(*proxy) << ": Connected to the service");
        // The last reference may go here, outside SyncRoot, when the pipe broke meanwhile.
        return;
    }
    if (reportStopped)
        if (System::SynchronizeInvoke* gui = GuiInvoker())
            gui->InvokeAsync(Delegate<void()>(&ServiceProxy::SetServiceStopped));
}

void ServiceProxy::TryDisconnect()
{
    QSharedPointer<ServiceProxy> dropped;
    {
        Lock guard(SyncRoot);
        dropped.swap(instance_);
    }
    if (dropped)
        TOVIK_LOG_INFO(System::Type::GetShortName(*dropped) << ": Disconnected from the service");
}

void ServiceProxy::ProtocolDisposedRoutine()
{
    QSharedPointer<ServiceProxy> self;
    {
        Lock guard(SyncRoot);
        if (instance_.data() == this)
            self.swap(instance_);
    }
    // Logged before the GUI hears of it, so the log never shows the stop after what follows it.
    if (self)
        TOVIK_LOG_INFO(System::Type::GetShortName(*self) << ": Disconnected from the service");
    if (System::SynchronizeInvoke* gui = GuiInvoker())
        gui->InvokeAsync(Delegate<void()>(&ServiceProxy::SetServiceStopped));
}

bool ServiceProxy::SendVozidStatistics(const Statistics::VozidRawStatistics& statistics)
{
    const QSharedPointer<ServiceProxy> proxy = GetShared();
    if (!proxy)
        return false;
    return proxy->BeginInvoke_UpdateVozidStatistics(statistics)->sent;
}

#define SERVICE_PROXY_DEFINE_OPERATION(name, params, args)                                                             \
    void ServiceProxy::InvokeAsync_##name params { InvokeAsync(QStringLiteral(#name) SERVICE_PROXY_UNPACK args); }     \
    QSharedPointer<RemoteAsyncResult<void>> ServiceProxy::BeginInvoke_##name params                                    \
    {                                                                                                                  \
        return BeginInvokeWithin<void>(CallTimeoutMs, QStringLiteral(#name) SERVICE_PROXY_UNPACK args);                \
    }                                                                                                                  \
    RemoteResult<void> ServiceProxy::Invoke_##name params                                                              \
    {                                                                                                                  \
        const uint64_t start = Platform::Clock::TickCount64();                                                         \
        return AwaitReply(                                                                                             \
            *BeginInvokeWithin<void>(CallTimeoutMs, QStringLiteral(#name) SERVICE_PROXY_UNPACK args), start);          \
    }
SERVICE_PROXY_OPERATIONS(SERVICE_PROXY_DEFINE_OPERATION)
#undef SERVICE_PROXY_DEFINE_OPERATION

void ServiceProxy::InitCallbacks()
{
    // Decoded here, on the receive thread; run on the GUI thread by functions that hold nothing
    // of this object. A mirrored value the GUI has not taken yet is replaced by a newer one instead
    // of queuing both; the three state machines' changes are logged and acted on one by one.
    System::SynchronizeInvoke* gui = GuiInvoker();
    const auto everyChange = [](const char* name) {
        return qstrcmp(name, "SetState") == 0 || qstrcmp(name, "SetWifiState") == 0
            || qstrcmp(name, "SetFixedState") == 0;
    };
#define SERVICE_PROXY_REGISTER(name, params, args) RegisterCallback(QStringLiteral(#name), gui, &ServiceProxy::name);
#define SERVICE_PROXY_REGISTER_LATEST(name, params, args)                                                              \
    if (everyChange(#name))                                                                                            \
        RegisterCallback(QStringLiteral(#name), gui, &ServiceProxy::name);                                             \
    else                                                                                                               \
        RegisterLatestCallback(QStringLiteral(#name), gui, &ServiceProxy::name);
    SERVICE_PROXY_CALLBACKS(SERVICE_PROXY_REGISTER_LATEST, SERVICE_PROXY_REGISTER)
#undef SERVICE_PROXY_REGISTER_LATEST
#undef SERVICE_PROXY_REGISTER
}

#define SERVICE_PROXY_FORWARD_EVENT(name, params, args)                                                                \
    void ServiceProxy::name params                                                                                     \
    {                                                                                                                  \
        CheckGuiThread();                                                                                              \
        if (ServiceEvents* receiver = events.load())                                                                   \
            receiver->name args;                                                                                       \
    }
SERVICE_PROXY_CALLBACKS(SERVICE_PROXY_NO_EVENT, SERVICE_PROXY_FORWARD_EVENT)
#undef SERVICE_PROXY_FORWARD_EVENT

}
}
