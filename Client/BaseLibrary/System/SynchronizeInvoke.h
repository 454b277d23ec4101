#pragma once

#include "System/AsyncResult.h"
#include "System/CriticalSection.h"
#include "System/Delegate.h"
#include "System/ThreadMethodEntry.h"

#include <QEvent>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSharedPointer>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace Tovik {
namespace System {

// Runs calls on its owner thread (the thread the object lives on), which drains a queue of call
// records each time a posted wake-up event reaches it. Also owns timers that fire on that thread.
class SynchronizeInvoke : public QObject
{
    Q_OBJECT

public:
    explicit SynchronizeInvoke(QObject* parent = nullptr);
    ~SynchronizeInvoke() override;

    // True when the calling thread must marshal its calls.
    virtual bool InvokeRequired();

    // On the owner thread: runs the timers that are due by the clock now (a manual clock's advance
    // posts this; a test that moves the clock runs it through Invoke to know the ticks are done).
    void RunDueTimers();

    static void SetCurrentThreadName(const QString& name);

    // Calls queued and not yet run, and the bytes their arguments came in (InvokeAsyncWeighted).
    size_t Backlog() const { return backlog_.load(std::memory_order_relaxed); }
    size_t BacklogBytes() const { return backlogBytes_.load(std::memory_order_relaxed); }
    // From another thread: waits until at most count calls and bytes are queued, for up to
    // timeoutMs of real time. True when the backlog is that small.
    bool WaitForBacklog(size_t count, int timeoutMs, size_t bytes = SIZE_MAX);

    // Direct on the owner thread; else queued and waited for without limit.
    template <typename R, typename... A, typename... V> R Invoke(const Delegate<R(A...)>& routine, V&&... args)
    {
        if (!InvokeRequired())
            return routine(std::forward<V>(args)...);
        auto entry = MakeEntry<R, A...>(ThreadMethodEntry::INVOKE_MODE_Sync, routine, std::forward<V>(args)...);
        InvokeEntry(entry);
        if constexpr (!std::is_void_v<R>)
            return entry->GetResult();
    }

    // Direct on the owner thread; else queued without waiting.
    template <typename... A, typename... V> void InvokeAsyncIfRequired(const Delegate<void(A...)>& routine, V&&... args)
    {
        if (!InvokeRequired()) {
            routine(std::forward<V>(args)...);
            return;
        }
        InvokeEntryAsync(
            MakeEntry<void, A...>(ThreadMethodEntry::INVOKE_MODE_Async, routine, std::forward<V>(args)...));
    }

    // Always queued, also from the owner thread.
    template <typename... A, typename... V> void InvokeAsync(const Delegate<void(A...)>& routine, V&&... args)
    {
        InvokeEntryAsync(
            MakeEntry<void, A...>(ThreadMethodEntry::INVOKE_MODE_Async, routine, std::forward<V>(args)...));
    }

    // As InvokeAsync, the call's arguments counted as bytes in BacklogBytes until it has run.
    template <typename... A, typename... V>
    void InvokeAsyncWeighted(size_t bytes, const Delegate<void(A...)>& routine, V&&... args)
    {
        auto entry = MakeEntry<void, A...>(ThreadMethodEntry::INVOKE_MODE_Async, routine, std::forward<V>(args)...);
        entry->SetWeight(bytes);
        InvokeEntryAsync(entry);
    }

    // Queued; from the owner thread the queue is processed at once, so the result is complete.
    template <typename R, typename... A, typename... V>
    QSharedPointer<AsyncResult<R>> BeginInvoke(const Delegate<R(A...)>& routine, V&&... args)
    {
        auto entry = MakeEntry<R, A...>(ThreadMethodEntry::INVOKE_MODE_Begin, routine, std::forward<V>(args)...);
        InvokeEntry(entry);
        return entry;
    }

    // Timers: ids 1, 2, 3... never reused; routines run on the owner thread.
    unsigned int CreateTimer();
    void StartTimer(unsigned int id, const Delegate<void()>& routine, int interval, bool runNow);
    void StopTimer(unsigned int id);
    void DisposeTimer(unsigned int id);
    void StopAllTimers();
    void DisposeAllTimers();

    static const QEvent::Type callbackEvent_;

protected:
    // Runs queued calls until none is left, or until limit calls have run.
    void ProcessCallbacks(bool invoke, size_t limit = SIZE_MAX);
    bool TryProcessCallback(bool invoke);
    // Posts the wake-up, unless EndWakeups was called: then returns false.
    bool WakeupInvocationThread();
    // Called by an owner thread that is about to end: a wake-up posted while it ends could wake
    // its event dispatcher as that is deleted. Posts under way finish first.
    void EndWakeups();
    virtual void OnWakeupInvocationThread();

    void customEvent(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

    static void SetCurrentThreadNameImpl(const char* name);

    // After this no timer starts any more; used when the owner thread goes away.
    void CloseTimers();
    // Stops the clock's notifications; also closes the timers.
    void UnlinkClock();
    // Stops the Qt timer of the scheduler, when called on the owner thread.
    void StopScheduler();

    CriticalSection lock_;

private:
    // Under lock_, which every post holds until its wake-up is done.
    bool wakeupsEnded_ = false;

    struct TimerRecord
    {
        bool running = false;
        int interval = 0;
        uint64_t due = 0;
        Delegate<void()> routine;
    };
    struct ClockLink;

    template <typename R, typename... A, typename... V>
    static QSharedPointer<ThreadMethodEntryTN<R, A...>> MakeEntry(
        ThreadMethodEntry::INVOKE_MODE mode, const Delegate<R(A...)>& routine, V&&... args)
    {
        return QSharedPointer<ThreadMethodEntryTN<R, A...>>::create(mode, routine, std::forward<V>(args)...);
    }

    void InvokeEntry(const QSharedPointer<ThreadMethodEntry>& entry);
    void InvokeEntryAsync(const QSharedPointer<ThreadMethodEntry>& entry) { InvokeEntry(entry); }

    void StartTimerRoutine(unsigned int id, Delegate<void()> routine, int interval, bool runNow);
    void StopTimerRoutine(unsigned int id, bool dispose);
    void StopAllTimersRoutine(bool dispose);
    void ArmScheduler();
    void LinkClock();

    QMap<unsigned int, TimerRecord> timers_;
    unsigned int timerCounter_ = 0;
    bool timersClosed_ = false;
    std::deque<QSharedPointer<ThreadMethodEntry>> queue_;
    // Entries taken from queue_ and not yet run or released; they precede those still in queue_.
    std::deque<QSharedPointer<ThreadMethodEntry>> taken_;
    std::mutex takenLock_;
    // A wake-up event has been posted and has not reached the owner thread yet.
    bool wakeupPending_ = false;
    // Entries in queue_ and taken_; waiters are woken as it falls.
    std::atomic<size_t> backlog_{0};
    std::atomic<size_t> backlogBytes_{0};
    std::atomic<int> backlogWaiters_{0};
    std::mutex backlogLock_;
    std::condition_variable backlogFell_;

    // The Qt timer that wakes the owner thread for the next due timer; owner thread only.
    int schedulerTimerId_ = 0;
    uint64_t schedulerDue_ = 0;
    std::shared_ptr<ClockLink> clockLink_;
    int clockListenerId_ = 0;
};

}
}
