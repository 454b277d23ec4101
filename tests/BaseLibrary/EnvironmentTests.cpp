/*
 * Checks what the program learns about its machine, session and user, and how it starts, lists and
 * kills processes. Most tests write small imitations of system files below "system/" in a
 * temporary root, and the platform code reads those in place of the real ones, so a test controls
 * the seat, the routes, the computer model or the kernel release. SetConsole has to run before a
 * call that depends on the active session. Tests that start a program as another user need the
 * superuser and are skipped otherwise, and what the program saw comes back through a Report.
 */
#include "System/Environment.h"
#include "System/Process.h"
#include "System/WmiQuery.h"

#include "TestPrograms.h"
#include "TestRoot.h"

#include "Platform/Clock.h"
#include "Platform/Processes.h"
#include "Platform/Sessions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QProcess>

#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Tovik::System;

namespace {

class EnvironmentTest : public RootedTest
{
protected:
    // Creates the missing folders and replaces an earlier file of the same name, so a test can
    // call it repeatedly to change one value. A failed assertion in here leaves only this helper,
    // not the test that called it.
    void WriteSystemFile(const QString& relative, const QByteArray& text)
    {
        const QString path = root_.File(QStringLiteral("system/") + relative);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Makes the given session the active one of seat0. The session's own file is written only when
    // its text is passed: SetConsole("7", "UID=1\n") also writes run/systemd/sessions/7, while
    // SetConsole("c1") leaves a session about which nothing more is known.
    void SetConsole(const QByteArray& active, const QByteArray& sessionFile = QByteArray())
    {
        WriteSystemFile(QStringLiteral("run/systemd/seats/seat0"), "IS_SEAT0=1\nACTIVE=" + active + "\n");
        if (!sessionFile.isEmpty())
            WriteSystemFile(QStringLiteral("run/systemd/sessions/") + QString::fromLatin1(active), sessionFile);
    }
};

// Reads what a started program reports through a FIFO, waiting for it with a time-out.
class Report
{
public:
    // Has to be constructed before the program starts, so that the FIFO exists and has a reader.
    // The mode passed to mkfifo is cut by the umask, hence the separate chmod: the program may run
    // as another user and must still be able to write.
    explicit Report(const QString& path)
        : path_(path)
    {
        ::mkfifo(QFile::encodeName(path).constData(), 0666);
        ::chmod(QFile::encodeName(path).constData(), 0666);
        // Without O_NONBLOCK this open would wait for a writer that has not been started yet.
        // O_CLOEXEC keeps the descriptor out of the started program, which reports the descriptors
        // it finds open.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    }
    ~Report()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // Collects text until the writer closes its end or nothing arrives in time. The time-out
    // applies to each wait, not to the whole call, so a slow writer that keeps sending can take
    // longer in total.
    QStringList Lines(int timeoutMs = 10000)
    {
        QByteArray text;
        for (;;) {
            struct pollfd p = {fd_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0)
                break;
            char buf[512];
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            // Zero means that the last writer has closed the FIFO, which is the normal end of a
            // report.
            if (n <= 0)
                break;
            text.append(buf, static_cast<int>(n));
        }
        // Empty parts are dropped, so the final newline adds no entry; an empty argument would not
        // show up either.
        return QString::fromLocal8Bit(text).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private:
    QString path_;
    int fd_ = -1;
};

QString Quoted(const QString& path) { return QLatin1Char('"') + path + QLatin1Char('"'); }

}

TEST_F(EnvironmentTest, SessionIdText)
{
    // The largest 32-bit value stands for "no session" and gets a name, whereas 0 is an ordinary
    // session number.
    EXPECT_EQ(Environment::SessionId_ToString(0xFFFFFFFF), QStringLiteral("INVALID_SESSION_ID"));
    EXPECT_EQ(Environment::SessionId_ToString(1), QStringLiteral("1"));
    EXPECT_EQ(Environment::SessionId_ToString(0), QStringLiteral("0"));
}

TEST_F(EnvironmentTest, RandomNumbersStayWithinTheirBounds)
{
    struct Range
    {
        // Both bounds are inclusive. The last range spans 2^32 values, so its width does not fit
        // into an int and a plain max - min would overflow.
        int min, max;
    } ranges[] = {{5, 5}, {0, 10}, {-3, 3}, {INT_MIN, INT_MAX}};
    for (const Range& r : ranges) {
        for (int i = 0; i < 2000; ++i) {
            const int v = Environment::GetRandomNumber(r.min, r.max);
            ASSERT_GE(v, r.min);
            ASSERT_LE(v, r.max);
        }
    }
    EXPECT_EQ(Environment::GetRandomNumber(5, 5), 5);
}

TEST_F(EnvironmentTest, TickCountFollowsThePlatformClock)
{
    // Starts 0x10 below the 32-bit limit: adding 0x20 gives 0x100000010, of which the low 32 bits
    // are 0x10. The unsigned difference of the two counts is still 0x20, so elapsed times stay
    // right across the wrap.
    Platform::Clock::UseSimulated(0xFFFFFFF0ull);
    const unsigned before = Environment::GetTickCount();
    Platform::Clock::Advance(0x20);
    const unsigned after = Environment::GetTickCount();
    // The clock is shared by the whole process, so it is set back before the checks.
    Platform::Clock::UseMachine();
    EXPECT_EQ(before, 0xFFFFFFF0u);
    EXPECT_EQ(after, 0x10u); // wraps like the 32-bit count it stands for
    EXPECT_EQ(after - before, 0x20u);
}

TEST_F(EnvironmentTest, ProgramFoldersAndIdentity)
{
    EXPECT_EQ(Environment::GetCurrentApplicationPath(), QCoreApplication::applicationFilePath());
    EXPECT_EQ(Environment::GetCurrentApplicationDirectory(), QCoreApplication::applicationDirPath());
    EXPECT_EQ(Environment::GetBaseLibraryDirectory(), QCoreApplication::applicationDirPath());
    EXPECT_TRUE(QFileInfo::exists(Environment::GetBaseLibraryPath())) << qPrintable(Environment::GetBaseLibraryPath());
    EXPECT_TRUE(Environment::GetUserLogsDirectory().startsWith(root_.Path()));
    EXPECT_TRUE(Environment::GetGlobalApplicationDataDirectory().startsWith(root_.Path()));
    // The identifier is a fixed prefix followed by the effective user id, so user 1000 gives
    // S-1-22-1-1000.
    EXPECT_EQ(Environment::GetUserSid(), QStringLiteral("S-1-22-1-%1").arg(::geteuid()));
}

TEST_F(EnvironmentTest, ComputerModelAndMakerComeTrimmedFromDmi)
{
    WriteSystemFile(QStringLiteral("etc/os-release"), "PRETTY_NAME=\"Test OS\"\n");
    // Asked first while the files are absent, which has to give empty text and not an error. The
    // later calls must then see the new files, so the empty answer may not be remembered.
    EXPECT_EQ(Environment::GetComputerModel(), QString());
    EXPECT_EQ(Environment::GetComputerManufacturer(), QString());

    WriteSystemFile(QStringLiteral("sys/class/dmi/id/product_name"), "  Book 14 G2 \n");
    WriteSystemFile(QStringLiteral("sys/class/dmi/id/sys_vendor"), "\tMaker Inc.\n");
    EXPECT_EQ(Environment::GetComputerModel(), QStringLiteral("Book 14 G2"));
    EXPECT_EQ(Environment::GetComputerManufacturer(), QStringLiteral("Maker Inc."));
    // The full name is PRETTY_NAME followed by " x64" or " x32".
    EXPECT_EQ(Environment::GetOperatingSystemFullName(),
        QStringLiteral("Test OS x")
            + (Environment::Is64BitOperatingSystem ? QStringLiteral("64") : QStringLiteral("32")));
}

TEST_F(EnvironmentTest, WmiQueryRowsAndProperties)
{
    WriteSystemFile(QStringLiteral("sys/class/dmi/id/product_name"), "Model X\n");
    const WmiServices services;

    WmiQuery none(nullptr, QStringLiteral("SELECT Model FROM Win32_ComputerSystem"));
    // Without services, and likewise for an unknown class, a query simply has no rows.
    EXPECT_FALSE(none.Next());
    WmiQuery unknown(&services, QStringLiteral("SELECT Model FROM Win32_NoSuchClass"));
    EXPECT_FALSE(unknown.Next());

    // Keywords and class names are matched without regard to case, and so are property names, as
    // "MODEL" shows below.
    WmiQuery all(&services, QStringLiteral("select * from win32_computersystem"));
    // No row is current before the first Next, so the default comes back even though the property
    // exists. The same holds once Next has returned false after the single row.
    EXPECT_EQ(all.GetStringProperty(QStringLiteral("Model"), QStringLiteral("none")), QStringLiteral("none"));
    ASSERT_TRUE(all.Next());
    EXPECT_EQ(all.GetStringProperty(QStringLiteral("MODEL"), QString()), QStringLiteral("Model X"));
    EXPECT_EQ(all.GetStringProperty(QStringLiteral("Name"), QString()), QHostInfo::localHostName());
    EXPECT_EQ(all.GetStringProperty(QStringLiteral("NoSuchProperty"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_FALSE(all.Next());
    EXPECT_EQ(all.GetStringProperty(QStringLiteral("Model"), QStringLiteral("none")), QStringLiteral("none"));
}

TEST_F(EnvironmentTest, ElevationFollowsThePolicyAndTheUsersGroups)
{
    WriteSystemFile(QStringLiteral("etc/os-release"), "NAME=x\n");
    EXPECT_FALSE(Environment::IsElevationEnabled());
    // The mere presence of pkexec switches elevation on; an empty file is enough.
    WriteSystemFile(QStringLiteral("usr/bin/pkexec"), "");
    EXPECT_TRUE(Environment::IsElevationEnabled());
    EXPECT_TRUE(Environment::CanUserElevate());
    if (::geteuid() == 0) {
        EXPECT_TRUE(Environment::IsUserElevatable()) << "the superuser is an administrator";
    }
    EXPECT_TRUE(Platform::Sessions::IsAdministrator(0, 0));
    EXPECT_FALSE(Platform::Sessions::IsAdministrator(65534, 65534));
}

TEST_F(EnvironmentTest, InternetIsAvailableWithADefaultRoute)
{
    const QByteArray header = "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    const QByteArray v6Default = "00000000000000000000000000000000 00 00000000000000000000000000000000 00 "
                                 "fe800000000000000000000000000001 00000400 00000001 00000000 00000003 wwan0\n";
    // A default route is one whose destination and mask are all zeros. The "local network only"
    // row has a route too, but with a real destination and mask, so it must not count as internet
    // access.
    struct Case
    {
        const char* what;
        QByteArray v4;
        QByteArray v6;
        bool available;
    } cases[] = {
        {"no routes", header, QByteArray(), false},
        {"local network only", header + "eth0\t0010A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n", QByteArray(),
            false},
        {"IPv4 default", header + "wwan0\t00000000\t0100A8C0\t0003\t0\t0\t0\t00000000\t0\t0\t0\n", QByteArray(), true},
        {"IPv6 default", header, v6Default, true},
    };
    // Both files are rewritten for every case, otherwise a route from the case before would still
    // be found.
    for (const Case& c : cases) {
        WriteSystemFile(QStringLiteral("proc/net/route"), c.v4);
        WriteSystemFile(QStringLiteral("proc/net/ipv6_route"), c.v6);
        EXPECT_EQ(Environment::IsInternetAvailable(), c.available) << c.what;
    }
}

TEST_F(EnvironmentTest, ConsoleAccessComesFromTheActiveSeatSession)
{
    const QByteArray own = QByteArray::number(Environment::GetCurrentSessionId());
    EXPECT_TRUE(Environment::CurrentSessionHasConsoleAccess()); // no logind: every session is the console's
    SetConsole(own);
    EXPECT_TRUE(Environment::CurrentSessionHasConsoleAccess());
    // One more than the own number is certain to be a different session.
    SetConsole(QByteArray::number(Environment::GetCurrentSessionId() + 1));
    EXPECT_FALSE(Environment::CurrentSessionHasConsoleAccess());
    // Session names need not be numbers; such a name can never equal the caller's numeric id.
    SetConsole("c1");
    EXPECT_FALSE(Environment::CurrentSessionHasConsoleAccess());
}

// Who may change the machine through the service: the superuser and the process's own account,
// seat or no seat; another user only while its session holds the console.
TEST_F(EnvironmentTest, WhoMayChangeTheMachine)
{
    // When the tests run as the superuser this is 0, and the first two rows describe the same
    // account. It must differ from the two accounts below, because those are expected to be
    // refused in at least one of the passes.
    const uid_t own = Platform::Sessions::EffectiveUserId();
    // Accounts of the base system (daemon, bin): the console's must be known to the account base.
    const uid_t console = 1;
    const uid_t other = 2;
    ASSERT_NE(own, console);
    ASSERT_NE(own, other);
    struct Case
    {
        const char* name;
        uid_t uid;
        bool withoutSeat;
        bool withConsole;
    };
    const Case cases[] = {
        {"superuser", 0, true, true},
        {"own account", own, true, true},
        {"console user", console, false, true},
        {"another user", other, false, false},
    };
    // This pass has to come before SetConsole, while the root holds no seat file. The console user
    // is refused then, although CurrentSessionHasConsoleAccess answers true in the same situation.
    for (const Case& c : cases)
        EXPECT_EQ(Platform::Sessions::MayChangeMachine(c.uid), c.withoutSeat) << c.name << " without a seat";
    // The UID line of the active session is what ties the console to an account.
    SetConsole("7", "UID=" + QByteArray::number(console) + "\n");
    for (const Case& c : cases)
        EXPECT_EQ(Platform::Sessions::MayChangeMachine(c.uid), c.withConsole) << c.name << " with the console's";
}

TEST_F(EnvironmentTest, InteractiveProcessNeedsAConsoleSession)
{
    // The active session has no file of its own, so there is no user to start the program for.
    SetConsole("c1");
    const QString out = root_.File(QStringLiteral("never"));
    EXPECT_FALSE(Environment::StartInteractiveProcess(
        Quoted(TestProgramPath(QStringLiteral("TestIdentityReporter"))) + QLatin1Char(' ') + out, true));
    EXPECT_FALSE(QFileInfo::exists(out));
}

TEST_F(EnvironmentTest, InteractiveProcessRunsAsTheConsoleUserWithoutAShell)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs the superuser to start a program as another user";
    ::chmod(QFile::encodeName(root_.Path()).constData(), 0755);
    // The program is expected to run under the UID given here and to receive this DISPLAY. The
    // root folder was opened to other users just before, so that this user can reach the FIFO
    // inside it.
    SetConsole("7", "UID=65534\nUSER=nobody\nACTIVE=1\nDISPLAY=:7\n");
    Report report(root_.File(QStringLiteral("report")));
    // The checkout may lie where the target user cannot enter.
    const SharedTestProgram program(QStringLiteral("TestIdentityReporter"));
    ASSERT_FALSE(program.Path().isEmpty());
    // Shows that the line is split but never interpreted. "two words" stays one argument and loses
    // its quotes, $(id) arrives as written, the backslash before the space is an ordinary
    // character so that ";touch\" and "x" become two arguments, and the escaped quotes around q
    // are kept.
    const QString command = Quoted(program.Path()) + QLatin1Char(' ') + root_.File(QStringLiteral("report"))
        + QStringLiteral(" \"two words\" $(id) ;touch\\ x \\\"q\\\"");
    // With false the program gets the identity of the console user, here 65534; with true, as in
    // the next test, it keeps the caller's.
    ASSERT_TRUE(Environment::StartInteractiveProcess(command, false));
    EXPECT_EQ(report.Lines(),
        (QStringList{QStringLiteral("65534 65534"), QStringLiteral("DISPLAY=:7"), QStringLiteral("fds="),
            QStringLiteral("two words"), QStringLiteral("$(id)"), QStringLiteral(";touch\\"), QStringLiteral("x"),
            QStringLiteral("\"q\"")}));
}

TEST_F(EnvironmentTest, InteractiveProcessWithOwnRightsGetsNoDisplay)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the display is withheld only from privileged callers";
    // Two displays are on offer, :7 from the session and :9 from the caller's environment; the
    // report has to show neither.
    SetConsole("7", "UID=65534\nUSER=nobody\nDISPLAY=:7\n");
    qputenv("DISPLAY", ":9");
    Report report(root_.File(QStringLiteral("report")));
    // A descriptor the caller forgot to mark stays with the caller.
    const int leaked = ::open("/dev/null", O_RDONLY);
    // The result is kept for later, so that the environment and the descriptor are cleaned up
    // before an assertion can leave the test.
    const bool started =
        Environment::StartInteractiveProcess(Quoted(TestProgramPath(QStringLiteral("TestIdentityReporter")))
                + QLatin1Char(' ') + root_.File(QStringLiteral("report")),
            true);
    qunsetenv("DISPLAY");
    ::close(leaked);
    ASSERT_TRUE(started);
    EXPECT_EQ(report.Lines(), (QStringList{QStringLiteral("0 0"), QStringLiteral("DISPLAY="), QStringLiteral("fds=")}));
}

TEST_F(EnvironmentTest, InteractiveProcessThatCannotRunReportsFailure)
{
    // The console user is the caller's own account, so no superuser is needed here.
    SetConsole("7", QStringLiteral("UID=%1\n").arg(::geteuid()).toLatin1());
    EXPECT_FALSE(Environment::StartInteractiveProcess(QStringLiteral("\"/no/such/program\" arg"), true));
    EXPECT_FALSE(Environment::StartInteractiveProcess(QStringLiteral("   "), true));
    const QString notExecutable = root_.File(QStringLiteral("plain.txt"));
    // Opening for writing creates an empty file without execute permission, which cannot be run
    // even by the superuser.
    QFile(notExecutable).open(QIODevice::WriteOnly);
    EXPECT_FALSE(Environment::StartInteractiveProcess(Quoted(notExecutable), false));
}

TEST(CommandLineTest, SplitsTheWayWindowsProgramsDo)
{
    // Backslashes are special only in front of a quote: a\\b keeps both, while in e\\\"f the first
    // two become one and the third makes the quote literal, giving e\"f. Inside quotes a doubled
    // quote stands for one quote, an empty pair of quotes is an empty argument, and a blank line
    // has no arguments.
    struct Case
    {
        const char* line;
        QStringList args;
    } cases[] = {
        {"a b  c", {"a", "b", "c"}},
        {"\"C:/Program Files/x.exe\" /S", {"C:/Program Files/x.exe", "/S"}},
        {"a\\\\b \"c\\\"d\" e\\\\\\\"f", {"a\\\\b", "c\"d", "e\\\"f"}},
        {"\"a \"\"b\"\" c\"", {"a \"b\" c"}},
        {"\"\" x", {"", "x"}},
        {"  ", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Platform::Processes::SplitCommandLine(QString::fromLatin1(c.line)), c.args) << c.line;
}

TEST(ProcessTest, ListsProcessesAndTheirPrograms)
{
    const QVector<unsigned> ids = Process::GetProcesses();
    EXPECT_TRUE(ids.contains(static_cast<unsigned>(::getpid())));
    EXPECT_FALSE(ids.contains(0u));
    EXPECT_EQ(Process::GetProcessPath(static_cast<unsigned>(::getpid())), QCoreApplication::applicationFilePath());
    // Far above the highest process id Linux hands out, so no process can have it.
    EXPECT_EQ(Process::GetProcessPath(0x7FFFFFF0u), QString());
    EXPECT_EQ(Process::GetProcessPath(0), QString());
}

TEST(ProcessTest, KilledChildIsGoneWhenKillReturns)
{
    TestRoot root;
    QProcess child;
    child.start(TestProgramPath(QStringLiteral("TestLockHolder")), {root.Path(), QStringLiteral("kill-test")});
    ASSERT_TRUE(child.waitForStarted(10000));
    const unsigned pid = static_cast<unsigned>(child.processId());
    ASSERT_TRUE(Platform::Processes::IsRunning(pid));

    EXPECT_TRUE(Process::Kill(pid, 1));
    // Checked before the QProcess is asked to wait, so it is Kill itself that has to wait for the
    // end.
    EXPECT_FALSE(Platform::Processes::IsRunning(pid));
    EXPECT_TRUE(child.waitForFinished(10000));
    // Qt reports an end by a signal as a crash, which tells it apart from a program that finished
    // by itself.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    EXPECT_FALSE(Process::Kill(0x7FFFFFF0u, 1));
    // To the system call, process id 0 means the caller's whole process group, so passing it on
    // would end the test program too; it has to be refused.
    EXPECT_FALSE(Process::Kill(0, 1));
}

TEST_F(EnvironmentTest, OperatingSystemVersionComesFromTheKernelRelease)
{
    // The leading numbers count up to the first suffix, and a missing third number becomes 0:
    // "6.10-rc1" gives 6.10.0, and "6.1." with its trailing dot gives 6.1.0.
    struct Case
    {
        const char* release;
        const char* text;
    } cases[] = {
        {"6.3.9600-amd64", "6.3.9600"},
        {"5.10.0-28-amd64", "5.10.0"},
        {"6.1", "6.1.0"},
        {"6.1.0-28-amd64", "6.1.0"},
        {"5.15.0-1051-azure", "5.15.0"},
        {"4.19.0", "4.19.0"},
        {"6.8.0-rc3+", "6.8.0"},
        {"6.10-rc1", "6.10.0"},
        {"6.1.", "6.1.0"},
    };
    for (const Case& c : cases) {
        WriteSystemFile(QStringLiteral("proc/sys/kernel/osrelease"), QByteArray(c.release) + "\n");
        EXPECT_EQ(Environment::GetOperatingSystemVersion().ToString(), QString::fromLatin1(c.text)) << c.release;
    }
    WriteSystemFile(QStringLiteral("proc/sys/kernel/osrelease"), "6.3.9600-amd64\n");
    // The fourth part is -1, meaning not set, which is why the texts above have three numbers.
    EXPECT_EQ(Environment::GetOperatingSystemVersion(), Version(6, 3, 9600, -1));
}
