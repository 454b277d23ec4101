#pragma once

#include "TestPrograms.h"
#include "TestRoot.h"

#include "Platform/Devices.h"
#include "Platform/Paths.h"
#include "Platform/ServiceChannel.h"
#include "Platform/ServiceControl.h"

#include <QFile>
#include <QSaveFile>

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

// A private root per test, and no service process left behind when a test fails half-way.
class ServiceProcessTest : public RootedTest
{
protected:
    explicit ServiceProcessTest(const QString& name)
        : name_(name)
    {
    }

    ~ServiceProcessTest() override
    {
        Platform::ServiceChannel::StatusRecord record;
        if (Platform::ServiceChannel::ReadStatus(name_, &record) && Platform::ServiceChannel::IsAlive(record)) {
            Platform::ServiceStatus status;
            Platform::ServiceControl::Control(name_, Platform::ServiceControlCode::Stop, &status);
            if (!WaitForExit())
                ::kill(record.pid, SIGKILL);
        }
    }

    QString EventLogPath() const { return root_.File(QStringLiteral("service-events.log")); }

    // Waits for the service's process to end (not merely to report stopped).
    bool WaitForExit(int timeoutMs = 20000)
    {
        Platform::ServiceChannel::StatusRecord record;
        if (!Platform::ServiceChannel::ReadStatus(name_, &record) || !Platform::ServiceChannel::IsAlive(record))
            return true;
        int fd = static_cast<int>(::syscall(SYS_pidfd_open, record.pid, 0));
        if (fd < 0)
            return !Platform::ServiceChannel::IsAlive(record);
        pollfd pfd{fd, POLLIN, 0};
        bool ended = ::poll(&pfd, 1, timeoutMs) > 0;
        ::close(fd);
        return ended;
    }

    // As the modem simulator does: the device is added to the simulated tree in one step.
    void WriteDeviceFile(const QString& name, const QByteArray& text)
    {
        Platform::DeviceInterface device;
        ASSERT_TRUE(Platform::Devices::ParseDeviceFile(text, &device));
        ASSERT_TRUE(name.endsWith(QStringLiteral(".dev")));
        ASSERT_TRUE(Platform::Devices::AddSimulated(name.left(name.size() - 4), device));
    }

    QString name_;
};
