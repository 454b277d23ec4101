#include "System/SingleThreadSynchronizeInvoke.h"
#include "System/SynchronizeInvoke.h"

#include "ThreadTestSupport.h"

#include "Platform/Thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

using namespace Tovik::System;

namespace {

void Noop() { }

int Add(int a, int b) { return a + b; }

// Records what ran, in order, and on which thread.
class Probe
{
public:
    void Note(QString what)
    {
        std::lock_guard<std::mutex> guard(lock_);
        log_.append(what);
        threads_.push_back(QThread::currentThread());
    }
    QStringList Log()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return log_;
    }
    std::vector<QThread*> Threads()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return threads_;
    }
    QString ThreadName() { return Platform::Thread::CurrentName(); }
    QThread* CurrentThread() { return QThread::currentThread(); }
    bool AskInvokeRequired() { return invoker->InvokeRequired(); }
    int Seven()
    {
        sevens.Increment();
        return 7;
    }

    SynchronizeInvoke* invoker = nullptr;
    WaitableCounter sevens;

private:
    std::mutex lock_;
    QStringList log_;
    std::vector<QThread*> threads_;
};

void Barrier(SynchronizeInvoke& invoker) { invoker.Invoke(Delegate<void()>(&Noop)); }

// Swallows wake-up events so that entries stay queued, and reports each one.
class WakeupSwallower : public QObject
{
public:
    std::function<void()> onSwallow;
    std::atomic<int> swallowed{0};
    std::atomic<bool> armed{true};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!armed.load() || event->type() != SynchronizeInvoke::callbackEvent_)
            return QObject::eventFilter(watched, event);
        ++swallowed;
        if (onSwallow)
            onSwallow();
        return true;
    }
};

}

TEST(SingleThreadInvoker, NamesItsThreadAndMarshalsCallsToIt)
{
    SingleThreadSynchronizeInvoke invoker(QStringLiteral("Modem::Invoker"));
    Probe probe;
    probe.invoker = &invoker;
    EXPECT_TRUE(invoker.InvokeRequired());
    EXPECT_EQ(invoker.Invoke(Delegate<QString()>(&probe, &Probe::ThreadName)), QStringLiteral("Modem::Invoker"));
    EXPECT_FALSE(invoker.Invoke(Delegate<bool()>(&probe, &Probe::AskInvokeRequired)));
    EXPECT_EQ(invoker.Invoke(Delegate<int(int, int)>(&Add), 2, 3), 5);
    EXPECT_EQ(invoker.BeginInvoke(Delegate<int(int, int)>(&Add), 4, 5)->GetResult(), 9);
    EXPECT_NE(invoker.Invoke(Delegate<QThread*()>(&probe, &Probe::CurrentThread)), QThread::currentThread());
}

namespace {

// Uses every call form from inside a routine that runs on the owner thread.
class Nested
{
public:
    void Run()
    {
        probe.Note(QStringLiteral("start"));
        invoker->InvokeAsync(Delegate<void(QString)>(&probe, &Probe::Note), QStringLiteral("async1"));
        invoker->Invoke(Delegate<void(QString)>(&probe, &Probe::Note), QStringLiteral("sync"));
        invoker->InvokeAsyncIfRequired(Delegate<void(QString)>(&probe, &Probe::Note), QStringLiteral("ifRequired"));
        QSharedPointer<AsyncResult<void>> begin =
            invoker->BeginInvoke(Delegate<void(QString)>(&probe, &Probe::Note), QStringLiteral("begin"));
        beginCompleted = begin->IsCompleted();
        invoker->InvokeAsync(Delegate<void(QString)>(&probe, &Probe::Note), QStringLiteral("async2"));
        probe.Note(QStringLiteral("end"));
    }

    SynchronizeInvoke* invoker = nullptr;
    Probe probe;
    bool beginCompleted = false;
};

}

TEST(SingleThreadInvoker, CallFormsFromTheOwnerThread)
{
    SingleThreadSynchronizeInvoke invoker(QStringLiteral("Nested::Invoker"));
    Nested nested;
    nested.invoker = &invoker;
    invoker.Invoke(Delegate<void()>(&nested, &Nested::Run));
    Barrier(invoker);
    // Direct calls run at once; BeginInvoke drains older entries first; InvokeAsync runs later.
    EXPECT_EQ(nested.probe.Log(), (QStringList{"start", "sync", "ifRequired", "async1", "begin", "end", "async2"}));
    EXPECT_TRUE(nested.beginCompleted);
}

namespace {

class Sequencer
{
public:
    explicit Sequencer(int producers)
        : seen_(static_cast<size_t>(producers))
    {
    }
    void Record(int producer, int sequence)
    {
        // Runs only on the owner thread; the lock is for the reading test thread.
        std::lock_guard<std::mutex> guard(lock_);
        if (QThread::currentThread() != owner)
            ++wrongThread;
        seen_[static_cast<size_t>(producer)].push_back(sequence);
    }
    std::vector<std::vector<int>> Seen()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return seen_;
    }

    QThread* owner = nullptr;
    int wrongThread = 0;

private:
    std::mutex lock_;
    std::vector<std::vector<int>> seen_;
};

}

TEST(SingleThreadInvoker, ManyProducersRunInOrderPerProducerOnTheOwnerThread)
{
    SingleThreadSynchronizeInvoke invoker(QStringLiteral("Fifo::Invoker"));
    Probe probe;
    const int producers = 8;
    const int calls = 400;
    Sequencer sequencer(producers);
    sequencer.owner = invoker.Invoke(Delegate<QThread*()>(&probe, &Probe::CurrentThread));

    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            const Delegate<void(int, int)> record(&sequencer, &Sequencer::Record);
            for (int i = 0; i < calls; ++i) {
                // Every mode goes through the one queue.
                if (i % 50 == 0)
                    invoker.Invoke(record, p, i);
                else if (i % 50 == 25)
                    invoker.BeginInvoke(record, p, i);
                else
                    invoker.InvokeAsync(record, p, i);
            }
        });
    for (std::thread& t : threads)
        t.join();
    Barrier(invoker);

    EXPECT_EQ(sequencer.wrongThread, 0);
    const std::vector<std::vector<int>> seen = sequencer.Seen();
    for (int p = 0; p < producers; ++p) {
        std::vector<int> expected(calls);
        for (int i = 0; i < calls; ++i)
            expected[static_cast<size_t>(i)] = i;
        EXPECT_EQ(seen[static_cast<size_t>(p)], expected) << "producer " << p;
    }
}

TEST(PlainInvoker, SynchronousCallRunsOnTheOwnerThreadWhenItsLoopRuns)
{
    SynchronizeInvoke invoker;
    Probe probe;
    EXPECT_FALSE(invoker.InvokeRequired());
    EXPECT_EQ(invoker.Invoke(Delegate<int()>(&probe, &Probe::Seven)), 7);

    QEventLoop loop;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    std::atomic<QThread*> ranOn{nullptr};
    std::atomic<bool> required{false};
    std::thread caller([&] {
        required = invoker.InvokeRequired();
        ranOn = invoker.Invoke(Delegate<QThread*()>(&probe, &Probe::CurrentThread));
        QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection);
    });
    loop.exec();
    caller.join();
    EXPECT_TRUE(required.load());
    EXPECT_EQ(ranOn.load(), QThread::currentThread());
}

namespace {

// Each call queues the next one, as a peer that sends calls as fast as they run.
struct Chain
{
    SynchronizeInvoke* invoker = nullptr;
    int left = 0;
    int ran = 0;
    void Step()
    {
        ++ran;
        if (--left > 0)
            invoker->InvokeAsync(Delegate<void()>(this, &Chain::Step));
    }
};

}

// A wake-up runs the calls queued before it, not those that arrive meanwhile: other events of the
// thread get their turn while a stream of calls goes on.
TEST(PlainInvoker, StreamOfCallsLeavesOtherEventsTheirTurn)
{
    SynchronizeInvoke invoker;
    Chain chain;
    chain.invoker = &invoker;
    chain.left = 1000;
    invoker.InvokeAsync(Delegate<void()>(&chain, &Chain::Step));
    int ranBefore = -1;
    QTimer::singleShot(0, [&] { ranBefore = chain.ran; });
    QEventLoop loop;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (chain.left == 0)
            loop.quit();
    });
    poll.start(0);
    loop.exec();
    EXPECT_EQ(chain.ran, 1000);
    EXPECT_GE(ranBefore, 0);
    EXPECT_LT(ranBefore, 1000);
    EXPECT_EQ(invoker.Backlog(), 0u);
}

// The backlog counts the calls queued and not yet run; another thread can wait for it to fall.
TEST(PlainInvoker, BacklogFallsAsCallsRunAndWaitersSeeIt)
{
    SynchronizeInvoke invoker;
    for (int i = 0; i < 10; ++i)
        invoker.InvokeAsync(Delegate<void()>(&Noop));
    EXPECT_EQ(invoker.Backlog(), 10u);
    std::promise<bool> fell;
    std::thread waiter([&] { fell.set_value(invoker.WaitForBacklog(2, 20000)); });
    // The waiter waits until the calls run here; it may have started waiting or not yet.
    std::future<bool> result = fell.get_future();
    EXPECT_FALSE(invoker.WaitForBacklog(2, 0));
    QCoreApplication::sendPostedEvents(&invoker);
    EXPECT_EQ(invoker.Backlog(), 0u);
    EXPECT_TRUE(result.get());
    waiter.join();
}

TEST(PlainInvoker, DestroyedInvokerReleasesQueuedCallsUnrun)
{
    auto* invoker = new SynchronizeInvoke();
    WakeupSwallower swallower;
    invoker->installEventFilter(&swallower);
    QEventLoop loop;
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    swallower.onSwallow = [&] { loop.quit(); };
    Probe probe;

    std::atomic<int> syncResult{-1};
    Gate syncReturned;
    std::thread syncCaller([&] {
        syncResult = invoker->Invoke(Delegate<int()>(&probe, &Probe::Seven));
        syncReturned.Open();
    });
    // The synchronous call is queued once its wake-up arrives.
    loop.exec();
    ASSERT_EQ(swallower.swallowed.load(), 1);
    QSharedPointer<AsyncResult<int>> begun;
    std::thread beginCaller([&] { begun = invoker->BeginInvoke(Delegate<int()>(&probe, &Probe::Seven)); });
    beginCaller.join();
    invoker->InvokeAsync(Delegate<void(QString)>(&probe, &Probe::Note), QStringLiteral("async"));
    // Calls queued while a wake-up is on its way post none of their own.
    QCoreApplication::sendPostedEvents(invoker);
    EXPECT_EQ(swallower.swallowed.load(), 1);

    delete invoker;
    EXPECT_TRUE(syncReturned.Wait());
    syncCaller.join();
    EXPECT_EQ(syncResult.load(), 0);
    EXPECT_TRUE(begun->IsCompleted());
    EXPECT_EQ(begun->GetResult(), 0);
    EXPECT_EQ(probe.sevens.Value(), 0);
    EXPECT_TRUE(probe.Log().isEmpty());
}

namespace {

// Disposes the invoker from a routine on its worker while calls are queued behind it.
class DisposeOnWorker
{
public:
    void Run()
    {
        for (int i = 0; i < 3; ++i)
            invoker->InvokeAsync(Delegate<void(QString)>(&probe, &Probe::Note), QString::number(i));
        // Another thread queues a call whose result it keeps.
        std::thread other([this] { begun = invoker->BeginInvoke(Delegate<int()>(&probe, &Probe::Seven)); });
        other.join();
        invoker->Dispose(false);
    }

    SingleThreadSynchronizeInvoke* invoker = nullptr;
    Probe probe;
    QSharedPointer<AsyncResult<int>> begun;
};

}

namespace {

// Holds the only reference to the invoker and drops it from inside a call the invoker runs.
struct LastReference
{
    QSharedPointer<SingleThreadSynchronizeInvoke> held;
    void Drop() { held.reset(); }
};

}

TEST(SingleThreadInvoker, WorkerDroppingTheLastReferenceInsideACallIsNotFreedUnderIt)
{
    LastReference last;
    last.held = SingleThreadSynchronizeInvoke::CreateShared(QStringLiteral("Last::Invoker"));
    std::promise<void> destroyed;
    QObject::connect(last.held.data(), &QObject::destroyed, [&destroyed] { destroyed.set_value(); });
    last.held->InvokeAsync(Delegate<void()>(&last, &LastReference::Drop));
    EXPECT_EQ(destroyed.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST(SingleThreadInvoker, DisposeOnTheWorkerReleasesQueuedCallsUnrun)
{
    SingleThreadSynchronizeInvoke invoker(QStringLiteral("Dispose::Invoker"));
    DisposeOnWorker routine;
    routine.invoker = &invoker;
    invoker.Invoke(Delegate<void()>(&routine, &DisposeOnWorker::Run));

    EXPECT_TRUE(routine.probe.Log().isEmpty());
    ASSERT_TRUE(routine.begun);
    EXPECT_TRUE(routine.begun->IsCompleted());
    EXPECT_EQ(routine.begun->GetResult(), 0);
    EXPECT_EQ(routine.probe.sevens.Value(), 0);
    EXPECT_FALSE(invoker.InvokeRequired());
}

TEST(SingleThreadInvoker, DisposeFromAnotherThreadJoinsAndLaterCallsRunOnTheCaller)
{
    SingleThreadSynchronizeInvoke invoker(QStringLiteral("Join::Invoker"));
    Probe probe;
    QThread* worker = invoker.Invoke(Delegate<QThread*()>(&probe, &Probe::CurrentThread));
    for (int i = 0; i < 3; ++i)
        invoker.InvokeAsync(Delegate<void(QString)>(&probe, &Probe::Note), QString::number(i));

    invoker.Dispose(true);
    EXPECT_EQ(probe.Log(), (QStringList{"0", "1", "2"}));
    EXPECT_TRUE(worker->isFinished());
    EXPECT_FALSE(invoker.InvokeRequired());

    EXPECT_EQ(invoker.Invoke(Delegate<QThread*()>(&probe, &Probe::CurrentThread)), QThread::currentThread());
    QSharedPointer<AsyncResult<int>> begun = invoker.BeginInvoke(Delegate<int()>(&probe, &Probe::Seven));
    EXPECT_TRUE(begun->IsCompleted());
    EXPECT_EQ(begun->GetResult(), 7);
    invoker.InvokeAsync(Delegate<void(QString)>(&probe, &Probe::Note), QStringLiteral("never"));
    invoker.Dispose(false);
    EXPECT_EQ(probe.Log(), (QStringList{"0", "1", "2"}));
}

namespace {

// Counts the wake-ups that reach the worker.
class CountingInvoker : public SingleThreadSynchronizeInvoke
{
public:
    CountingInvoker()
        : SingleThreadSynchronizeInvoke(QStringLiteral("Burst::Invoker"))
    {
    }
    std::atomic<int> wakeups{0};

protected:
    void OnWakeupInvocationThread() override
    {
        ++wakeups;
        SingleThreadSynchronizeInvoke::OnWakeupInvocationThread();
    }
};

class Blocker
{
public:
    void Run()
    {
        entered.Open();
        release.Wait();
    }
    Gate entered;
    Gate release;
};

}

TEST(SingleThreadInvoker, BurstPostedWhileTheWorkerIsBusyNeedsOneWakeup)
{
    CountingInvoker invoker;
    Barrier(invoker);
    Blocker blocker;
    invoker.InvokeAsync(Delegate<void()>(&blocker, &Blocker::Run));
    ASSERT_TRUE(blocker.entered.Wait());
    const int before = invoker.wakeups.load();

    WaitableCounter ran;
    for (int i = 0; i < 1000; ++i)
        invoker.InvokeAsync(Delegate<void()>(&ran, &WaitableCounter::Increment));
    blocker.release.Open();
    EXPECT_TRUE(ran.WaitFor(1000));
    Barrier(invoker);
    // The burst's wake-up and the barrier's.
    EXPECT_LE(invoker.wakeups.load() - before, 2);
    invoker.Dispose(false);
}

TEST(SingleThreadInvoker, WorkerRunsAQtEventLoop)
{
    SingleThreadSynchronizeInvoke invoker(QStringLiteral("Loop::Invoker"));
    WaitableCounter fired;
    Probe probe;
    // Qt objects created by a routine get their timers and queued calls on the worker.
    struct Scheduler
    {
        void Schedule()
        {
            QTimer::singleShot(0, [this] {
                thread = QThread::currentThread();
                fired->Increment();
            });
        }
        WaitableCounter* fired = nullptr;
        std::atomic<QThread*> thread{nullptr};
    } scheduler;
    scheduler.fired = &fired;
    invoker.Invoke(Delegate<void()>(&scheduler, &Scheduler::Schedule));
    ASSERT_TRUE(fired.WaitFor(1));
    EXPECT_EQ(scheduler.thread.load(), invoker.Invoke(Delegate<QThread*()>(&probe, &Probe::CurrentThread)));
}

TEST(SingleThreadInvoker, QueuedEmptyDelegateCompletesWithDefaultResult)
{
    SingleThreadSynchronizeInvoke invoker(QStringLiteral("Empty::Invoker"));
    EXPECT_EQ(invoker.Invoke(Delegate<int()>()), 0);
    EXPECT_EQ(invoker.BeginInvoke(Delegate<QString(int)>(), 1)->GetResult(), QString());
    invoker.InvokeAsync(Delegate<void()>());
    Barrier(invoker);
}
