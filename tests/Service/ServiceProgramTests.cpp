/*
 * Runs the service program as real processes and judges it by exit codes, log lines, standard
 * error and the state that the service manager's calls report. The fixture first writes the
 * settings and the install folder which those processes read, so a changed setting must be written
 * before the process that should see it starts. One-shot commands go through Run and Probe, which
 * wait for the end; a service that has to stay alive is held in a QProcess or found through its
 * status record. The log grows over a whole test, so counts of its lines cover the starts and
 * stops made so far.
 */
#include "../BaseLibrary/LoopbackServers.h"
#include "../BaseLibrary/process/ServiceProcessTest.h"
#include "ServiceLog.h"

#include "ServiceEntry.h"
#include "System/GlobalCriticalSection.h"
#include "System/RegistryUtils.h"
#include "SystemdUnit.h"

#include "Platform/ServiceChannel.h"
#include "Platform/ServiceControl.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <signal.h>

using namespace Platform;
using Tovik::ServiceEntry;
using Tovik::SystemdUnit;

namespace {

// The base fixture, the status channel and the control calls all find the service by this name;
// the expected ExecStart line below spells it out by hand and has to change with it.
const QString kName = QStringLiteral("Lunetra Internet Service");
const QString kProductRoot = QStringLiteral("Software\\Lunetra\\Lunetra Internet");

// Fixture for the tests that start processes. The base class is built before log_, so LogDir() is
// asked only after the base's set-up has run.
class ServiceProgramTest : public ServiceProcessTest
{
protected:
    ServiceProgramTest()
        : ServiceProcessTest(kName)
        , log_(Paths::LogDir() + QStringLiteral("/LunetraInternetService.log"))
    {
        PointServersAtLoopback();
        install_ = root_.File(QStringLiteral("install"));
        QDir().mkpath(install_);
        // Most checks below read the log, so logging is on from the beginning; the help test turns
        // it off again for its failing runs.
        SetMachineValue(kProductRoot, QStringLiteral("LogEnabled"), QStringLiteral("1"));
        // The location is stored with a trailing slash while install_ has none, so tests append
        // "/Messages.bin" and the like to install_ themselves.
        Tovik::System::RegistryUtils::WriteStringVariable(HKEY_LOCAL_MACHINE,
            QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet"),
            QStringLiteral("InstallLocation"), install_ + QLatin1Char('/'), Tovik::System::REGISTRY_REDIRECTION_64);
    }

    // Also runs when an ASSERT has ended a test early, so the bus daemon does not outlive it. The
    // variable belongs to the whole test process: left set, it would point the children of later
    // tests at a bus that is gone.
    ~ServiceProgramTest() override
    {
        if (bus_.state() != QProcess::NotRunning) {
            bus_.kill();
            bus_.waitForFinished(10000);
        }
        qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    }

    // Takes text but stores a number: "1" is written as the DWORD 1, and text that is not an
    // unsigned number becomes 0, because toUInt() returns 0 when it fails.
    static void SetMachineValue(const QString& key, const QString& name, const QString& value)
    {
        Tovik::System::RegistryUtils::WriteDwordVariable(
            HKEY_LOCAL_MACHINE, key, name, value.toUInt(), Tovik::System::REGISTRY_REDIRECTION_64);
    }

    // Runs a program to its end; its exit code (the low byte of the result, as processes give it).
    int Run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(TestProgramPath(program), arguments);
        // These are EXPECTs because ASSERT cannot be used in a function that returns a value; a
        // run over two minutes is recorded as a failure and the test goes on. The exit status is
        // checked too, since the exit code of a crashed process means nothing.
        EXPECT_TRUE(process.waitForFinished(120000));
        EXPECT_EQ(QProcess::NormalExit, process.exitStatus());
        return process.exitCode();
    }
    // Gives the same switches to the ServiceProbe program instead of the service program. The
    // result is again one byte: 0 for success, or for example 1060 & 0xFF = 36 when the service is
    // not installed.
    int Probe(const QStringList& arguments) { return Run(QStringLiteral("ServiceProbe"), arguments); }

    // Returns 0 both when there is no status record and when the record's process is no longer
    // alive, so a record left behind does not count as a running service. The record is looked at
    // only after it was read.
    pid_t ServicePid()
    {
        ServiceChannel::StatusRecord record;
        return ServiceChannel::ReadStatus(kName, &record) && ServiceChannel::IsAlive(record) ? record.pid : 0;
    }

    // A private system bus: the login manager's announcements reach only this test's processes.
    QString StartBus()
    {
        QFile config(root_.File(QStringLiteral("bus.conf")));
        EXPECT_TRUE(config.open(QIODevice::WriteOnly));
        // The bus refuses what no rule allows, so the policy lists the owning of names and each
        // kind of message in both directions. The socket lies under the test's root, apart from
        // the machine's own system bus.
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>system</type><listen>unix:path="
            + QFile::encodeName(root_.File(QStringLiteral("bus")))
            + "</listen><auth>EXTERNAL</auth><policy context=\"default\"><allow user=\"*\"/><allow own=\"*\"/>"
              "<allow send_type=\"method_call\"/><allow send_type=\"signal\"/><allow receive_type=\"signal\"/>"
              "<allow send_type=\"method_return\"/><allow send_type=\"error\"/>"
              "<allow receive_type=\"method_call\"/><allow receive_type=\"method_return\"/><allow "
              "receive_type=\"error\"/>"
              "</policy></busconfig>\n");
        // Closing writes out the buffered text; the daemon reads the file as soon as it starts and
        // must find it whole.
        config.close();
        // With --nofork the daemon stays the direct child of bus_, so the destructor's kill
        // reaches it. --print-address puts the address on standard output, where its first line is
        // read below.
        bus_.start(QStringLiteral("dbus-daemon"),
            QStringList() << QStringLiteral("--config-file=") + config.fileName() << QStringLiteral("--nofork")
                          << QStringLiteral("--print-address"));
        EXPECT_TRUE(bus_.waitForStarted(10000));
        EXPECT_TRUE(bus_.waitForReadyRead(10000));
        return QString::fromLocal8Bit(bus_.readLine()).trimmed();
    }

    QString install_;
    ServiceLog log_;
    // Started only by StartBus(); in the other tests it stays NotRunning and the destructor passes
    // it over.
    QProcess bus_;
};

// The table's order beats the order of the arguments: "/stop /start" gives "/start". The answer is
// in the table's own spelling, so "/START" comes back as "/start", and a leading argument that is
// no switch, such as "x", is passed over.
TEST(ServiceSwitchTest, FirstSwitchOfTheTableDecidesWholeArgumentsInAnyCase)
{
    struct
    {
        QStringList arguments;
        const char* chosen;
    } cases[] = {
        {{"/install", "/app"}, "/install"},
        {{"/app", "/install"}, "/install"},
        {{"/stop", "/start"}, "/start"},
        {{"/START"}, "/start"},
        {{"/Restart"}, "/restart"},
        {{"/startx", "/app2", "app"}, ""},
        {{"x", "/disable_conflicting_services"}, "/disable_conflicting_services"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(QLatin1String(c.chosen), ServiceEntry::FindSwitch(c.arguments))
            << c.arguments.join(' ').toStdString();
}

TEST_F(ServiceProgramTest, UnitFileStartsAndStopsTheServiceThroughTheManager)
{
    // The space in the path is deliberate test data: systemd splits command lines at blanks, so
    // ExecStart and ExecStop must quote the program. ExecStart names another program from the same
    // folder and passes it the service's name.
    const QString program = QStringLiteral("/opt/lunetra internet/LunetraInternetService");
    // What systemd reads: each directive under its section, in order; comments and blank lines
    // are for the reader.
    const QStringList expected = {
        QStringLiteral("[Unit] Description=Lunetra Internet Management Service"),
        QStringLiteral("[Unit] Wants=network-online.target"),
        QStringLiteral("[Unit] After=network-online.target dbus.service"),
        QStringLiteral("[Service] Type=exec"),
        QStringLiteral("[Service] Restart=on-failure"),
        QStringLiteral("[Service] RestartSec=5"),
        QStringLiteral("[Service] CapabilityBoundingSet=CAP_NET_ADMIN CAP_NET_RAW CAP_KILL CAP_SYS_PTRACE "
                       "CAP_SETUID CAP_SETGID"),
        QStringLiteral("[Service] Environment=\"LUNETRA_ROOT=%1\"").arg(root_.Path()),
        QStringLiteral("[Service] ExecStart=\"/opt/lunetra internet/lunetra-service-host\" "
                       "\"Lunetra Internet Service\""),
        QStringLiteral("[Service] ExecStop=\"/opt/lunetra internet/LunetraInternetService\" /stop"),
        QStringLiteral("[Install] WantedBy=multi-user.target"),
    };
    QStringList directives;
    QString section;
    // Each directive is stored with the last section header seen, so "Type=exec" under "[Service]"
    // becomes "[Service] Type=exec". Comparing the whole list catches a missing, extra or moved
    // directive as well as a wrong value.
    for (const QString& line : SystemdUnit::Text(program).split(QLatin1Char('\n'))) {
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')))
            section = line;
        else
            directives << section + QLatin1Char(' ') + line;
    }
    EXPECT_EQ(expected, directives);

    ASSERT_TRUE(SystemdUnit::Install(TestProgramPath(QStringLiteral("LunetraInternetService"))));
    EXPECT_EQ(root_.Path() + QStringLiteral("/etc/systemd/system/lunetra-internet.service"), SystemdUnit::UnitPath());
    // The link in multi-user.target.wants is what makes systemd start the unit with that target;
    // the unit file alone would not be started at boot.
    const QFileInfo wanted(
        root_.File(QStringLiteral("etc/systemd/system/multi-user.target.wants/lunetra-internet.service")));
    EXPECT_TRUE(wanted.isSymLink());
    // Canonical paths resolve the link, so it may be relative or absolute as long as it ends at
    // the unit file.
    EXPECT_EQ(QFileInfo(SystemdUnit::UnitPath()).canonicalFilePath(), wanted.canonicalFilePath());

    const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
    if (!analyze.isEmpty()) {
        QProcess verify;
        verify.start(analyze, QStringList() << QStringLiteral("verify") << SystemdUnit::UnitPath());
        ASSERT_TRUE(verify.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(verify.readAllStandardError() + verify.readAllStandardOutput());
        EXPECT_EQ(0, verify.exitCode()) << output.toStdString();
        // A warning need not change the exit code, so the output is also searched for messages
        // that begin with this unit's name. Remarks about other units on the machine do not
        // matter.
        EXPECT_FALSE(output.contains(QLatin1String("lunetra-internet.service:"))) << output.toStdString();
    }

    EXPECT_TRUE(SystemdUnit::Uninstall());
    EXPECT_FALSE(QFileInfo::exists(SystemdUnit::UnitPath()));
    // A new QFileInfo is needed because the old one may answer from its cache. exists() follows
    // links and is false for a dangling one, so isSymLink() is asked as well to catch a link left
    // behind.
    const QFileInfo gone(wanted.filePath());
    EXPECT_FALSE(gone.exists() || gone.isSymLink());
    // Removing what is already gone counts as success, so an uninstall can be repeated.
    EXPECT_TRUE(SystemdUnit::Uninstall());
}

TEST_F(ServiceProgramTest, WithoutASwitchOnlyTheManagerOrAFirmwareUpdateDecides)
{
    const QString program = QStringLiteral("LunetraInternetService");
    // Not started by the service manager: the dispatcher's error, 1063, in the exit code's byte.
    EXPECT_EQ(1063 & 0xFF, Run(program, QStringList()));

    // The test itself holds the named lock until its last line, so the /APP run below also takes
    // place under it. The same command that gave 1063 & 0xFF = 39 above now gives 1: the update is
    // noticed before the missing manager.
    Tovik::System::GlobalCriticalSection firmware(QLatin1String(ServiceEntry::FirmwareUpdateMutexName));
    firmware.Lock();
    EXPECT_EQ(1, Run(program, QStringList()));
    EXPECT_TRUE(log_.Text().contains(
        QLatin1String("ERROR Cannot start service due to external firmware update is in progress")));

    // Application mode does not ask: it runs until interrupted, then stops as a service would.
    QProcess app;
    app.setProcessChannelMode(QProcess::ForwardedChannels);
    app.start(TestProgramPath(program), QStringList() << QStringLiteral("/APP"));
    // SIGINT may be sent only after this line is logged; sent earlier, it could end the process
    // before the orderly stop is in place.
    ASSERT_TRUE(log_.WaitFor(QStringLiteral("Service started")));
    ::kill(static_cast<pid_t>(app.processId()), SIGINT);
    ASSERT_TRUE(app.waitForFinished(60000));
    EXPECT_EQ(0, app.exitCode());
    EXPECT_EQ(1, log_.Count(QStringLiteral("---------------------- Service stopped ----------------------")));
    // The file appears in the folder named by InstallLocation, which shows that the service took
    // its install folder from that setting.
    EXPECT_TRUE(QFile::exists(install_ + QStringLiteral("/Messages.bin")));
    firmware.Unlock();
}

TEST_F(ServiceProgramTest, HelpListsSwitchesAndExitCodesAndEveryFailureSaysWhyOnStderr)
{
    const QString program = TestProgramPath(QStringLiteral("LunetraInternetService"));
    for (const char* option : {"--help", "-h"}) {
        QProcess help;
        // The help option is paired with /start to show that help wins over a switch beside it.
        help.start(program, {QLatin1String(option), QStringLiteral("/start")});
        ASSERT_TRUE(help.waitForFinished(60000));
        EXPECT_EQ(0, help.exitCode()) << option;
        const QString text = QString::fromLocal8Bit(help.readAllStandardOutput());
        // The blank after each switch makes the whole word match, so a longer switch that merely
        // begins the same way would not satisfy the check.
        for (const char* line : {"/install ", "/uninstall ", "/start ", "/stop ", "/disable_conflicting_services ",
                 "/restart ", "/app ", "--help, -h", "Exit codes:", "39 (1063) not started by the service manager"})
            EXPECT_TRUE(text.contains(QLatin1String(line))) << option << ": " << line << "\n" << text.toStdString();
        EXPECT_TRUE(help.readAllStandardError().isEmpty()) << option;
    }
    // Help asked for nothing else: the service was not started.
    ServiceConfig config;
    EXPECT_EQ(ServiceError::DoesNotExist, ServiceControl::QueryConfig(kName, &config));

    // With logging off a failure still leaves one line: what failed and why.
    SetMachineValue(kProductRoot, QStringLiteral("LogEnabled"), QStringLiteral("0"));
    struct
    {
        QStringList arguments;
        unsigned int code;
        const char* says;
    } cases[] = {
        {{"/STOP"}, ServiceError::DoesNotExist, "Cannot stop service. Error code: 1060 (the service is not installed"},
        {{}, ServiceError::FailedControllerConnect,
            "Cannot start service. Error code: 1063 (not started by the service manager"},
    };
    for (const auto& c : cases) {
        QProcess failing;
        failing.start(program, c.arguments);
        ASSERT_TRUE(failing.waitForFinished(60000));
        // Only the low byte survives as an exit code: 1060 gives 36 and 1063 gives 39, the number
        // the help text lists. The full code is checked in the message.
        EXPECT_EQ(int(c.code & 0xFF), failing.exitCode()) << c.says;
        const QStringList lines =
            QString::fromLocal8Bit(failing.readAllStandardError()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Must be an ASSERT, since lines[0] is read next and an empty list has no such element.
        ASSERT_EQ(1, lines.size()) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].contains(QLatin1String(c.says))) << lines[0].toStdString();
    }
    EXPECT_FALSE(log_.Text().contains(QStringLiteral("Error code")));
}

TEST_F(ServiceProgramTest, ASecondServiceOnTheSameRootSaysSoAndEnds)
{
    const QString program = TestProgramPath(QStringLiteral("LunetraInternetService"));
    QProcess first;
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start(program, {QStringLiteral("/app")});
    // The first service must be up before the second starts, otherwise the two would race and
    // either could be the one turned away.
    ASSERT_TRUE(log_.WaitFor(QStringLiteral("Service started")));

    QProcess second;
    second.start(program, {QStringLiteral("/app")});
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(1, second.exitCode());
    const QString said = QString::fromLocal8Bit(second.readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("Another service already runs on ") + root_.Path())) << said.toStdString();

    // The manager's start (the client's Start button) finds the service that runs by hand: it
    // already runs, which is no failure of a process that died, and no second one is left.
    QProcess start;
    start.start(program, {QStringLiteral("/start")});
    ASSERT_TRUE(start.waitForFinished(60000));
    const QString started = QString::fromLocal8Bit(start.readAllStandardError());
    // 1056 & 0xFF is 32; the message below carries the full code.
    EXPECT_EQ(int(ServiceError::AlreadyRunning & 0xFF), start.exitCode()) << started.toStdString();
    EXPECT_TRUE(started.contains(QStringLiteral("1056 (the service already runs)"))) << started.toStdString();
    // ServicePid() finds only a service with a live status record; the one run by hand has none,
    // so 0 means that the manager's attempt left no process behind.
    EXPECT_EQ(0, ServicePid());
    // The log is shared by all three processes, so a count of one shows that only the first got as
    // far as starting.
    EXPECT_EQ(1, log_.Count(QStringLiteral("Service started")));

    ::kill(static_cast<pid_t>(first.processId()), SIGINT);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(0, first.exitCode());
}

TEST_F(ServiceProgramTest, InstallsStartsRestartsStopsAndUninstallsThroughTheManager)
{
    // This folder is the usual sign that systemd runs the machine. It is made under the test's
    // root before /install, which is then expected to write the unit file.
    QDir().mkpath(root_.File(QStringLiteral("run/systemd/system")));
    ASSERT_EQ(0, Probe(QStringList() << QStringLiteral("/install")));
    ServiceConfig config;
    ASSERT_EQ(0u, ServiceControl::QueryConfig(kName, &config));
    EXPECT_EQ(QStringLiteral("Lunetra Internet Management Service"), config.description);
    EXPECT_EQ(ServiceStartType::Automatic, config.startType);
    EXPECT_EQ(3u, static_cast<unsigned>(config.failureActions.size()));
    EXPECT_TRUE(QFile::exists(SystemdUnit::UnitPath()));

    ASSERT_EQ(0, Probe(QStringList() << QStringLiteral("/start")));
    const pid_t first = ServicePid();
    ASSERT_NE(0, first);
    ServiceStatus status;
    ASSERT_EQ(0u, ServiceControl::QueryStatus(kName, &status));
    EXPECT_EQ(ServiceState::Running, status.currentState);
    EXPECT_EQ(0x45u, status.controlsAccepted); // stop, shutdown, power events

    // A modem appears in the device tree: the device manager hands it to its devices.
    WriteDeviceFile(QStringLiteral("modem.dev"), "class=Ports\nvid=12D1\npid=1506\nmi=02\nserial=7&1A2B&0&0002\n");
    // The logged identity is put together from the device file: vid, pid and mi form the middle
    // part, and serial follows the last backslash.
    EXPECT_TRUE(log_.WaitFor(QStringLiteral("Probe device: inserted USB\\VID_12D1&PID_1506&MI_02\\7&1A2B&0&0002")));

    ASSERT_EQ(0, Probe(QStringList() << QStringLiteral("/restart")));
    const pid_t second = ServicePid();
    EXPECT_NE(0, second);
    EXPECT_NE(first, second);
    // Counts cover the whole log: /start and /restart each add one start, and only the restart has
    // stopped a service so far.
    EXPECT_EQ(2, log_.Count(QStringLiteral("---------------------- Service started ----------------------")));
    EXPECT_EQ(1, log_.Count(QStringLiteral("---------------------- Service stopped ----------------------")));

    // "/app /stop": the earlier row of the table wins.
    ASSERT_EQ(0, Probe(QStringList() << QStringLiteral("/app") << QStringLiteral("/stop")));
    EXPECT_TRUE(WaitForExit());
    ASSERT_EQ(0u, ServiceControl::QueryStatus(kName, &status));
    EXPECT_EQ(ServiceState::Stopped, status.currentState);

    // The stop's order as its log shows it.
    const QString text = log_.Text();
    // The restart has already logged a complete stop, so the search begins at the last one; from
    // the beginning of the log, the older lines would satisfy the checks.
    const int lastStop = text.lastIndexOf(QLatin1String("MainService::Invoker_OnStop()"));
    QStringList order;
    for (const char* line : {"MainService::Invoker_OnStop()", "ServiceStatisticsManager::Stop()",
             "DeviceManager::SetStopping(value = True)", "Global\\Lunetra_LunetraInternet_Content_ReadWrite_Mutex",
             "---------------------- Service stopped ----------------------"})
        order << QString::number(text.indexOf(QLatin1String(line), lastStop) > 0);
    EXPECT_EQ(QStringList({"1", "1", "1", "1", "1"}), order);
    int position = lastStop;
    // Each search starts where the previous line was found, so a line logged too early is not
    // seen. The content mutex is left out here: it must appear, but its place in the order is not
    // fixed.
    for (const char* line : {"ServiceStatisticsManager::Stop()", "DeviceManager::SetStopping(value = True)",
             "---------------------- Service stopped ----------------------"}) {
        const int next = text.indexOf(QLatin1String(line), position);
        EXPECT_GT(next, position) << line;
        position = next;
    }
    // System and Hidden make pipes, broken links and dot files count as leftovers too. A folder
    // that does not exist also gives an empty list and passes.
    EXPECT_TRUE(QDir(root_.File(QStringLiteral("machine/data/Lunetra/Lunetra Internet/ContentUsage/Content")))
                    .entryList(QDir::Files | QDir::System | QDir::Hidden)
                    .isEmpty());

    ASSERT_EQ(0, Probe(QStringList() << QStringLiteral("/uninstall")));
    EXPECT_EQ(ServiceError::DoesNotExist, ServiceControl::QueryConfig(kName, &config));
    EXPECT_FALSE(QFile::exists(SystemdUnit::UnitPath()));
    // Stopping what is not installed fails with the manager's code, and says so.
    EXPECT_EQ(static_cast<int>(ServiceError::DoesNotExist & 0xFF), Probe(QStringList() << QStringLiteral("/stop")));
    EXPECT_TRUE(log_.Text().contains(QLatin1String("ERROR Cannot stop service. Error code: 1060")));
}

TEST_F(ServiceProgramTest, SleepAndWakeFromTheLoginManagerArePowerEvents)
{
    if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty())
        GTEST_SKIP() << "dbus-daemon is not installed";
    const QString address = StartBus();
    ASSERT_FALSE(address.isEmpty());
    QProcess login;
    login.start(TestProgramPath(QStringLiteral("FakeLoginManager")), QStringList() << address);
    ASSERT_TRUE(login.waitForReadyRead(20000));
    // The service is started only after the login manager has said it is ready, so the signals
    // below come from a sender already on the bus.
    ASSERT_EQ("ready", login.readLine().trimmed());

    // Child processes inherit the environment as it is when they start, so the address has to be
    // set before the probe starts the service. The fake login manager got it as an argument
    // instead.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toLocal8Bit());
    ASSERT_EQ(0, Probe(QStringList() << QStringLiteral("/start")));
    ASSERT_TRUE(log_.WaitFor(QStringLiteral("Service started")));

    // The service's own bus connection is made before it reports running; the signal then follows.
    login.write("sleep\n");
    ASSERT_TRUE(login.waitForBytesWritten(10000));
    ASSERT_TRUE(log_.WaitFor(QStringLiteral("Power event: PBT_APMSUSPEND")));
    EXPECT_TRUE(log_.WaitFor(QStringLiteral("Probe device: sleep")));
    login.write("wake\n");
    ASSERT_TRUE(login.waitForBytesWritten(10000));
    ASSERT_TRUE(log_.WaitFor(QStringLiteral("Power event: PBT_APMRESUMEAUTOMATIC")));
    EXPECT_TRUE(log_.WaitFor(QStringLiteral("Probe device: wakeup 18")));

    // Anyone else on the bus may send the same signal; it is not the login manager's and is not heard.
    QProcess impostor;
    impostor.start(QStringLiteral("dbus-send"),
        QStringList() << QStringLiteral("--address=") + address << QStringLiteral("--type=signal")
                      << QStringLiteral("/org/freedesktop/login1")
                      << QStringLiteral("org.freedesktop.login1.Manager.PrepareForSleep")
                      << QStringLiteral("boolean:true"));
    ASSERT_TRUE(impostor.waitForFinished(20000));
    // This second wake serves as a marker: it is sent after the impostor has finished, so once it
    // is logged, the impostor's earlier signal has had its turn. Without it, the count of suspends
    // below could be taken too soon.
    login.write("wake\n");
    ASSERT_TRUE(login.waitForBytesWritten(10000));
    // The first wake is still in the log, so two are awaited; waiting for one would return at
    // once.
    ASSERT_TRUE(log_.WaitFor(QStringLiteral("Power event: PBT_APMRESUMEAUTOMATIC"), 2));
    EXPECT_EQ(1, log_.Count(QStringLiteral("Power event: PBT_APMSUSPEND")));

    ASSERT_EQ(0, Probe(QStringList() << QStringLiteral("/stop")));
    EXPECT_TRUE(WaitForExit());
    // The end of its input is what tells the fake login manager to finish. The service is stopped
    // first, and the bus goes last, in the destructor.
    login.closeWriteChannel();
    EXPECT_TRUE(login.waitForFinished(20000));
}

}
