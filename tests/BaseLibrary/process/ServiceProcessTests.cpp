#include "ClockStepper.h"
#include "ServiceEventLog.h"
#include "ServiceProcessTest.h"

#include "System/Service.h"

#include "Platform/Clock.h"
#include "Platform/ServiceControl.h"

#include <QFileInfo>
#include <QProcess>

#include <future>
#include <thread>

using namespace Platform;
using namespace Tovik::System;

namespace {

const QString kName = QStringLiteral("LunetraTestService");
const QByteArray kOnInvoker = " thread=TestService::Invoker";

class ServiceProgramTest : public ServiceProcessTest
{
protected:
    ServiceProgramTest()
        : ServiceProcessTest(kName)
        , log_(EventLogPath())
    {
    }

    void Configure(const QByteArray& options)
    {
        QFile file(root_.File(QStringLiteral("test-service.conf")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(options);
    }

    // Runs the program with a command-line switch and returns what it printed (its result).
    QByteArray Run(const QString& command)
    {
        QProcess process;
        process.start(TestProgramPath(QStringLiteral("TestService")), QStringList() << command);
        EXPECT_TRUE(process.waitForFinished(60000));
        return process.readAllStandardOutput().trimmed();
    }

    ServiceEventLog log_;
};

TEST_F(ServiceProgramTest, InstallsStartsTakesEachControlStopsAndUninstalls)
{
    Configure("capabilities=0x6B\n");
    ASSERT_EQ("0", Run(QStringLiteral("/install")));
    ServiceConfig config;
    ASSERT_EQ(0u, ServiceControl::QueryConfig(kName, &config));
    EXPECT_EQ(
        QStringList() << QFileInfo(TestProgramPath(QStringLiteral("TestService"))).canonicalFilePath(), config.command);
    EXPECT_EQ(kName, config.displayName);
    EXPECT_EQ(QStringLiteral("Test service"), config.description);
    EXPECT_EQ(ServiceStartType::Automatic, config.startType);
    EXPECT_EQ(3600u, config.resetPeriodSeconds);
    ASSERT_EQ(3, config.failureActions.size());
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ServiceFailureAction::Restart, config.failureActions[i].type);
        EXPECT_EQ(30000u, config.failureActions[i].delayMs);
    }
    EXPECT_EQ(ServiceFailureAction::None, config.failureActions[2].type);

    ASSERT_EQ("0", Run(QStringLiteral("/start")));
    EXPECT_TRUE(log_.Contains("OnStart" + kOnInvoker));
    ServiceStatus status;
    ASSERT_EQ(0u, ServiceControl::QueryStatus(kName, &status));
    EXPECT_EQ(ServiceState::Running, status.currentState);
    EXPECT_EQ(0x45u, status.controlsAccepted);

    EXPECT_EQ(0u, ServiceControl::SendEvent(kName, ServiceControlCode::PowerEvent, 10, QString()));
    EXPECT_EQ(0u, ServiceControl::Control(kName, 200, &status));
    EXPECT_EQ(ServiceError::InvalidServiceControl, ServiceControl::Control(kName, ServiceControlCode::Pause, &status));
    EXPECT_EQ(ServiceError::InvalidServiceControl,
        ServiceControl::SendEvent(kName, ServiceControlCode::SessionChange, 5, QString(), 3));
    WriteDeviceFile(QStringLiteral("modem.dev"), "class=Ports\nvid=12D1\npid=1506\nmi=02\nserial=7&1A2B&0&0002\n");
    ASSERT_TRUE(log_.WaitFor("OnGlobalDeviceInserted"));
    ASSERT_TRUE(QFile::remove(Paths::DevicesDir() + QStringLiteral("/modem.dev")));
    ASSERT_TRUE(log_.WaitFor("OnGlobalDeviceRemoved"));
    // A query-remove is not an arrival or a removal.
    EXPECT_EQ(0u,
        ServiceControl::SendEvent(
            kName, ServiceControlCode::DeviceEvent, 0x8001, QStringLiteral("\\\\?\\USB#VID_12D1&PID_1506#Q#{X}")));
    EXPECT_EQ(0u, ServiceControl::Control(kName, 250, &status));
    ASSERT_TRUE(log_.WaitFor("OnGlobalIpAddressChanged"));

    const QByteArray path = "USB\\VID_12D1&PID_1506&MI_02\\7&1A2B&0&0002\\{86E0D1E0-8089-11D0-9CE4-08003E301F73}";
    const QList<QByteArray> expected = {
        "OnStart" + kOnInvoker,
        "OnPowerEvent 10" + kOnInvoker,
        "OnCustomCommand 200" + kOnInvoker,
        "OnGlobalDeviceInserted " + path + kOnInvoker,
        "OnGlobalDeviceRemoved " + path + kOnInvoker,
        "OnCustomCommand 250" + kOnInvoker,
        "OnGlobalIpAddressChanged" + kOnInvoker,
    };
    EXPECT_EQ(expected, log_.Lines());

    ASSERT_EQ("0", Run(QStringLiteral("/stop")));
    EXPECT_TRUE(log_.Contains("OnStop" + kOnInvoker));
    ASSERT_TRUE(WaitForExit());
    ASSERT_EQ(0u, ServiceControl::QueryStatus(kName, &status));
    EXPECT_EQ(ServiceState::Stopped, status.currentState);

    ASSERT_EQ("0", Run(QStringLiteral("/uninstall")));
    EXPECT_EQ(ServiceError::DoesNotExist, ServiceControl::QueryConfig(kName, &config));
    EXPECT_EQ("0", Run(QStringLiteral("/uninstall")));
}

TEST_F(ServiceProgramTest, PausesContinuesAndTellsSessionChangesWhenItAcceptsThem)
{
    Configure("capabilities=0x7F\n");
    ASSERT_EQ("0", Run(QStringLiteral("/start"))); // installs on the way
    ServiceStatus status;
    ASSERT_EQ(0u, ServiceControl::QueryStatus(kName, &status));
    EXPECT_EQ(0xC7u, status.controlsAccepted);

    ASSERT_EQ(0u, ServiceControl::Control(kName, ServiceControlCode::Pause, &status));
    EXPECT_EQ(ServiceState::Paused, status.currentState);
    ASSERT_EQ(0u, ServiceControl::Control(kName, ServiceControlCode::Continue, &status));
    EXPECT_EQ(ServiceState::Running, status.currentState);
    ASSERT_EQ(0u, ServiceControl::SendEvent(kName, ServiceControlCode::SessionChange, 5, QString(), 3));
    ASSERT_TRUE(log_.WaitFor("OnSessionChange"));
    EXPECT_TRUE(log_.Contains("OnPause" + kOnInvoker));
    EXPECT_TRUE(log_.Contains("OnContinue" + kOnInvoker));
    EXPECT_TRUE(log_.Contains("OnSessionChange 5 3" + kOnInvoker));

    ASSERT_EQ(0u, ServiceControl::Control(kName, ServiceControlCode::Shutdown, &status));
    EXPECT_EQ(ServiceState::Stopped, status.currentState);
    EXPECT_TRUE(log_.Contains("OnShutdown" + kOnInvoker));
    EXPECT_TRUE(WaitForExit());
}

TEST_F(ServiceProgramTest, StopWhileStartIsPendingIsIgnored)
{
    Configure("capabilities=0x6B\ngate=1\n");
    ASSERT_EQ("0", Run(QStringLiteral("/install")));
    auto started = std::async(std::launch::async, [] { return ServiceControl::Start(kName); });
    ASSERT_TRUE(log_.WaitFor("OnStart"));

    ServiceStatus status;
    EXPECT_EQ(0u, ServiceControl::Control(kName, ServiceControlCode::Stop, &status));
    EXPECT_EQ(ServiceState::StartPending, status.currentState);

    QFile gate(root_.File(QStringLiteral("start-gate")));
    ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
    gate.close();
    EXPECT_EQ(0u, started.get());
    ASSERT_EQ(0u, ServiceControl::QueryStatus(kName, &status));
    EXPECT_EQ(ServiceState::Running, status.currentState);
    EXPECT_FALSE(log_.Contains("OnStop" + kOnInvoker));
}

TEST_F(ServiceProgramTest, ServiceOutlivesTheManagerThatStartedIt)
{
    Configure("capabilities=0x6B\ngate=1\n");
    ASSERT_EQ("0", Run(QStringLiteral("/install")));
    QProcess starter;
    starter.start(TestProgramPath(QStringLiteral("TestService")), QStringList() << QStringLiteral("/start"));
    ASSERT_TRUE(log_.WaitFor("OnStart"));
    starter.kill();
    ASSERT_TRUE(starter.waitForFinished(20000));

    QFile gate(root_.File(QStringLiteral("start-gate")));
    ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
    gate.close();
    ServiceStatus status;
    for (int round = 0; round < 50; ++round) {
        ASSERT_EQ(0u, ServiceControl::QueryStatus(kName, &status));
        if (status.currentState != ServiceState::StartPending)
            break;
        ServiceControl::WaitForStatusChange(kName, status, 2000);
    }
    EXPECT_EQ(ServiceState::Running, status.currentState);
    EXPECT_EQ(0u, ServiceControl::Control(kName, ServiceControlCode::Interrogate, &status));
}

TEST_F(ServiceProgramTest, InstallOverAnInstalledServiceInstallsItAnew)
{
    Configure("capabilities=0x6B\n");
    ASSERT_EQ("0", Run(QStringLiteral("/start")));
    ASSERT_EQ(0u, ServiceControl::ChangeStartType(kName, ServiceStartType::Demand));

    ASSERT_EQ("0", Run(QStringLiteral("/install")));
    EXPECT_TRUE(log_.Contains("OnStop" + kOnInvoker));
    EXPECT_TRUE(WaitForExit());
    ServiceConfig config;
    ASSERT_EQ(0u, ServiceControl::QueryConfig(kName, &config));
    EXPECT_EQ(ServiceStartType::Automatic, config.startType);
}

TEST_F(ServiceProgramTest, ProgramRunByHandGetsTheDispatcherError) { EXPECT_EQ("1063", Run(QString())); }

TEST_F(ServiceProgramTest, DisablesAndStopsConflictingServices)
{
    Configure("capabilities=0x6B\nconflicting=TestDispatcher,NotInstalled\n");
    ServiceConfig other;
    other.name = QStringLiteral("TestDispatcher");
    other.command = QStringList() << TestProgramPath(QStringLiteral("TestDispatcherService")) << QStringLiteral("1");
    ASSERT_EQ(0u, ServiceControl::Create(other));
    ASSERT_EQ(0u, ServiceControl::Start(other.name));

    EXPECT_EQ("0", Run(QStringLiteral("/disable_conflicting_services")));
    ServiceConfig config;
    ASSERT_EQ(0u, ServiceControl::QueryConfig(other.name, &config));
    EXPECT_EQ(ServiceStartType::Disabled, config.startType);
    ServiceStatus status;
    ASSERT_EQ(0u, ServiceControl::QueryStatus(other.name, &status));
    EXPECT_EQ(ServiceState::Stopped, status.currentState);
}

// A service object of this process that manages the bare dispatcher's test service.
class DispatcherServiceHandle : public Service
{
public:
    DispatcherServiceHandle()
        : Service(QStringLiteral("TestDispatcher"), CAPABILITIES_Stop, QString(), 0, TimeSpan(), TimeSpan(), {})
    {
    }
};

class ServiceStopTest : public ServiceProcessTest
{
protected:
    ServiceStopTest()
        : ServiceProcessTest(QStringLiteral("TestDispatcher"))
    {
    }
    ~ServiceStopTest() override { Clock::UseMachine(); }
};

TEST_F(ServiceStopTest, StopFailsWhenTheServiceDoesNotStopWithinItsRounds)
{
    ServiceConfig config;
    config.name = QStringLiteral("TestDispatcher");
    config.command = QStringList() << TestProgramPath(QStringLiteral("TestDispatcherService")) << QStringLiteral("1")
                                   << QStringLiteral("stop-pending");
    ASSERT_EQ(0u, ServiceControl::Create(config));
    ASSERT_EQ(0u, ServiceControl::Start(config.name));

    Clock::UseSimulated(1000);
    DispatcherServiceHandle service;
    unsigned int stopped = 0;
    // The rounds wait on the clock: a step ends each round still waiting (a status write may end one).
    const int steps = ClockStepper::Run([&] { stopped = service.Stop(); }, 1000);
    EXPECT_GE(steps, 1);
    EXPECT_LE(steps, 10);
    EXPECT_EQ(ServiceError::RequestTimeout, stopped);

    ServiceChannel::StatusRecord record;
    ASSERT_TRUE(ServiceChannel::ReadStatus(config.name, &record));
    EXPECT_EQ(ServiceState::StopPending, record.status.currentState);
    ::kill(record.pid, SIGKILL);
    EXPECT_TRUE(WaitForExit());
}

}
