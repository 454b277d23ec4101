#include "LoggedTest.h"

#include "System/LogRepeats.h"
#include "System/Logger.h"
#include "System/SingleThreadSynchronizeInvoke.h"

#include "Platform/Clock.h"

#include <gtest/gtest.h>

using Tovik::System::LogRepeats;

namespace {

class PeerLinesTest : public LoggedTest
{
protected:
    void SetUp() override
    {
        LoggedTest::SetUp();
        Platform::Clock::UseSimulated(1000);
        LogRepeats::SetPeerLimits(3, 1000);
    }
    void TearDown() override
    {
        LogRepeats::SetPeerLimits(LogRepeats::kDefaultLinesPerInterval, LogRepeats::kDefaultIntervalMs);
        Platform::Clock::UseMachine();
        LoggedTest::TearDown();
    }

    // Lines logged on behalf of the user's process.
    static void LogAs(unsigned uid, int pid, int lines, const char* text)
    {
        const LogRepeats::PeerScope scope(true, uid, pid);
        for (int i = 0; i < lines; ++i)
            TOVIK_LOG_INFO(text << " " << i);
    }
};

}

// Each user has its own account; the count of what was held back comes once its interval is over,
// naming the user and its last process, and a user who went over gets a twice as long interval.
TEST_F(PeerLinesTest, EachUserLogsItsFirstLinesOfAnIntervalAndACountOfTheRest)
{
    LogAs(4242, 71, 10, "first");
    LogAs(4243, 80, 2, "other");
    LogAs(4242, 72, 2, "first");
    EXPECT_EQ(3, Log().count(QStringLiteral("first ")));
    EXPECT_EQ(2, Log().count(QStringLiteral("other ")));
    EXPECT_FALSE(Log().contains(QStringLiteral("Log: user")));

    // Any line after the interval writes the count, even one of no peer.
    Platform::Clock::Advance(1000);
    TOVIK_LOG_INFO("service line");
    EXPECT_EQ(1, Log().count(QStringLiteral("Log: user 4242 (process 72): 9 more lines not logged in 1 s")))
        << Log().toStdString();
    EXPECT_FALSE(Log().contains(QStringLiteral("Log: user 4243")));

    // The next interval of 4242 lasts 2 s: its count waits until then.
    LogAs(4242, 73, 5, "second");
    Platform::Clock::Advance(1500);
    LogAs(4242, 73, 1, "second");
    EXPECT_EQ(3, Log().count(QStringLiteral("second ")));
    EXPECT_FALSE(Log().contains(QStringLiteral("Log: user 4242 (process 73)")));
    Platform::Clock::Advance(500);
    TOVIK_LOG_INFO("service line");
    EXPECT_EQ(1, Log().count(QStringLiteral("Log: user 4242 (process 73): 3 more lines not logged in 2 s")))
        << Log().toStdString();
}

// The superuser's lines, lines of no peer and lines of a peer the kernel did not name are never
// held back; a scope inside another counts for its own peer, and the outer one holds again after.
TEST_F(PeerLinesTest, OnlyNamedPeersOtherThanTheSuperuserAreBounded)
{
    LogAs(0, 1, 20, "root");
    for (int i = 0; i < 20; ++i)
        TOVIK_LOG_INFO("own " << i);
    {
        const LogRepeats::PeerScope unknown(false, 4242, 0);
        for (int i = 0; i < 20; ++i)
            TOVIK_LOG_INFO("unnamed " << i);
        LogAs(4242, 90, 5, "inner");
        TOVIK_LOG_INFO("unnamed again");
    }
    EXPECT_EQ(20, Log().count(QStringLiteral("root ")));
    EXPECT_EQ(20, Log().count(QStringLiteral("own ")));
    EXPECT_EQ(21, Log().count(QStringLiteral("unnamed ")));
    EXPECT_EQ(3, Log().count(QStringLiteral("inner ")));

    // What is counted when the listeners stop is written then, interval over or not.
    LogRepeats::LogPeerCounts();
    EXPECT_EQ(1, Log().count(QStringLiteral("Log: user 4242 (process 90): 2 more lines not logged in 0 s")))
        << Log().toStdString();
    LogRepeats::LogPeerCounts();
    EXPECT_EQ(1, Log().count(QStringLiteral("Log: user 4242")));
}

namespace {

void LogPosted(int i) { TOVIK_LOG_INFO("posted " << i); }

Tovik::System::SynchronizeInvoke* onward = nullptr;
// A routine that posts its next steps.
void PostOnward()
{
    for (int i = 5; i < 8; ++i)
        onward->InvokeAsync(Tovik::System::Delegate<void(int)>(&LogPosted), i);
}

void Nothing() { }

}

// Work a peer's thread hands to another thread, and the work that work hands on, logs on the peer's
// account; what other threads post meanwhile stays nobody's.
TEST_F(PeerLinesTest, WorkPostedToAnotherThreadLogsOnThePeersAccount)
{
    using Tovik::System::Delegate;
    const auto worker = Tovik::System::SingleThreadSynchronizeInvoke::CreateShared(QStringLiteral("PeerLinesTest"));
    {
        const LogRepeats::PeerScope scope(true, 4242, 71);
        for (int i = 0; i < 5; ++i)
            worker->InvokeAsync(Delegate<void(int)>(&LogPosted), i);
        onward = worker.data();
        worker->InvokeAsync(Delegate<void()>(&PostOnward));
    }
    for (int i = 100; i < 105; ++i)
        worker->InvokeAsync(Delegate<void(int)>(&LogPosted), i);
    // Once the onward steps, posted by then, have run too.
    worker->Invoke(Delegate<void()>(&Nothing));
    worker->Invoke(Delegate<void()>(&Nothing));
    worker->Dispose(true);
    const QString log = Log();
    for (const char* line : {"posted 0", "posted 1", "posted 2", "posted 100", "posted 104"})
        EXPECT_TRUE(log.contains(QLatin1String(line))) << line << "\n" << log.toStdString();
    for (const char* line : {"posted 3", "posted 5", "posted 7"})
        EXPECT_FALSE(log.contains(QLatin1String(line))) << line;
    Platform::Clock::Advance(1000);
    TOVIK_LOG_INFO("service line");
    EXPECT_TRUE(Log().contains(QStringLiteral("Log: user 4242 (process 71): 5 more lines not logged in 1 s")))
        << Log().toStdString();
}
