#include "FormsTest.h"
#include "TestRoot.h"

#include "Communication/PipeProtocol.h"
#include "Communication/RemoteInvoker.h"
#include "Communication/TestExecutorProxy.h"
#include "System/SynchronizeInvoke.h"

#include <mutex>

#include <QTest>
#include <QUuid>

#include <atomic>

using Tovik::Communication::PipeProtocol;
using Tovik::Communication::Protocol;
using Tovik::Communication::RemoteInvoker;
using Tovik::Communication::TestExecutorProxy;
using Tovik::System::Delegate;

namespace {

// The executor's end: takes the handshake and sends requests.
class FakeExecutor : public RemoteInvoker
{
public:
    explicit FakeExecutor(const QSharedPointer<Protocol>& link)
    {
        SetProtocol(link);
        link->Start();
    }
    ~FakeExecutor() override { SetProtocol(QSharedPointer<Protocol>()); }
    bool Initialized() const { return initialized_; }

protected:
    void InitCallbacks() override
    {
        RegisterCallback(QStringLiteral("InitializeConnection"), nullptr, &FakeExecutor::InitializeConnection);
    }

private:
    void InitializeConnection(QString, unsigned int, QString, bool) { initialized_ = true; }
    std::atomic<bool> initialized_{false};
};

// A GUI invoker that, when told, leaves the calls posted to it waiting: the GUI thread is busy.
class HoldingInvoker : public Tovik::System::SynchronizeInvoke
{
public:
    std::atomic<bool> hold{false};
    std::atomic<bool> held{false};

protected:
    void OnWakeupInvocationThread() override
    {
        if (hold) {
            held = true;
            return;
        }
        SynchronizeInvoke::OnWakeupInvocationThread();
    }
};

class ExecutorStopTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        pipe_ = QStringLiteral("ExecutorTest_") + QUuid::createUuid().toString(QUuid::Id128);
        PipeProtocol::StartListening(pipe_, Delegate<void(QSharedPointer<Protocol>)>(this, &ExecutorStopTest::Accept));
    }
    void TearDown() override
    {
        TestExecutorProxy::TryDisconnect();
        PipeProtocol::StopListening(pipe_);
        {
            std::lock_guard<std::mutex> guard(lock_);
            executor_.reset();
        }
        GuiTest::TearDown();
    }
    void Accept(QSharedPointer<Protocol> link)
    {
        std::lock_guard<std::mutex> guard(lock_);
        executor_ = QSharedPointer<FakeExecutor>::create(link);
    }
    QSharedPointer<FakeExecutor> Executor()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return executor_;
    }

    TestRoot root_;
    QString pipe_;
    std::mutex lock_;
    QSharedPointer<FakeExecutor> executor_;
};

}

// The client stops while the executor's request waits for the GUI thread: the stop, on that GUI
// thread, neither waits for the request nor lets it touch the link it ended.
TEST_F(ExecutorStopTest, StopDuringARequestDoesNotHang)
{
    HoldingInvoker gui;
    int disconnections = 0;
    struct Counter
    {
        int* count;
        void Up() { ++*count; }
    } counter{&disconnections};
    ASSERT_TRUE(
        TestExecutorProxy::TryConnect(Delegate<void()>(&counter, &Counter::Up), &gui, QStringLiteral("1.0"), pipe_));
    ASSERT_TRUE(SpinUntil([&] { return Executor() && Executor()->Initialized(); }));

    gui.hold = true;
    const auto pending = Executor()->BeginInvoke<bool>(QStringLiteral("Click"), QStringLiteral("Main.Connect"));
    ASSERT_TRUE(pending->sent);
    ASSERT_TRUE(SpinUntil([&] { return gui.held.load(); }));

    TestExecutorProxy::TryDisconnect();
    EXPECT_EQ(nullptr, TestExecutorProxy::GetInstance());
    EXPECT_EQ(1, disconnections);

    // The request, run late, finds nothing of the link.
    gui.hold = false;
    gui.BeginInvoke(Delegate<void()>([] {}));
    EXPECT_FALSE(pending->succeeded && pending->GetResult());
}
