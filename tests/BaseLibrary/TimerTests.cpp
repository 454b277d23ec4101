#include "System/SingleThreadSynchronizeInvoke.h"

#include "ThreadTestSupport.h"

#include "Platform/Clock.h"
#include "Platform/Thread.h"

#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>
#include <memory>
#include <mutex>

using namespace Tovik::System;

namespace {

void Noop() { }

class Ticks
{
public:
    void A() { Note(QStringLiteral("A")); }
    void B() { Note(QStringLiteral("B")); }
    void StopSelf()
    {
        Note(QStringLiteral("stopSelf"));
        invoker->StopTimer(id);
    }
    int Count(const QString& what)
    {
        std::lock_guard<std::mutex> guard(lock_);
        return log_.count(what);
    }
    QStringList Threads()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return threads_;
    }

    SynchronizeInvoke* invoker = nullptr;
    unsigned int id = 0;

private:
    void Note(const QString& what)
    {
        std::lock_guard<std::mutex> guard(lock_);
        log_.append(what);
        threads_.append(Platform::Thread::CurrentName());
    }
    std::mutex lock_;
    QStringList log_;
    QStringList threads_;
};

// Timers on a worker thread, driven by the manual clock.
class TimerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Platform::Clock::UseSimulated(1000);
        invoker_.reset(new SingleThreadSynchronizeInvoke(QStringLiteral("Timer::Invoker")));
        ticks_.invoker = invoker_.get();
    }
    void TearDown() override
    {
        invoker_.reset();
        Platform::Clock::UseMachine();
    }
    // Returns once everything posted before, clock checks included, has been handled.
    void Barrier() { invoker_->Invoke(Delegate<void()>(&Noop)); }
    void Advance(uint64_t ms)
    {
        Platform::Clock::Advance(ms);
        Barrier();
    }
    void Start(unsigned int id, void (Ticks::*routine)(), int interval, bool runNow)
    {
        invoker_->StartTimer(id, Delegate<void()>(&ticks_, routine), interval, runNow);
        Barrier();
    }

    std::unique_ptr<SingleThreadSynchronizeInvoke> invoker_;
    Ticks ticks_;
};

}

TEST_F(TimerTest, IdsCountUpAndAreNeverReused)
{
    EXPECT_EQ(invoker_->CreateTimer(), 1u);
    EXPECT_EQ(invoker_->CreateTimer(), 2u);
    EXPECT_EQ(invoker_->CreateTimer(), 3u);
    invoker_->DisposeTimer(2);
    EXPECT_EQ(invoker_->CreateTimer(), 4u);
}

TEST_F(TimerTest, RunNowRunsAtOnceThenOncePerIntervalOnTheWorker)
{
    for (bool runNow : {true, false}) {
        SCOPED_TRACE(runNow);
        Ticks ticks;
        const unsigned int id = invoker_->CreateTimer();
        invoker_->StartTimer(id, Delegate<void()>(&ticks, &Ticks::A), 100, runNow);
        Barrier();
        const int first = runNow ? 1 : 0;
        EXPECT_EQ(ticks.Count("A"), first);
        Advance(99);
        EXPECT_EQ(ticks.Count("A"), first);
        Advance(1);
        EXPECT_EQ(ticks.Count("A"), first + 1);
        Advance(100);
        EXPECT_EQ(ticks.Count("A"), first + 2);
        // A late check runs a missed timer once, not once per missed interval.
        Advance(350);
        EXPECT_EQ(ticks.Count("A"), first + 3);
        Advance(50);
        EXPECT_EQ(ticks.Count("A"), first + 4);
        invoker_->DisposeTimer(id);
        for (const QString& name : ticks.Threads())
            EXPECT_EQ(name, QStringLiteral("Timer::Invoker"));
    }
}

TEST_F(TimerTest, StartingARunningTimerRestartsItWithTheNewIntervalAndRoutine)
{
    const unsigned int id = invoker_->CreateTimer();
    Start(id, &Ticks::A, 1000, false);
    Advance(500);
    Start(id, &Ticks::B, 200, false);
    Advance(200);
    EXPECT_EQ(ticks_.Count("B"), 1);
    Advance(300);
    EXPECT_EQ(ticks_.Count("B"), 2);
    Advance(1000);
    EXPECT_EQ(ticks_.Count("A"), 0);
}

TEST_F(TimerTest, RoutineStoppingItsOwnTimerRunsNoMoreUntilRestarted)
{
    ticks_.id = invoker_->CreateTimer();
    Start(ticks_.id, &Ticks::StopSelf, 100, false);
    Advance(100);
    Advance(100);
    Advance(100);
    EXPECT_EQ(ticks_.Count("stopSelf"), 1);
    Start(ticks_.id, &Ticks::A, 100, false);
    Advance(100);
    EXPECT_EQ(ticks_.Count("A"), 1);
    EXPECT_EQ(ticks_.Count("stopSelf"), 1);
}

TEST_F(TimerTest, StopKeepsTheTimerDisposeAndUnknownIdsDoNothing)
{
    const unsigned int first = invoker_->CreateTimer();
    const unsigned int second = invoker_->CreateTimer();
    Start(first, &Ticks::A, 100, false);
    Start(second, &Ticks::B, 100, false);
    invoker_->StopTimer(first);
    Advance(100);
    EXPECT_EQ(ticks_.Count("A"), 0);
    EXPECT_EQ(ticks_.Count("B"), 1);

    invoker_->StopAllTimers();
    Advance(100);
    EXPECT_EQ(ticks_.Count("B"), 1);
    Start(first, &Ticks::A, 100, false);
    Advance(100);
    EXPECT_EQ(ticks_.Count("A"), 1);

    invoker_->DisposeTimer(first);
    Start(first, &Ticks::A, 100, true);
    Start(77, &Ticks::A, 100, true);
    Advance(100);
    EXPECT_EQ(ticks_.Count("A"), 1);
}

TEST_F(TimerTest, DisposedInvokerStartsNoTimer)
{
    const unsigned int id = invoker_->CreateTimer();
    Start(id, &Ticks::A, 100, false);
    Advance(100);
    ASSERT_EQ(ticks_.Count("A"), 1) << "the same steps tick a live invoker";

    // Disposed from this thread, the worker has ended: a routine could now only run on this
    // thread, inside the calls below, and so before the checks.
    invoker_->Dispose(false);
    EXPECT_FALSE(invoker_->InvokeRequired());
    invoker_->StartTimer(id, Delegate<void()>(&ticks_, &Ticks::B), 100, true);
    EXPECT_EQ(ticks_.Count("B"), 0) << "run-now on a disposed invoker";
    Platform::Clock::Advance(1000);
    EXPECT_EQ(ticks_.Count("A"), 1);
    EXPECT_EQ(ticks_.Count("B"), 0);
    EXPECT_EQ(ticks_.Threads().count(Platform::Thread::CurrentName()), 0) << "a routine ran on the caller's thread";
}

TEST(RealClockTimer, TicksOnTheWorkerThread)
{
    SingleThreadSynchronizeInvoke invoker(QStringLiteral("Real::Invoker"));
    WaitableCounter ticks;
    const unsigned int id = invoker.CreateTimer();
    invoker.StartTimer(id, Delegate<void()>(&ticks, &WaitableCounter::Increment), 5, false);
    EXPECT_TRUE(ticks.WaitFor(3));
}

namespace {

class LoopTicks
{
public:
    void Tick()
    {
        if (++count == 2)
            loop.quit();
    }
    int count = 0;
    QEventLoop loop;
};

}

TEST(RealClockTimer, PlainInvokerTicksOnItsOwnerThreadLoop)
{
    SynchronizeInvoke invoker;
    LoopTicks ticks;
    QTimer::singleShot(20000, &ticks.loop, &QEventLoop::quit);
    invoker.StartTimer(invoker.CreateTimer(), Delegate<void()>(&ticks, &LoopTicks::Tick), 5, false);
    ticks.loop.exec();
    EXPECT_EQ(ticks.count, 2);
}
