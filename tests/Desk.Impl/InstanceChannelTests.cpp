#include "InstanceChannel.h"
#include "SessionMonitor.h"

#include "TestRoot.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QSignalSpy>

#include <future>

using Tovik::InstanceChannel;
using Tovik::SessionMonitor;

namespace {

class InstanceChannelTest : public RootedTest
{
protected:
    // The request goes out from another thread while this one answers it from its event loop.
    // The sender's own waits bound the loop; its end reaches the loop as a posted quit.
    static unsigned int SendFromAnotherThread(const InstanceChannel& channel, const QByteArray& request)
    {
        QEventLoop loop;
        std::future<unsigned int> answer = std::async(std::launch::async, [&channel, &loop, request]() {
            const unsigned int pid = channel.Send(request);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
            return pid;
        });
        loop.exec();
        return answer.get();
    }
};

TEST_F(InstanceChannelTest, RequestsReachTheRunningClientWhichAnswersWithItsProcessId)
{
    InstanceChannel running;
    ASSERT_TRUE(running.Acquire());
    ASSERT_TRUE(running.Listen());
    QSignalSpy activate(&running, &InstanceChannel::activateRequested);
    QSignalSpy exit(&running, &InstanceChannel::exitRequested);

    InstanceChannel later;
    const unsigned int pid = static_cast<unsigned int>(QCoreApplication::applicationPid());
    EXPECT_EQ(pid, SendFromAnotherThread(later, "activate"));
    EXPECT_TRUE(activate.count() == 1 || activate.wait(10000));
    EXPECT_EQ(pid, SendFromAnotherThread(later, "exit"));
    EXPECT_TRUE(exit.count() == 1 || exit.wait(10000));
    // An unknown request is answered and does nothing.
    EXPECT_EQ(pid, SendFromAnotherThread(later, "format"));
    EXPECT_EQ(1, activate.count());
    EXPECT_EQ(1, exit.count());
}

TEST_F(InstanceChannelTest, NobodyListeningGivesNoAnswer)
{
    InstanceChannel later;
    EXPECT_EQ(0u, later.Send("activate"));
}

TEST_F(InstanceChannelTest, OnlyOurOwnProgramIsEnded)
{
    // Another program than this one, still running after the wait: left alone.
    QProcess other;
    other.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(other.waitForStarted());
    EXPECT_FALSE(InstanceChannel::EndStubbornClient(static_cast<unsigned int>(other.processId()), 0));
    EXPECT_EQ(QProcess::Running, other.state());
    // Nor this process itself, nor no process.
    EXPECT_FALSE(InstanceChannel::EndStubbornClient(static_cast<unsigned int>(QCoreApplication::applicationPid()), 0));
    EXPECT_FALSE(InstanceChannel::EndStubbornClient(0, 0));
    other.kill();
    other.waitForFinished();
}

TEST(SessionMonitorTest, SimulatedSessionReportsOnlyChanges)
{
    SessionMonitor::UseSimulated();
    SessionMonitor monitor;
    ASSERT_TRUE(monitor.Start());
    QSignalSpy activated(&monitor, &SessionMonitor::sessionActivated);
    QSignalSpy deactivated(&monitor, &SessionMonitor::sessionDeactivated);
    // Switched away from and back to: one of each, in that order.
    SessionMonitor::SimulateActiveChange(false);
    SessionMonitor::SimulateActiveChange(false);
    SessionMonitor::SimulateActiveChange(true);
    ASSERT_TRUE(activated.wait(10000));
    EXPECT_EQ(1, deactivated.count());
    EXPECT_EQ(1, activated.count());
    SessionMonitor::UseMachine();
}

}
