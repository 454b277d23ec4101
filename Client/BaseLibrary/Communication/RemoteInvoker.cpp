#include "Communication/RemoteInvoker.h"

#include "System/Logger.h"
#include "System/Type.h"

#include "Platform/Clock.h"

#include <algorithm>

#include <chrono>
#include <thread>

namespace Tovik {
namespace Communication {

using System::Lock;

namespace {

const QString kHandlerName = QStringLiteral("RemoteInvoker");

// While a peer's call runs on its invoker's thread: the receive thread that waits for it.
thread_local std::thread::id waitingReceiver;

}

RemoteInvoker::RemoteInvoker()
    : destroyed(std::make_shared<std::atomic<bool>>(false))
    , callbacksInitialized(false)
    , lastRequestId(0)
{
}

RemoteInvoker::~RemoteInvoker()
{
    *destroyed = true;
    QSharedPointer<Protocol> bound;
    QMap<int, QSharedPointer<RequestInfo>> dropped;
    {
        Lock guard(this->lock);
        bound.swap(protocol);
        dropped.swap(pendingRequests);
    }
    for (const QSharedPointer<RequestInfo>& request : dropped)
        request->owner = nullptr;
    // A handler running on another thread is waited for; one that runs what destroys this object
    // (on this thread, or waiting for this thread to run it) notices and touches nothing more.
    if (bound) {
        bound->EndLending();
        bound->Unsubscribe(Handler(), waitingReceiver);
    }
    // Pending requests are dropped without completing them: nobody may still wait on them. The
    // protocol goes outside the lock, as its destructor waits for its receive thread.
}

Protocol* RemoteInvoker::GetProtocol() const
{
    Lock guard(this->lock);
    return protocol.data();
}

void RemoteInvoker::InitCallbacks() { }

void RemoteInvoker::SetProtocol(QSharedPointer<Protocol> newProtocol)
{
    QSharedPointer<Protocol> old;
    {
        Lock guard(this->lock);
        // Unbound while the old link's handler is waited for: a receive thread held back by this
        // invoker's backlog lets go instead of waiting for a thread that waits for it.
        old.swap(protocol);
    }
    if (old) {
        // A caller reading the old link for its reply waits as the others do from now on.
        old->EndLending();
        old->Unsubscribe(Handler(), waitingReceiver);
    }
    {
        Lock guard(this->lock);
        protocol = newProtocol;
        // What was held came over the old link.
        holding = false;
        heldFor = nullptr;
        held.clear();
        heldBytes = 0;
    }
    if (newProtocol) {
        newProtocol->MessageReceived += Handler();
        return;
    }
    QMap<int, QSharedPointer<RequestInfo>> abandoned;
    {
        Lock guard(this->lock);
        abandoned.swap(pendingRequests);
    }
    for (const QSharedPointer<RequestInfo>& request : abandoned)
        request->OnAbandon();
}

void RemoteInvoker::InvokeAsync(const QString& name)
{
    if (MaySend(name))
        SendCall(name, CreateMessage(REMOTE_CALL_KIND_Async, 0, name));
}

void RemoteInvoker::SpinBriefly(const System::AsyncResultBase& pending)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (!pending.IsCompleted() && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
}

void RemoteInvoker::ReadOwnReply(System::AsyncResultBase& pending, int timeoutMs)
{
    auto* request = dynamic_cast<RequestInfo*>(&pending);
    RemoteInvoker* owner = request && !pending.IsCompleted() ? request->owner.load() : nullptr;
    // A manual clock's time limits pass only as a test moves it.
    if (owner && !Platform::Clock::IsSimulated()) {
        if (QSharedPointer<Protocol> bound = owner->BoundProtocol()) {
            const qint32 id = request->id;
            const auto isReply = [owner, id](ProtocolMessage& head) {
                QString handler;
                quint32 kind = 0;
                qint32 replyId = 0;
                try {
                    head >> handler >> kind >> replyId;
                } catch (const SerializationException&) {
                    return false;
                }
                if (handler != kHandlerName || kind != REMOTE_CALL_KIND_Response || replyId != id)
                    return false;
                // Calls held for later run on the receive thread once this reply is in.
                Lock guard(owner->lock);
                return !owner->holding;
            };
            const auto take = [owner](ProtocolMessage& message) {
                QString handler;
                quint32 kind = 0;
                qint32 replyId = 0;
                QString name;
                message >> handler >> kind >> replyId >> name;
                owner->CompleteRequest(replyId, message, false);
            };
            const Protocol::LentRead read =
                bound->ReadForReply(isReply, take, [&pending] { return pending.IsCompleted(); }, timeoutMs);
            if (read != Protocol::LentRead::NotLent)
                return;
        }
    }
    SpinBriefly(pending);
}

QSharedPointer<ProtocolMessage> RemoteInvoker::CreateMessage(REMOTE_CALL_KIND kind, int id, const QString& name)
{
    auto message = QSharedPointer<ProtocolMessage>::create();
    *message << kHandlerName << quint32(kind) << qint32(id) << name;
    return message;
}

QSharedPointer<Protocol> RemoteInvoker::BoundProtocol() const
{
    Lock guard(this->lock);
    return protocol;
}

void RemoteInvoker::SendAsync(const QSharedPointer<ProtocolMessage>& message)
{
    // Unbound (the link just broke), a one-way call goes nowhere, as it would on a dead link.
    if (QSharedPointer<Protocol> bound = BoundProtocol())
        bound->SendMessageAsync(message);
}

void RemoteInvoker::SendCall(const QString& name, const QSharedPointer<ProtocolMessage>& message)
{
    QSharedPointer<Protocol> bound = BoundProtocol();
    if (!bound)
        return;
    if (latestCalls.contains(name))
        bound->SendLatestAsync(message, name);
    else
        bound->SendMessageAsync(message);
}

bool RemoteInvoker::Send(const QSharedPointer<ProtocolMessage>& message)
{
    QSharedPointer<Protocol> bound = BoundProtocol();
    return bound && bound->SendMessage(message);
}

bool RemoteInvoker::SendRequest(
    const QSharedPointer<ProtocolMessage>& message, int id, RequestInfo& request, bool within, int timeoutMs)
{
    if (within ? SendWithin(message, timeoutMs) : Send(message))
        return true;
    request.OnAbandon();
    RemovePendingRequest(id);
    return false;
}

bool RemoteInvoker::SendWithin(const QSharedPointer<ProtocolMessage>& message, int timeoutMs)
{
    QSharedPointer<Protocol> bound = BoundProtocol();
    if (!bound)
        return false;
    const QSharedPointer<System::AsyncResult<bool>> written = bound->BeginSendMessage(message);
    if (!WaitWithin(*written, timeoutMs)) {
        TOVIK_LOG_ERROR(System::Type::GetShortName(*this)
            << ": The peer read nothing for " << timeoutMs << " ms, connection closed");
        bound->Disconnect();
        return false;
    }
    return written->GetResult();
}

bool RemoteInvoker::WaitWithin(System::AsyncResultBase& pending, int timeoutMs)
{
    const uint64_t deadline = Platform::Clock::TickCount64() + uint64_t(timeoutMs > 0 ? timeoutMs : 0);
    // As an unlimited wait does: most replies come before the caller would be asleep.
    if (timeoutMs > 0)
        ReadOwnReply(pending, timeoutMs);
    System::EventHandle* event = pending.GetCompletionEventHandle();
    // Tests that move a manual clock learn from the listener that someone waits on it.
    const int listener = Platform::Clock::IsSimulated() ? Platform::Clock::AddListener([] {}) : -1;
    for (;;) {
        const uint64_t now = Platform::Clock::TickCount64();
        if (pending.IsCompleted() || now >= deadline) {
            if (listener >= 0)
                Platform::Clock::RemoveListener(listener);
            return pending.IsCompleted();
        }
        // A manual clock moves only when a test says so: look at it again every few milliseconds.
        const int slice = Platform::Clock::IsSimulated() ? 10 : int(deadline - now);
        if (event != nullptr && *event) {
            if (event->WaitOne(slice)) {
                // The auto-reset wait took the signal: put it back for any other waiter.
                event->Set();
            }
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::min(slice, 10)));
        }
    }
}

void RemoteInvoker::Disconnect()
{
    if (QSharedPointer<Protocol> bound = BoundProtocol())
        bound->Disconnect();
}

int RemoteInvoker::AddPendingRequest(const QSharedPointer<RequestInfo>& request)
{
    Lock guard(this->lock);
    const int id = ++lastRequestId;
    request->owner = this;
    request->id = id;
    pendingRequests.insert(id, request);
    return id;
}

QSharedPointer<RemoteInvoker::RequestInfo> RemoteInvoker::RemovePendingRequest(int id)
{
    Lock guard(this->lock);
    return pendingRequests.take(id);
}

System::Delegate<void(const QString&, ProtocolMessage&, bool&)> RemoteInvoker::Handler()
{
    return System::Delegate<void(const QString&, ProtocolMessage&, bool&)>(
        this, &RemoteInvoker::Protocol_MessageReceived);
}

void RemoteInvoker::Protocol_MessageReceived(const QString& handlerName, ProtocolMessage& message, bool& handled)
{
    if (handled)
        return;
    if (!callbacksInitialized) {
        InitCallbacks();
        callbacksInitialized = true;
    }
    if (handlerName != kHandlerName)
        return;
    handled = true;

    quint32 kind = 0;
    qint32 id = 0;
    QString name;
    try {
        message >> kind >> id >> name;
    } catch (const SerializationException&) {
        TOVIK_LOG_ERROR(System::Type::GetShortName(*this) << ": Cannot deserialize remote delegate name!!!");
        Disconnect();
        return;
    }

    switch (kind) {
    case REMOTE_CALL_KIND_Response:
        if (CompleteRequest(id, message, true))
            ReleaseHeld();
        return;
    case REMOTE_CALL_KIND_Request:
    case REMOTE_CALL_KIND_Async: {
        bool holds;
        {
            Lock guard(this->lock);
            holds = holding;
        }
        if (holds) {
            Hold(kind, id, name, message);
            ReleaseHeld();
        } else {
            Dispatch(name, message,
                kind == REMOTE_CALL_KIND_Request ? CreateMessage(REMOTE_CALL_KIND_Response, id, name)
                                                 : QSharedPointer<ProtocolMessage>());
        }
        return;
    }
    default:
        TOVIK_LOG_ERROR(System::Type::GetShortName(*this) << ": Incorrect remote call kind!!!");
        Disconnect();
        return;
    }
}

bool RemoteInvoker::CompleteRequest(qint32 id, ProtocolMessage& message, bool strict)
{
    const QSharedPointer<RequestInfo> request = RemovePendingRequest(id);
    if (!request) {
        if (!strict)
            return false;
        TOVIK_LOG_ERROR(System::Type::GetShortName(*this) << ": Request with ID = " << id << " not found!!!");
        Disconnect();
        return false;
    }
    // The request has left the map: whatever reading its result throws, its caller must still be
    // released, or it would wait forever.
    bool read = false;
    try {
        request->OnResponse(message);
        read = true;
    } catch (...) {
    }
    if (!read) {
        TOVIK_LOG_ERROR(System::Type::GetShortName(*this) << ": Cannot deserialize response result!!!");
        Disconnect();
        request->OnAbandon();
        return false;
    }
    return true;
}

void RemoteInvoker::Dispatch(
    const QString& name, ProtocolMessage& message, const QSharedPointer<ProtocolMessage>& reply)
{
    const auto found = callbacks.constFind(name);
    if (found == callbacks.constEnd()) {
        TOVIK_LOG_ERROR(System::Type::GetShortName(*this) << ": Callback for " << name << " not found!!!");
        Disconnect();
        return;
    }
    // Copies: the operation may destroy this object, its records with it.
    const CallbackInfo callback = *found;
    const std::shared_ptr<std::atomic<bool>> gone = destroyed;
    const int argumentBytes = message.GetBufferLen();
    try {
        callback.stub->Call(callback, message, reply.data(), size_t(argumentBytes));
    } catch (const SerializationException&) {
        if (*gone)
            return;
        // The arguments may hold PINs and passwords: only their size goes to the log.
        TOVIK_LOG_ERROR(System::Type::GetShortName(*this)
            << ": Cannot deserialize callback for " << name << "!!! Data: " << argumentBytes << " bytes");
        Disconnect();
        return;
    }
    // Destroyed by its own operation, the object answers nothing more.
    if (*gone)
        return;
    if (reply)
        SendAsync(reply);
    if (callback.invoker)
        Throttle(*callback.invoker);
}

void RemoteInvoker::AddCallback(
    const QString& name, System::SynchronizeInvoke* invoker, CallbackStubBase* stub, bool latest)
{
    CallbackInfo info;
    info.invoker = invoker;
    info.stub.reset(stub);
    if (latest)
        info.latest = std::make_shared<LatestCall>();
    callbacks.insert(name, info);
}

void RemoteInvoker::Deliver(const CallbackInfo& info, const ProtocolMessage& message,
    const QSharedPointer<ReceivedCall>& call, size_t bytes, bool hasResult)
{
    // Bytes past the arguments mean the two sides disagree on the operation's form.
    if (message.GetBufferLen() != 0)
        throw SerializationException();
    System::SynchronizeInvoke* invoker = info.invoker;
    if (!invoker) {
        call->Run();
    } else if (hasResult) {
        call->waiter = std::this_thread::get_id();
        invoker->Invoke(System::Delegate<void(const QSharedPointer<ReceivedCall>&)>(&RemoteInvoker::RunCall), call);
    } else if (info.latest) {
        bool queued;
        {
            std::lock_guard<std::mutex> guard(info.latest->lock);
            queued = !info.latest->pending.isNull();
            info.latest->pending = call;
        }
        if (!queued)
            invoker->InvokeAsync(
                System::Delegate<void(std::shared_ptr<LatestCall>)>(&RemoteInvoker::RunLatest), info.latest);
    } else {
        invoker->InvokeAsyncWeighted(
            bytes, System::Delegate<void(const QSharedPointer<ReceivedCall>&)>(&RemoteInvoker::RunCall), call);
    }
}

void RemoteInvoker::RunCall(const QSharedPointer<ReceivedCall>& call)
{
    struct Lent
    {
        std::thread::id outer = waitingReceiver;
        ~Lent() { waitingReceiver = outer; }
    } lent;
    waitingReceiver = call->waiter;
    call->Run();
}

void RemoteInvoker::RunLatest(std::shared_ptr<LatestCall> call)
{
    QSharedPointer<ReceivedCall> routine;
    {
        std::lock_guard<std::mutex> guard(call->lock);
        routine.swap(call->pending);
    }
    if (routine)
        routine->Run();
}

// A peer that sends calls faster than the invoker's thread runs them would otherwise fill memory
// and keep that thread (often the GUI's) busy for ever. Not reading makes the peer's writes wait
// instead. When that thread runs nothing for a while and a call of ours waits for its reply, the
// thread may be the caller: the link is read on for the reply, and the peer's calls are held from
// then on instead of queued. A link being let go is read on too.
void RemoteInvoker::Throttle(System::SynchronizeInvoke& invoker)
{
    size_t backlog = invoker.Backlog();
    if (backlog <= kMaxBacklog && invoker.BacklogBytes() <= kMaxBacklogBytes)
        return;
    while (!invoker.WaitForBacklog(kResumeBacklog, 50, kResumeBacklogBytes)) {
        const size_t now = invoker.Backlog();
        Lock guard(this->lock);
        if (!protocol)
            return;
        if (now >= backlog && !pendingRequests.isEmpty()) {
            holding = true;
            heldFor = &invoker;
            return;
        }
        backlog = now;
    }
}

void RemoteInvoker::Hold(quint32 kind, qint32 id, const QString& name, ProtocolMessage& message)
{
    HeldCall call{kind, id, name, message.ReadBytes(message.GetBufferLen())};
    const size_t bytes = sizeof(HeldCall) + size_t(name.size()) * 2 + size_t(call.arguments.size());
    {
        Lock guard(this->lock);
        if (heldBytes + bytes <= kMaxHeldBytes) {
            heldBytes += bytes;
            held.append(std::move(call));
            return;
        }
        // The link ends: nothing held runs any more.
        held.clear();
        heldBytes = 0;
    }
    TOVIK_LOG_ERROR(System::Type::GetShortName(*this)
        << ": Calls held while a reply is awaited passed " << kMaxHeldBytes << " bytes, connection closed");
    Disconnect();
}

bool RemoteInvoker::ReleaseHeld()
{
    const std::shared_ptr<std::atomic<bool>> gone = destroyed;
    for (;;) {
        HeldCall call;
        {
            Lock guard(this->lock);
            if (!holding)
                return true;
            const bool caughtUp =
                heldFor && heldFor->Backlog() <= kResumeBacklog && heldFor->BacklogBytes() <= kResumeBacklogBytes;
            if (!pendingRequests.isEmpty() && !caughtUp)
                return true;
            if (held.isEmpty()) {
                holding = false;
                heldFor = nullptr;
                return true;
            }
            call = held.takeFirst();
            heldBytes -=
                std::min(heldBytes, sizeof(HeldCall) + size_t(call.name.size()) * 2 + size_t(call.arguments.size()));
        }
        // Each runs as it would have run when it came; one may make this link hold again.
        ProtocolMessage message;
        message.AppendBuffer(call.arguments);
        call.arguments.clear();
        Dispatch(call.name, message,
            call.kind == REMOTE_CALL_KIND_Request ? CreateMessage(REMOTE_CALL_KIND_Response, call.id, call.name)
                                                  : QSharedPointer<ProtocolMessage>());
        if (*gone)
            return false;
    }
}

}
}
