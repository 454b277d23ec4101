#pragma once

#include "System/CriticalSection.h"
#include "System/Delegate.h"
#include "System/Lock.h"

namespace Tovik {
namespace System {

template <typename Signature> class Event;

// A subscriber list that any thread may change while the owner raises it: raising calls a copy
// taken under the lock, outside the lock.
template <typename R, typename... Args> class Event<R(Args...)>
{
public:
    using DelegateType = Delegate<R(Args...)>;

    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    Event& operator+=(const DelegateType& subscriber)
    {
        Lock lock(lock_);
        subscribers_ += subscriber;
        return *this;
    }

    Event& operator-=(const DelegateType& subscriber)
    {
        Lock lock(lock_);
        subscribers_ -= subscriber;
        return *this;
    }

    bool IsEmpty()
    {
        Lock lock(lock_);
        return subscribers_.IsEmpty();
    }
    bool operator!() { return IsEmpty(); }

    R Raise(Args... args)
    {
        DelegateType copy;
        {
            Lock lock(lock_);
            copy = subscribers_;
        }
        return copy(args...);
    }

private:
    CriticalSection lock_;
    DelegateType subscribers_;
};

}
}
