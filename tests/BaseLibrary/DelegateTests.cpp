/*
 * Tests delegates with several targets, their asynchronous calls and the events built on them. The
 * single-threaded tests let recorders and a static function append to one shared log, so the
 * targets reached and their order can be compared as a list. The threaded tests hold a worker's
 * call at a gate, look at the unfinished call, and then open the gate and wait for its result or
 * counter. The event tests change the subscriber list from inside a raise and from other threads.
 */
#include "System/Delegate.h"
#include "System/Event.h"

#include "ThreadTestSupport.h"

#include <QStringList>
#include <QThread>

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace Tovik::System;

namespace {

// A free function has no object to carry the log, so the fixture points this at its own list and
// clears it again in TearDown. While it is null, StaticSeven returns 7 without logging.
QStringList* staticLog = nullptr;

int StaticSeven()
{
    if (staticLog)
        staticLog->append(QStringLiteral("static"));
    return 7;
}

// Logs "name.method" for each logged call and returns a different number from each of those
// methods, which shows whose result a delegate passed on. The log pointer must be set before any
// method that logs, as it is used without a null check; Twice does not need it.
class Recorder
{
public:
    explicit Recorder(QString name)
        : name_(std::move(name))
    {
    }

    int A() { return Note(QStringLiteral("A"), 1); }
    int B() { return Note(QStringLiteral("B"), 2); }
    int Throws()
    {
        Note(QStringLiteral("throws"), 0);
        throw 42;
    }
    int Seven() { return Note(QStringLiteral("seven"), 7); }
    int Other() { return Note(QStringLiteral("other"), 8); }
    int Const() const
    {
        log->append(name_ + QStringLiteral(".const"));
        return 9;
    }
    void Twice(int& value) { value *= 2; }

    QStringList* log = nullptr;

private:
    int Note(const QString& what, int result)
    {
        log->append(name_ + QStringLiteral(".") + what);
        return result;
    }
    QString name_;
};

class DelegateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        one_.log = &log_;
        two_.log = &log_;
        staticLog = &log_;
    }
    void TearDown() override { staticLog = nullptr; }

    QStringList log_;
    Recorder one_{QStringLiteral("one")};
    Recorder two_{QStringLiteral("two")};
};

}

TEST_F(DelegateTest, EmptyVoidDoesNothingEmptyWithResultThrows)
{
    Delegate<void(int)> empty;
    EXPECT_TRUE(empty.IsEmpty());
    EXPECT_TRUE(!empty);
    empty(3);

    // With a result type there is nothing to return when no target exists, so the call throws,
    // while the void form above does nothing.
    Delegate<int()> withResult;
    try {
        withResult();
        FAIL() << "no exception";
    } catch (const InvalidCallException& e) {
        EXPECT_EQ(e.GetMessage(), QStringLiteral("An empty delegate is called"));
        // The Windows headers define GetMessage as a macro that becomes GetMessageW in Unicode
        // builds, so callers may arrive under either name and must get the same text.
        EXPECT_EQ(e.GetMessageW(), e.GetMessage());
    }
}

TEST_F(DelegateTest, CallsTargetsInOrderAndReturnsLastResult)
{
    Delegate<int()> d(&one_, &Recorder::A);
    d += Delegate<int()>(&StaticSeven);
    d += Delegate<int()>(&two_, &Recorder::B);
    d += Delegate<int()>(&one_, &Recorder::Const);
    // The targets return 1, 7, 2 and 9 in this order, and only the last result comes back.
    EXPECT_EQ(d(), 9);
    EXPECT_EQ(log_, (QStringList{"one.A", "static", "two.B", "one.const"}));
}

TEST_F(DelegateTest, ThrowingTargetStopsTheCall)
{
    Delegate<int()> d(&one_, &Recorder::A);
    d += Delegate<int()>(&one_, &Recorder::Throws);
    d += Delegate<int()>(&one_, &Recorder::B);
    EXPECT_THROW(d(), int);
    EXPECT_EQ(log_, (QStringList{"one.A", "one.throws"}));
}

TEST_F(DelegateTest, ReferenceArgumentIsSharedByTheTargets)
{
    Delegate<void(int&)> d(&one_, &Recorder::Twice);
    // Adding a delegate to itself doubles its entries. Both then work on the same variable: 3
    // becomes 6, then 12.
    d += d;
    int value = 3;
    d(value);
    EXPECT_EQ(value, 12);
}

TEST_F(DelegateTest, RemovalTakesOneMatchingEntryPerArgumentEntry)
{
    const Delegate<int()> oneA(&one_, &Recorder::A);
    Delegate<int()> d = oneA;
    d += oneA;
    d += Delegate<int()>(&two_, &Recorder::A);
    d += Delegate<int()>(&one_, &Recorder::B);
    d += Delegate<int()>(&StaticSeven);

    // Same method on another object, another method, another target kind: none of them match.
    struct Case
    {
        Delegate<int()> removed;
        QStringList left;
    };
    const std::vector<Case> cases = {
        {Delegate<int()>(&two_, &Recorder::Seven), {"one.A", "one.A", "two.A", "one.B", "static"}},
        {Delegate<int()>(&one_, &Recorder::A), {"one.A", "two.A", "one.B", "static"}},
        {Delegate<int()>(&one_, &Recorder::A), {"two.A", "one.B", "static"}},
        {Delegate<int()>(&one_, &Recorder::A), {"two.A", "one.B", "static"}},
        {Delegate<int()>(&StaticSeven), {"two.A", "one.B"}},
        {Delegate<int()>(&one_, &Recorder::Other), {"two.A", "one.B"}},
    };
    // The delegate is not rebuilt between cases, so each one starts from what the one before left.
    // The two "one.A" entries go one at a time, and the third attempt finds none and changes
    // nothing.
    for (const Case& c : cases) {
        d -= c.removed;
        log_.clear();
        d();
        EXPECT_EQ(log_, c.left);
    }
}

TEST_F(DelegateTest, CopiesAreIndependentAfterChange)
{
    Delegate<int()> d(&one_, &Recorder::A);
    const Delegate<int()> copy = d;
    d += Delegate<int()>(&one_, &Recorder::B);
    copy();
    EXPECT_EQ(log_, QStringList{"one.A"});
    // Removing the entry from d must not reach the copy, which still calls A and logs it a second
    // time.
    d -= Delegate<int()>(&one_, &Recorder::A);
    copy();
    EXPECT_EQ(log_, (QStringList{"one.A", "one.A"}));
}

namespace {

// Target for calls on other threads. The gates let a test stop the call at a known point, and the
// counter tells it when the call has finished with the worker's members. A test has to wait for
// that before its worker goes out of scope.
class Worker
{
public:
    QString Run(QString text)
    {
        thread = QThread::currentThread();
        started.Open();
        gate.Wait();
        // Comes after the last use of the other members; the return statement below touches only
        // the argument.
        finished.Increment();
        return text + QStringLiteral("!");
    }
    void Detached()
    {
        thread = QThread::currentThread();
        finished.Increment();
    }
    QString Plain() { return QStringLiteral("plain"); }
    QString AskOwnResult()
    {
        // Holds the call until the test has stored the result in own, which happens only after
        // BeginInvoke returns. Without the gate, own could still be null on the next step.
        gate.Wait();
        // Asking on the thread that produces the result must not wait for itself.
        const QString seen = own->GetResult();
        finished.Increment();
        return QStringLiteral("own:") + seen;
    }

    std::atomic<QThread*> thread{nullptr};
    Gate started;
    Gate gate;
    WaitableCounter finished;
    QSharedPointer<AsyncResult<QString>> own;
};

}

TEST(DelegateThreads, BeginInvokeReturnsBeforeTheTargetEndsAndKeepsCompleted)
{
    Worker worker;
    Delegate<QString(QString)> d(&worker, &Worker::Run);
    QSharedPointer<AsyncResult<QString>> result = d.BeginInvoke(QStringLiteral("hi"));
    ASSERT_TRUE(worker.started.Wait());
    // The target is still waiting at its gate, so BeginInvoke must have returned before the target
    // ended.
    EXPECT_EQ(worker.finished.Value(), 0);
    EXPECT_TRUE(result->InvokeRequired());
    worker.gate.Open();

    // Several waiters, each after completion, all see the result.
    std::vector<std::thread> waiters;
    std::atomic<int> seen{0};
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            if (result->GetResult() == QStringLiteral("hi!"))
                ++seen;
        });
    for (std::thread& t : waiters)
        t.join();
    EXPECT_EQ(seen.load(), 3);
    // Asked again after three other reads: fetching the result does not use it up.
    EXPECT_EQ(result->GetResult(), QStringLiteral("hi!"));
    EXPECT_NE(worker.thread.load(), QThread::currentThread());
}

TEST(DelegateThreads, DroppedResultDoesNotBreakTheRunningCall)
{
    Worker worker;
    Delegate<QString(QString)> d(&worker, &Worker::Run);
    // Drops the caller's reference while the call is still to finish, so the running call must
    // keep the result object alive for itself.
    d.BeginInvoke(QStringLiteral("x")).reset();
    ASSERT_TRUE(worker.started.Wait());
    worker.gate.Open();
    EXPECT_TRUE(worker.finished.WaitFor(1));
}

TEST(DelegateThreads, BeginInvokeOfEmptyDelegateCompletesWithDefault)
{
    Delegate<int()> empty;
    // Unlike a direct call, which throws, the asynchronous call of an empty delegate completes
    // with the default value.
    EXPECT_EQ(empty.BeginInvoke()->GetResult(), 0);
    Delegate<void()> emptyVoid;
    emptyVoid.BeginInvoke()->Wait();
}

TEST(DelegateThreads, GetResultOnItsOwnThreadReturnsAtOnce)
{
    Worker worker;
    Delegate<QString()> d(&worker, &Worker::AskOwnResult);
    worker.own = d.BeginInvoke();
    worker.gate.Open();
    // The inner GetResult ran before any result existed and returned an empty string, hence
    // nothing after "own:".
    EXPECT_EQ(worker.own->GetResult(), QStringLiteral("own:"));
    worker.own.reset();
}

TEST(DelegateThreads, DetachedAndNewThreadForms)
{
    Worker worker;
    EXPECT_TRUE(Delegate<void()>::BeginInvokeDetached(Delegate<void()>(&worker, &Worker::Detached)));
    // The detached form hands back no result object, so the counter is the only sign that the
    // target has run. It also guarantees that the thread pointer has been stored.
    ASSERT_TRUE(worker.finished.WaitFor(1));
    EXPECT_NE(worker.thread.load(), QThread::currentThread());

    EXPECT_EQ(
        Delegate<QString()>::InvokeInNewThread(Delegate<QString()>(&worker, &Worker::Plain)), QStringLiteral("plain"));
}

TEST(DelegateRecord, RecordWithoutEventNeverBlocks)
{
    // A default-constructed record has no call behind it that could complete it, so waiting would
    // never end; it returns the default value at once.
    AsyncResult<int> noEvent;
    EXPECT_EQ(noEvent.GetResult(), 0);
    AsyncResult<void> noEventVoid;
    noEventVoid.Wait();
}

namespace {

// Counts its calls and, if told to, changes the event from inside the handler. The counters are
// atomic because raises may come from another thread; the other fields are plain and are set while
// no raise is running.
class Subscriber
{
public:
    void Handle(int value)
    {
        calls.fetch_add(1);
        sum.fetch_add(value);
        if (event && unsubscribeSelf)
            *event -= Delegate<void(int)>(this, &Subscriber::Handle);
        if (event && addLate)
            *event += Delegate<void(int)>(late, &Subscriber::Handle);
    }

    std::atomic<int> calls{0};
    std::atomic<int> sum{0};
    Event<void(int)>* event = nullptr;
    bool unsubscribeSelf = false;
    bool addLate = false;
    Subscriber* late = nullptr;
};

}

TEST(EventTest, SubscribersChangingFromInsideARaiseAffectOnlyLaterRaises)
{
    Event<void(int)> event;
    EXPECT_TRUE(event.IsEmpty());
    Subscriber once, adder, late;
    once.event = &event;
    once.unsubscribeSelf = true;
    adder.event = &event;
    adder.addLate = true;
    adder.late = &late;
    event += Delegate<void(int)>(&once, &Subscriber::Handle);
    event += Delegate<void(int)>(&adder, &Subscriber::Handle);

    // During this raise one subscriber removes itself and another adds late. The raise keeps to
    // the targets it started with, so late is not called yet.
    event.Raise(5);
    EXPECT_EQ(once.calls.load(), 1);
    EXPECT_EQ(late.calls.load(), 0);

    // Otherwise the adder would subscribe late a second time in the next raise.
    adder.addLate = false;
    event.Raise(1);
    EXPECT_EQ(once.calls.load(), 1);
    EXPECT_EQ(adder.calls.load(), 2);
    EXPECT_EQ(late.calls.load(), 1);
}

TEST(EventTest, RaisingWhileOtherThreadsSubscribeAndUnsubscribeIsSafe)
{
    Event<void(int)> event;
    Subscriber steady;
    event += Delegate<void(int)>(&steady, &Subscriber::Handle);
    // The threads hold references to these elements, so the vector must keep its size until they
    // are joined.
    std::vector<Subscriber> churners(4);

    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (Subscriber& s : churners)
        threads.emplace_back([&event, &s, &stop] {
            // The flag is tested only between complete pairs, so a thread never ends with its
            // subscriber still added.
            while (!stop.load()) {
                event += Delegate<void(int)>(&s, &Subscriber::Handle);
                event -= Delegate<void(int)>(&s, &Subscriber::Handle);
            }
        });
    const int raises = 2000;
    std::thread raiser([&] {
        for (int i = 0; i < raises; ++i)
            event.Raise(1);
    });
    // The raiser is joined before stop is set, which keeps the subscriptions changing for as long
    // as the raises run.
    raiser.join();
    stop.store(true);
    for (std::thread& t : threads)
        t.join();

    // The exact count matters: a raise that lost the steady subscriber during a change, or called
    // it twice, would give a number other than 2000.
    EXPECT_EQ(steady.calls.load(), raises);
    // Every churner removed what it added: only the steady subscriber is left.
    event.Raise(1);
    EXPECT_EQ(steady.calls.load(), raises + 1);
    event -= Delegate<void(int)>(&steady, &Subscriber::Handle);
    EXPECT_TRUE(event.IsEmpty());
}
