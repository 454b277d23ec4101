// Runs one installed service as the service manager's child and, when the service's process ends
// without having reported itself stopped, applies the failure actions of its record.
// Usage: lunetra-service-host <service name>   (started by Platform::ServiceControl::Start)
#include "Platform/Clock.h"
#include "Platform/ServiceChannel.h"
#include "Platform/ServiceControl.h"
#include "Platform/ServiceDispatcher.h"

#include <QString>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

using namespace Platform;

namespace {

int TakeNotifyFd()
{
    const char* text = ::getenv(ServiceDispatcher::NotifyFdVariable());
    const int fd = text ? std::atoi(text) : -1;
    ::unsetenv(ServiceDispatcher::NotifyFdVariable());
    return fd == 3 ? fd : -1;
}

void Pause(uint32_t ms)
{
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

const char kUsage[] =
    "usage: lunetra-service-host SERVICE\n"
    "Runs the installed service SERVICE and applies its failure actions when it ends without having\n"
    "reported itself stopped. The service manager starts it; it is not meant to be run by hand.\n";

// Ended by a stop (or never became the service): nothing to do. Otherwise a failure.
bool EndedInFailure(const QString& name, pid_t child)
{
    ServiceChannel::StatusRecord record;
    if (!ServiceChannel::ReadStatus(name, &record) || record.pid != child)
        return false;
    return record.status.currentState != ServiceState::Stopped;
}

}

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && argv[1][0] == '-') {
        std::fprintf(stderr, "lunetra-service-host: unknown option %s\n%s", argv[1], kUsage);
        return 2;
    }
    if (argc != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString name = QString::fromLocal8Bit(argv[1]);
    int notifyFd = TakeNotifyFd();
    int failures = 0;
    uint64_t lastFailure = 0;
    for (;;) {
        ServiceConfig config;
        if (ServiceControl::QueryConfig(name, &config) != ServiceError::Success || config.command.isEmpty()
            || config.startType == ServiceStartType::Disabled)
            return 0;
        ServiceChannel::ExecVector childArgv = ServiceChannel::MakeArguments(config.command);
        ServiceChannel::ExecVector childEnv = ServiceChannel::MakeEnvironment(config.name, notifyFd >= 0);
        const pid_t child = ::fork();
        if (child == 0)
            ServiceChannel::Exec(notifyFd, childArgv.Get(), childEnv.Get());
        // Only the first run reports to the manager that started it.
        if (notifyFd >= 0)
            ::close(notifyFd);
        notifyFd = -1;
        if (child < 0)
            return 3;
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        if (!EndedInFailure(name, child))
            return 0;

        const uint64_t now = Clock::TickCount64();
        if (failures > 0 && now - lastFailure >= static_cast<uint64_t>(config.resetPeriodSeconds) * 1000u)
            failures = 0;
        lastFailure = now;
        if (config.failureActions.isEmpty())
            return 0;
        // Past the end of the list the last action repeats.
        const ServiceFailureAction action = config.failureActions[qMin(failures, config.failureActions.size() - 1)];
        ++failures;
        if (action.type != ServiceFailureAction::Restart)
            return 0;
        Pause(action.delayMs);
        ServiceStatus current;
        if (ServiceControl::QueryStatus(name, &current) != ServiceError::Success
            || current.currentState != ServiceState::Stopped)
            return 0; // started again meanwhile, or gone
    }
}
