#include "System/EventHandle.h"
#include "System/GlobalCriticalSection.h"
#include "System/GlobalLock.h"
#include "System/Lock.h"
#include "System/Logger.h"

#include "TestPrograms.h"
#include "TestRoot.h"

#include "Platform/NamedMutex.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <atomic>
#include <thread>

using namespace Tovik::System;

namespace {

// A second process holding a named mutex until told to release or killed.
class LockHolder
{
public:
    LockHolder(const QString& root, const QString& name)
    {
        process_.start(TestProgramPath(QStringLiteral("TestLockHolder")), {root, name});
        EXPECT_TRUE(process_.waitForStarted(10000));
        EXPECT_TRUE(WaitForLine("locked"));
    }
    ~LockHolder()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel();
            process_.waitForFinished(10000);
        }
    }
    bool WaitForLine(const QByteArray& expected)
    {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(10000))
                return false;
        return process_.readLine().trimmed() == expected;
    }
    void Release()
    {
        process_.write("release\n");
        EXPECT_TRUE(WaitForLine("released"));
    }
    void Kill()
    {
        process_.kill();
        process_.waitForFinished(10000);
    }

private:
    QProcess process_;
};

class GlobalMutexTest : public RootedTest
{
protected:
    void SetUp() override
    {
        logFile_ = root_.File(QStringLiteral("mutex.log"));
        Logger::GetInstance()->SetFilename(logFile_);
        Logger::GetInstance()->SetLogEnabled(true);
    }
    void TearDown() override { Logger::GetInstance()->SetLogEnabled(false); }
    QString Log()
    {
        Logger::GetInstance()->Flush(5000);
        QFile f(logFile_);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll());
    }
    QString logFile_;
};

}

TEST(LockTest, GuardsElseBranchOnceAndReleases)
{
    CriticalSection section;
    int runs = 0;
    if (Lock lock = Lock(section)) {
    } else {
        ++runs;
        std::atomic<bool> gotIt{true};
        std::thread([&] { gotIt = section.TryLock(); if (gotIt) section.Unlock(); }).join();
        EXPECT_FALSE(gotIt) << "held inside the guarded branch";
    }
    EXPECT_EQ(1, runs);
    bool freeAfter = false;
    std::thread([&] { freeAfter = section.TryLock(); if (freeAfter) section.Unlock(); }).join();
    EXPECT_TRUE(freeAfter);
}

TEST_F(GlobalMutexTest, TryLockAgainstAnotherProcessTimesOutAtItsLimit)
{
    LockHolder holder(root_.Path(), QStringLiteral("Contended"));
    GlobalCriticalSection mutex(QStringLiteral("Contended"));
    EXPECT_TRUE(GlobalCriticalSection::Exists(QStringLiteral("Contended")));

    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(mutex.TryLock());
    EXPECT_LT(timer.elapsed(), 500);

    timer.restart();
    EXPECT_FALSE(mutex.TryLock(1));
    EXPECT_GE(timer.elapsed(), 900) << "seconds, not milliseconds";
    EXPECT_FALSE(Log().contains(QStringLiteral("Locked:"))) << "a time-out writes no line";

    holder.Release();
    EXPECT_FALSE(GlobalCriticalSection::Exists(QStringLiteral("Contended")));
    EXPECT_TRUE(mutex.TryLock());
    EXPECT_TRUE(GlobalCriticalSection::Exists(QStringLiteral("Contended")));
    mutex.Unlock();
    EXPECT_FALSE(GlobalCriticalSection::Exists(QStringLiteral("Contended")));
    EXPECT_TRUE(Log().contains(QStringLiteral("      GlobalCriticalSection: Locked: Global\\Contended\r\n")));
}

TEST_F(GlobalMutexTest, KilledHolderGivesAbandonedOnce)
{
    {
        LockHolder holder(root_.Path(), QStringLiteral("Crashy"));
        holder.Kill();
    }
    GlobalCriticalSection mutex(QStringLiteral("Crashy"));
    ASSERT_TRUE(mutex.TryLock(5));
    EXPECT_TRUE(Log().contains(QStringLiteral(
        "WARN  GlobalCriticalSection: Locked: Global\\Crashy; Warning: previous thread did not release a mutex (crashed)")));
    mutex.Unlock();

    ASSERT_TRUE(mutex.TryLock(5));
    mutex.Unlock();
    EXPECT_EQ(1, Log().count(QStringLiteral("did not release")));
}

TEST_F(GlobalMutexTest, ReentrantPerThreadAndExclusiveBetweenThreads)
{
    GlobalCriticalSection a(QStringLiteral("Shared"));
    GlobalCriticalSection b(QStringLiteral("Shared"));
    ASSERT_TRUE(a.TryLock());
    ASSERT_TRUE(b.TryLock()) << "same thread enters again through another object";

    bool other = true;
    std::thread([&] { GlobalCriticalSection c(QStringLiteral("Shared")); other = c.TryLock(); }).join();
    EXPECT_FALSE(other);

    b.Unlock();
    std::thread([&] { GlobalCriticalSection c(QStringLiteral("Shared")); other = c.TryLock(); }).join();
    EXPECT_FALSE(other) << "one release of two leaves it held";

    a.Unlock();
    std::thread([&] {
        GlobalCriticalSection c(QStringLiteral("Shared"));
        other = c.TryLock();
        if (other)
            c.Unlock();
    }).join();
    EXPECT_TRUE(other);
}

TEST_F(GlobalMutexTest, GlobalLockGuardsElseBranch)
{
    int runs = 0;
    if (GlobalLock lock = GlobalLock(QStringLiteral("Scoped"))) {
    } else {
        ++runs;
        EXPECT_TRUE(GlobalCriticalSection::Exists(QStringLiteral("Scoped")));
    }
    EXPECT_EQ(1, runs);
    EXPECT_FALSE(GlobalCriticalSection::Exists(QStringLiteral("Scoped")));
    const QString log = Log();
    EXPECT_LT(log.indexOf(QStringLiteral("Locking: Global\\Scoped")), log.indexOf(QStringLiteral("Unlocked: Global\\Scoped")));
}

TEST_F(GlobalMutexTest, LockFilesAreNotWorldWritable)
{
    GlobalCriticalSection mutex(QStringLiteral("Perms"));
    ASSERT_TRUE(mutex.TryLock());
    QFile::Permissions p = QFile::permissions(Platform::NamedMutex::LockFilePath(QStringLiteral("Global\\Perms")));
    EXPECT_TRUE(p & QFile::WriteOwner);
    EXPECT_FALSE(p & QFile::WriteOther);
    EXPECT_TRUE(QFile::permissions(Platform::Paths::RuntimeDir()) & QFile::ExeOther)
        << "the runtime folder stays reachable for sockets created later";
    mutex.Unlock();
}

TEST(EventHandleTest, WaitsAndResetsByKind)
{
    EventHandle manual = EventHandle::CreateManualResetEvent();
    EventHandle autoReset = EventHandle::CreateAutoResetEvent();
    EXPECT_FALSE(manual.WaitOne(0));
    EXPECT_FALSE(autoReset.WaitOne(0));

    ASSERT_TRUE(manual.Set());
    ASSERT_TRUE(autoReset.Set());
    EXPECT_TRUE(manual.WaitOne(0));
    EXPECT_TRUE(manual.WaitOne(0)) << "manual reset stays set";
    EXPECT_TRUE(autoReset.WaitOne(0));
    EXPECT_FALSE(autoReset.WaitOne(0)) << "auto reset clears on a successful wait";

    EventHandle empty;
    EXPECT_TRUE(!empty);
    EXPECT_FALSE(empty.Set());
    EXPECT_FALSE(empty.WaitOne(0));
}

TEST(EventHandleTest, SetFromAnotherThreadWakesWaiter)
{
    EventHandle e = EventHandle::CreateAutoResetEvent();
    EventHandle copy = e;
    std::thread setter([copy]() mutable { copy.Set(); });
    EXPECT_TRUE(e.WaitOne(10000));
    setter.join();
}

TEST(EventHandleTest, WaitAllNeedsEveryEvent)
{
    EventHandle a = EventHandle::CreateManualResetEvent();
    EventHandle b = EventHandle::CreateAutoResetEvent();
    EventHandle c = EventHandle::CreateManualResetEvent();
    a.Set();
    c.Set();
    EXPECT_FALSE(EventHandle::WaitAll(a, b, c, 20));

    QVector<EventHandle> all{a, b, c};
    std::thread setter([b]() mutable { b.Set(); });
    EXPECT_TRUE(EventHandle::WaitAll(all, 10000));
    setter.join();
    EXPECT_FALSE(b.WaitOne(0)) << "the auto-reset member was consumed by the wait";

    QVector<EventHandle*> pointers{&a, &c};
    EXPECT_TRUE(EventHandle::WaitAll(pointers, 0));
}

TEST(EventHandleTest, DestroyingNeverClosesButDisposeDoes)
{
    EventHandle copy;
    {
        EventHandle original = EventHandle::CreateManualResetEvent();
        copy = original;
    }
    EXPECT_TRUE(copy.Set());
    EXPECT_TRUE(copy.WaitOne(0));

    EventHandle other = copy;
    other.Dispose();
    EXPECT_TRUE(!other);
    EXPECT_FALSE(copy.WaitOne(0)) << "a closed event fails waits on every copy";
}
