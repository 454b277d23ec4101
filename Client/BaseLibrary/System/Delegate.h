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

template <typename Signature> class Delegate;

// An ordered multicast list of targets of one signature, shared copy-on-write between copies.
template <typename R, typename... Args> class Delegate<R(Args...)>
{
public:
    using ResultType = R;
    using ArgumentTuple = std::tuple<std::decay_t<Args>...>;
    static constexpr int ArgumentCount = static_cast<int>(sizeof...(Args));

    class DelegateImplBase
    {
    public:
        virtual ~DelegateImplBase() = default;
        virtual bool Equals(const DelegateImplBase* other) const
        {
            Q_UNUSED(other);
            return false;
        }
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

        bool Equals(const DelegateImplBase* other) const override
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

        bool Equals(const DelegateImplBase* other) const override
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
        : list_(Single(new StaticDelegateImpl(function)))
    {
    }
    template <typename TObject, typename TClass>
    Delegate(TObject* object, R (TClass::*method)(Args...))
        : list_(Single(new MemberDelegateImpl<TObject, R (TClass::*)(Args...)>(object, method)))
    {
    }
    template <typename TObject, typename TClass>
    Delegate(TObject* object, R (TClass::*method)(Args...) const)
        : list_(Single(new MemberDelegateImpl<TObject, R (TClass::*)(Args...) const>(object, method)))
    {
    }

    Delegate& operator+=(const Delegate& other)
    {
        if (other.IsEmpty())
            return *this;
        const ListPointer added = other.list_;
        auto updated = std::make_shared<EntryList>(list_ ? *list_ : EntryList());
        updated->insert(updated->end(), added->begin(), added->end());
        list_ = std::move(updated);
        return *this;
    }

    // Removes, per entry of the other delegate, the first matching entry of this one.
    Delegate& operator-=(const Delegate& other)
    {
        if (IsEmpty() || other.IsEmpty())
            return *this;
        const ListPointer removed = other.list_;
        auto updated = std::make_shared<EntryList>(*list_);
        for (const EntryPointer& entry : *removed) {
            for (auto it = updated->begin(); it != updated->end(); ++it) {
                if (it->data() == entry.data() || entry->Equals(it->data())) {
                    updated->erase(it);
                    break;
                }
            }
        }
        if (updated->empty())
            list_.reset();
        else
            list_ = std::move(updated);
        return *this;
    }

    bool IsEmpty() const { return !list_; }
    bool operator!() const { return IsEmpty(); }

    // Calls every target in order; the last target's result is returned. Nothing is caught.
    R operator()(Args... args) const
    {
        if constexpr (std::is_void_v<R>) {
            if (!list_)
                return;
            for (const EntryPointer& entry : *list_)
                entry->Invoke(args...);
        } else {
            if (!list_)
                throw InvalidCallException();
            const auto last = std::prev(list_->cend());
            for (auto it = list_->cbegin(); it != last; ++it)
                (*it)->Invoke(args...);
            return (*last)->Invoke(args...);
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
    using EntryPointer = QSharedPointer<DelegateImplBase>;
    using EntryList = std::vector<EntryPointer>;
    // Lists are never changed once shared: a change builds a new list, so copies held by other
    // threads can be walked without a lock. Null is the empty list.
    using ListPointer = std::shared_ptr<const EntryList>;

    static ListPointer Single(DelegateImplBase* target)
    {
        return std::make_shared<const EntryList>(1, EntryPointer(target));
    }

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

    ListPointer list_;
};

}
}
