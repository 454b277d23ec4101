#pragma once

#include "System/AsyncResult.h"
#include "System/Delegate.h"
#include "System/EventHandle.h"
#include "System/LogRepeats.h"

#include <tuple>
#include <type_traits>
#include <utility>

namespace Tovik {
namespace System {

// One queued call of an invoker.
class ThreadMethodEntry
{
public:
    enum INVOKE_MODE
    {
        // The caller waits for the completion, then reads the result.
        INVOKE_MODE_Sync = 0,
        // Nobody waits; the entry is released once it has run.
        INVOKE_MODE_Async = 1,
        // The holder of the AsyncResult waits when it wants to.
        INVOKE_MODE_Begin = 2
    };

    explicit ThreadMethodEntry(INVOKE_MODE mode)
        : mode_(mode)
    {
    }
    ThreadMethodEntry(const ThreadMethodEntry&) = delete;
    ThreadMethodEntry& operator=(const ThreadMethodEntry&) = delete;
    virtual ~ThreadMethodEntry() = default;

    virtual void Run() = 0;
    virtual EventHandle* GetCompletionEvent() = 0;
    // Marks the entry done (run or released) and wakes its waiters.
    virtual void Complete() = 0;
    virtual void WaitForCompletion() = 0;

    INVOKE_MODE GetMode() const { return mode_; }
    // The bytes the call's arguments came in, for the invoker's backlog account.
    size_t GetWeight() const { return weight_; }
    void SetWeight(size_t bytes) { weight_ = bytes; }
    // The peer on whose behalf the call was made: what it logs is on that peer's account, whatever
    // thread runs it.
    const LogRepeats::Peer& GetPeer() const { return peer_; }

private:
    const INVOKE_MODE mode_;
    size_t weight_ = 0;
    const LogRepeats::Peer peer_ = LogRepeats::CurrentPeer();
};

template <typename R> class ThreadMethodEntryT : public ThreadMethodEntry, public AsyncResult<R>
{
public:
    explicit ThreadMethodEntryT(INVOKE_MODE mode)
        : ThreadMethodEntry(mode)
        , AsyncResult<R>(mode != INVOKE_MODE_Async ? EventHandle::CreateAutoResetEvent() : EventHandle())
    {
    }

    EventHandle* GetCompletionEvent() override { return this->GetCompletionEventHandle(); }
    void Complete() override { this->SetCompleted(); }
    void WaitForCompletion() override { this->WaitUnchecked(); }
};

// A call of a Delegate of R(A...) with a copy of each argument.
template <typename R, typename... A> class ThreadMethodEntryTN : public ThreadMethodEntryT<R>
{
public:
    using DelegateType = Delegate<R(A...)>;

    template <typename... V>
    ThreadMethodEntryTN(ThreadMethodEntry::INVOKE_MODE mode, const DelegateType& routine, V&&... args)
        : ThreadMethodEntryT<R>(mode)
        , routine_(routine)
        , arguments_(std::forward<V>(args)...)
    {
    }

    void Run() override
    {
        if constexpr (std::is_void_v<R>) {
            std::apply(routine_, arguments_);
        } else {
            if (!routine_.IsEmpty())
                this->SetResult(std::apply(routine_, arguments_));
        }
    }

private:
    DelegateType routine_;
    typename DelegateType::ArgumentTuple arguments_;
};

template <typename R> using ThreadMethodEntryT0 = ThreadMethodEntryTN<R>;
template <typename R, typename A1> using ThreadMethodEntryT1 = ThreadMethodEntryTN<R, A1>;
template <typename R, typename A1, typename A2> using ThreadMethodEntryT2 = ThreadMethodEntryTN<R, A1, A2>;
template <typename R, typename A1, typename A2, typename A3>
using ThreadMethodEntryT3 = ThreadMethodEntryTN<R, A1, A2, A3>;
template <typename R, typename A1, typename A2, typename A3, typename A4>
using ThreadMethodEntryT4 = ThreadMethodEntryTN<R, A1, A2, A3, A4>;
template <typename R, typename A1, typename A2, typename A3, typename A4, typename A5>
using ThreadMethodEntryT5 = ThreadMethodEntryTN<R, A1, A2, A3, A4, A5>;
template <typename R, typename A1, typename A2, typename A3, typename A4, typename A5, typename A6>
using ThreadMethodEntryT6 = ThreadMethodEntryTN<R, A1, A2, A3, A4, A5, A6>;
template <typename R, typename A1, typename A2, typename A3, typename A4, typename A5, typename A6, typename A7>
using ThreadMethodEntryT7 = ThreadMethodEntryTN<R, A1, A2, A3, A4, A5, A6, A7>;
template <typename R, typename A1, typename A2, typename A3, typename A4, typename A5, typename A6, typename A7,
    typename A8>
using ThreadMethodEntryT8 = ThreadMethodEntryTN<R, A1, A2, A3, A4, A5, A6, A7, A8>;

}
}
