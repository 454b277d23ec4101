#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

// Sleeps until events come and handles them, or until the given time passes, so that a condition
// another thread sets without an event is looked at again. processEvents with a time limit never
// sleeps (it drops WaitForMoreEvents and returns at once when nothing is pending), which made every
// wait a busy loop that took a processor from the programs it waited for.
inline void WaitForEvents(int ms = 10)
{
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

// Runs the event loop until the condition holds; false when the time runs out without it. Qt's
// QTRY_ checks report to QTest, not to this framework, so waits use this under an EXPECT/ASSERT.
// The default wait is a sanitizer build's on a loaded machine; only a failing wait takes that long.
template <typename Condition> bool SpinUntil(Condition condition, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.hasExpired(timeoutMs))
            return false;
        WaitForEvents();
    }
    return true;
}

// For state that no event announces and no event loop serves (a driver's counters and flags, a
// queue's length, the kernel's thread list): looks until the condition holds, sleeping a
// millisecond between looks. Spinning on yield instead kept a processor from the threads being
// waited for, which on a loaded machine stretched the wait it was meant to shorten. The look that
// saw the condition decides (it is not asked again: it may change back); false when the time runs
// out without it.
template <typename Condition> bool PollUntil(Condition condition, int timeoutMs = 10000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A counter that tests wait on instead of sleeping.
class WaitableCounter
{
public:
    void Increment()
    {
        std::lock_guard<std::mutex> guard(lock_);
        ++value_;
        changed_.notify_all();
    }
    int Value()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return value_;
    }
    bool WaitFor(int atLeast, int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return value_ >= atLeast; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int value_ = 0;
};

// A one-shot gate: threads block in Wait until Open.
class Gate
{
public:
    void Open()
    {
        std::lock_guard<std::mutex> guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    bool Wait(int timeoutMs = 10000)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return open_; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
};
