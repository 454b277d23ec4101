#pragma once

#include "LinkFixture.h"

#include "LinePrograms.h"
#include "LoopbackServers.h"
#include "ServiceLog.h"
#include "TestPrograms.h"

#include "System/Lock.h"
#include "System/RegistryUtils.h"

#include "Platform/Paths.h"

#include <QProcess>

#include <mutex>

#include <signal.h>
#include <unistd.h>

using namespace Tovik;
using namespace Tovik::Network;
using Tovik::Communication::ServiceEvents;
using Tovik::Communication::ServiceProxy;

// The service program in application mode and the device emulator, for the client's tests.

// The service program in application mode with the real client proxy in this process.
class ServiceProgramTest : public LinkTest
{
protected:
    void SetUp() override
    {
        LinkTest::SetUp();
        PointServersAtLoopback();
        System::RegistryUtils::WriteDwordVariable(HKEY_LOCAL_MACHINE,
            QStringLiteral("Software\\Lunetra\\Lunetra Internet"), QStringLiteral("LogEnabled"), 1,
            System::REGISTRY_REDIRECTION_64);
        ServiceProxy::SetEvents(&events_);
        // The service program runs as this test's user: the client takes it as scripts/run's client
        // takes the run's own service.
        ServiceProxy::SetServiceUserId(::geteuid());
    }
    void TearDown() override
    {
        ServiceProxy::TryDisconnect();
        StopService();
        LinkTest::TearDown();
    }
    void StartService()
    {
        service_.setProcessChannelMode(QProcess::ForwardedChannels);
        service_.start(TestProgramPath(QStringLiteral("LunetraInternetService")), {QStringLiteral("/APP")});
        ASSERT_TRUE(ServiceLog().WaitFor(QStringLiteral("Service started"), ++starts_));
    }
    void StopService()
    {
        if (service_.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(service_.processId()), SIGINT);
        if (!service_.waitForFinished(60000))
            service_.kill();
        service_.waitForFinished(10000);
    }
    static ::ServiceLog ServiceLog()
    {
        return ::ServiceLog(Platform::Paths::LogDir() + QStringLiteral("/LunetraInternetService.log"));
    }
    // What the reconnect timer does: attempts until one holds.
    bool ConnectWithinTimeout()
    {
        QElapsedTimer timer;
        timer.start();
        while (!timer.hasExpired(30000)) {
            ServiceProxy::TryConnect(false);
            if (Connected())
                return true;
            QTest::qWait(50);
        }
        return false;
    }

    RecordingEvents events_;
    // A synchronous call after a burst of one-way ones: a loaded machine can keep the service busy
    // past the call's own time-out, so the call is made again until it succeeds, as it must once
    // the service has caught up.
    template <typename Call> static bool SucceedsOnceCaughtUp(Call call)
    {
        return WaitFor([&] {
            const QSharedPointer<Communication::ServiceProxy> proxy = Communication::ServiceProxy::GetShared();
            if (!proxy)
                return false;
            const Communication::RemoteResult<void> result = call(*proxy);
            return result.sent && result.succeeded;
        });
    }

    QProcess service_;
    int starts_ = 0;
};

// The same with the emulated devices and the device emulator's default modem (PIN 6284).
class EmulatedDeviceProgramTest : public ServiceProgramTest
{
protected:
    void SetUp() override
    {
        ServiceProgramTest::SetUp();
        System::RegistryUtils::WriteDwordVariable(HKEY_LOCAL_MACHINE,
            QStringLiteral("Software\\Lunetra\\Lunetra Internet"), QStringLiteral("EmulationEnabled"), 1,
            System::REGISTRY_REDIRECTION_64);
        emulator_.process_.start(TestProgramPath(QStringLiteral("DeviceEmulator")), QStringList());
        ASSERT_TRUE(WaitUntil([&] { return emulator_.Find(QStringLiteral("Serving ")) >= 0; }, {&emulator_}))
            << emulator_.Text().toStdString();
    }
    void TearDown() override
    {
        ServiceProgramTest::TearDown();
        emulator_.Write(QStringLiteral("quit"));
    }
    bool WaitForMainState(STATE state)
    {
        return WaitFor([&] { return Property("MainState") == QVariant(int(state)); });
    }
    void SendPassword(const QString& pin)
    {
        System::Lock guard(ServiceProxy::SyncRoot);
        if (ServiceProxy* proxy = ServiceProxy::GetInstance())
            proxy->InvokeAsync_EnterDevicePassword(pin);
    }

    LineProgram emulator_;
};
