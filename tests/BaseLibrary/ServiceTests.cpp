#include "System/Delegate.h"
#include "System/Logger.h"
#include "System/Service.h"

#include "Platform/Clock.h"
#include "Platform/NetworkWatch.h"
#include "Platform/Testing.h"
#include "Platform/Thread.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace Tovik {
namespace System {

// Reaches the routines the service manager would call, so they run without one.
class ServiceTestAccess
{
public:
    static void StartRoutine(Service& service)
    {
        std::thread([&service] { service.ServiceStartRoutine(); }).join();
    }
    static unsigned long Command(
        Service& service, unsigned long control, unsigned long eventType = 0, const QString& deviceName = QString())
    {
        Platform::ServiceEventData data;
        data.deviceInterfaceName = deviceName;
        return Service::ServiceCommandRoutine(control, eventType, &data, &service);
    }
    static uint32_t State(Service& service) { return service.CurrentState(); }
    static void SetState(Service& service, uint32_t state) { service.SetCurrentState(state); }
    // Returns once everything queued on the service thread before it has run.
    static void Flush(Service& service) { service.serviceThread_->Invoke(Delegate<void()>(&Nothing)); }

private:
    static void Nothing() { }
};

}
}

using namespace Tovik::System;
namespace ServiceState = Platform::ServiceState;

namespace {

class RecordingService : public Service
{
public:
    explicit RecordingService(int capabilities)
        : Service(QStringLiteral("Recording"), static_cast<CAPABILITIES>(capabilities), QString(), 0, TimeSpan(),
            TimeSpan(), {})
    {
    }

    QStringList Calls()
    {
        std::lock_guard<std::mutex> guard(lock_);
        return calls_;
    }

protected:
    void Invoker_OnStop() override { Record(QStringLiteral("Stop")); }
    void Invoker_OnGlobalDeviceInserted(QString devicePath) override
    {
        Record(QStringLiteral("Inserted ") + devicePath);
    }
    void Invoker_OnGlobalDeviceRemoved(QString devicePath) override { Record(QStringLiteral("Removed ") + devicePath); }
    void Invoker_OnGlobalIpAddressChanged() override { Record(QStringLiteral("IpChanged")); }
    void Invoker_OnCustomCommand(unsigned int code) override { Record(QStringLiteral("Custom %1").arg(code)); }

private:
    void Record(const QString& call)
    {
        // Every handler must run on the service thread.
        std::lock_guard<std::mutex> guard(lock_);
        calls_ << (Platform::Thread::CurrentName() == QLatin1String("RecordingService::Invoker")
                ? call
                : call + QStringLiteral(" on ") + Platform::Thread::CurrentName());
    }

    std::mutex lock_;
    QStringList calls_;
};

class ServiceRoutineTest : public ::testing::Test
{
protected:
    ServiceRoutineTest() { Platform::NetworkWatch::UseSimulated(); }
    ~ServiceRoutineTest() override { Platform::Testing::Reset(); }
};

TEST_F(ServiceRoutineTest, AddressChangesWithinOnePeriodGiveOneCallAtTheNextTick)
{
    Platform::Clock::UseSimulated(0);
    RecordingService service(Service::CAPABILITIES_Stop | Service::CAPABILITIES_IpAddressChange);
    ServiceTestAccess::StartRoutine(service);
    ASSERT_EQ(ServiceState::Running, ServiceTestAccess::State(service));
    // The timer is started through the service thread's queue: let it start at time 0.
    ServiceTestAccess::Flush(service);

    for (int i = 0; i < 3; ++i)
        Platform::NetworkWatch::ChangeSimulatedAddresses();
    Platform::Clock::Advance(100);
    ServiceTestAccess::Flush(service);
    EXPECT_TRUE(service.Calls().isEmpty());

    Platform::Clock::Advance(233);
    ServiceTestAccess::Flush(service);
    EXPECT_EQ(QStringList() << QStringLiteral("IpChanged"), service.Calls());

    Platform::Clock::Advance(333);
    ServiceTestAccess::Flush(service);
    EXPECT_EQ(1, service.Calls().size());

    // Asked again after each call: the next change is heard too.
    Platform::NetworkWatch::ChangeSimulatedAddresses();
    Platform::Clock::Advance(333);
    ServiceTestAccess::Flush(service);
    EXPECT_EQ(2, service.Calls().size());

    // Stopping ends the watch.
    ServiceTestAccess::Command(service, Platform::ServiceControlCode::Stop);
    EXPECT_EQ(ServiceState::Stopped, ServiceTestAccess::State(service));
    Platform::NetworkWatch::ChangeSimulatedAddresses();
    Platform::Clock::Advance(333);
    EXPECT_EQ(QStringList() << QStringLiteral("IpChanged") << QStringLiteral("IpChanged") << QStringLiteral("Stop"),
        service.Calls());
}

TEST_F(ServiceRoutineTest, DeviceEventsReachTheHandlersAsDevicePaths)
{
    RecordingService service(Service::CAPABILITIES_Stop | Service::CAPABILITIES_DeviceEvent);
    ServiceTestAccess::StartRoutine(service);
    const QString name =
        QStringLiteral("\\\\?\\USB#VID_12D1&PID_1506&MI_02#7&1A#{86E0D1E0-8089-11D0-9CE4-08003E301F73}");
    const QString path = QStringLiteral("USB\\VID_12D1&PID_1506&MI_02\\7&1A\\{86E0D1E0-8089-11D0-9CE4-08003E301F73}");
    struct
    {
        unsigned long eventType;
        QString name;
    } cases[] = {
        {0x8000, name},
        {0x8004, name},
        {0x8001, name},
        {0x8003, name},
        {0x8000, QStringLiteral("ROOT#X#1")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(
            0u, ServiceTestAccess::Command(service, Platform::ServiceControlCode::DeviceEvent, c.eventType, c.name));
    ServiceTestAccess::Flush(service);
    EXPECT_EQ(QStringList() << QStringLiteral("Inserted ") + path << QStringLiteral("Removed ") + path
                            << QStringLiteral("Inserted ROOT\\X\\1"),
        service.Calls());
}

TEST_F(ServiceRoutineTest, ControlsDuringPendingStatesAreDropped)
{
    QTemporaryDir dir;
    const QString logFile = dir.filePath(QStringLiteral("service.log"));
    Logger* logger = Logger::GetInstance();
    logger->SetFilename(logFile);
    logger->SetLogEnabled(true);
    RecordingService service(Service::CAPABILITIES_Stop);
    ServiceTestAccess::StartRoutine(service);
    for (uint32_t pending : {ServiceState::StartPending, ServiceState::StopPending, ServiceState::ContinuePending,
             ServiceState::PausePending}) {
        ServiceTestAccess::SetState(service, pending);
        EXPECT_EQ(0u, ServiceTestAccess::Command(service, 200));
        EXPECT_EQ(0u, ServiceTestAccess::Command(service, Platform::ServiceControlCode::Stop));
        EXPECT_EQ(pending, ServiceTestAccess::State(service));
    }
    ServiceTestAccess::SetState(service, ServiceState::Running);
    ServiceTestAccess::Command(service, 201);
    ServiceTestAccess::Flush(service);
    EXPECT_EQ(QStringList() << QStringLiteral("Custom 201"), service.Calls());
    logger->SetLogEnabled(false);
    ASSERT_TRUE(logger->Flush(10000));
    QFile file(logFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(1, file.readAll().count("RecordingService: Service custom command succeeded"));

    // Stopped: a second stop does nothing.
    ServiceTestAccess::Command(service, Platform::ServiceControlCode::Stop);
    ServiceTestAccess::Command(service, Platform::ServiceControlCode::Stop);
    EXPECT_EQ(QStringList() << QStringLiteral("Custom 201") << QStringLiteral("Stop"), service.Calls());
}

}
