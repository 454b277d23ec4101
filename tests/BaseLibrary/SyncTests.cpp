/*
 * Checks locks, named mutexes and events, between threads and between processes. A LockHolder runs
 * a child program that takes a named mutex and answers over its pipes, so a test knows the state
 * on the other side before it looks. GlobalMutexTest sends the log to a file, which tests read
 * back for the lines a lock wrote. Time limits of named mutexes run on a simulated clock, moved
 * from the test thread while another thread waits, and set back to the machine clock afterwards.
 * The private-lock tests plant files where the lock file belongs and compare owner, mode or inode
 * after a wait.
 */
#include "System/EventHandle.h"
#include "System/GlobalCriticalSection.h"
#include "System/GlobalLock.h"
#include "System/Lock.h"
#include "System/Logger.h"

#include "TestPrograms.h"
#include "TestRoot.h"

#include "Platform/NamedMutex.h"
#include "Platform/Paths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "Platform/Clock.h"

#include <atomic>
#include <future>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Tovik::System;

namespace {

// A second process holding a named mutex until told to release or killed.
class LockHolder
{
public:
    // The launcher is empty here, so the program itself is started. Waiting for its line means the
    // child already has the mutex when construction ends, and tests may check for contention
    // straight away.
    LockHolder(const QString& root, const QString& name)
        : LockHolder(TestProgramPath(QStringLiteral("TestLockHolder")), {}, root, name)
    {
        EXPECT_TRUE(WaitForLine("locked"));
    }
    // Runs the holder through a launcher (e.g. as another user); does not wait for the lock.
    LockHolder(const QString& program, QStringList launcher, const QString& root, const QString& name)
    {
        // The command is launcher, program, root, name, and its first word is what gets started:
        // with an empty launcher that is the program with two arguments, with setpriv in front it
        // is setpriv with all the rest.
        launcher << program << root << name;
        const QString first = launcher.takeFirst();
        process_.start(first, launcher);
        EXPECT_TRUE(process_.waitForStarted(10000));
    }
    // Takes nothing out of the pipe: a zero wait only brings in what has already arrived, and a
    // line seen here is still there for WaitForLine.
    bool HasLine() { return process_.canReadLine() || (process_.waitForReadyRead(0) && process_.canReadLine()); }
    ~LockHolder()
    {
        // A child still running gets the end of its input and up to 10 s to leave; QProcess's own
        // destructor kills one that stays. After Kill there is nothing left to do here.
        if (process_.state() != QProcess::NotRunning) {
            process_.closeWriteChannel();
            process_.waitForFinished(10000);
        }
    }
    bool WaitForLine(const QByteArray& expected)
    {
        // The 10 s limit holds for each wait for data, not for the whole call. False means that no
        // more data came or that the line was a different one, and a different line is used up all
        // the same.
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(10000))
                return false;
        return process_.readLine().trimmed() == expected;
    }
    void Release()
    {
        // Returns after the child has answered, so the checks that follow do not run ahead of it.
        process_.write("release\n");
        EXPECT_TRUE(WaitForLine("released"));
    }
    void Kill()
    {
        // The child gets no chance to unlock or answer. Waiting for its end matters: by then the
        // kernel has closed its descriptors and dropped the file locks on them.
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
        // The logger outlives a single test, so each one points it at its file first and TearDown
        // switches it off again.
        logFile_ = root_.File(QStringLiteral("mutex.log"));
        Logger::GetInstance()->SetFilename(logFile_);
        Logger::GetInstance()->SetLogEnabled(true);
    }
    void TearDown() override { Logger::GetInstance()->SetLogEnabled(false); }
    QString Log()
    {
        // Flushed first, so that lines logged just before are in the file when it is read. The
        // file is opened without text mode, which keeps the CR LF ends that some checks look for.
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
    // The lock tests false, so the guarded code is the else branch. A variable declared in the
    // condition lives through that branch and is destroyed after it, which is what releases the
    // section.
    if (Lock lock = Lock(section)) {
    } else {
        ++runs;
        // Starts as true, so the check below passes only if the thread ran and was refused.
        std::atomic<bool> gotIt{true};
        // Another thread has to try, since what the holding thread itself would get says nothing
        // about exclusion.
        std::thread([&] {
            gotIt = section.TryLock();
            if (gotIt)
                section.Unlock();
        }).join();
        EXPECT_FALSE(gotIt) << "held inside the guarded branch";
    }
    EXPECT_EQ(1, runs);
    // Starts the other way round from gotIt: only a successful attempt makes it true.
    bool freeAfter = false;
    std::thread([&] {
        freeAfter = section.TryLock();
        if (freeAfter)
            section.Unlock();
    }).join();
    EXPECT_TRUE(freeAfter);
}

TEST_F(GlobalMutexTest, TryLockAgainstAnotherProcessTimesOutAtItsLimit)
{
    LockHolder holder(root_.Path(), QStringLiteral("Contended"));
    GlobalCriticalSection mutex(QStringLiteral("Contended"));
    EXPECT_TRUE(GlobalCriticalSection::Exists(QStringLiteral("Contended")));

    QElapsedTimer timer;
    timer.start();
    // Without an argument the call gives up at once. The bound of 500 ms leaves room for a slow
    // machine while still telling this from a real wait.
    EXPECT_FALSE(mutex.TryLock());
    EXPECT_LT(timer.elapsed(), 500);

    // The limit runs on the process clock: moved by hand, nothing here waits for real time.
    Platform::Clock::UseSimulated(1000);
    // The wait runs on its own thread so that this one can move the clock. The advance is repeated
    // because the waiter may start late: if it begins only after the clock has gone from 1000 to
    // 3000, its 2 s end at 5000, which the next advance reaches.
    std::future<bool> timedOut = std::async(std::launch::async, [&] { return mutex.TryLock(2); });
    while (timedOut.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        Platform::Clock::Advance(2000);
    EXPECT_FALSE(timedOut.get());

    // Seconds, not milliseconds: 1999 ms into a 2 s wait the caller is still waiting, and gets the
    // mutex once the other process lets go.
    std::promise<void> started;
    // The promise says only that the thread has got as far as the call. Whether the clock moves
    // before or during the wait makes no difference, as 1999 ms is short of the limit either way.
    std::future<bool> acquired = std::async(std::launch::async, [&] {
        started.set_value();
        return mutex.TryLock(2);
    });
    started.get_future().wait();
    Platform::Clock::Advance(1999);
    holder.Release();
    // Real time bounds this step, so a waiter that missed the release fails the test here instead
    // of blocking in get().
    ASSERT_EQ(acquired.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    Platform::Clock::UseMachine();
    EXPECT_TRUE(acquired.get());
    EXPECT_FALSE(Log().contains(QStringLiteral("Error"))) << "a time-out writes no line";
    EXPECT_TRUE(GlobalCriticalSection::Exists(QStringLiteral("Contended")));
}

TEST_F(GlobalMutexTest, ReleaseAndRetakeAcrossProcesses)
{
    LockHolder holder(root_.Path(), QStringLiteral("Contended"));
    GlobalCriticalSection mutex(QStringLiteral("Contended"));
    holder.Release();
    // Exists tells whether somebody holds the mutex, not whether an object or a lock file for it
    // is around: the mutex object lives through this whole test, and the answer still goes false,
    // true, false.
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
        // The constructor has seen the child's line, so the child dies while it holds the mutex
        // and without unlocking it.
        holder.Kill();
    }
    GlobalCriticalSection mutex(QStringLiteral("Crashy"));
    ASSERT_TRUE(mutex.TryLock(5));
    EXPECT_TRUE(Log().contains(QStringLiteral("WARN  GlobalCriticalSection: Locked: Global\\Crashy; Warning: previous "
                                              "thread did not release a mutex (crashed)")));
    mutex.Unlock();

    // The second round must be silent: taking and releasing the mutex once clears the mark of the
    // crash, so the warning is counted once over both rounds.
    ASSERT_TRUE(mutex.TryLock(5));
    mutex.Unlock();
    EXPECT_EQ(1, Log().count(QStringLiteral("did not release")));
}

TEST_F(GlobalMutexTest, ReentrantPerThreadAndExclusiveBetweenThreads)
{
    // Two objects for one name share one mutex, and its owner is the thread. The entries add up
    // over both objects: a and b make two, b.Unlock() leaves one, a.Unlock() leaves none.
    GlobalCriticalSection a(QStringLiteral("Shared"));
    GlobalCriticalSection b(QStringLiteral("Shared"));
    ASSERT_TRUE(a.TryLock());
    ASSERT_TRUE(b.TryLock()) << "same thread enters again through another object";

    // Starts as true so that only a refused attempt can make it false. Each thread is joined
    // before the value is read, so a plain bool is enough.
    bool other = true;
    std::thread([&] {
        GlobalCriticalSection c(QStringLiteral("Shared"));
        other = c.TryLock();
    }).join();
    EXPECT_FALSE(other);

    b.Unlock();
    std::thread([&] {
        GlobalCriticalSection c(QStringLiteral("Shared"));
        other = c.TryLock();
    }).join();
    EXPECT_FALSE(other) << "one release of two leaves it held";

    a.Unlock();
    std::thread([&] {
        GlobalCriticalSection c(QStringLiteral("Shared"));
        other = c.TryLock();
        // This is the one attempt of the three that is expected to succeed, so here the thread
        // must give the mutex back before it ends.
        if (other)
            c.Unlock();
    }).join();
    EXPECT_TRUE(other);
}

TEST_F(GlobalMutexTest, GlobalLockGuardsElseBranch)
{
    int runs = 0;
    // As with Lock, the mutex is held to the end of the whole if statement, so the check right
    // after it already finds it free.
    if (GlobalLock lock = GlobalLock(QStringLiteral("Scoped"))) {
    } else {
        ++runs;
        EXPECT_TRUE(GlobalCriticalSection::Exists(QStringLiteral("Scoped")));
    }
    EXPECT_EQ(1, runs);
    EXPECT_FALSE(GlobalCriticalSection::Exists(QStringLiteral("Scoped")));
    const QString log = Log();
    EXPECT_LT(log.indexOf(QStringLiteral("Locking: Global\\Scoped")),
        log.indexOf(QStringLiteral("Unlocked: Global\\Scoped")));
}

TEST_F(GlobalMutexTest, GlobalLockNeverRunsItsCodeWithoutTheMutex)
{
    // A link in the lock file's place cannot be opened (links are never followed): the guard fails
    // at once, naming the file, instead of running the guarded code unprotected or waiting forever.
    {
        // Built and dropped only to have the lock file made; the removal below fails if
        // constructing the object leaves no file.
        GlobalCriticalSection make(QStringLiteral("Blocked"));
    }
    const QString lockFile = Platform::NamedMutex::LockFilePath(QStringLiteral("Global\\Blocked"));
    ASSERT_TRUE(QFile::remove(lockFile));
    // The link's target does not exist. Opening through the link with creation would make it, and
    // the later check on that file shows whether this happened.
    ASSERT_TRUE(QFile::link(root_.File(QStringLiteral("elsewhere")), lockFile));

    int runs = 0;
    QString message;
    try {
        // The exception leaves from the condition itself, so neither branch is entered and runs
        // stays 0.
        if (GlobalLock lock = GlobalLock(QStringLiteral("Blocked"))) {
        } else {
            ++runs;
        }
    } catch (const GlobalLockException& error) {
        message = error.GetMessage();
    }
    EXPECT_EQ(runs, 0) << "ran after a failed wait";
    EXPECT_TRUE(message.startsWith(QStringLiteral("cannot lock ") + lockFile + QStringLiteral(": ")))
        << message.toStdString();
    EXPECT_TRUE(Log().contains(QStringLiteral("Error waiting for mutex")));
    EXPECT_FALSE(QFileInfo::exists(root_.File(QStringLiteral("elsewhere")))) << "the link was followed";

    // With the link gone the same name works again in the same process: the failure is not
    // remembered, and runs goes from 0 to 1.
    ASSERT_TRUE(QFile::remove(lockFile));
    if (GlobalLock lock = GlobalLock(QStringLiteral("Blocked"))) {
    } else {
        EXPECT_TRUE(GlobalCriticalSection::Exists(QStringLiteral("Blocked")));
        ++runs;
    }
    EXPECT_EQ(runs, 1);
}

TEST_F(GlobalMutexTest, TimedGlobalLockGivesUpNamingTheHolder)
{
    LockHolder holder(root_.Path(), QStringLiteral("Held"));
    Platform::Clock::UseSimulated(1000);
    // The constructor throws once the limit has passed, and the message becomes the future's
    // value. An empty text would mean that the lock was taken after all.
    std::future<QString> failed = std::async(std::launch::async, [] {
        try {
            GlobalLock lock(QStringLiteral("Held"), 3);
        } catch (const GlobalLockException& error) {
            return error.GetMessage();
        }
        return QString();
    });
    // Every turn moves the clock by the full limit of 3 s, so one advance made after the wait has
    // begun is enough, however late the thread starts.
    while (failed.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready)
        Platform::Clock::Advance(3000);
    Platform::Clock::UseMachine();
    const QString message = failed.get();
    // The pid belongs to the child and is not compared. The uid can be, because the child was
    // started directly and runs as the same user as this test.
    EXPECT_TRUE(message.startsWith(QStringLiteral("Global\\Held is held by pid ")));
    EXPECT_TRUE(message.contains(QStringLiteral("(uid %1)").arg(::geteuid()))) << message.toStdString();
    EXPECT_TRUE(
        message.endsWith(Platform::NamedMutex::LockFilePath(QStringLiteral("Global\\Held")) + QLatin1Char(')')));

    holder.Release();
    int runs = 0;
    if (GlobalLock lock = GlobalLock(QStringLiteral("Held"), 3)) {
    } else {
        ++runs;
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(GlobalCriticalSection::DescribeHolder(QStringLiteral("Held")), QString()) << "nobody holds it now";
}

// A private lock is its user's alone: whatever stands in its place (a file others could open, and
// may still hold open, or a link) is replaced by a file nobody else can open.
TEST_F(GlobalMutexTest, PrivateLockReplacesAFileOthersCouldHold)
{
    QString folder, reason;
    // Comes before any planting: the files need the lock folder in place, and no mutex has been
    // made in this test yet.
    ASSERT_TRUE(Platform::NamedMutex::CheckFolder(&folder, &reason)) << reason.toStdString();
    const QString path = Platform::NamedMutex::LockFilePath(QStringLiteral("Own"));
    const QByteArray native = QFile::encodeName(path);
    const bool superuser = ::geteuid() == 0;
    struct Case
    {
        const char* what;
        bool link;
        mode_t mode;
        bool foreign;
    } cases[] = {
        {"readable by all", false, 0644, false},
        {"another user's", false, 0600, true},
        {"a link", true, 0, false},
    };
    for (const Case& c : cases) {
        // Only the superuser can give a file to another user; the other cases run under any
        // account.
        if (c.foreign && !superuser)
            continue;
        SCOPED_TRACE(c.what);
        ::unlink(native.constData());
        // Stays -1 for the link, which leaves no descriptor to close.
        int planted = -1;
        if (c.link) {
            ASSERT_TRUE(QFile::link(root_.File(QStringLiteral("target")), path));
        } else {
            planted = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL, c.mode);
            ASSERT_GE(planted, 0);
            // The umask cuts the mode given to open: under 077 a file asked for with 0644 comes
            // out as 0600, and the case would no longer be readable by all. fchmod sets the bits
            // exactly.
            ASSERT_EQ(::fchmod(planted, c.mode), 0);
            if (c.foreign) {
                ASSERT_EQ(::fchown(planted, 65534, 65534), 0);
            }
            // Held through the planted descriptor, as its maker would.
            ASSERT_EQ(::flock(planted, LOCK_EX | LOCK_NB), 0);
        }
        {
            Platform::NamedMutex own(QStringLiteral("Own"), Platform::NamedMutex::Private);
            // Succeeds at once although the planted descriptor still holds its lock. A flock
            // belongs to the file it was taken on, not to the path, and the path now names a new
            // file.
            EXPECT_EQ(own.Wait(0), Platform::NamedMutex::Acquired);
            struct stat st;
            // lstat looks at the entry itself, so a link left in place would fail the check for a
            // regular file instead of being followed to its target.
            ASSERT_EQ(::lstat(native.constData(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(st.st_uid, ::geteuid());
            EXPECT_EQ(st.st_mode & 0777, 0600u);
            EXPECT_TRUE(own.Release());
        }
        EXPECT_FALSE(QFileInfo::exists(root_.File(QStringLiteral("target")))) << "the link was followed";
        // Closed only now, so the planted lock was held during the whole wait.
        if (planted >= 0)
            ::close(planted);
    }
}

// Another account's private lock that a live process holds is its own where that account owns the
// folder (a user's run root, beside which root starts): it stays, and the wait is told held, as
// for one of ours. Once nobody holds it, or held in a folder of someone else's, it is replaced.
TEST_F(GlobalMutexTest, APrivateLockHeldInItsOwnersFolderStaysTheirs)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to make files of another user";
    QString folder, reason;
    ASSERT_TRUE(Platform::NamedMutex::CheckFolder(&folder, &reason)) << reason.toStdString();
    const QByteArray locks = QFile::encodeName(Platform::Paths::LocksDir());
    const QByteArray native = QFile::encodeName(Platform::NamedMutex::LockFilePath(QStringLiteral("Own")));
    const uid_t other = 65534;
    const struct
    {
        const char* what;
        uid_t folderOwner;
        bool held;
        Platform::NamedMutex::Result result;
    } cases[] = {
        {"held in its owner's folder", other, true, Platform::NamedMutex::Timeout},
        {"left in its owner's folder", other, false, Platform::NamedMutex::Acquired},
        {"held in root's folder", 0, true, Platform::NamedMutex::Acquired},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The folder's owner is half of what decides the outcome; the other half is whether the
        // planted file is held.
        ASSERT_EQ(::chown(locks.constData(), c.folderOwner, c.folderOwner), 0);
        ::unlink(native.constData());
        const int planted = ::open(native.constData(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(planted, 0);
        ASSERT_EQ(::fchown(planted, other, other), 0);
        struct stat before;
        // The inode tells a kept file from a replaced one. The planted descriptor stays open until
        // the checks are done, so the old inode cannot be freed and its number given to the
        // replacement.
        ASSERT_EQ(::fstat(planted, &before), 0);
        if (c.held) {
            ASSERT_EQ(::flock(planted, LOCK_EX | LOCK_NB), 0);
        }
        {
            Platform::NamedMutex own(QStringLiteral("Own"), Platform::NamedMutex::Private);
            EXPECT_EQ(own.Wait(0), c.result);
            struct stat after;
            ASSERT_EQ(::lstat(native.constData(), &after), 0);
            const bool kept = c.result == Platform::NamedMutex::Timeout;
            EXPECT_EQ(after.st_ino == before.st_ino, kept);
            // The first case times out and leaves the same inode with its foreign owner; the other
            // two acquire the lock on a new inode owned by root, the user this test runs as.
            EXPECT_EQ(after.st_uid, kept ? other : ::geteuid());
            if (!kept) {
                // Only a wait that acquired the lock has something to release.
                EXPECT_TRUE(own.Release());
            }
        }
        ::close(planted);
    }
    // The folder goes back to root after the last case.
    ASSERT_EQ(::chown(locks.constData(), 0, 0), 0);
}

TEST_F(GlobalMutexTest, LockFolderIsSharedWhateverTheUmask)
{
    // Under this umask a file asked for with 0644 would come out as 0600 and a folder asked for
    // with 0777 as 0700. It is needed only around the constructor, which makes the lock file.
    const mode_t old = ::umask(077);
    GlobalCriticalSection mutex(QStringLiteral("Perms"));
    ::umask(old);
    ASSERT_TRUE(mutex.TryLock());
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(Platform::Paths::LocksDir()).constData(), &st), 0);
    // The mask 07777 takes in the sticky bit, which the 0777 used for the file below would hide.
    EXPECT_EQ(st.st_mode & 07777, 01777u) << "every user makes and opens locks; only owners remove them";
    ASSERT_EQ(
        ::stat(QFile::encodeName(Platform::NamedMutex::LockFilePath(QStringLiteral("Global\\Perms"))).constData(), &st),
        0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "readable for flock by all, writable by its maker only";
    ASSERT_EQ(::stat(QFile::encodeName(Platform::Paths::RuntimeDir()).constData(), &st), 0);
    // Only the bits of 0755 are required; further ones, such as write for the group, do not fail
    // the check.
    EXPECT_EQ(st.st_mode & 0755, 0755u) << "the runtime folder stays reachable for sockets created later";
    mutex.Unlock();
}

// The service (root) and an ordinary user's program share one lock in both directions.
TEST_F(GlobalMutexTest, AnOrdinaryUserSharesTheServicesLock)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to run a program as another user";
    // The other user's program gets this folder as its root and must be able to pass through it.
    ASSERT_EQ(::chmod(QFile::encodeName(root_.Path()).constData(), 0755), 0);
    const SharedTestProgram program(QStringLiteral("TestLockHolder"));
    ASSERT_FALSE(program.Path().isEmpty());
    // setpriv changes the ids and then runs what follows the double dash. Clearing the groups
    // keeps root's extra groups from giving the program access it would not have on its own.
    const QStringList asNobody{QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
        QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"), QStringLiteral("--")};

    // The service's file must be usable by the other user even when the service was started with a
    // strict umask.
    const mode_t old = ::umask(077);
    GlobalCriticalSection mutex(QStringLiteral("Service"));
    ::umask(old);
    ASSERT_TRUE(mutex.TryLock());
    // Uses the constructor that does not wait for the line: the program cannot get the mutex
    // before the Unlock below, so waiting here would only time out.
    LockHolder user(program.Path(), asNobody, root_.Path(), QStringLiteral("Service"));
    // The user's Lock only waits while the service holds the mutex.
    EXPECT_FALSE(user.HasLine());
    mutex.Unlock();
    // Without this wait the TryLock below could get the mutex before the user's program does.
    ASSERT_TRUE(user.WaitForLine("locked"));
    EXPECT_FALSE(mutex.TryLock()) << "the user's program holds it now";
    EXPECT_TRUE(GlobalCriticalSection::Exists(QStringLiteral("Service")));
    user.Release();
    EXPECT_TRUE(mutex.TryLock());
    mutex.Unlock();
    EXPECT_FALSE(Log().contains(QStringLiteral("Error waiting")));

    // A lock the user's program made first is open to the service as well.
    LockHolder first(program.Path(), asNobody, root_.Path(), QStringLiteral("UserFirst"));
    ASSERT_TRUE(first.WaitForLine("locked"));
    // Built while the lock file already exists and belongs to the other user, so the service has
    // to work with the file as it finds it.
    GlobalCriticalSection service(QStringLiteral("UserFirst"));
    EXPECT_FALSE(service.TryLock());
    first.Release();
    EXPECT_TRUE(service.TryLock());
    service.Unlock();
}

TEST(EventHandleTest, WaitsAndResetsByKind)
{
    EventHandle manual = EventHandle::CreateManualResetEvent();
    EventHandle autoReset = EventHandle::CreateAutoResetEvent();
    // Both kinds start out unset, and a zero wait only looks without blocking.
    EXPECT_FALSE(manual.WaitOne(0));
    EXPECT_FALSE(autoReset.WaitOne(0));

    ASSERT_TRUE(manual.Set());
    ASSERT_TRUE(autoReset.Set());
    EXPECT_TRUE(manual.WaitOne(0));
    EXPECT_TRUE(manual.WaitOne(0)) << "manual reset stays set";
    EXPECT_TRUE(autoReset.WaitOne(0));
    EXPECT_FALSE(autoReset.WaitOne(0)) << "auto reset clears on a successful wait";

    // A handle that was never given an event tests as empty, and its calls report failure by
    // returning false.
    EventHandle empty;
    EXPECT_TRUE(!empty);
    EXPECT_FALSE(empty.Set());
    EXPECT_FALSE(empty.WaitOne(0));
}

TEST(EventHandleTest, SetFromAnotherThreadWakesWaiter)
{
    EventHandle e = EventHandle::CreateAutoResetEvent();
    EventHandle copy = e;
    // The copy stands for the same event as e. The lambda is mutable because its captured copy
    // would otherwise be const. Setting before the wait begins works too, as the event stays set
    // until a wait takes it.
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
    // b is still unset, so the wait gives up at its limit. The manual events a and c stay set for
    // the waits below.
    EXPECT_FALSE(EventHandle::WaitAll(a, b, c, 20));

    // The vector holds copies, and these see the event that the thread sets through its own copy
    // of b.
    QVector<EventHandle> all{a, b, c};
    std::thread setter([b]() mutable { b.Set(); });
    EXPECT_TRUE(EventHandle::WaitAll(all, 10000));
    setter.join();
    EXPECT_FALSE(b.WaitOne(0)) << "the auto-reset member was consumed by the wait";

    // Leaves out b, which is unset again by now; a and c were not cleared by the earlier wait, so
    // no waiting is needed.
    QVector<EventHandle*> pointers{&a, &c};
    EXPECT_TRUE(EventHandle::WaitAll(pointers, 0));
}

// Waits on several events lock each of them: an event named twice, a close during the wait, and a
// waiter on one event while another thread waits on others.
TEST(EventHandleTest, WaitAllOnSharedAndClosingEvents)
{
    EventHandle a = EventHandle::CreateAutoResetEvent();
    a.Set();
    // One Set has to be enough for both places. The check below shows that it was also used up, as
    // by a single wait.
    EXPECT_TRUE(EventHandle::WaitAll(a, a, 1000)) << "the same event twice is one event";
    EXPECT_FALSE(a.WaitOne(0));

    EventHandle b = EventHandle::CreateManualResetEvent();
    EventHandle c = EventHandle::CreateManualResetEvent();
    std::promise<bool> waited;
    std::thread waiter([&]() { waited.set_value(EventHandle::WaitAll(b, c, 10000)); });
    EventHandle other = EventHandle::CreateAutoResetEvent();
    std::thread setter([other]() mutable { other.Set(); });
    EXPECT_TRUE(other.WaitOne(10000)) << "a wait elsewhere holds no lock this one needs";
    setter.join();
    // b alone does not end the wait, since c is still unset. The close then comes through a copy
    // of c and reaches the thread that waits on c itself.
    b.Set();
    EventHandle closing = c;
    closing.Dispose();
    std::future<bool> result = waited.get_future();
    ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_FALSE(result.get()) << "a closed event ends the wait without success";
    waiter.join();
}

TEST(EventHandleTest, DestroyingNeverClosesButDisposeDoes)
{
    EventHandle copy;
    {
        EventHandle original = EventHandle::CreateManualResetEvent();
        // After the assignment both handles stand for one event, and the end of this block
        // destroys the first of them.
        copy = original;
    }
    EXPECT_TRUE(copy.Set());
    EXPECT_TRUE(copy.WaitOne(0));

    EventHandle other = copy;
    // Dispose empties the handle it is called on and closes the event for the rest. The event was
    // still set, so the failed wait on copy comes from the close alone.
    other.Dispose();
    EXPECT_TRUE(!other);
    EXPECT_FALSE(copy.WaitOne(0)) << "a closed event fails waits on every copy";
}
