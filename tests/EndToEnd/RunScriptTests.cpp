// scripts/run brings the whole product up on a private Xvfb, with every module the client loads,
// and takes it all down on an interrupt or when the client itself ends.
#include "ConsoleSeat.h"
#include "RootProcesses.h"
#include "TestFiles.h"
#include "TestPrograms.h"
#include "TestRoot.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The programs whose environment names this root: what the script started.
QStringList ProgramsUnder(const QString& root) { return ProcessesUnder(root).values(); }

// The programs of that name under this root, by process id.
QList<qint64> PidsUnder(const QString& root, const QString& name) { return ProcessesUnder(root).keys(name); }

// The script leads a process group of its own, so that what it started can be ended with it even
// when the script itself is gone.
class GroupLeader : public QProcess
{
protected:
    void setupChildProcess() override { ::setpgid(0, 0); }
};

class RunScriptTest : public RootedTest
{
protected:
    RunScriptTest()
        : runRoot_(root_.File(QStringLiteral("run-root")))
    {
        QDir().mkpath(runRoot_);
        realRoot_ = QDir(runRoot_).canonicalPath();
    }

    // Whatever a case left running, passed or failed, ends with it.
    void TearDown() override { EndEverything(); }

    // Ends the script and everything it started: its process group, then whatever else names the
    // root (a service the service manager started apart); waits until none is left.
    void EndEverything()
    {
        const qint64 group = script_.processId();
        if (group > 0)
            ::kill(static_cast<pid_t>(-group), SIGKILL);
        QElapsedTimer timer;
        timer.start();
        QMap<qint64, QString> left;
        while (!(left = ProcessesUnder(realRoot_)).isEmpty() && !timer.hasExpired(ScaledWait(30000))) {
            for (qint64 pid : left.keys())
                ::kill(static_cast<pid_t>(pid), SIGKILL);
            QThread::msleep(50);
        }
        script_.waitForFinished(ScaledWait(30000));
    }

    // The script's environment as the README's command has it: no display or session bus of its own.
    QProcessEnvironment ScriptEnvironment() const
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            environment.remove(QLatin1String(name));
        environment.insert(QStringLiteral("LUNETRA_ROOT"), runRoot_);
        environment.insert(QStringLiteral("LUNETRA_RUN_BUILD"), QCoreApplication::applicationDirPath() + "/..");
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        // As a login shell sets it.
        environment.insert(QStringLiteral("USER"), LoginName(::getuid()));
        return environment;
    }
    static QString LoginName(uid_t uid)
    {
        const passwd* entry = ::getpwuid(uid);
        return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
    }

    // Starts the script as the README says and waits until the client has finished its start.
    void Start()
    {
        Launch({});
        ASSERT_TRUE(script_.waitForStarted());

        ASSERT_TRUE(WaitForOutput("Running (Ctrl-C stops).")) << output_.toStdString();
        EXPECT_TRUE(output_.contains("private Xvfb")) << output_.toStdString();
        EXPECT_TRUE(output_.contains(
            QStringLiteral("  client log:   %1/users/%2/data/Logs/LunetraInternet.log\n").arg(realRoot_).arg(user_).toUtf8()))
            << output_.toStdString();
        // The client's start is over when it says so in its log; its plug-ins were loaded before.
        QElapsedTimer timer;
        timer.start();
        while (!ClientLog().contains(QStringLiteral("Initialization completed")) && !timer.hasExpired(ScaledWait(120000))
            && script_.state() == QProcess::Running)
            script_.waitForReadyRead(200);
        ASSERT_TRUE(ClientLog().contains(QStringLiteral("Initialization completed")))
            << output_.toStdString() << ClientLog().toStdString();
        const QStringList programs = ProgramsUnder(realRoot_);
        for (const char* program : {"LunetraInternet", "LunetraInternetService", "DeviceEmulator", "Xvfb", "dbus-daemon"})
            EXPECT_TRUE(programs.contains(QLatin1String(program))) << programs.join(' ').toStdString();
    }

    // Starts the script with these arguments, as the user of the case.
    void Launch(const QStringList& arguments)
    {
        script_.setProcessEnvironment(environment_);
        script_.setProcessChannelMode(QProcess::MergedChannels);
        const QStringList command =
            QStringList{QStringLiteral("bash"), QStringLiteral(LUNETRA_SOURCE_DIR "/scripts/run")} + arguments;
        script_.start(QStringLiteral("setpriv"), asUser_ + command);
    }

    // The case runs the script as an ordinary user: itself when it is one, else (root, as in CI)
    // nobody, in a root folder of nobody's own. That user holds the console, as at a desktop: the
    // service takes the PIN and Connect from it. Skips the case where nobody cannot reach the build.
    void AsOrdinaryUser()
    {
        const QString home = runRoot_ + QStringLiteral("/home");
        ASSERT_TRUE(QDir().mkpath(home));
        environment_.insert(QStringLiteral("HOME"), home);
        if (::geteuid() == 0) {
            const unsigned nobody = 65534;
            user_ = nobody;
            const QStringList asNobody{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                QStringLiteral("--clear-groups"), QStringLiteral("--")};
            const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/LunetraInternet");
            if (QProcess::execute(QStringLiteral("setpriv"), asNobody + QStringList{QStringLiteral("test"), QStringLiteral("-x"), client}) != 0)
                GTEST_SKIP() << "nobody cannot reach " << client.toStdString() << " (a folder above it is private)";
            asUser_ = asNobody;
            environment_.insert(QStringLiteral("USER"), LoginName(nobody));
            ASSERT_EQ(0, ::chmod(QFile::encodeName(root_.Path()).constData(), 0711));
            for (const QString& folder : {runRoot_, home})
                ASSERT_EQ(0, ::chown(QFile::encodeName(folder).constData(), nobody, nobody));
        }
        ASSERT_TRUE(GiveTheConsoleTo(runRoot_, user_));
    }

    bool WaitForOutput(const char* text)
    {
        QElapsedTimer timer;
        timer.start();
        while (!output_.contains(text) && script_.state() == QProcess::Running && !timer.hasExpired(ScaledWait(120000))) {
            script_.waitForReadyRead(1000);
            output_ += script_.readAll();
        }
        output_ += script_.readAll();
        return output_.contains(text);
    }

    // The script is over, with its exit code, and nothing it started is left.
    void ExpectStopped(int code)
    {
        ASSERT_TRUE(script_.waitForFinished(ScaledWait(120000)));
        output_ += script_.readAll();
        EXPECT_EQ(code, script_.exitCode()) << output_.toStdString();
        EXPECT_TRUE(output_.contains("Stopped; the run's files stay in")) << output_.toStdString();
        EXPECT_TRUE(ProgramsUnder(realRoot_).isEmpty()) << ProgramsUnder(realRoot_).join(' ').toStdString();
        EXPECT_FALSE(QFile::exists(runRoot_ + QStringLiteral("/emulator.in")));
        // Every module the client loads by name was there: no library, plug-in script or skin
        // extension that failed.
        const QString log = ClientLog();
        for (const char* failure : {"Failed to load", "Cannot load"})
            EXPECT_FALSE(log.contains(QLatin1String(failure))) << failure << "\n" << log.toStdString();
    }

    // What the administrator runs to start a service on the run's root:
    // sudo LUNETRA_ROOT=<root> <root>/install/LunetraInternetService /start (as the case's own user).
    int StartAsAdministrator(QByteArray* said)
    {
        QProcess start;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LUNETRA_ROOT"), realRoot_);
        environment.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
        start.setProcessEnvironment(environment);
        start.start(realRoot_ + QStringLiteral("/install/LunetraInternetService"), {QStringLiteral("/start")});
        EXPECT_TRUE(start.waitForFinished(ScaledWait(60000)));
        *said = start.readAllStandardError();
        return start.exitCode();
    }

    // Waits, while the run goes on, until exactly one service runs under the root.
    QList<qint64> AwaitOneService()
    {
        QElapsedTimer timer;
        timer.start();
        QList<qint64> services;
        while ((services = PidsUnder(realRoot_, QStringLiteral("LunetraInternetService"))).size() != 1
            && !timer.hasExpired(ScaledWait(30000)))
            script_.waitForReadyRead(200);
        output_ += script_.readAll();
        return services;
    }

    // Kills the run's own service and, while the run waits to start it again, the administrator
    // starts one; the run keeps that one, whose process id this gives.
    void KeepAServiceTheAdministratorStarted(qint64* kept)
    {
        const QList<qint64> own = AwaitOneService();
        ASSERT_EQ(1, own.size());
        ASSERT_EQ(0, ::kill(static_cast<pid_t>(own[0]), SIGKILL));
        ASSERT_TRUE(WaitForOutput("it starts again in 5 s")) << output_.toStdString();
        QByteArray said;
        ASSERT_EQ(0, StartAsAdministrator(&said)) << said.toStdString();
        ASSERT_TRUE(WaitForOutput("the run keeps it and stops it at the end")) << output_.toStdString();
        const QList<qint64> services = AwaitOneService();
        ASSERT_EQ(1, services.size());
        EXPECT_NE(own[0], services[0]);
        // The run looks after the kept service instead of starting its own again and again.
        EXPECT_FALSE(output_.contains("started again")) << output_.toStdString();
        *kept = services[0];
    }

    QString ClientLog() const
    {
        QFile file(QStringLiteral("%1/users/%2/data/Logs/LunetraInternet.log").arg(runRoot_).arg(user_));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString runRoot_;
    QString realRoot_;
    unsigned user_ = ::getuid();
    // setpriv's arguments that make the script run as the case's user; none runs it as this one.
    QStringList asUser_{QStringLiteral("--")};
    QProcessEnvironment environment_ = ScriptEnvironment();
    GroupLeader script_;
    QByteArray output_;
};

TEST_F(RunScriptTest, StartsEveryProgramAndAnInterruptEndsThemAll)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ::kill(static_cast<pid_t>(script_.processId()), SIGINT);
    ExpectStopped(0);
}

// A run on a root that an earlier run left, which named the user's folders by the login name: they
// move to the uid's folder, which the client then uses.
TEST_F(RunScriptTest, TheFoldersOfAnEarlierRunNamedByTheLoginNameMoveToTheUidsFolder)
{
    const QString earlier = runRoot_ + QStringLiteral("/users/") + environment_.value(QStringLiteral("USER"));
    for (const char* part : {"config", "data"}) {
        ASSERT_TRUE(QDir().mkpath(earlier + QLatin1Char('/') + QLatin1String(part)));
        QFile kept(QStringLiteral("%1/%2/kept").arg(earlier, QLatin1String(part)));
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly) && kept.write(part) > 0);
    }
    ASSERT_NO_FATAL_FAILURE(Start());
    const QString own = QStringLiteral("%1/users/%2/").arg(runRoot_).arg(user_);
    for (const char* part : {"config", "data"}) {
        QFile kept(own + QLatin1String(part) + QStringLiteral("/kept"));
        EXPECT_TRUE(kept.open(QIODevice::ReadOnly) && kept.readAll() == part) << kept.fileName().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(earlier));
    ::kill(static_cast<pid_t>(script_.processId()), SIGINT);
    ExpectStopped(0);

    // What the uid's folder has already is kept: the earlier part stays where it is, and the run
    // says so.
    ASSERT_TRUE(QDir().mkpath(earlier + QStringLiteral("/config")));
    QFile older(earlier + QStringLiteral("/config/kept"));
    ASSERT_TRUE(older.open(QIODevice::WriteOnly) && older.write("older") > 0);
    older.close();
    output_.clear();
    Launch({});
    ASSERT_TRUE(script_.waitForStarted());
    ASSERT_TRUE(WaitForOutput("Running (Ctrl-C stops).")) << output_.toStdString();
    QFile kept(own + QStringLiteral("config/kept"));
    EXPECT_TRUE(kept.open(QIODevice::ReadOnly) && kept.readAll() == "config");
    EXPECT_TRUE(older.open(QIODevice::ReadOnly) && older.readAll() == "older");
    EXPECT_TRUE(output_.contains("stays as it is")) << output_.toStdString();
    ::kill(static_cast<pid_t>(script_.processId()), SIGINT);
    ExpectStopped(0);
}

// A killed service starts again, as the installed unit restarts it, and the run goes on; the
// program F8 starts is in the install folder.
TEST_F(RunScriptTest, AKilledServiceStartsAgainAndTheRepairToolIsInstalled)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QProcess repair;
    repair.start(runRoot_ + QStringLiteral("/install/RepairTool"), {QStringLiteral("--help")});
    ASSERT_TRUE(repair.waitForFinished(ScaledWait(60000))) << repair.errorString().toStdString();
    EXPECT_EQ(0, repair.exitCode()) << repair.readAllStandardError().toStdString();

    const QList<qint64> before = PidsUnder(realRoot_, QStringLiteral("LunetraInternetService"));
    ASSERT_EQ(1, before.size());
    ASSERT_EQ(0, ::kill(static_cast<pid_t>(before[0]), SIGKILL));
    ASSERT_TRUE(WaitForOutput("  service:      started again")) << output_.toStdString();
    EXPECT_TRUE(output_.contains("the service ended with exit code 137; it starts again in 5 s"))
        << output_.toStdString();
    QElapsedTimer timer;
    timer.start();
    QList<qint64> after;
    while ((after = PidsUnder(realRoot_, QStringLiteral("LunetraInternetService"))).size() != 1
        && !timer.hasExpired(ScaledWait(30000)))
        script_.waitForReadyRead(200);
    ASSERT_EQ(1, after.size());
    EXPECT_NE(before[0], after[0]);
    EXPECT_EQ(QProcess::Running, script_.state());
    ::kill(static_cast<pid_t>(script_.processId()), SIGINT);
    ExpectStopped(0);
}

// One service per root, whoever starts it: the administrator's start while the run's service is up
// says that it already runs; a service that the administrator starts while the run waits to
// restart its own is kept instead of a second, and stopped with the run.
TEST_F(RunScriptTest, AServiceStartedBesideTheRunIsToldOrKeptAndStopsWithIt)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QByteArray said;
    EXPECT_EQ(32, StartAsAdministrator(&said)) << said.toStdString();
    EXPECT_TRUE(said.contains("(the service already runs)")) << said.toStdString();
    qint64 kept = 0;
    ASSERT_NO_FATAL_FAILURE(KeepAServiceTheAdministratorStarted(&kept));
    EXPECT_EQ(QProcess::Running, script_.state());
    ::kill(static_cast<pid_t>(script_.processId()), SIGINT);
    ExpectStopped(0);
    EXPECT_FALSE(output_.contains("Another service already runs")) << output_.toStdString();
}

// A kept service that crashes is left to its supervisor, whose status says stopped at once and
// which starts it again as its failure actions say; the run keeps that one and starts none of its
// own, and at the end nothing is left, the supervisor neither.
TEST_F(RunScriptTest, AKeptServiceThatCrashesIsStartedAgainByItsSupervisorAlone)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    qint64 kept = 0;
    ASSERT_NO_FATAL_FAILURE(KeepAServiceTheAdministratorStarted(&kept));

    ASSERT_EQ(0, ::kill(static_cast<pid_t>(kept), SIGKILL));
    ASSERT_TRUE(WaitForOutput("its service manager starts it again as its failure actions say"))
        << output_.toStdString();
    QFile status(realRoot_ + QStringLiteral("/run/services/lunetra internet service.status"));
    ASSERT_TRUE(status.open(QIODevice::ReadOnly));
    const QByteArray recorded = status.readAll();
    EXPECT_TRUE(recorded.contains("pid=" + QByteArray::number(kept) + "\n")) << recorded.toStdString();
    EXPECT_TRUE(recorded.contains("\nstate=1\n")) << recorded.toStdString();
    ASSERT_TRUE(WaitForOutput("its service manager started it again")) << output_.toStdString();
    const QList<qint64> again = AwaitOneService();
    ASSERT_EQ(1, again.size());
    EXPECT_NE(kept, again[0]);
    EXPECT_FALSE(output_.contains("started again")) << output_.toStdString();
    ::kill(static_cast<pid_t>(script_.processId()), SIGINT);
    ExpectStopped(0);
    QFile log(realRoot_ + QStringLiteral("/log/LunetraInternetService.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_FALSE(log.readAll().contains("Another service already runs"));
}

// A client that ends while the run waits to restart the service ends the run, as at any other time.
TEST_F(RunScriptTest, AClientThatEndsDuringTheRestartPauseEndsTheRun)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    const QList<qint64> services = PidsUnder(realRoot_, QStringLiteral("LunetraInternetService"));
    const QList<qint64> clients = PidsUnder(realRoot_, QStringLiteral("LunetraInternet"));
    ASSERT_EQ(1, services.size());
    ASSERT_EQ(1, clients.size());
    ASSERT_EQ(0, ::kill(static_cast<pid_t>(services[0]), SIGKILL));
    ASSERT_TRUE(WaitForOutput("it starts again in 5 s")) << output_.toStdString();
    ASSERT_EQ(0, ::kill(static_cast<pid_t>(clients[0]), SIGKILL));
    EXPECT_TRUE(WaitForOutput("The client ended (exit code 137).")) << output_.toStdString();
    ExpectStopped(137);
    EXPECT_FALSE(output_.contains("started again")) << output_.toStdString();
}

// The client's own Exit (here the "/shutdown" start that asks the running client to quit) ends the
// run with the client's exit code.
TEST_F(RunScriptTest, ClientThatEndsStopsTheRun)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    QProcess shutdown;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LUNETRA_ROOT"), realRoot_);
    shutdown.setProcessEnvironment(environment);
    shutdown.start(TestProgramPath(QStringLiteral("LunetraInternet")), {QStringLiteral("/shutdown")});
    ASSERT_TRUE(shutdown.waitForFinished(ScaledWait(60000)));
    EXPECT_EQ(0, shutdown.exitCode()) << shutdown.readAllStandardError().toStdString();
    EXPECT_TRUE(WaitForOutput("The client ended (exit code 0).")) << output_.toStdString();
    ExpectStopped(0);
}

// The README's run as an ordinary user: the client takes the run's own service, enters the PIN and
// connects.
TEST_F(RunScriptTest, AsAnOrdinaryUserTheClientTakesTheRunsServiceAndConnects)
{
    ASSERT_NO_FATAL_FAILURE(AsOrdinaryUser());
    if (IsSkipped())
        return;
    const QString picture = runRoot_ + QStringLiteral("/connected.png");
    Launch({QStringLiteral("--screenshot"), picture});
    ASSERT_TRUE(script_.waitForStarted());
    ASSERT_TRUE(script_.waitForFinished(ScaledWait(300000)));
    output_ += script_.readAll();
    const QString log = ClientLog();
    EXPECT_EQ(0, script_.exitCode()) << output_.toStdString() << log.toStdString();
    EXPECT_TRUE(output_.contains("  main window:  ")) << output_.toStdString();
    EXPECT_GT(QFileInfo(picture).size(), 0);
    EXPECT_FALSE(log.contains(QStringLiteral("is not the service"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Connected to the service"))) << log.toStdString();
    EXPECT_TRUE(ProgramsUnder(realRoot_).isEmpty()) << ProgramsUnder(realRoot_).join(' ').toStdString();
}

// As an ordinary user, on a root of that user's: root's start beside the run is told that the
// service runs, and while the run restarts its own, that root's service does not run there. The
// run's own goes on, nothing of root's is left in the root, and the user's next run starts its
// service there as the first did.
TEST_F(RunScriptTest, AsAnOrdinaryUserRootsStartBesideTheRunLeavesTheRootToIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start root's service beside a user's run";
    ASSERT_NO_FATAL_FAILURE(AsOrdinaryUser());
    if (IsSkipped())
        return;
    ASSERT_NO_FATAL_FAILURE(Start());
    QByteArray said;
    EXPECT_EQ(32, StartAsAdministrator(&said)) << said.toStdString();
    EXPECT_TRUE(said.contains("(the service already runs)")) << said.toStdString();
    const QList<qint64> own = AwaitOneService();
    ASSERT_EQ(1, own.size());
    ASSERT_EQ(0, ::kill(static_cast<pid_t>(own[0]), SIGKILL));
    ASSERT_TRUE(WaitForOutput("it starts again in 5 s")) << output_.toStdString();
    EXPECT_EQ(1, StartAsAdministrator(&said)) << said.toStdString();
    EXPECT_TRUE(said.contains("root's service does not run on " + realRoot_.toUtf8())) << said.toStdString();
    ASSERT_TRUE(WaitForOutput("  service:      started again")) << output_.toStdString();
    ::kill(static_cast<pid_t>(script_.processId()), SIGINT);
    ExpectStopped(0);
    // Only the case's own files (the login seat) are root's.
    QStringList roots;
    for (const QString& path : FilesNotOwnedBy(realRoot_, user_))
        if (!(path + QLatin1Char('/')).startsWith(realRoot_ + QStringLiteral("/system/")))
            roots << path;
    EXPECT_TRUE(roots.isEmpty()) << roots.join(QLatin1Char('\n')).toStdString();

    output_.clear();
    ASSERT_NO_FATAL_FAILURE(Start());
    const QList<qint64> next = AwaitOneService();
    ASSERT_EQ(1, next.size()) << output_.toStdString();
    EXPECT_EQ(QFileInfo(QStringLiteral("/proc/%1").arg(next[0])).ownerId(), user_);
    ::kill(static_cast<pid_t>(script_.processId()), SIGINT);
    ExpectStopped(0);
    EXPECT_FALSE(output_.contains("Cannot create the service's lock")) << output_.toStdString();
    EXPECT_FALSE(output_.contains("started outside this run")) << output_.toStdString();
}

// A run whose script is gone without its own clean-up (as when a case fails and its script is
// killed) leaves nothing behind once the case ends it.
TEST_F(RunScriptTest, WhatAKilledScriptStartedEndsWithTheCase)
{
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_EQ(0, ::kill(static_cast<pid_t>(script_.processId()), SIGKILL));
    ASSERT_TRUE(script_.waitForFinished(ScaledWait(30000)));
    // Its programs outlive it, moved to another parent.
    const QStringList orphans = ProgramsUnder(realRoot_);
    for (const char* program : {"LunetraInternet", "LunetraInternetService", "DeviceEmulator", "Xvfb", "dbus-daemon"})
        EXPECT_TRUE(orphans.contains(QLatin1String(program))) << orphans.join(' ').toStdString();
    EndEverything();
    EXPECT_TRUE(ProgramsUnder(realRoot_).isEmpty()) << ProgramsUnder(realRoot_).join(' ').toStdString();
}

}
