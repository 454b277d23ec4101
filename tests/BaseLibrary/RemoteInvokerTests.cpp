#include "Communication/FrameBuffer.h"
#include "Communication/RemoteInvoker.h"
#include "System/SingleThreadSynchronizeInvoke.h"

#include "Platform/Thread.h"

#include "EventWaits.h"
#include "Frames.h"
#include "RemoteTestSupport.h"

#include <QSet>
#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <functional>
#include <future>
#include <new>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

using namespace Tovik::Communication;
using Tovik::System::Delegate;
using Tovik::System::SingleThreadSynchronizeInvoke;

namespace {

QByteArray Bytes(const QSharedPointer<ProtocolMessage>& message)
{
    return QByteArray(message->GetBuffer(), message->GetBufferLen());
}

// A transport that records what it is asked to send and delivers payloads on the test's thread.
class FakeProtocol : public Protocol
{
public:
    void Start() override { }
    void Disconnect() override { disconnects.Add(1); }
    void SetDisposedDelegate(const Delegate<void()>&) override { }
    bool SendMessage(QSharedPointer<ProtocolMessage> message) override
    {
        requests.Add(Bytes(message));
        if (onSend)
            onSend(Bytes(message));
        return sendSucceeds;
    }
    void SendMessageAsync(QSharedPointer<ProtocolMessage> message) override { oneWay.Add(Bytes(message)); }
    QSharedPointer<Tovik::System::AsyncResult<bool>> BeginSendMessage(QSharedPointer<ProtocolMessage> message) override
    {
        oneWay.Add(Bytes(message));
        return QSharedPointer<Tovik::System::AsyncResult<bool>>::create();
    }

    void Deliver(const QByteArray& payload)
    {
        ProtocolMessage message;
        message.AppendBuffer(payload);
        OnMessageReceived(message);
    }

    bool sendSucceeds = true;
    std::function<void(const QByteArray&)> onSend;
    Recorder<QByteArray> requests; // synchronous sends: calls with result
    Recorder<QByteArray> oneWay;   // queued sends: one-way calls and replies
    Recorder<int> disconnects;
};

class TestInvoker : public RemoteInvoker
{
public:
    TestInvoker()
        : worker(QStringLiteral("TestInvoker::Invoker"))
    {
    }
    ~TestInvoker() override { worker.Dispose(false); }

    using RemoteInvoker::SetProtocol;

    SingleThreadSynchronizeInvoke worker;
    Recorder<QString> calls;
    int initCallbacks = 0;

protected:
    void InitCallbacks() override
    {
        ++initCallbacks;
        RegisterCallback(QStringLiteral("Store"), nullptr, &TestInvoker::Store);
        RegisterCallback(QStringLiteral("Posted"), &worker, &TestInvoker::Posted);
        RegisterCallback(QStringLiteral("Answer"), nullptr, &TestInvoker::Answer);
        RegisterCallback(QStringLiteral("Six"), &worker, &TestInvoker::Six);
        RegisterCallback(QStringLiteral("Ask"), &worker, &TestInvoker::Ask);
    }

private:
    void Store(const QString& text, qint32 number)
    {
        calls.Add(QStringLiteral("Store %1 %2 on %3").arg(text).arg(number).arg(Platform::Thread::CurrentId()));
    }
    void Posted(QString text)
    {
        calls.Add(QStringLiteral("Posted %1 on %2").arg(text).arg(Platform::Thread::CurrentId()));
    }
    qint32 Answer(qint32 question) { return question * 2; }
    QString Ask(qint32 question)
    {
        calls.Add(QStringLiteral("Ask %1 on %2").arg(question).arg(Platform::Thread::CurrentId()));
        return QStringLiteral("pin");
    }
    void Six(const QString& a, qint32 b, bool c, const QStringList& d, double e, quint64 f)
    {
        calls.Add(QStringLiteral("Six %1 %2 %3 %4 %5 %6")
                      .arg(a)
                      .arg(b)
                      .arg(int(c))
                      .arg(d.join(QLatin1Char(',')))
                      .arg(e)
                      .arg(f));
    }
};

// Another handler of the protocol's messages: records whether a handler before it took each one.
struct Observer
{
    Recorder<bool>* seen;
    void Run(const QString&, ProtocolMessage&, bool& handled) { seen->Add(handled); }
};

// The head every remote call starts with, then whatever the case appends.
QByteArray Call(
    quint32 kind, qint32 id, const QString& name, const std::function<void(ProtocolMessage&)>& args = nullptr)
{
    ProtocolMessage message;
    message << QStringLiteral("RemoteInvoker") << kind << id << name;
    if (args)
        args(message);
    return QByteArray(message.GetBuffer(), message.GetBufferLen());
}

QByteArray Utf16(const char* text)
{
    const QString s = QString::fromLatin1(text);
    return QByteArray(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
}

class RemoteInvokerTest : public LoggedTest
{
protected:
    RemoteInvokerTest()
        : fake(QSharedPointer<FakeProtocol>::create())
    {
        invoker.SetProtocol(fake);
    }

    QSharedPointer<FakeProtocol> fake;
    TestInvoker invoker;
};

}

TEST_F(RemoteInvokerTest, OneWayCallHasTheExactWireForm)
{
    invoker.InvokeAsync(QStringLiteral("X"));
    invoker.InvokeAsync(QStringLiteral("Op"), QStringLiteral("pin"), qint32(-2), true);
    ASSERT_EQ(2, fake->oneWay.Count());

    QByteArray expected = QByteArray::fromHex("1a000000") + Utf16("RemoteInvoker")
        + QByteArray::fromHex("00000000"
                              "00000000"
                              "02000000")
        + Utf16("X");
    EXPECT_EQ(expected.toHex(), fake->oneWay.Values()[0].toHex());
    expected = Call(0, 0, QStringLiteral("Op")) + QByteArray::fromHex("06000000") + Utf16("pin")
        + QByteArray::fromHex("feffffff"
                              "01");
    EXPECT_EQ(expected.toHex(), fake->oneWay.Values()[1].toHex());
}

TEST_F(RemoteInvokerTest, IncomingCallsRunTheirMemberAndRequestsAreAnswered)
{
    const QString here = QString::number(Platform::Thread::CurrentId());
    fake->Deliver(
        Call(0, 0, QStringLiteral("Store"), [](ProtocolMessage& m) { m << QStringLiteral("abc") << qint32(5); }));
    fake->Deliver(Call(1, 9, QStringLiteral("Posted"), [](ProtocolMessage& m) { m << QStringLiteral("later"); }));
    fake->Deliver(Call(1, 10, QStringLiteral("Answer"), [](ProtocolMessage& m) { m << qint32(21); }));

    ASSERT_TRUE(invoker.calls.WaitForCount(2));
    EXPECT_EQ(QStringLiteral("Store abc 5 on ") + here, invoker.calls.Values()[0]);
    // With an invoker the member runs on that invoker's thread.
    EXPECT_TRUE(invoker.calls.Values()[1].startsWith(QStringLiteral("Posted later on ")));
    EXPECT_FALSE(invoker.calls.Values()[1].endsWith(QStringLiteral(" on ") + here));

    ASSERT_EQ(2, fake->oneWay.Count());
    EXPECT_EQ(Call(2, 9, QStringLiteral("Posted")), fake->oneWay.Values()[0]);
    EXPECT_EQ(
        Call(2, 10, QStringLiteral("Answer"), [](ProtocolMessage& m) { m << qint32(42); }), fake->oneWay.Values()[1]);
    EXPECT_EQ(0, fake->disconnects.Count());
    EXPECT_EQ(1, invoker.initCallbacks);
}

// The receive thread waits for the invoker to run the member, so the reply leaves with its result.
TEST_F(RemoteInvokerTest, RequestOfAMemberWithResultOnAnInvokerIsAnsweredAfterItRan)
{
    const QString here = QString::number(Platform::Thread::CurrentId());
    fake->Deliver(Call(1, 11, QStringLiteral("Ask"), [](ProtocolMessage& m) { m << qint32(7); }));

    ASSERT_EQ(1, invoker.calls.Count());
    EXPECT_TRUE(invoker.calls.Values()[0].startsWith(QStringLiteral("Ask 7 on ")));
    EXPECT_FALSE(invoker.calls.Values()[0].endsWith(QStringLiteral(" on ") + here));
    ASSERT_EQ(1, fake->oneWay.Count());
    EXPECT_EQ((Call(2, 11, QStringLiteral("Ask")) + QByteArray::fromHex("06000000") + Utf16("pin")).toHex(),
        fake->oneWay.Values()[0].toHex());
    EXPECT_EQ(0, fake->disconnects.Count());
}

TEST_F(RemoteInvokerTest, SixArgumentsTravelInOrderToAMemberRunOnItsInvoker)
{
    invoker.InvokeAsync(QStringLiteral("Six"), QStringLiteral("a"), qint32(-7), true,
        QStringList{QStringLiteral("x"), QStringLiteral("y")}, 2.5, quint64(1) << 40);
    ASSERT_EQ(1, fake->oneWay.Count());
    fake->Deliver(fake->oneWay.Values()[0]);
    ASSERT_TRUE(invoker.calls.WaitForCount(1));
    EXPECT_EQ(QStringLiteral("Six a -7 1 x,y 2.5 1099511627776"), invoker.calls.Values()[0]);
}

TEST_F(RemoteInvokerTest, OtherHandlersPayloadsAreLeftAloneButStillInitialiseCallbacksOnce)
{
    Recorder<bool> seen;
    Observer observer{&seen};
    fake->MessageReceived += Delegate<void(const QString&, ProtocolMessage&, bool&)>(&observer, &Observer::Run);

    for (const char* handler : {"Other", "remoteInvoker", "RemoteInvoker ", ""}) {
        ProtocolMessage message;
        message << QString::fromLatin1(handler) << quint32(0) << qint32(0) << QStringLiteral("Store");
        fake->Deliver(QByteArray(message.GetBuffer(), message.GetBufferLen()));
    }
    fake->Deliver(QByteArray());
    EXPECT_EQ((QList<bool>{false, false, false, false, false}), seen.Values());
    EXPECT_EQ(1, invoker.initCallbacks);
    EXPECT_EQ(0, invoker.calls.Count());
    EXPECT_EQ(0, fake->disconnects.Count());
    EXPECT_TRUE(Log().contains(QStringLiteral("FakeProtocol: Message is corrupted!!!")));
}

TEST_F(RemoteInvokerTest, MalformedCallsAreLoggedAndEndTheLinkWithoutReply)
{
    const QByteArray secret = Utf16("secret-pin");
    const struct
    {
        const char* what;
        QByteArray payload;
        QString logged;
    } cases[] = {
        {"header cut short", Call(0, 0, QString()).left(30) + "\x01\x02",
            QStringLiteral("Cannot deserialize remote delegate name!!!")},
        {"unknown kind", Call(3, 0, QStringLiteral("Store")), QStringLiteral("Incorrect remote call kind!!!")},
        {"reply nobody waits for", Call(2, 0, QStringLiteral("Store")),
            QStringLiteral("Request with ID = 0 not found!!!")},
        {"unknown operation", Call(1, 4, QStringLiteral("Nope")), QStringLiteral("Callback for Nope not found!!!")},
        {"arguments cut short",
            Call(1, 5, QStringLiteral("Store"),
                [](ProtocolMessage& m) { m << QStringLiteral("secret-pin") << qint8(1); }),
            QStringLiteral("Cannot deserialize callback for Store!!! Data: 25 bytes")},
        {"no arguments at all", Call(0, 0, QStringLiteral("Posted")),
            QStringLiteral("Cannot deserialize callback for Posted!!! Data: 0 bytes")},
    };
    int disconnects = 0;
    for (const auto& c : cases) {
        fake->Deliver(c.payload);
        EXPECT_EQ(++disconnects, fake->disconnects.Count()) << c.what;
        EXPECT_TRUE(Log().contains(QStringLiteral("TestInvoker: ") + c.logged)) << c.what;
    }
    EXPECT_EQ(0, fake->oneWay.Count());
    EXPECT_EQ(0, invoker.calls.Count());
    // Arguments may carry PINs: neither their text nor their bytes in hex reach the log.
    const QString text = Log();
    EXPECT_FALSE(text.contains(QStringLiteral("secret-pin")));
    EXPECT_FALSE(text.contains(QString::fromLatin1(secret.toHex())));
}

// Arguments must fill the call exactly: bytes short of them or past them are refused alike, before
// the member runs, and end the link without a reply.
TEST_F(RemoteInvokerTest, CallsRunOnlyWhenTheirArgumentsFillTheMessageExactly)
{
    const QString store = QStringLiteral("Store");
    const QString answer = QStringLiteral("Answer");
    const struct
    {
        const char* what;
        QByteArray payload;
        bool runs;
    } cases[] = {
        {"one-way exact", Call(0, 0, store, [](ProtocolMessage& m) { m << QStringLiteral("abc") << qint32(5); }), true},
        {"one-way short", Call(0, 0, store, [](ProtocolMessage& m) { m << QStringLiteral("abc") << qint16(5); }),
            false},
        {"one-way one byte extra",
            Call(0, 0, store, [](ProtocolMessage& m) { m << QStringLiteral("abc") << qint32(5) << qint8(0); }), false},
        {"request exact", Call(1, 1, answer, [](ProtocolMessage& m) { m << qint32(21); }), true},
        {"request short", Call(1, 2, answer, [](ProtocolMessage& m) { m << qint16(21); }), false},
        {"request one byte extra", Call(1, 3, answer, [](ProtocolMessage& m) { m << qint32(21) << qint8(0); }), false},
    };
    for (const auto& c : cases) {
        const int calls = invoker.calls.Count();
        const int replies = fake->oneWay.Count();
        const int disconnects = fake->disconnects.Count();
        const bool request = QByteArray(c.what).startsWith("request");
        fake->Deliver(c.payload);
        EXPECT_EQ(disconnects + (c.runs ? 0 : 1), fake->disconnects.Count()) << c.what;
        EXPECT_EQ(replies + (c.runs && request ? 1 : 0), fake->oneWay.Count()) << c.what;
        EXPECT_EQ(calls + (c.runs && !request ? 1 : 0), invoker.calls.Count()) << c.what;
    }
    EXPECT_EQ(Call(2, 1, answer, [](ProtocolMessage& m) { m << qint32(42); }), fake->oneWay.Values().last());
    const QString log = Log();
    EXPECT_EQ(2, log.count(QStringLiteral("TestInvoker: Cannot deserialize callback for Store!!!")));
    EXPECT_EQ(2, log.count(QStringLiteral("TestInvoker: Cannot deserialize callback for Answer!!!")));
}

TEST_F(RemoteInvokerTest, CallWithResultCompletesOnItsReplyOnlyOnce)
{
    QSharedPointer<RemoteAsyncResult<void>> pending = invoker.BeginInvoke<void>(QStringLiteral("Op"), qint32(3));
    EXPECT_TRUE(pending->sent);
    EXPECT_FALSE(pending->IsCompleted());
    ASSERT_EQ(1, fake->requests.Count());
    EXPECT_EQ(Call(1, 1, QStringLiteral("Op"), [](ProtocolMessage& m) { m << qint32(3); }), fake->requests.Values()[0]);

    fake->Deliver(Call(2, 1, QStringLiteral("Op")));
    EXPECT_TRUE(pending->IsCompleted());
    EXPECT_TRUE(pending->succeeded);

    fake->Deliver(Call(2, 1, QStringLiteral("Op")));
    EXPECT_EQ(1, fake->disconnects.Count());
    EXPECT_TRUE(Log().contains(QStringLiteral("TestInvoker: Request with ID = 1 not found!!!")));
}

TEST_F(RemoteInvokerTest, ReplyArrivingBeforeTheSendReturnsStillCompletesTheCall)
{
    fake->onSend = [this](const QByteArray& request) {
        ProtocolMessage m;
        m.AppendBuffer(request);
        QString handler, name;
        quint32 kind;
        qint32 id;
        m >> handler >> kind >> id >> name;
        fake->Deliver(Call(2, id, name, [](ProtocolMessage& r) { r << qint32(42); }));
    };
    QSharedPointer<RemoteResult<qint32>> result = invoker.Invoke<qint32>(QStringLiteral("Answer"));
    EXPECT_TRUE(result->sent);
    EXPECT_TRUE(result->succeeded);
    EXPECT_EQ(42, result->result);
}

// A result whose reading fails as memory running out would: not a SerializationException.
struct Unreadable
{
};

ProtocolMessage& operator>>(ProtocolMessage&, Unreadable&) { throw std::bad_alloc(); }

TEST_F(RemoteInvokerTest, UnreadableResultEndsTheLinkAndReleasesTheCallerWhateverTheFailure)
{
    QSharedPointer<RemoteAsyncResult<qint32>> shortResult = invoker.BeginInvoke<qint32>(QStringLiteral("Answer"));
    fake->Deliver(Call(2, 1, QStringLiteral("Answer"), [](ProtocolMessage& m) { m << qint8(1); }));
    EXPECT_TRUE(shortResult->IsCompleted());
    EXPECT_FALSE(shortResult->succeeded);
    EXPECT_EQ(1, fake->disconnects.Count());

    Recorder<bool> outcome;
    std::thread caller([&] { outcome.Add(invoker.Invoke<Unreadable>(QStringLiteral("Answer"))->succeeded); });
    ASSERT_TRUE(fake->requests.WaitForCount(2));
    EXPECT_NO_THROW(fake->Deliver(Call(2, 2, QStringLiteral("Answer"))));
    const bool released = outcome.WaitForCount(1);
    if (!released)
        invoker.SetProtocol(QSharedPointer<Protocol>());
    caller.join();
    EXPECT_TRUE(released);
    EXPECT_EQ(QList<bool>{false}, outcome.Values());
    EXPECT_EQ(2, fake->disconnects.Count());
    EXPECT_EQ(2, Log().count(QStringLiteral("TestInvoker: Cannot deserialize response result!!!")));
}

TEST_F(RemoteInvokerTest, UnsentCallFailsAtOnceAndItsIdIsNotReused)
{
    fake->sendSucceeds = false;
    QSharedPointer<RemoteResult<void>> result = invoker.Invoke<void>(QStringLiteral("Op"));
    EXPECT_FALSE(result->sent);
    EXPECT_FALSE(result->succeeded);

    fake->sendSucceeds = true;
    invoker.BeginInvoke<void>(QStringLiteral("Op"));
    ASSERT_EQ(2, fake->requests.Count());
    EXPECT_EQ(Call(1, 2, QStringLiteral("Op")), fake->requests.Values()[1]);
    // Nothing was left pending by the failed call.
    fake->Deliver(Call(2, 1, QStringLiteral("Op")));
    EXPECT_TRUE(Log().contains(QStringLiteral("Request with ID = 1 not found!!!")));
}

TEST_F(RemoteInvokerTest, UnbindingReleasesEveryWaiterWithoutSuccess)
{
    Recorder<QString> outcomes;
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i)
        callers.emplace_back([&] {
            auto result = invoker.Invoke<void>(QStringLiteral("Op"));
            outcomes.Add(QStringLiteral("%1 %2").arg(int(result->sent)).arg(int(result->succeeded)));
        });
    ASSERT_TRUE(fake->requests.WaitForCount(3));
    EXPECT_EQ(0, outcomes.Count());

    invoker.SetProtocol(QSharedPointer<Protocol>());
    EXPECT_EQ(nullptr, invoker.GetProtocol());
    EXPECT_TRUE(fake->MessageReceived.IsEmpty());
    ASSERT_TRUE(outcomes.WaitForCount(3));
    for (auto& caller : callers)
        caller.join();
    EXPECT_EQ((QList<QString>{QStringLiteral("1 0"), QStringLiteral("1 0"), QStringLiteral("1 0")}), outcomes.Values());

    // Unbound, a call with result is simply not sent; after rebinding the ids go on.
    EXPECT_FALSE(invoker.Invoke<void>(QStringLiteral("Op"))->sent);
    invoker.SetProtocol(fake);
    invoker.BeginInvoke<void>(QStringLiteral("Op"));
    EXPECT_EQ(Call(1, 5, QStringLiteral("Op")), fake->requests.Values().last());
}

TEST_F(RemoteInvokerTest, ConcurrentCallersGetDistinctConsecutiveIds)
{
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                invoker.BeginInvoke<void>(QStringLiteral("Op"));
        });
    for (auto& caller : callers)
        caller.join();
    QSet<qint32> ids;
    for (const QByteArray& request : fake->requests.Values())
        ids.insert(qFromLittleEndian<qint32>(request.constData() + 4 + 26 + 4));
    EXPECT_EQ(200, ids.size());
    EXPECT_TRUE(ids.contains(1) && ids.contains(200));
}

TEST(RemoteInvokerLifetimeTest, DestroyedInvokerUnhooksFromItsProtocol)
{
    auto fake = QSharedPointer<FakeProtocol>::create();
    {
        TestInvoker invoker;
        invoker.SetProtocol(fake);
        EXPECT_FALSE(fake->MessageReceived.IsEmpty());
    }
    EXPECT_TRUE(fake->MessageReceived.IsEmpty());
    fake->Deliver(Call(0, 0, QStringLiteral("Store")));
}

namespace {

// An invoker whose operations run on the thread that delivers (or on its worker) and hold there
// until the test lets them go, or destroy the invoker themselves.
class MortalInvoker : public RemoteInvoker
{
public:
    MortalInvoker(Recorder<int>& entered, Recorder<int>& going, SingleThreadSynchronizeInvoke& worker)
        : worker_(&worker)
        , entered_(&entered)
        , going_(&going)
    {
    }
    ~MortalInvoker() override { going_->Add(1); }

    using RemoteInvoker::SetProtocol;

protected:
    void InitCallbacks() override
    {
        RegisterCallback(QStringLiteral("Hold"), nullptr, &MortalInvoker::Hold);
        RegisterCallback(QStringLiteral("Quit"), nullptr, &MortalInvoker::Quit);
        RegisterCallback(QStringLiteral("QuitAnswering"), nullptr, &MortalInvoker::QuitAnswering);
        RegisterCallback(QStringLiteral("QuitOnWorker"), worker_, &MortalInvoker::QuitAnswering);
    }

private:
    // Holds until the invoker's destruction has begun on another thread; touches nothing of this
    // object afterwards.
    qint32 Hold()
    {
        Recorder<int>* going = going_;
        entered_->Add(1);
        EXPECT_TRUE(going->WaitForCount(1));
        return 7;
    }
    void Quit() { delete this; }
    qint32 QuitAnswering()
    {
        delete this;
        return 7;
    }

    SingleThreadSynchronizeInvoke* worker_;
    Recorder<int>* entered_;
    Recorder<int>* going_;
};

}

// The receive thread is inside the invoker's handler when another thread destroys the invoker: the
// destruction returns only once that raise is over.
TEST(RemoteInvokerLifetimeTest, DestructionWaitsForAHandlerRunningOnAnotherThread)
{
    auto fake = QSharedPointer<FakeProtocol>::create();
    SingleThreadSynchronizeInvoke worker(QStringLiteral("MortalInvoker::Invoker"));
    Recorder<int> entered, going;
    auto* invoker = new MortalInvoker(entered, going, worker);
    invoker->SetProtocol(fake);
    // Called by the same raise, after the invoker's handler.
    Recorder<bool> after;
    Observer observer{&after};
    fake->MessageReceived += Delegate<void(const QString&, ProtocolMessage&, bool&)>(&observer, &Observer::Run);

    std::thread receive([&] { fake->Deliver(Call(1, 3, QStringLiteral("Hold"))); });
    const bool held = entered.WaitForCount(1);
    if (!held)
        going.Add(1);
    delete invoker;
    EXPECT_EQ(QList<bool>{true}, after.Values());
    receive.join();
    ASSERT_TRUE(held);
    EXPECT_EQ(0, fake->disconnects.Count());
}

// An operation may destroy its own invoker, on the receive thread or on the invoker's thread while
// the receive thread waits for it: nothing waits for itself, and nothing touches the invoker after.
TEST(RemoteInvokerLifetimeTest, AnInvokerDestroyedByItsOwnOperationIsLeftAlone)
{
    const struct
    {
        quint32 kind;
        const char* name;
    } cases[] = {{0, "Quit"}, {1, "QuitAnswering"}, {1, "QuitOnWorker"}};
    SingleThreadSynchronizeInvoke worker(QStringLiteral("MortalInvoker::Invoker"));
    for (const auto& c : cases) {
        auto fake = QSharedPointer<FakeProtocol>::create();
        Recorder<int> entered, going;
        auto* invoker = new MortalInvoker(entered, going, worker);
        invoker->SetProtocol(fake);
        fake->Deliver(Call(c.kind, 1, QString::fromLatin1(c.name)));
        EXPECT_EQ(1, going.Count()) << c.name;
        EXPECT_TRUE(fake->MessageReceived.IsEmpty()) << c.name;
        EXPECT_EQ(0, fake->disconnects.Count()) << c.name;
    }
}

namespace {

void BlockUntil(Recorder<int>* go) { EXPECT_TRUE(go->WaitForCount(1)); }
void Ignore() { }

// Unbinds itself from a call run on its worker.
class UnbindingInvoker : public RemoteInvoker
{
public:
    UnbindingInvoker(SingleThreadSynchronizeInvoke& worker, Recorder<int>& unbound)
        : worker_(&worker)
        , unbound_(&unbound)
    {
    }

    using RemoteInvoker::SetProtocol;

protected:
    void InitCallbacks() override
    {
        RegisterCallback(QStringLiteral("Posted"), worker_, &Ignore);
        RegisterCallback(QStringLiteral("Unbind"), worker_, &UnbindingInvoker::Unbind);
    }

private:
    void Unbind()
    {
        SetProtocol(QSharedPointer<Protocol>());
        unbound_->Add(1);
    }

    SingleThreadSynchronizeInvoke* worker_;
    Recorder<int>* unbound_;
};

}

// The receive thread is held back by the worker's backlog when the worker unbinds the invoker: the
// unbinding waits for that thread, which lets go since nothing is bound any more.
TEST(RemoteInvokerLifetimeTest, UnbindingFromTheWorkerReleasesAReceiveThreadHeldByItsBacklog)
{
    auto fake = QSharedPointer<FakeProtocol>::create();
    // With the worker's blocked call, the last of them brings the backlog over the limit.
    const int messages = int(RemoteInvoker::kMaxBacklog);
    Recorder<bool> seen;
    Recorder<int> go, unbound;
    // Subscribed first: it sees each message before the invoker's handler does.
    Observer observer{&seen};
    fake->MessageReceived += Delegate<void(const QString&, ProtocolMessage&, bool&)>(&observer, &Observer::Run);
    auto* worker = new SingleThreadSynchronizeInvoke(QStringLiteral("UnbindingInvoker::Worker"));
    auto* invoker = new UnbindingInvoker(*worker, unbound);
    invoker->SetProtocol(fake);
    worker->InvokeAsync(Delegate<void(Recorder<int>*)>(&BlockUntil), &go);

    std::thread receive([&] {
        fake->Deliver(Call(0, 0, QStringLiteral("Unbind")));
        for (int i = 1; i < messages; ++i)
            fake->Deliver(Call(0, 0, QStringLiteral("Posted")));
    });
    // The last message's raise has begun and the backlog is over the limit: it waits in there.
    EXPECT_TRUE(seen.WaitForCount(messages));
    go.Add(1);
    const bool done = unbound.WaitForCount(1);
    EXPECT_TRUE(done);
    if (!done) {
        // Both threads wait for each other: leave them be.
        receive.detach();
        return;
    }
    receive.join();
    EXPECT_EQ(nullptr, invoker->GetProtocol());
    delete invoker;
    delete worker;
}

namespace {

// A client invoker over a real pipe, whose other end the test plays frame by frame. Once the link
// has carried one call, a caller waiting for its reply reads the link itself.
class LentLinkTest : public LoggedTest
{
protected:
    void SetUp() override
    {
        LoggedTest::SetUp();
        listener = Platform::Pipes::Listen(QStringLiteral("Lent_Pipe"));
        ASSERT_TRUE(listener);
        link = PipeProtocol::Connect(QStringLiteral("Lent_Pipe"));
        ASSERT_TRUE(link);
        server = listener->Accept();
        ASSERT_TRUE(server);
        invoker.SetProtocol(link);
        link->Start();
        // A first look at the link makes it lendable, also when the first reply comes before its
        // caller waits; the receive thread lends it once the read it is in has returned.
        link->ReadForReply([](ProtocolMessage&) { return false; }, [](ProtocolMessage&) {}, [] { return true; }, 0);
        // The first call's reply comes through the receive thread, which then lends the link.
        auto first = std::async(std::launch::async, [this] { return Ask(1); });
        Answer(NextRequestId(), 2);
        ASSERT_EQ(2, first.get());
    }
    void TearDown() override
    {
        invoker.SetProtocol(QSharedPointer<Protocol>());
        LoggedTest::TearDown();
    }

    qint32 Ask(qint32 question)
    {
        QSharedPointer<RemoteResult<qint32>> result = invoker.Invoke<qint32>(QStringLiteral("Answer"), question);
        return result->succeeded ? result->result : -1;
    }
    // The id of the next request the client sends.
    qint32 NextRequestId()
    {
        char header[4];
        if (!ReadAll(header, 4))
            return -1;
        QByteArray payload(int(qFromLittleEndian<quint32>(header)), '\0');
        if (!ReadAll(payload.data(), payload.size()))
            return -1;
        ProtocolMessage message;
        message.AppendBuffer(payload);
        QString handler;
        quint32 kind = 0;
        qint32 id = 0;
        message >> handler >> kind >> id;
        EXPECT_EQ(quint32(REMOTE_CALL_KIND_Request), kind);
        return id;
    }
    static QByteArray Reply(qint32 id, qint32 value)
    {
        return Frame(Call(REMOTE_CALL_KIND_Response, id, QStringLiteral("Answer"),
            [value](ProtocolMessage& message) { message << value; }));
    }
    static QByteArray Store(const QString& text)
    {
        return Frame(Call(REMOTE_CALL_KIND_Async, 0, QStringLiteral("Store"),
            [&text](ProtocolMessage& message) { message << text << qint32(0); }));
    }
    void Answer(qint32 id, qint32 value) { Send(Reply(id, value)); }
    void Send(const QByteArray& bytes) { ASSERT_TRUE(server->Write(bytes.constData(), size_t(bytes.size()))); }
    bool ReadAll(char* into, int size)
    {
        for (int got = 0; got < size;) {
            const long n = server->Read(into + got, size_t(size - got));
            if (n <= 0)
                return false;
            got += int(n);
        }
        return true;
    }
    QStringList Stored()
    {
        QStringList texts;
        for (const QString& call : invoker.calls.Values())
            texts << call.section(QLatin1Char(' '), 1, 1);
        return texts;
    }

    // A caller holds the link once it waits for the stream itself: no other wait of a caller
    // polls, and the kernel shows the system call a thread waits in.
    static bool WaitsAsBorrower(pid_t thread) { return WaitsIn(thread, {SYS_poll, SYS_ppoll}); }
    static bool WaitsIn(pid_t thread, std::initializer_list<long> calls)
    {
        QFile file(QStringLiteral("/proc/self/task/%1/syscall").arg(thread));
        if (thread == 0 || !file.open(QIODevice::ReadOnly))
            return false;
        bool waits = false;
        const long call = file.readAll().split(' ').value(0).toLong(&waits);
        return waits && std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    // The receive thread's id, from a call it runs.
    pid_t ReceiveThread()
    {
        const int before = invoker.calls.Count();
        Send(Store(QStringLiteral("who")));
        if (!invoker.calls.WaitForCount(before + 1))
            return 0;
        return pid_t(invoker.calls.Values().value(before).section(QLatin1Char(' '), -1).toInt());
    }

    std::unique_ptr<Platform::PipeListener> listener;
    QSharedPointer<Protocol> link;
    std::unique_ptr<Platform::PipeStream> server;
    TestInvoker invoker;
};

}

// The peer's calls that come before a reply run, in order, before the caller has its result, and
// one that comes alone while the caller reads the link runs at once.
TEST_F(LentLinkTest, CallsBeforeTheReplyRunFirstWhileTheCallerReadsTheLink)
{
    auto asked = std::async(std::launch::async, [this] { return Ask(3); });
    const qint32 id = NextRequestId();
    Send(Store(QStringLiteral("alone")));
    ASSERT_TRUE(invoker.calls.WaitForCount(1));
    Send(Store(QStringLiteral("before")) + Store(QStringLiteral("then")) + Reply(id, 6));
    EXPECT_EQ(6, asked.get());
    EXPECT_EQ(QStringList({QStringLiteral("alone"), QStringLiteral("before"), QStringLiteral("then")}), Stored());

    // The receive thread reads on after the reply: a call with nobody waiting still runs.
    Send(Store(QStringLiteral("after")));
    ASSERT_TRUE(invoker.calls.WaitForCount(4));
}

// A caller that fills the buffer with frames that are not its reply gives all of it back: the
// receive thread hands them out and reads on, rather than taking a read into no room for the end.
TEST_F(LentLinkTest, ABufferACallerFilledIsHandedOutAndTheLinkReadOn)
{
    const QByteArray first = Store(QString(30, QLatin1Char('a')));
    const QByteArray second = Store(QStringLiteral("second"));
    const int capacity = FrameBuffer::kInitialCapacity;
    ASSERT_LE(first.size(), capacity);
    ASSERT_GT(first.size() + second.size(), capacity);
    int looks = 0;
    // From its second look on, the link is the caller's: the frames come while it reads.
    const Protocol::LentRead read = link->ReadForReply([](ProtocolMessage&) { return false; },
        [](ProtocolMessage&) {},
        [&] {
            if (++looks == 2)
                Send(first + second);
            return false;
        },
        20000);
    EXPECT_EQ(Protocol::LentRead::Returned, read);
    ASSERT_TRUE(invoker.calls.WaitForCount(2));
    EXPECT_EQ(QStringList({QString(30, QLatin1Char('a')), QStringLiteral("second")}), Stored());

    auto asked = std::async(std::launch::async, [this] { return Ask(4); });
    Answer(NextRequestId(), 8);
    EXPECT_EQ(8, asked.get());
}

// Two callers on one link, answered in the other order: each gets its own result.
TEST_F(LentLinkTest, EachCallerGetsItsOwnReplyWhateverTheirOrder)
{
    for (const bool oneWrite : {true, false}) {
        auto low = std::async(std::launch::async, [this] { return Ask(10); });
        const qint32 first = NextRequestId();
        auto high = std::async(std::launch::async, [this] { return Ask(20); });
        const qint32 second = NextRequestId();
        if (oneWrite) {
            Send(Reply(second, 200) + Reply(first, 100));
        } else {
            Answer(second, 200);
            EXPECT_EQ(200, high.get());
            Answer(first, 100);
        }
        EXPECT_EQ(100, low.get()) << oneWrite;
        if (oneWrite) {
            EXPECT_EQ(200, high.get());
        }
    }
}

// A caller that stops waiting, or is let go while it waits, leaves the link to the receive thread.
TEST_F(LentLinkTest, ACallerThatStopsWaitingLeavesTheLinkReadOn)
{
    QSharedPointer<RemoteAsyncResult<qint32>> pending = invoker.BeginInvoke<qint32>(QStringLiteral("Answer"), 5);
    const qint32 id = NextRequestId();
    EXPECT_FALSE(RemoteInvoker::WaitWithin(*pending, 100));
    Send(Store(QStringLiteral("late")));
    ASSERT_TRUE(invoker.calls.WaitForCount(1));
    Answer(id, 10);
    ASSERT_TRUE(RemoteInvoker::WaitWithin(*pending, 20000));
    EXPECT_EQ(10, pending->GetResult());

    std::atomic<pid_t> caller{0};
    auto unbound = std::async(std::launch::async, [this, &caller] {
        caller = pid_t(::gettid());
        return Ask(7);
    });
    const qint32 last = NextRequestId();
    EXPECT_TRUE(PollUntil([&] { return WaitsAsBorrower(caller); }, 20000)) << "the caller was not lent the link";
    invoker.SetProtocol(QSharedPointer<Protocol>());
    const bool released = unbound.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (!released)
        Answer(last, 14);
    EXPECT_TRUE(released);
    EXPECT_EQ(-1, unbound.get());
}

// A caller whose time is up by the time it holds the link still reads once: a reply that is there
// is taken, not given up for. With nothing there it is out of time at once.
TEST_F(LentLinkTest, ACallerOutOfTimeStillTakesTheReplyThatIsThere)
{
    // Two answers that came late: the caller sleeps before it reads, instead of looking first.
    for (qint32 i = 1; i <= 2; ++i) {
        std::atomic<pid_t> caller{0};
        auto asked = std::async(std::launch::async, [this, &caller, i] {
            caller = pid_t(::gettid());
            return Ask(i);
        });
        const qint32 id = NextRequestId();
        ASSERT_TRUE(PollUntil([&] { return WaitsAsBorrower(caller); }, 20000));
        Answer(id, 10 * i);
        ASSERT_EQ(10 * i, asked.get());
    }
    QStringList taken;
    const auto take = [&taken](ProtocolMessage& message) {
        QString handler;
        quint32 kind = 0;
        qint32 id = 0;
        QString name;
        message >> handler >> kind >> id >> name;
        taken << name;
    };
    int looks = 0;
    // From its second look on the link is the caller's, whose time is up from the start.
    const Protocol::LentRead read = link->ReadForReply([](ProtocolMessage&) { return true; }, take,
        [&] {
            if (++looks == 2)
                Send(Store(QStringLiteral("there")));
            return false;
        },
        0);
    EXPECT_EQ(Protocol::LentRead::Taken, read);
    EXPECT_EQ(QStringList{QStringLiteral("Store")}, taken);

    EXPECT_EQ(Protocol::LentRead::TimedOut,
        link->ReadForReply([](ProtocolMessage&) { return true; }, take, [] { return false; }, 0));
    EXPECT_EQ(0, invoker.calls.Count());
}

// The peer hangs up while a caller holds the link: the receive thread, woken by the end, waits for
// the link to come back instead of waking again and again, and ends the link once it has.
TEST_F(LentLinkTest, AHangUpWhileTheLinkIsLentLeavesTheReceiveThreadWaiting)
{
    const pid_t receiver = ReceiveThread();
    ASSERT_NE(0, receiver);
    bool waited = false;
    int looks = 0;
    const Protocol::LentRead read = link->ReadForReply(
        [&](ProtocolMessage&) {
            if (server) {
                server.reset();
                waited = PollUntil([&] { return WaitsIn(receiver, {SYS_futex}); }, 20000);
            }
            return false;
        },
        [](ProtocolMessage&) {},
        [&] {
            if (++looks == 2)
                Send(Store(QStringLiteral("last")));
            return false;
        },
        20000);
    EXPECT_TRUE(waited) << "the receive thread did not wait while the link was lent";
    EXPECT_EQ(Protocol::LentRead::Returned, read);
    ASSERT_TRUE(invoker.calls.WaitForCount(2));
    EXPECT_TRUE(invoker.calls.Values().value(1).startsWith(QStringLiteral("Store last ")));
}

// Answers that come at once reach a caller still looking for them before it sleeps: the peer's calls
// that come with them, before or after the reply, still run in the order they were sent.
TEST_F(LentLinkTest, QuickAnswersKeepThePeersCallsInOrder)
{
    const int rounds = 200;
    std::thread peer([this] {
        for (int i = 0; i < rounds; ++i) {
            const qint32 id = NextRequestId();
            if (id < 0)
                return;
            const QString n = QString::number(i);
            const QByteArray after = Store(QStringLiteral("after") + n);
            Send(i % 2 ? Store(QStringLiteral("before") + n) + Reply(id, i) + after : Reply(id, i) + after);
        }
    });
    QStringList expected;
    for (int i = 0; i < rounds; ++i) {
        EXPECT_EQ(i, Ask(i));
        if (i % 2)
            expected << QStringLiteral("before%1").arg(i);
        expected << QStringLiteral("after%1").arg(i);
    }
    peer.join();
    ASSERT_TRUE(invoker.calls.WaitForCount(expected.size()));
    EXPECT_EQ(expected, Stored());
}

// Results of every size come whole through a caller that reads them, the large ones included,
// whose bytes the frame buffer reads into an array of their own.
TEST_F(LentLinkTest, ResultsOfEverySizeComeWhole)
{
    for (const int size : {0, 100, 5000, 3 << 20}) {
        auto echoed = std::async(std::launch::async, [this] {
            return invoker.Invoke<QByteArray>(QStringLiteral("Echo"), qint32(0))->result;
        });
        const qint32 id = NextRequestId();
        QByteArray expected(size, '\0');
        for (int i = 0; i < size; ++i)
            expected[i] = char(i * 7 + i / 251);
        Send(Frame(Call(REMOTE_CALL_KIND_Response, id, QStringLiteral("Echo"),
            [&expected](ProtocolMessage& message) { message << expected; })));
        EXPECT_EQ(expected, echoed.get()) << size;
    }
}
