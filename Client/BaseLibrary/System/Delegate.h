#pragma once

#include "System/AsyncResult.h"
#include "System/EventHandle.h"
#include "System/InvalidCallException.h"

#include <QSharedPointer>
#include <QThread>

#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace Tovik {
namespace System {

// Starts a detached operating-system thread running the routine; false (and an assertion) when
// the thread cannot be created.
bool StartDelegateThread(std::function<void()> routine);

// What every target of a delegate has, whatever the delegate's signature.
class DelegateTarget
{
public:
    virtual ~DelegateTarget() = default;
    virtual bool Equals(const DelegateTarget* other) const
    {
        Q_UNUSED(other);
        return false;
    }
};

// The ordered targets of a delegate. Lists are never changed once shared: a change builds a new
// list, so copies held by other threads can be walked without a lock. Null is the empty list.
// Kept apart from the signature, so each signature adds only its call.
class DelegateList
{
public:
    using EntryPointer = QSharedPointer<DelegateTarget>;
    using Entries = std::vector<EntryPointer>;

    DelegateList() = default;
    // Takes ownership of the target.
    explicit DelegateList(DelegateTarget* target);

    bool IsEmpty() const { return !list_; }
    const Entries* Targets() const { return list_.get(); }

    void Append(const DelegateList& other);
    // Removes, per entry of the other list, the first matching entry of this one.
    void Remove(const DelegateList& other);

private:
    std::shared_ptr<const Entries> list_;
};

template <typename Signature> class Delegate;

// An ordered multicast list of targets of one signature, shared copy-on-write between copies.
template <typename R, typename... Args> class Delegate<R(Args...)>
{
public:
    using ResultType = R;
    using ArgumentTuple = std::tuple<std::decay_t<Args>...>;
    static constexpr int ArgumentCount = static_cast<int>(sizeof...(Args));

    class DelegateImplBase : public DelegateTarget
    {
    public:
        virtual R Invoke(Args... args) = 0;
    };

    class StaticDelegateImpl : public DelegateImplBase
    {
    public:
        using Function = R (*)(Args...);
        explicit StaticDelegateImpl(Function function)
            : function_(function)
        {
        }

        bool Equals(const DelegateTarget* other) const override
        {
            const auto* same = dynamic_cast<const StaticDelegateImpl*>(other);
            return same && same->function_ == function_;
        }
        R Invoke(Args... args) override { return function_(std::forward<Args>(args)...); }

    private:
        Function function_;
    };

    template <typename TObject, typename TMethod> class MemberDelegateImpl : public DelegateImplBase
    {
    public:
        MemberDelegateImpl(TObject* object, TMethod method)
            : object_(object)
            , method_(method)
        {
        }

        bool Equals(const DelegateTarget* other) const override
        {
            const auto* same = dynamic_cast<const MemberDelegateImpl*>(other);
            return same && same->object_ == object_ && same->method_ == method_;
        }
        R Invoke(Args... args) override { return (object_->*method_)(std::forward<Args>(args)...); }

    private:
        TObject* object_;
        TMethod method_;
    };

    // The record of one call on a new thread.
    class InvocationInfo : public AsyncResult<R>
    {
    public:
        template <typename... V>
        InvocationInfo(
            const EventHandle& completionEvent, const EventHandle& startupEvent, const Delegate& delegate, V&&... args)
            : AsyncResult<R>(completionEvent)
            , startupEvent_(startupEvent)
            , delegate_(delegate)
            , arguments_(std::forward<V>(args)...)
        {
        }
        ~InvocationInfo() override
        {
            if (startupEvent_)
                startupEvent_.Dispose();
        }

        void Run()
        {
            if (delegate_.IsEmpty())
                return;
            if constexpr (std::is_void_v<R>)
                std::apply(delegate_, arguments_);
            else
                this->SetResult(std::apply(delegate_, arguments_));
        }

        EventHandle startupEvent_;
        Delegate delegate_;
        ArgumentTuple arguments_;
    };

    Delegate() = default;
    Delegate(R (*function)(Args...))
        : list_(new StaticDelegateImpl(function))
    {
    }
    template <typename TObject, typename TClass>
    Delegate(TObject* object, R (TClass::*method)(Args...))
        : list_(new MemberDelegateImpl<TObject, R (TClass::*)(Args...)>(object, method))
    {
    }
    template <typename TObject, typename TClass>
    Delegate(TObject* object, R (TClass::*method)(Args...) const)
        : list_(new MemberDelegateImpl<TObject, R (TClass::*)(Args...) const>(object, method))
    {
    }

    Delegate& operator+=(const Delegate& other)
    {
        list_.Append(other.list_);
        return *this;
    }

    // Removes, per entry of the other delegate, the first matching entry of this one.
    Delegate& operator-=(const Delegate& other)
    {
        list_.Remove(other.list_);
        return *this;
    }

    bool IsEmpty() const { return list_.IsEmpty(); }
    bool operator!() const { return IsEmpty(); }

    // Calls every target in order; the last target's result is returned. Nothing is caught.
    R operator()(Args... args) const
    {
        // Every entry of this list was made by this signature's constructors.
        const DelegateList::Entries* targets = list_.Targets();
        if constexpr (std::is_void_v<R>) {
            if (!targets)
                return;
            for (const DelegateList::EntryPointer& entry : *targets)
                static_cast<DelegateImplBase*>(entry.data())->Invoke(args...);
        } else {
            if (!targets)
                throw InvalidCallException();
            const auto last = std::prev(targets->cend());
            for (auto it = targets->cbegin(); it != last; ++it)
                static_cast<DelegateImplBase*>(it->data())->Invoke(args...);
            return static_cast<DelegateImplBase*>(last->data())->Invoke(args...);
        }
    }

    // Calls the delegate on a new thread; the record stays alive until that thread has finished.
    template <typename... V> QSharedPointer<AsyncResult<R>> BeginInvoke(V&&... args) const
    {
        auto info = QSharedPointer<InvocationInfo>::create(
            EventHandle::CreateAutoResetEvent(), EventHandle::CreateAutoResetEvent(), *this, std::forward<V>(args)...);
        StartAndWaitForStartup(info);
        return info;
    }

    static bool BeginInvokeDetached(const Delegate& delegate)
    {
        static_assert(sizeof...(Args) == 0 && std::is_void_v<R>, "BeginInvokeDetached needs a void() delegate");
        auto info = QSharedPointer<InvocationInfo>::create(EventHandle(), EventHandle(), delegate);
        return StartInvocationThread([info] { InvocationRoutine(info); });
    }

    static R InvokeInNewThread(const Delegate& delegate)
    {
        static_assert(sizeof...(Args) == 0, "InvokeInNewThread needs a delegate without arguments");
        auto info = QSharedPointer<InvocationInfo>::create(
            EventHandle::CreateAutoResetEvent(), EventHandle::CreateAutoResetEvent(), delegate);
        StartAndWaitForStartup(info);
        if constexpr (std::is_void_v<R>) {
            info->Wait();
        } else {
            R result = info->GetResult();
            return result;
        }
    }

    static bool StartInvocationThread(std::function<void()> routine) { return StartDelegateThread(std::move(routine)); }

private:
    static void InvocationRoutine(const QSharedPointer<InvocationInfo>& info)
    {
        info->SetOwnerThread(QThread::currentThread());
        if (info->startupEvent_)
            info->startupEvent_.Set();
        info->Run();
        info->SetCompleted();
    }

    static void StartAndWaitForStartup(const QSharedPointer<InvocationInfo>& info)
    {
        // The thread holds its own reference, so a caller dropping the result cannot free the
        // record under it.
        if (StartInvocationThread([info] { InvocationRoutine(info); }))
            info->startupEvent_.WaitOne();
        else
            info->SetCompleted();
        info->startupEvent_.Dispose();
    }

    DelegateList list_;
};

}
}
