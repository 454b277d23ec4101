// Runs one installed service as the service manager's child and, when the service's process ends
// without having reported itself stopped, applies the failure actions of its record.
// Usage: lunetra-service-host <service name>   (started by Platform::ServiceControl::Start)
// It uses only the platform's C core, so that it starts without loading the C++ side.
#include "lunetra_clock.h"
#include "lunetra_files.h"
#include "lunetra_service.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

const char kUsage[] = "usage: lunetra-service-host SERVICE\n"
                      "Runs the installed service SERVICE and applies its failure actions when it ends without having\n"
                      "reported itself stopped. The service manager (and the systemd unit) starts it; it is not meant\n"
                      "to be run by hand.\n"
                      "Exit codes: 0 the service stopped, is disabled or not installed; 1 the service ended without\n"
                      "having stopped (a crash) and no failure action restarted it; 2 bad arguments; 3 no process\n"
                      "could be started.\n";

// The service crashed and is not restarted here: whoever runs the host (systemd) sees a failure.
const int kServiceFailed = 1;

const uint32_t kStopped = 1;
const uint32_t kDisabled = 4;
const uint32_t kRestart = 1;
// ERROR_PROCESS_ABORTED: what the manager says of a service whose process ended unannounced.
const uint32_t kProcessAborted = 1067;
// How often a restart's delay looks whether the restart is still wanted.
const uint32_t kRestartCheckMs = 200;

int TakeNotifyFd()
{
    const char* text = ::getenv(LUNETRA_SERVICE_NOTIFY_FD_VARIABLE);
    const int fd = text ? std::atoi(text) : -1;
    ::unsetenv(LUNETRA_SERVICE_NOTIFY_FD_VARIABLE);
    return fd == 3 ? fd : -1;
}

void Pause(uint32_t ms)
{
    timespec left{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) { }
}

// Ended by a stop (or never became the service): nothing to do. Otherwise a failure.
bool EndedInFailure(const char* name, pid_t child)
{
    lunetra_service_status status;
    if (!lunetra_service_status_read(name, &status) || status.pid != child)
        return false;
    return status.state != kStopped;
}

// The crashed service's status says so at once: stopped, the process ended unexpectedly.
void RecordCrash(const char* name, pid_t child)
{
    lunetra_service_status status;
    if (!lunetra_service_status_read(name, &status) || status.pid != child)
        return;
    status.state = kStopped;
    status.accepted = 0;
    status.exit_code = kProcessAborted;
    status.specific_exit_code = 0;
    char path[4096], text[512];
    const int length = lunetra_service_status_format(&status, text, sizeof text);
    if (length > 0 && lunetra_service_file(name, ".status", path, sizeof path) >= 0)
        lunetra_file_replace(path, text, static_cast<size_t>(length), 0644);
}

// Waits out a restart's delay; false as soon as the restart is no longer wanted: the service was
// started meanwhile, its record went or was disabled, or its status went with the runtime folder.
bool AwaitRestart(const char* name, uint32_t delayMs)
{
    const uint64_t end = lunetra_boot_ms() + delayMs;
    for (;;) {
        lunetra_service_record record;
        if (lunetra_service_record_read(name, &record) != 1)
            return false;
        const bool disabled = record.start_type == kDisabled;
        lunetra_service_record_free(&record);
        lunetra_service_status status;
        if (disabled || !lunetra_service_status_read(name, &status)
            || (lunetra_service_is_alive(&status) && status.state != kStopped))
            return false;
        const uint64_t now = lunetra_boot_ms();
        if (now >= end)
            return true;
        Pause(static_cast<uint32_t>(std::min<uint64_t>(end - now, kRestartCheckMs)));
    }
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
    const char* name = argv[1];
    if (!lunetra_service_name_is_valid(name))
        return 0;
    int notifyFd = TakeNotifyFd();
    size_t failures = 0;
    uint64_t lastFailure = 0;
    for (;;) {
        lunetra_service_record config;
        if (lunetra_service_record_read(name, &config) != 1)
            return 0;
        if (config.start_type == kDisabled) {
            lunetra_service_record_free(&config);
            return 0;
        }
        const char* serviceName = config.object_name[0] ? config.object_name : name;
        char** childEnv = lunetra_service_environment(serviceName, notifyFd >= 0);
        if (!childEnv) {
            lunetra_service_record_free(&config);
            return 3;
        }
        const pid_t child = ::fork();
        if (child == 0)
            lunetra_service_exec(notifyFd, config.argv, childEnv);
        lunetra_service_environment_free(childEnv);
        // Only the first run reports to the manager that started it.
        if (notifyFd >= 0)
            ::close(notifyFd);
        notifyFd = -1;
        if (child < 0) {
            lunetra_service_record_free(&config);
            return 3;
        }
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
        if (!EndedInFailure(name, child)) {
            lunetra_service_record_free(&config);
            return 0;
        }
        RecordCrash(name, child);

        const uint64_t now = lunetra_boot_ms();
        if (failures > 0 && now - lastFailure >= static_cast<uint64_t>(config.reset_period_seconds) * 1000u)
            failures = 0;
        lastFailure = now;
        if (config.action_count == 0) {
            lunetra_service_record_free(&config);
            return kServiceFailed;
        }
        // Past the end of the list the last action repeats.
        const lunetra_service_action action =
            config.actions[failures < config.action_count ? failures : config.action_count - 1];
        lunetra_service_record_free(&config);
        ++failures;
        if (action.type != kRestart)
            return kServiceFailed;
        if (!AwaitRestart(name, action.delay_ms))
            return 0;
    }
}
