#pragma once

#include "Communication/DecodedSize.h"
#include "Communication/Protocol.h"
#include "Communication/ProtocolMessage.h"
#include "Communication/RemoteAsyncResult.h"
#include "Communication/RemoteResult.h"
#include "System/CriticalSection.h"
#include "System/Delegate.h"
#include "System/Lock.h"
#include "System/SynchronizeInvoke.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QSharedPointer>
#include <QString>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <type_traits>

namespace Tovik {
namespace Communication {

enum REMOTE_CALL_KIND
{
    REMOTE_CALL_KIND_Async = 0,
    REMOTE_CALL_KIND_Request = 1,
    REMOTE_CALL_KIND_Response = 2
};

// Calls operations of the peer by name over a protocol, and runs the peer's calls of the operations
// a subclass registers in InitCallbacks.
class RemoteInvoker
{
public:
    RemoteInvoker();
    virtual ~RemoteInvoker();
    RemoteInvoker(const RemoteInvoker&) = delete;
    RemoteInvoker& operator=(const RemoteInvoker&) = delete;

    Protocol* GetProtocol() const;

    // True when the result completed within timeoutMs (on Platform::Clock).
    static bool WaitWithin(System::AsyncResultBase& pending, int timeoutMs);

    // Calls of the peer queued on an invoker, or the bytes their decoded arguments hold, beyond
    // which this link reads nothing more until the invoker's thread has run them down to the resume
    // marks. One call may carry a frame's whole payload.
    static constexpr size_t kMaxBacklog = 2000;
    static constexpr size_t kResumeBacklog = 500;
    static constexpr size_t kMaxBacklogBytes = size_t(32) << 20;
    static constexpr size_t kResumeBacklogBytes = size_t(8) << 20;
    // While the invoker is that far behind and a call of ours waits for its reply, the link is read
    // on for the reply: the peer's calls read meanwhile are held as they came, up to these bytes,
    // and run in order once the reply has come or the invoker has caught up. Past them the link is
    // closed, as the peer's calls can be neither dropped (what they set would be lost) nor held.
    static constexpr size_t kMaxHeldBytes = size_t(32) << 20;

    // One-way call; nothing reports whether the peer got it.
    void InvokeAsync(const QString& name);
    template <typename... A> void InvokeAsync(const QString& name, const A&... args)
    {
        if (!MaySend(name))
            return;
        QSharedPointer<ProtocolMessage> message = CreateMessage(REMOTE_CALL_KIND_Async, 0, name);
        AppendAll(*message, args...);
        SendCall(name, message);
    }

    // Call with result: the returned record completes when the reply arrives or the call is given up.
    template <typename R, typename... A>
    QSharedPointer<RemoteAsyncResult<R>> BeginInvoke(const QString& name, const A&... args)
    {
        auto request = QSharedPointer<RemoteAsyncResultImpl<R>>::create();
        const int id = AddPendingRequest(request);
        QSharedPointer<ProtocolMessage> message = CreateMessage(REMOTE_CALL_KIND_Request, id, name);
        AppendAll(*message, args...);
        request->sent = SendRequest(message, id, *request, false, 0);
        return request;
    }

    // Waits without limit; never call it on the thread that delivers the replies.
    template <typename R, typename... A> QSharedPointer<RemoteResult<R>> Invoke(const QString& name, const A&... args)
    {
        QSharedPointer<RemoteAsyncResult<R>> pending = BeginInvoke<R>(name, args...);
        if (pending->sent)
            ReadOwnReply(*pending, -1);
        auto result = QSharedPointer<RemoteResult<R>>::create();
        if constexpr (std::is_void_v<R>) {
            if (pending->sent)
                pending->Wait();
        } else {
            result->result = pending->sent ? pending->GetResult() : R();
        }
        result->sent = pending->sent;
        result->succeeded = pending->succeeded;
        return result;
    }

    // A call with result that is waiting for its reply.
    class RequestInfo
    {
    public:
        virtual ~RequestInfo() = default;
        virtual void OnResponse(ProtocolMessage& message) = 0;
        virtual void OnAbandon() = 0;

        // Set while the request is pending: whose it is (null once that invoker has gone) and its id.
        std::atomic<RemoteInvoker*> owner{nullptr};
        int id = 0;
    };

    template <typename T> class RemoteAsyncResultImpl : public RequestInfo, public RemoteAsyncResult<T>
    {
    public:
        RemoteAsyncResultImpl()
            : RemoteAsyncResult<T>(System::EventHandle::CreateAutoResetEvent())
        {
        }

        // Throws SerializationException, leaving the record pending, when the result is unreadable.
        void OnResponse(ProtocolMessage& message) override
        {
            if constexpr (!std::is_void_v<T>) {
                T value;
                message >> value;
                this->SetResult(std::move(value));
            }
            this->succeeded = true;
            this->SetCompleted();
        }
        void OnAbandon() override { this->SetCompleted(); }
    };

protected:
    virtual void InitCallbacks();
    // Whether this peer is to get the one-way call of that name; one it may not have is not sent.
    virtual bool MaySend(const QString& name) const
    {
        Q_UNUSED(name);
        return true;
    }
    // The one-way calls of ours that only set a value the peer keeps the newest of: one still
    // waiting to go out is replaced by a newer one (Protocol::SendLatestAsync). Set before a
    // protocol is bound.
    void SetLatestCalls(const QSet<QString>& names) { latestCalls = names; }
    // A null protocol unbinds and completes every pending call without success.
    void SetProtocol(QSharedPointer<Protocol> protocol);

    // With an invoker the member runs on its thread and the peer's reply only confirms delivery;
    // without one it runs on the receive thread. Registering a name again replaces the record.
    template <typename T, typename R, typename... A>
    void RegisterCallback(const QString& name, System::SynchronizeInvoke* invoker, R (T::*member)(A...))
    {
        static_assert(std::is_base_of<RemoteInvoker, T>::value, "callbacks are members of the registering invoker");
        AddCallback(name, invoker, new CallbackStub<R, A...>(System::Delegate<R(A...)>(static_cast<T*>(this), member)));
    }
    // A plain function instead of a member: what is posted to the invoker holds nothing of this
    // object, so it may run after the object has gone.
    template <typename R, typename... A>
    void RegisterCallback(const QString& name, System::SynchronizeInvoke* invoker, R (*function)(A...))
    {
        AddCallback(name, invoker, new CallbackStub<R, A...>(System::Delegate<R(A...)>(function)));
    }
    // For a call that only sets a value: while one is queued on the invoker and has not run, a
    // newer one replaces its arguments instead of queuing again, so the newest wins.
    template <typename... A>
    void RegisterLatestCallback(const QString& name, System::SynchronizeInvoke* invoker, void (*function)(A...))
    {
        AddCallback(name, invoker, new CallbackStub<void, A...>(System::Delegate<void(A...)>(function)), true);
    }

    // As BeginInvoke, but the write may take at most timeoutMs (on Platform::Clock): a peer that
    // reads nothing for that long is taken as gone and the link is closed.
    template <typename R, typename... A>
    QSharedPointer<RemoteAsyncResult<R>> BeginInvokeWithin(int timeoutMs, const QString& name, const A&... args)
    {
        auto request = QSharedPointer<RemoteAsyncResultImpl<R>>::create();
        const int id = AddPendingRequest(request);
        QSharedPointer<ProtocolMessage> message = CreateMessage(REMOTE_CALL_KIND_Request, id, name);
        AppendAll(*message, args...);
        request->sent = SendRequest(message, id, *request, true, timeoutMs);
        return request;
    }

private:
    // A peer's call, its arguments read, and its result once it has run.
    class ReceivedCall
    {
    public:
        virtual ~ReceivedCall() = default;
        virtual void Run() = 0;

        // The receive thread, while it waits for the call to run on an invoker.
        std::thread::id waiter;
    };

    template <typename R, typename... A> class ReceivedCallOf : public ReceivedCall
    {
    public:
        explicit ReceivedCallOf(const System::Delegate<R(A...)>& routine)
            : routine_(routine)
        {
        }

        void Read(ProtocolMessage& message)
        {
            std::apply([&message](auto&... arg) { (void)(message >> ... >> arg); }, arguments_);
        }
        void Run() override
        {
            if constexpr (std::is_void_v<R>)
                std::apply(routine_, arguments_);
            else
                result = std::apply(routine_, arguments_);
        }
        size_t DecodedBytes() const
        {
            return std::apply([](const auto&... arg) { return (size_t(0) + ... + DecodedSize(arg)); }, arguments_);
        }

        std::conditional_t<std::is_void_v<R>, bool, R> result{};

    private:
        System::Delegate<R(A...)> routine_;
        typename System::Delegate<R(A...)>::ArgumentTuple arguments_;
    };

    struct CallbackInfo;

    // How a registered operation reads its arguments and writes its result; the rest of a call's
    // way does not depend on the operation's form and lives in Deliver.
    class CallbackStubBase
    {
    public:
        virtual ~CallbackStubBase() = default;
        virtual void Call(const CallbackInfo& info, ProtocolMessage& message, ProtocolMessage* reply,
            size_t bytes) const = 0;
    };

    template <typename R, typename... A> class CallbackStub : public CallbackStubBase
    {
    public:
        explicit CallbackStub(const System::Delegate<R(A...)>& routine)
            : routine_(routine)
        {
        }

        void Call(const CallbackInfo& info, ProtocolMessage& message, ProtocolMessage* reply,
            size_t bytes) const override
        {
            const auto call = QSharedPointer<ReceivedCallOf<R, A...>>::create(routine_);
            call->Read(message);
            Deliver(info, message, call, std::max(bytes, call->DecodedBytes()), !std::is_void_v<R>);
            if constexpr (!std::is_void_v<R>) {
                if (reply)
                    *reply << call->result;
            }
        }

    private:
        System::Delegate<R(A...)> routine_;
    };

    // The newest call of one name waiting for its turn on an invoker.
    struct LatestCall
    {
        std::mutex lock;
        QSharedPointer<ReceivedCall> pending;
    };

    struct CallbackInfo
    {
        System::SynchronizeInvoke* invoker = nullptr;
        QSharedPointer<CallbackStubBase> stub;
        std::shared_ptr<LatestCall> latest;
    };

    // A reply often comes within microseconds: looking for it a little before sleeping spares the
    // caller a wake-up by the receive thread.
    static void SpinBriefly(const System::AsyncResultBase& pending);
    // Before waiting for pending to complete: when it is a request of an invoker whose link can be
    // lent, reads the link for the reply on this thread for up to timeoutMs (< 0: no limit), and
    // otherwise spins briefly.
    static void ReadOwnReply(System::AsyncResultBase& pending, int timeoutMs);
    // The reply's head was read: completes the request of that id. False when the link ends
    // (logged), or, unless strict, when the request was not pending any more (nothing logged).
    bool CompleteRequest(qint32 id, ProtocolMessage& message, bool strict);

    static QSharedPointer<ProtocolMessage> CreateMessage(REMOTE_CALL_KIND kind, int id, const QString& name);
    template <typename... A> static void AppendAll(ProtocolMessage& message, const A&... args)
    {
        (void)(message << ... << args);
    }
    // Sends a request registered under id (the write limited to timeoutMs when within); when it
    // cannot go, completes the request unsuccessfully and forgets it. True when it went.
    bool SendRequest(
        const QSharedPointer<ProtocolMessage>& message, int id, RequestInfo& request, bool within, int timeoutMs);

    // Takes ownership of the stub.
    void AddCallback(
        const QString& name, System::SynchronizeInvoke* invoker, CallbackStubBase* stub, bool latest = false);
    // Runs a read call where its record says: at once, or on the invoker (waiting for it when the
    // call has a result). Throws SerializationException, running nothing, when bytes are left over.
    static void Deliver(const CallbackInfo& info, const ProtocolMessage& message,
        const QSharedPointer<ReceivedCall>& call, size_t bytes, bool hasResult);
    static void RunCall(const QSharedPointer<ReceivedCall>& call);
    static void RunLatest(std::shared_ptr<LatestCall> call);

    QSharedPointer<Protocol> BoundProtocol() const;
    // On the receive thread: holds it while the invoker's backlog is over kMaxBacklog calls or
    // kMaxBacklogBytes; or, when a call of ours waits for its reply, lets it read on, holding the
    // peer's calls from now on.
    void Throttle(System::SynchronizeInvoke& invoker);
    // On the receive thread: a call of the peer read while holding.
    void Hold(quint32 kind, qint32 id, const QString& name, ProtocolMessage& message);
    // On the receive thread: runs the held calls in order once no reply is awaited or the invoker
    // has caught up; false when this object was destroyed meanwhile.
    bool ReleaseHeld();
    bool SendWithin(const QSharedPointer<ProtocolMessage>& message, int timeoutMs);
    void SendAsync(const QSharedPointer<ProtocolMessage>& message);
    void SendCall(const QString& name, const QSharedPointer<ProtocolMessage>& message);
    bool Send(const QSharedPointer<ProtocolMessage>& message);
    void Disconnect();
    int AddPendingRequest(const QSharedPointer<RequestInfo>& request);
    QSharedPointer<RequestInfo> RemovePendingRequest(int id);
    System::Delegate<void(const QString&, ProtocolMessage&, bool&)> Handler();

    void Protocol_MessageReceived(const QString& handlerName, ProtocolMessage& message, bool& handled);
    void Dispatch(const QString& name, ProtocolMessage& message, const QSharedPointer<ProtocolMessage>& reply);

    // Set by the destructor: an operation run from the handler may destroy this object.
    const std::shared_ptr<std::atomic<bool>> destroyed;
    mutable System::CriticalSection lock;
    QSharedPointer<Protocol> protocol;
    QHash<QString, CallbackInfo> callbacks;
    QSet<QString> latestCalls;
    QMap<int, QSharedPointer<RequestInfo>> pendingRequests;
    bool callbacksInitialized;
    int lastRequestId;

    // Under lock: the peer's calls held while a reply is awaited (Throttle), and for which invoker.
    struct HeldCall
    {
        quint32 kind = 0;
        qint32 id = 0;
        QString name;
        QByteArray arguments;
    };
    bool holding = false;
    System::SynchronizeInvoke* heldFor = nullptr;
    QList<HeldCall> held;
    size_t heldBytes = 0;
};

}
}
