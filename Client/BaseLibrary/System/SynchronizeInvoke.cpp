#include "System/SynchronizeInvoke.h"

#include "System/Lock.h"
#include "System/ThreadSanitizerAnnotations.h"

#include "Platform/Clock.h"
#include "Platform/Thread.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimerEvent>

#include <algorithm>
#include <chrono>
#include <climits>
#include <mutex>
#include <vector>

namespace Tovik {
namespace System {

const QEvent::Type SynchronizeInvoke::callbackEvent_ = static_cast<QEvent::Type>(QEvent::registerEventType());

namespace {

// The wake-up event. It carries the posting thread's ordering to the thread that handles or
// deletes it.
class WakeupEvent : public QEvent
{
public:
    WakeupEvent()
        : QEvent(SynchronizeInvoke::callbackEvent_)
    {
        TOVIK_TSAN_RELEASE(this);
    }
    ~WakeupEvent() override { TOVIK_TSAN_ACQUIRE(this); }
};

}

// Lets a clock listener reach the invoker only while it exists.
struct SynchronizeInvoke::ClockLink
{
    std::mutex lock;
    SynchronizeInvoke* target = nullptr;
};

SynchronizeInvoke::SynchronizeInvoke(QObject* parent)
    : QObject(parent)
{
}

SynchronizeInvoke::~SynchronizeInvoke()
{
    UnlinkClock();
    StopScheduler();
    // Callers still waiting are released with default results instead of being stranded.
    ProcessCallbacks(false);
}

bool SynchronizeInvoke::InvokeRequired()
{
    Lock lock(lock_);
    return thread() != QThread::currentThread();
}

void SynchronizeInvoke::SetCurrentThreadName(const QString& name)
{
    const QByteArray local = name.toLocal8Bit();
    SetCurrentThreadNameImpl(local.constData());
}

void SynchronizeInvoke::SetCurrentThreadNameImpl(const char* name)
{
    Platform::Thread::SetCurrentName(QString::fromLocal8Bit(name));
}

void SynchronizeInvoke::InvokeEntry(const QSharedPointer<ThreadMethodEntry>& entry)
{
    const ThreadMethodEntry::INVOKE_MODE mode = entry->GetMode();
    bool processHere = false;
    bool wake = false;
    {
        // Appending and the thread test share one lock section, so an entry cannot slip in
        // after a disposal has drained the queue and then wait for a thread that is gone.
        Lock lock(lock_);
        queue_.push_back(entry);
        backlog_.fetch_add(1, std::memory_order_relaxed);
        backlogBytes_.fetch_add(entry->GetWeight(), std::memory_order_relaxed);
        processHere = mode != ThreadMethodEntry::INVOKE_MODE_Async && !InvokeRequired();
        // One wake-up drains the whole queue: while one is on its way, a burst of calls needs no
        // more. The owner thread clears the flag before it drains, so no entry is left behind.
        wake = !processHere && !wakeupPending_;
        if (wake)
            wakeupPending_ = true;
    }
    if (processHere)
        ProcessCallbacks(true);
    else if (wake)
        WakeupInvocationThread();
    if (mode == ThreadMethodEntry::INVOKE_MODE_Sync)
        entry->WaitForCompletion();
}

void SynchronizeInvoke::ProcessCallbacks(bool invoke, size_t limit)
{
    for (size_t run = 0; run < limit && TryProcessCallback(invoke); ++run) { }
}

bool SynchronizeInvoke::WaitForBacklog(size_t count, int timeoutMs, size_t bytes)
{
    std::unique_lock<std::mutex> guard(backlogLock_);
    ++backlogWaiters_;
    const bool small = backlogFell_.wait_for(guard, std::chrono::milliseconds(timeoutMs > 0 ? timeoutMs : 0),
        [&] { return Backlog() <= count && BacklogBytes() <= bytes; });
    --backlogWaiters_;
    return small;
}

bool SynchronizeInvoke::TryProcessCallback(bool invoke)
{
    QSharedPointer<ThreadMethodEntry> entry;
    {
        // Entries are taken from the shared queue in batches, so that callers appending to it and
        // the thread draining it seldom wait for each other. The batch comes first in call order.
        std::lock_guard<std::mutex> guard(takenLock_);
        if (taken_.empty()) {
            Lock lock(lock_);
            if (queue_.empty())
                return false;
            taken_.swap(queue_);
        }
        entry = std::move(taken_.front());
        taken_.pop_front();
    }
    if (invoke) {
        const LogRepeats::PeerScope scope(entry->GetPeer());
        entry->Run();
    }
    if (entry->GetMode() != ThreadMethodEntry::INVOKE_MODE_Async)
        entry->Complete();
    backlogBytes_.fetch_sub(entry->GetWeight(), std::memory_order_relaxed);
    backlog_.fetch_sub(1, std::memory_order_relaxed);
    if (backlogWaiters_.load() > 0) {
        // Under the waiters' lock, so a waiter between its test and its sleep is not missed.
        std::lock_guard<std::mutex> guard(backlogLock_);
        backlogFell_.notify_all();
    }
    return true;
}

bool SynchronizeInvoke::WakeupInvocationThread()
{
    Lock lock(lock_);
    if (wakeupsEnded_)
        return false;
    QCoreApplication::postEvent(this, new WakeupEvent());
    return true;
}

void SynchronizeInvoke::EndWakeups()
{
    Lock lock(lock_);
    wakeupsEnded_ = true;
}

// Runs the calls queued before the wake-up, not those that arrive meanwhile (they bring a wake-up of
// their own): a thread that is sent calls as fast as it runs them still gets to its other events.
void SynchronizeInvoke::OnWakeupInvocationThread() { ProcessCallbacks(true, Backlog()); }

void SynchronizeInvoke::customEvent(QEvent* event)
{
    TOVIK_TSAN_ACQUIRE(event);
    if (event->type() != callbackEvent_)
        return;
    {
        Lock lock(lock_);
        wakeupPending_ = false;
    }
    OnWakeupInvocationThread();
}

unsigned int SynchronizeInvoke::CreateTimer()
{
    Lock lock(lock_);
    const unsigned int id = ++timerCounter_;
    timers_.insert(id, TimerRecord());
    LinkClock();
    return id;
}

void SynchronizeInvoke::StartTimer(unsigned int id, const Delegate<void()>& routine, int interval, bool runNow)
{
    InvokeAsyncIfRequired(
        Delegate<void(unsigned int, Delegate<void()>, int, bool)>(this, &SynchronizeInvoke::StartTimerRoutine), id,
        routine, interval, runNow);
}

void SynchronizeInvoke::StopTimer(unsigned int id)
{
    InvokeAsyncIfRequired(Delegate<void(unsigned int, bool)>(this, &SynchronizeInvoke::StopTimerRoutine), id, false);
}

void SynchronizeInvoke::DisposeTimer(unsigned int id)
{
    Invoke(Delegate<void(unsigned int, bool)>(this, &SynchronizeInvoke::StopTimerRoutine), id, true);
}

void SynchronizeInvoke::StopAllTimers()
{
    InvokeAsyncIfRequired(Delegate<void(bool)>(this, &SynchronizeInvoke::StopAllTimersRoutine), false);
}

void SynchronizeInvoke::DisposeAllTimers()
{
    Invoke(Delegate<void(bool)>(this, &SynchronizeInvoke::StopAllTimersRoutine), true);
}

void SynchronizeInvoke::CloseTimers()
{
    Lock lock(lock_);
    timersClosed_ = true;
}

void SynchronizeInvoke::StartTimerRoutine(unsigned int id, Delegate<void()> routine, int interval, bool runNow)
{
    {
        Lock lock(lock_);
        auto it = timers_.find(id);
        if (timersClosed_ || it == timers_.end())
            return;
        it->running = true;
        it->interval = std::max(interval, 0);
        it->due = Platform::Clock::TickCount64() + static_cast<uint64_t>(it->interval);
        it->routine = routine;
    }
    ArmScheduler();
    if (runNow && !routine.IsEmpty())
        routine();
}

void SynchronizeInvoke::StopTimerRoutine(unsigned int id, bool dispose)
{
    {
        Lock lock(lock_);
        auto it = timers_.find(id);
        if (it == timers_.end())
            return;
        it->running = false;
        if (dispose)
            timers_.erase(it);
    }
    ArmScheduler();
}

void SynchronizeInvoke::StopAllTimersRoutine(bool dispose)
{
    {
        Lock lock(lock_);
        for (TimerRecord& record : timers_)
            record.running = false;
        if (dispose)
            timers_.clear();
    }
    ArmScheduler();
}

void SynchronizeInvoke::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != schedulerTimerId_ || schedulerTimerId_ == 0) {
        QObject::timerEvent(event);
        return;
    }
    StopScheduler();
    RunDueTimers();
}

// Runs each timer that is due once, then queued calls, as a tick of a Qt timer would.
void SynchronizeInvoke::RunDueTimers()
{
    if (thread() != QThread::currentThread())
        return;
    const uint64_t now = Platform::Clock::TickCount64();
    std::vector<std::pair<uint64_t, unsigned int>> due;
    {
        Lock lock(lock_);
        for (auto it = timers_.cbegin(); it != timers_.cend(); ++it)
            if (it->running && it->due <= now)
                due.emplace_back(it->due, it.key());
    }
    std::sort(due.begin(), due.end());
    for (const auto& item : due) {
        Delegate<void()> routine;
        {
            Lock lock(lock_);
            auto it = timers_.find(item.second);
            // A routine run before may have stopped or restarted this timer.
            if (it == timers_.end() || !it->running || it->due > now)
                continue;
            if (it->interval > 0) {
                const uint64_t interval = static_cast<uint64_t>(it->interval);
                it->due += ((now - it->due) / interval + 1) * interval;
            } else {
                it->due = now;
            }
            routine = it->routine;
        }
        routine();
        ProcessCallbacks(true);
    }
    ArmScheduler();
}

void SynchronizeInvoke::ArmScheduler()
{
    if (thread() != QThread::currentThread())
        return;
    bool any = false;
    uint64_t next = 0;
    {
        Lock lock(lock_);
        for (const TimerRecord& record : timers_) {
            if (record.running && (!any || record.due < next)) {
                next = record.due;
                any = true;
            }
        }
    }
    // The manual clock wakes the invoker through its listener instead.
    if (!any || Platform::Clock::IsSimulated()) {
        StopScheduler();
        return;
    }
    if (schedulerTimerId_ != 0 && schedulerDue_ == next)
        return;
    StopScheduler();
    const uint64_t now = Platform::Clock::TickCount64();
    const uint64_t delay = next > now ? std::min<uint64_t>(next - now, INT_MAX) : 0;
    schedulerTimerId_ = startTimer(static_cast<int>(delay), Qt::PreciseTimer);
    schedulerDue_ = next;
}

void SynchronizeInvoke::StopScheduler()
{
    if (schedulerTimerId_ == 0 || thread() != QThread::currentThread())
        return;
    killTimer(schedulerTimerId_);
    schedulerTimerId_ = 0;
}

void SynchronizeInvoke::UnlinkClock()
{
    std::shared_ptr<ClockLink> link;
    int listenerId = 0;
    {
        Lock lock(lock_);
        link = std::move(clockLink_);
        listenerId = clockListenerId_;
        timersClosed_ = true;
    }
    if (!link)
        return;
    Platform::Clock::RemoveListener(listenerId);
    // Waits for a listener call in progress, so none reaches the invoker afterwards.
    std::lock_guard<std::mutex> guard(link->lock);
    link->target = nullptr;
}

void SynchronizeInvoke::LinkClock()
{
    if (clockLink_ || timersClosed_)
        return;
    clockLink_ = std::make_shared<ClockLink>();
    clockLink_->target = this;
    std::shared_ptr<ClockLink> link = clockLink_;
    // The check goes through the queue, so it keeps its place among calls queued after it.
    clockListenerId_ = Platform::Clock::AddListener([link] {
        std::lock_guard<std::mutex> guard(link->lock);
        if (link->target)
            link->target->InvokeAsync(Delegate<void()>(link->target, &SynchronizeInvoke::RunDueTimers));
    });
}

}
}
