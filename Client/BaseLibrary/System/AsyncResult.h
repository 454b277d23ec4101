#pragma once

#include "System/Assert.h"
#include "System/EventHandle.h"

#include <QThread>

#include <atomic>

namespace Tovik {
namespace System {

// Completion, owner thread and storage shared by every AsyncResult, whatever its result type.
class AsyncResultBase
{
public:
    AsyncResultBase() = default;
    explicit AsyncResultBase(const EventHandle& completionEvent)
        : completionEvent_(completionEvent)
    {
    }
    AsyncResultBase(const AsyncResultBase&) = delete;
    AsyncResultBase& operator=(const AsyncResultBase&) = delete;

    virtual ~AsyncResultBase()
    {
        if (completionEvent_)
            completionEvent_.Dispose();
    }

    // True when the calling thread is not the one that completes the operation.
    bool InvokeRequired() const { return ownerThread_.load(std::memory_order_acquire) != QThread::currentThread(); }

    bool IsCompleted() const { return completed_.load(std::memory_order_acquire); }

    // Producer side: marks the operation done and wakes the waiters. A completed result stays
    // completed for every later wait.
    void SetCompleted()
    {
        completed_.store(true, std::memory_order_release);
        if (completionEvent_)
            completionEvent_.Set();
    }

    void SetOwnerThread(QThread* thread) { ownerThread_.store(thread, std::memory_order_release); }
    QThread* GetOwnerThread() const { return ownerThread_.load(std::memory_order_acquire); }
    EventHandle* GetCompletionEventHandle() { return &completionEvent_; }

    // Waits without the self-wait check: for callers that never own the operation.
    void WaitUnchecked()
    {
        if (completed_.load(std::memory_order_acquire) || !completionEvent_)
            return;
        if (completionEvent_.WaitOne()) {
            completed_.store(true, std::memory_order_release);
            // The auto-reset wait consumed the signal: put it back for the next waiter.
            completionEvent_.Set();
        }
    }

protected:
    // Waits unless the caller is the owner thread (it would wait for itself).
    void WaitForCompletion()
    {
        if (TOVIK_ALARM_IF(!InvokeRequired()))
            return;
        WaitUnchecked();
    }

private:
    EventHandle completionEvent_;
    std::atomic<QThread*> ownerThread_{nullptr};
    std::atomic<bool> completed_{false};
};

template <typename T> class AsyncResult : public AsyncResultBase
{
public:
    AsyncResult()
        : result_()
    {
    }
    explicit AsyncResult(const EventHandle& completionEvent)
        : AsyncResultBase(completionEvent)
        , result_()
    {
    }

    const T& GetResult()
    {
        WaitForCompletion();
        return result_;
    }

    void SetResult(const T& value) { result_ = value; }
    void SetResult(T&& value) { result_ = std::move(value); }

private:
    T result_;
};

template <> class AsyncResult<void> : public AsyncResultBase
{
public:
    AsyncResult() = default;
    explicit AsyncResult(const EventHandle& completionEvent)
        : AsyncResultBase(completionEvent)
    {
    }

    void Wait() { WaitForCompletion(); }
};

}
}
