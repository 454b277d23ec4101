#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <cstdint>

namespace Platform {

// Our own service manager. The record of an installed service lives in the machine configuration;
// a started service is a detached process that reports its status to a file under RuntimeDir and
// takes controls on a socket next to it. Results are the Windows error codes the callers expect.
namespace ServiceError {
enum : uint32_t
{
    Success = 0,
    FileNotFound = 2,
    AccessDenied = 5,
    InvalidParameter = 87,
    InvalidName = 123,
    InvalidServiceControl = 1052,
    RequestTimeout = 1053,
    AlreadyRunning = 1056,
    Disabled = 1058,
    DoesNotExist = 1060,
    CannotAcceptControl = 1061,
    NotActive = 1062,
    FailedControllerConnect = 1063,
    ProcessAborted = 1067,
    Exists = 1073,
};
}

namespace ServiceState {
enum : uint32_t
{
    Stopped = 1,
    StartPending = 2,
    StopPending = 3,
    Running = 4,
    ContinuePending = 5,
    PausePending = 6,
    Paused = 7
};
}

namespace ServiceControlCode {
enum : uint32_t
{
    Stop = 1,
    Pause = 2,
    Continue = 3,
    Interrogate = 4,
    Shutdown = 5,
    DeviceEvent = 11,
    PowerEvent = 13,
    SessionChange = 14
};
}

namespace ServiceAccept {
enum : uint32_t
{
    Stop = 1,
    PauseContinue = 2,
    Shutdown = 4,
    PowerEvent = 0x40,
    SessionChange = 0x80
};
}

namespace ServiceStartType {
enum : uint32_t
{
    Automatic = 2,
    Demand = 3,
    Disabled = 4
};
}

struct ServiceStatus
{
    uint32_t serviceType = 0x10;
    uint32_t currentState = ServiceState::Stopped;
    uint32_t controlsAccepted = 0;
    uint32_t win32ExitCode = 0;
    uint32_t serviceSpecificExitCode = 0;
    uint32_t checkPoint = 0;
    uint32_t waitHint = 0;
};

struct ServiceFailureAction
{
    enum : uint32_t
    {
        None = 0,
        Restart = 1
    };
    uint32_t type = None;
    uint32_t delayMs = 0;
};

struct ServiceConfig
{
    QString name;
    QString displayName;
    QString description;
    QStringList command; // the program, then its arguments: never run through a shell
    uint32_t serviceType = 0x10;
    uint32_t startType = ServiceStartType::Automatic;
    uint32_t errorControl = 1;
    uint32_t resetPeriodSeconds = 0;
    QVector<ServiceFailureAction> failureActions;
};

class ServiceControl
{
public:
    // Creating, changing and deleting records needs write access to the machine configuration.
    static uint32_t CanManage();

    static uint32_t Create(const ServiceConfig& config);
    static uint32_t Delete(const QString& name);
    static uint32_t QueryConfig(const QString& name, ServiceConfig* config);
    static uint32_t ChangeStartType(const QString& name, uint32_t startType);
    static uint32_t SetDescription(const QString& name, const QString& description);
    static uint32_t SetFailureActions(
        const QString& name, uint32_t resetPeriodSeconds, const QVector<ServiceFailureAction>& actions);

    // Launches the program detached, marked as started by the manager, and waits until it reports
    // running or stopped, dies, or does not report within the time-out.
    static uint32_t Start(const QString& name);
    // Sends a control (stop, pause, continue, interrogate or a custom code) and returns the status
    // the service reports after handling it.
    static uint32_t Control(const QString& name, uint32_t control, ServiceStatus* status);
    // What the system sends on its own: device, power and session events. For a device event the
    // data is the interface name; for a session change the session id.
    static uint32_t SendEvent(
        const QString& name, uint32_t control, uint32_t eventType, const QString& deviceName, uint32_t sessionId = 0);
    static uint32_t QueryStatus(const QString& name, ServiceStatus* status);
    // Waits until the service's state differs from the one seen, or its process ended; measured on
    // Platform::Clock. False on time-out.
    static bool WaitForStatusChange(const QString& name, const ServiceStatus& seen, int timeoutMs);

    // Waits until the service's process has ended (true at once when none runs); on Platform::Clock.
    static bool WaitForExit(const QString& name, int timeoutMs);

    // How long Start and Control wait for the service before giving up.
    static int ResponseTimeoutMs();
    static bool IsValidName(const QString& name);

private:
    static uint32_t StartLocked(const QString& name);
};

}
