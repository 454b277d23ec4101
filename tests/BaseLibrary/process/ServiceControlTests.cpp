/*
 * Drives the service control calls from record to running process: it installs a helper program,
 * starts it, sends it controls, kills it and checks what the host process above it does. Results
 * are read from two sides, the status record of the service and the event log the helper writes. A
 * log line and the matching status do not appear at the same moment, so tests that need a certain
 * state read the record and wait for changes in bounded rounds. Calls return 0 for success and a
 * ServiceError otherwise.
 */
#include "ServiceEventLog.h"
#include "ServiceProcessTest.h"

#include "Platform/Devices.h"
#include "Platform/ServiceControl.h"

#include <QProcess>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Platform;

namespace {

const QString kName = QStringLiteral("TestDispatcher");

class ServiceControlTest : public ServiceProcessTest
{
protected:
    ServiceControlTest()
        : ServiceProcessTest(kName)
    {
    }

    // Creates the record only; the tests start the service themselves. The first argument is the
    // mask of controls the helper accepts, which comes back as controlsAccepted in its status.
    uint32_t InstallHelper(const QStringList& arguments, uint32_t startType = ServiceStartType::Automatic)
    {
        ServiceConfig config;
        config.name = kName;
        config.displayName = kName;
        config.command = QStringList() << TestProgramPath(QStringLiteral("TestDispatcherService")) << arguments;
        config.startType = startType;
        return ServiceControl::Create(config);
    }

    // The helper service, started again once after a crash, delayMs later, then left stopped.
    void InstallRestartedOnce(uint32_t delayMs)
    {
        // A failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE
        // to stop as well. The list answers failures in order: the first with a restart, the
        // second with none. The 3600 is the reset period in seconds, far longer than the time
        // between two crashes in a test.
        ASSERT_EQ(0u, InstallHelper({QStringLiteral("0x45")}));
        ASSERT_EQ(0u,
            ServiceControl::SetFailureActions(
                kName, 3600, {{ServiceFailureAction::Restart, delayMs}, {ServiceFailureAction::None, 0}}));
    }
};

TEST_F(ServiceControlTest, KeepsTheRecordFromCreateToDelete)
{
    ServiceConfig config;
    config.name = kName;
    config.displayName = QStringLiteral("Shown name");
    // Blanks, quotes, a semicolon and an empty last argument must come back as the same list, so
    // the command has to be kept argument by argument and not as one shell line.
    config.command = QStringList() << QStringLiteral("/opt/a b/prog") << QStringLiteral("--x=\"1 2\"; rm -rf /")
                                   << QStringLiteral("");
    ASSERT_EQ(0u, ServiceControl::Create(config));
    EXPECT_EQ(ServiceError::Exists, ServiceControl::Create(config));
    // The lower-case name must reach the same record. The text holds "=" and a line break, which a
    // plain store of key=value lines would cut apart.
    ASSERT_EQ(0u, ServiceControl::SetDescription(kName.toLower(), QStringLiteral("line=1\nline 2")));
    ASSERT_EQ(0u,
        ServiceControl::SetFailureActions(
            kName, 3600, {{ServiceFailureAction::Restart, 30000}, {ServiceFailureAction::None, 0}}));
    // Changes the start type alone; the reads below show that the other fields survive it.
    ASSERT_EQ(0u, ServiceControl::ChangeStartType(kName, ServiceStartType::Disabled));

    ServiceConfig read;
    ASSERT_EQ(0u, ServiceControl::QueryConfig(kName, &read));
    EXPECT_EQ(config.displayName, read.displayName);
    EXPECT_EQ(config.command, read.command);
    EXPECT_EQ(QStringLiteral("line=1\nline 2"), read.description);
    EXPECT_EQ(ServiceStartType::Disabled, read.startType);
    EXPECT_EQ(3600u, read.resetPeriodSeconds);
    ASSERT_EQ(2, read.failureActions.size());
    EXPECT_EQ(ServiceFailureAction::Restart, read.failureActions[0].type);
    EXPECT_EQ(30000u, read.failureActions[0].delayMs);
    EXPECT_EQ(ServiceFailureAction::None, read.failureActions[1].type);

    EXPECT_EQ(0u, ServiceControl::Delete(kName));
    EXPECT_EQ(ServiceError::DoesNotExist, ServiceControl::Delete(kName));
    EXPECT_EQ(ServiceError::DoesNotExist, ServiceControl::QueryConfig(kName, &read));
}

TEST_F(ServiceControlTest, RefusesNamesThatWouldLeaveItsFolders)
{
    // An empty name, the parent folder, both kinds of separator and a line break. The command is a
    // valid one, so only the name can be the reason for the refusal.
    for (const QString& name :
        {QString(), QStringLiteral(".."), QStringLiteral("a/b"), QStringLiteral("a\\b"), QStringLiteral("a\nb")}) {
        ServiceConfig config;
        config.name = name;
        config.command = QStringList() << QStringLiteral("/bin/true");
        EXPECT_EQ(ServiceError::InvalidName, ServiceControl::Create(config)) << name.toStdString();
        // Start must reject the name itself and not merely report that no such service exists.
        EXPECT_EQ(ServiceError::InvalidName, ServiceControl::Start(name)) << name.toStdString();
    }
}

TEST_F(ServiceControlTest, StartFailsWithTheManagersErrors)
{
    EXPECT_EQ(ServiceError::DoesNotExist, ServiceControl::Start(kName));

    ASSERT_EQ(0u, InstallHelper({QStringLiteral("1")}, ServiceStartType::Disabled));
    EXPECT_EQ(ServiceError::Disabled, ServiceControl::Start(kName));
    ASSERT_EQ(0u, ServiceControl::Delete(kName));

    ServiceConfig missing;
    missing.name = kName;
    // Create takes a command whose program does not exist; the error appears only when the service
    // is started.
    missing.command = QStringList() << root_.File(QStringLiteral("no-such-program"));
    ASSERT_EQ(0u, ServiceControl::Create(missing));
    EXPECT_EQ(ServiceError::FileNotFound, ServiceControl::Start(kName));
}

TEST_F(ServiceControlTest, ProgramRunByHandGetsTheDispatcherError)
{
    QProcess process;
    process.start(TestProgramPath(QStringLiteral("TestDispatcherService")), QStringList());
    ASSERT_TRUE(process.waitForFinished(20000));
    // 1063 is the Windows error for a program that calls the service dispatcher without having
    // been started as a service.
    EXPECT_EQ(QByteArray("1063"), process.readAllStandardOutput().trimmed());
}

TEST_F(ServiceControlTest, DeliversControlsTheServiceAcceptsAndStopsIt)
{
    ServiceEventLog log(EventLogPath());
    // 0x45 is 0x01 + 0x04 + 0x40: stop, shutdown and power events. Pause (0x02) and session
    // changes (0x80) are left out, so they must be refused below.
    ASSERT_EQ(0u, InstallHelper({QStringLiteral("0x45")}));
    ASSERT_EQ(0u, ServiceControl::Start(kName));
    EXPECT_TRUE(log.Contains("main TestDispatcher"));
    EXPECT_EQ(ServiceError::AlreadyRunning, ServiceControl::Start(kName));

    ServiceStatus status;
    ASSERT_EQ(0u, ServiceControl::QueryStatus(kName, &status));
    EXPECT_EQ(ServiceState::Running, status.currentState);
    EXPECT_EQ(0x45u, status.controlsAccepted);

    EXPECT_EQ(0u, ServiceControl::Control(kName, ServiceControlCode::Interrogate, &status));
    EXPECT_EQ(ServiceError::InvalidServiceControl, ServiceControl::Control(kName, ServiceControlCode::Pause, &status));
    // Codes from 128 to 255 are the service's own and need no bit in the mask.
    EXPECT_EQ(0u, ServiceControl::Control(kName, 200, &status));
    EXPECT_EQ(0u, ServiceControl::SendEvent(kName, ServiceControlCode::PowerEvent, 7, QString()));
    EXPECT_EQ(ServiceError::InvalidServiceControl,
        ServiceControl::SendEvent(kName, ServiceControlCode::SessionChange, 1, QString(), 5));
    // Device events are refused here because the helper was not started with "devices"; with that
    // argument the same mask lets them through in the last test.
    EXPECT_EQ(ServiceError::InvalidServiceControl,
        ServiceControl::SendEvent(kName, ServiceControlCode::DeviceEvent, 0x8000, QStringLiteral("x")));
    EXPECT_TRUE(log.Contains("control=4 type=0 session=0 data="));
    EXPECT_TRUE(log.Contains("control=200 type=0 session=0 data="));
    EXPECT_TRUE(log.Contains("control=13 type=7 session=0 data="));
    // Refused controls must not reach the handler either. The blank after the number keeps
    // "control=2 " from matching the line of control 200.
    EXPECT_EQ(0, log.Count("control=2 ") + log.Count("control=14 ") + log.Count("control=11 "));

    ASSERT_EQ(0u, ServiceControl::Control(kName, ServiceControlCode::Stop, &status));
    EXPECT_EQ(ServiceState::Stopped, status.currentState);
    // The stopped state can be reported while the process is still on its way out, so its end is
    // waited for separately.
    ASSERT_TRUE(WaitForExit());
    ASSERT_EQ(0u, ServiceControl::QueryStatus(kName, &status));
    EXPECT_EQ(ServiceState::Stopped, status.currentState);
    EXPECT_EQ(ServiceError::NotActive, ServiceControl::Control(kName, 200, &status));
}

// Returns 0 when the process is gone or its record cannot be read.
pid_t ParentOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll();
    // The program name stands in parentheses and may itself hold blanks or parentheses, so the
    // split starts after the last ")". From "57 (a b) S 41 57" that leaves "S 41 57", whose second
    // field, 41, is the parent.
    return text.mid(text.lastIndexOf(')') + 2).split(' ').value(1).toInt();
}

// A pidfd becomes readable when its process ends, even if that process is not a child of this one,
// as waitpid would require. No pidfd counts as already ended; 20 seconds without an end give
// false.
bool WaitForPid(pid_t pid)
{
    int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0)
        return true;
    pollfd pfd{fd, POLLIN, 0};
    bool ended = ::poll(&pfd, 1, 20000) > 0;
    ::close(fd);
    return ended;
}

// Starts the service: its status record, and the host process it runs under.
void StartAndFindHost(ServiceChannel::StatusRecord* record, pid_t* host)
{
    ASSERT_EQ(0u, ServiceControl::Start(kName));
    ASSERT_TRUE(ServiceChannel::ReadStatus(kName, record));
    *host = ParentOf(record->pid);
    // The tests send signals to this pid later: 0 would mean this process's own group, and 1 is
    // init.
    ASSERT_GT(*host, 1);
}

TEST_F(ServiceControlTest, RestartsAServiceThatEndsUnstoppedAsItsFailureActionsSay)
{
    ServiceEventLog log(EventLogPath());
    ASSERT_NO_FATAL_FAILURE(InstallRestartedOnce(0));
    ServiceChannel::StatusRecord first;
    pid_t host = 0;
    ASSERT_NO_FATAL_FAILURE(StartAndFindHost(&first, &host));

    ::kill(first.pid, SIGKILL);
    // The second "main" line shows that a new process has come up, but the status record may still
    // be that of the first one.
    ASSERT_TRUE(log.WaitFor("main TestDispatcher", 2));
    ServiceChannel::StatusRecord second;
    for (int round = 0; round < 50; ++round) {
        ASSERT_TRUE(ServiceChannel::ReadStatus(kName, &second));
        // The state alone is not enough, since the record of the killed process can still say
        // running. The pid must have changed too.
        if (second.pid != first.pid && second.status.currentState == ServiceState::Running)
            break;
        ServiceControl::WaitForStatusChange(kName, second.status, 2000);
    }
    EXPECT_NE(first.pid, second.pid);
    EXPECT_EQ(ServiceState::Running, second.status.currentState);
    // The new process has the same parent, so the waiting host did the restart and no second host
    // was made.
    EXPECT_EQ(host, ParentOf(second.pid));

    // The second failure's action is none: the host gives up.
    ::kill(second.pid, SIGKILL);
    EXPECT_TRUE(WaitForPid(host));
    // One start by the test and one restart; a third line would mean that the second failure was
    // answered as well.
    EXPECT_EQ(2, log.Count("main TestDispatcher"));
    ServiceStatus status;
    ASSERT_EQ(0u, ServiceControl::QueryStatus(kName, &status));
    EXPECT_EQ(ServiceState::Stopped, status.currentState);
}

// While a crashed service waits for its restart its status says stopped, the process having ended
// unexpectedly, and the wait ends as soon as the restart is not wanted any more: a start by someone
// else, or a runtime folder cleared (the status gone).
TEST_F(ServiceControlTest, ACrashedServiceShowsStoppedAndItsRestartGivesWay)
{
    ServiceEventLog log(EventLogPath());
    // Far longer than the case waits for anything.
    ASSERT_NO_FATAL_FAILURE(InstallRestartedOnce(600000));
    // The round with the manual start comes first and ends with a stopped service, so the next
    // round can start it afresh.
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "runtime cleared" : "started meanwhile");
        ServiceChannel::StatusRecord first;
        pid_t host = 0;
        ASSERT_NO_FATAL_FAILURE(StartAndFindHost(&first, &host));

        ::kill(first.pid, SIGKILL);
        // Begins with the running record, so the loop waits for the change at least once unless
        // the service was already stopped.
        ServiceChannel::StatusRecord record = first;
        for (int round = 0; round < 50 && record.status.currentState != ServiceState::Stopped; ++round) {
            ServiceControl::WaitForStatusChange(kName, record.status, 2000);
            ASSERT_TRUE(ServiceChannel::ReadStatus(kName, &record));
        }
        EXPECT_EQ(ServiceState::Stopped, record.status.currentState);
        // 1067 is the Windows error for a process that ended unexpectedly.
        EXPECT_EQ(1067u, record.status.win32ExitCode);
        // The record keeps the pid of the crashed process while the restart is pending.
        EXPECT_EQ(first.pid, record.pid);
        ServiceStatus status;
        ASSERT_EQ(0u, ServiceControl::QueryStatus(kName, &status));
        EXPECT_EQ(ServiceState::Stopped, status.currentState);

        if (cleared) {
            ASSERT_TRUE(QFile::remove(ServiceChannel::StatusPath(kName)));
        } else {
            ASSERT_EQ(0u, ServiceControl::Start(kName));
        }
        // The restart is ten minutes away and this wait lasts 20 seconds, so the host passes only
        // if it gives up early.
        EXPECT_TRUE(WaitForPid(host));
        // A host still waiting would start the service long after the case.
        if (::kill(host, 0) == 0)
            ::kill(host, SIGKILL);
        if (!cleared) {
            ASSERT_EQ(0u, ServiceControl::Control(kName, ServiceControlCode::Stop, &status));
            ASSERT_TRUE(WaitForExit());
        }
    }
    // Two starts in the first round, the test's own and the one during the wait, and one in the
    // second. A restart by a host would add a fourth.
    EXPECT_EQ(3, log.Count("main TestDispatcher"));
}

// Run in the foreground, as the systemd unit runs it, the host ends with the service: 0 after a
// stop, 1 after a crash no failure action answers, so that systemd restarts only the crash.
TEST_F(ServiceControlTest, HostInTheForegroundEndsWithTheServicesOutcome)
{
    ServiceEventLog log(EventLogPath());
    ASSERT_EQ(0u, InstallHelper({QStringLiteral("0x45")}));
    for (const bool crash : {true, false}) {
        SCOPED_TRACE(crash ? "crash" : "stop");
        QProcess host;
        host.setProcessChannelMode(QProcess::ForwardedChannels);
        // The host is started directly and stays a child of the test, so its exit code can be
        // read. InstallHelper sets no failure actions, so nothing answers the crash.
        host.start(TestProgramPath(QStringLiteral("lunetra-service-host")), {kName});
        ASSERT_TRUE(host.waitForStarted());
        // The log grows over both rounds, hence one line after the first start and two after the
        // second.
        ASSERT_TRUE(log.WaitFor("main TestDispatcher", crash ? 1 : 2));
        ServiceChannel::StatusRecord record;
        ASSERT_TRUE(ServiceChannel::ReadStatus(kName, &record));
        // The helper logs its "main" line before its status says running, and a stop or kill sent
        // too early would test a different case.
        for (int round = 0; round < 50 && record.status.currentState != ServiceState::Running; ++round) {
            ServiceControl::WaitForStatusChange(kName, record.status, 2000);
            ASSERT_TRUE(ServiceChannel::ReadStatus(kName, &record));
        }
        ASSERT_EQ(ServiceState::Running, record.status.currentState);
        if (crash) {
            ::kill(record.pid, SIGKILL);
        } else {
            ServiceStatus status;
            ASSERT_EQ(0u, ServiceControl::Control(kName, ServiceControlCode::Stop, &status));
        }
        ASSERT_TRUE(host.waitForFinished(20000));
        EXPECT_EQ(QProcess::NormalExit, host.exitStatus());
        EXPECT_EQ(crash ? 1 : 0, host.exitCode());
    }
}

TEST_F(ServiceControlTest, RefusesControlsFromAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to act as another user";
    ::chmod(QFile::encodeName(root_.Path()).constData(), 0755);
    ServiceEventLog log(EventLogPath());
    ASSERT_EQ(0u, InstallHelper({QStringLiteral("0x45")}));
    ASSERT_EQ(0u, ServiceControl::Start(kName));

    pid_t child = ::fork();
    if (child == 0) {
        // The group goes first, because after setuid the process no longer has the right to change
        // it.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        ServiceStatus status;
        // The outcome travels in the exit code: 0 for the expected refusal, otherwise 3 to 252,
        // clear of the 2 for a failed change of user. A control that wrongly succeeds gives 0 %
        // 250 + 3 = 3.
        const uint32_t error = ServiceControl::Control(kName, 201, &status);
        ::_exit(error == ServiceError::AccessDenied ? 0 : static_cast<int>(error % 250) + 3);
    }
    int result = -1;
    ASSERT_EQ(child, ::waitpid(child, &result, 0));
    EXPECT_TRUE(WIFEXITED(result) && WEXITSTATUS(result) == 0) << result;

    ServiceStatus status;
    // Sent after the refused control, this one proves that the service still listens. Once its
    // line is in the log, a missing 201 means refused and not merely late.
    EXPECT_EQ(0u, ServiceControl::Control(kName, 202, &status));
    EXPECT_TRUE(log.Contains("control=202 type=0 session=0 data="));
    EXPECT_FALSE(log.Contains("control=201 type=0 session=0 data="));
}

TEST_F(ServiceControlTest, DeviceFilesReachTheHandlerAsDeviceEvents)
{
    ServiceEventLog log(EventLogPath());
    ASSERT_EQ(0u, InstallHelper({QStringLiteral("0x45"), QStringLiteral("devices")}));
    ASSERT_EQ(0u, ServiceControl::Start(kName));

    WriteDeviceFile(QStringLiteral("modem1.dev"),
        "class=Ports\nvid=12D1\npid=1506\nmi=02\nserial=7&1A2B&0&0002\n"
        "friendlyName=Test Modem\nport=/dev/pts/9\n");
    // The name is put together from the fields of the device file: vid 12D1, pid 1506, mi 02, then
    // the serial, with "#" between the parts and the interface GUID at the end.
    const QByteArray name = "\\\\?\\USB#VID_12D1&PID_1506&MI_02#7&1A2B&0&0002#{86E0D1E0-8089-11D0-9CE4-08003E301F73}";
    // 32768 is 0x8000, the Windows code for a device that has arrived; 32772 below is 0x8004, for
    // one that has been removed.
    ASSERT_TRUE(log.WaitFor("control=11 type=32768")) << log.Lines().join("\n").toStdString();
    EXPECT_TRUE(log.Contains("control=11 type=32768 session=0 data=" + name));

    ASSERT_TRUE(QFile::remove(Platform::Paths::DevicesDir() + QStringLiteral("/modem1.dev")));
    ASSERT_TRUE(log.WaitFor("control=11 type=32772"));
    // The file is already gone by now, so the full name must have been kept from the arrival.
    EXPECT_TRUE(log.Contains("control=11 type=32772 session=0 data=" + name));
}

}
