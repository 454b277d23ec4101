#include "Platform/ServiceControl.h"

#include "Platform/Clock.h"
#include "Platform/NamedMutex.h"
#include "Platform/Paths.h"
#include "Platform/Registry.h"
#include "Platform/ServiceChannel.h"
#include "Platform/ServiceDispatcher.h"

#include "lunetra_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace Platform {

namespace {

// The record of an installed service: one key of the machine hive, written in one step.
QString RecordKey(const QString& name)
{
    char key[1024];
    return lunetra_service_record_key(name.toUtf8().constData(), key, sizeof key) == 0 ? QString::fromUtf8(key)
                                                                                       : QString();
}

QString RecordDir() { return QFileInfo(Registry::HivePath(Registry::LocalMachine)).absolutePath(); }

// Arguments and failure actions as lengths and values: an empty argument stays an argument.
QByteArray EncodeArguments(const QStringList& arguments)
{
    QByteArray out;
    for (const QString& argument : arguments) {
        const QByteArray bytes = argument.toUtf8();
        out += Registry::EncodeDword(static_cast<uint32_t>(bytes.size())) + bytes;
    }
    return out;
}

QByteArray EncodeActions(const QVector<ServiceFailureAction>& actions)
{
    QByteArray out;
    for (const ServiceFailureAction& action : actions)
        out += Registry::EncodeDword(action.type) + Registry::EncodeDword(action.delayMs);
    return out;
}

// The record is decoded where the host process, which has none of the C++ side, decodes it too.
bool FromValues(const QString& name, const QList<Registry::Value>& values, ServiceConfig* config)
{
    lunetra_hive_key key{};
    bool ok = true;
    for (const Registry::Value& value : values)
        ok = ok
            && lunetra_hive_set_value(&key, value.name.toUtf8().constData(), value.type, value.data.constData(),
                   static_cast<size_t>(value.data.size()))
                == 0;
    lunetra_service_record record;
    ok = ok && lunetra_service_record_decode(&key, &record) == 1;
    for (size_t i = 0; i < key.value_count; ++i) {
        free(key.values[i].name);
        free(key.values[i].data);
    }
    free(key.values);
    if (!ok)
        return false;
    ServiceConfig result;
    result.name = QString::fromUtf8(record.object_name);
    if (result.name.isEmpty())
        result.name = name;
    result.displayName = QString::fromUtf8(record.display_name);
    result.description = QString::fromUtf8(record.description);
    result.serviceType = record.service_type;
    result.startType = record.start_type;
    result.errorControl = record.error_control;
    result.resetPeriodSeconds = record.reset_period_seconds;
    for (size_t i = 0; i < record.argc; ++i)
        result.command << QString::fromUtf8(record.argv[i]);
    for (size_t i = 0; i < record.action_count; ++i) {
        ServiceFailureAction action;
        action.type = record.actions[i].type;
        action.delayMs = record.actions[i].delay_ms;
        result.failureActions.append(action);
    }
    lunetra_service_record_free(&record);
    *config = result;
    return true;
}

QList<Registry::Value> ToValues(const ServiceConfig& config)
{
    QList<Registry::Value> values;
    auto text = [&](const char* name, const QString& value) {
        values.append({QLatin1String(name), Registry::TypeString, Registry::EncodeString(value)});
    };
    auto dword = [&](const char* name, uint32_t value) {
        values.append({QLatin1String(name), Registry::TypeDword, Registry::EncodeDword(value)});
    };
    text("ObjectName", config.name);
    text("DisplayName", config.displayName);
    if (!config.description.isEmpty())
        text("Description", config.description);
    text("ImagePath", config.command.value(0));
    values.append({QStringLiteral("Arguments"), Registry::TypeBinary, EncodeArguments(config.command.mid(1))});
    dword("Type", config.serviceType);
    dword("Start", config.startType);
    dword("ErrorControl", config.errorControl);
    dword("ResetPeriod", config.resetPeriodSeconds);
    values.append({QStringLiteral("FailureActions"), Registry::TypeBinary, EncodeActions(config.failureActions)});
    return values;
}

bool RecordExists(const QString& name)
{
    ServiceConfig config;
    return FromValues(name, Registry::Values(Registry::LocalMachine, RecordKey(name)), &config);
}

bool LoadRecord(const QString& name, ServiceConfig* config)
{
    return FromValues(name, Registry::Values(Registry::LocalMachine, RecordKey(name)), config);
}

// Reads, changes and writes the record on one hold of the hive, so that two managers do not
// overwrite each other's changes.
template <typename Change> uint32_t ChangeRecord(const QString& name, Change change)
{
    if (!ServiceControl::IsValidName(name))
        return ServiceError::InvalidName;
    uint32_t result = ServiceError::DoesNotExist;
    const bool written =
        Registry::EditKey(Registry::LocalMachine, RecordKey(name), [&](QList<Registry::Value>& values) {
            ServiceConfig config;
            if (!FromValues(name, values, &config))
                return false;
            change(config);
            values = ToValues(config);
            result = ServiceError::Success;
            return true;
        });
    if (result == ServiceError::Success && !written)
        return ServiceError::AccessDenied;
    return result;
}

bool IsActive(const QString& name, ServiceChannel::StatusRecord* record)
{
    return ServiceChannel::ReadStatus(name, record) && ServiceChannel::IsAlive(*record)
        && record->status.currentState != ServiceState::Stopped;
}

int ConnectTo(const QString& name)
{
    sockaddr_un address;
    int fd = ServiceChannel::OpenSocket(name, &address);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

uint32_t Deliver(const QString& name, const ServiceChannel::Request& request, ServiceStatus* status)
{
    if (!ServiceControl::IsValidName(name))
        return ServiceError::InvalidName;
    if (!RecordExists(name))
        return ServiceError::DoesNotExist;
    if (request.data.size() > static_cast<int>(ServiceChannel::kMaxData))
        return ServiceError::InvalidParameter;
    ServiceChannel::StatusRecord record;
    if (!IsActive(name, &record))
        return ServiceError::NotActive;
    int fd = ConnectTo(name);
    if (fd < 0)
        return ServiceError::NotActive;
    const QByteArray bytes = ServiceChannel::EncodeRequest(request);
    uchar reply[9 * 4];
    uint32_t result = ServiceError::RequestTimeout;
    // A refusal may come before the request is even taken: the reply is read all the same.
    ServiceChannel::WriteFull(fd, bytes.constData(), bytes.size());
    if (ServiceChannel::ReadFull(fd, reply, sizeof reply, ServiceControl::ResponseTimeoutMs())
        && qFromLittleEndian<quint32>(reply) == ServiceChannel::kMagic) {
        result = qFromLittleEndian<quint32>(reply + 4);
        if (status) {
            status->serviceType = qFromLittleEndian<quint32>(reply + 8);
            status->currentState = qFromLittleEndian<quint32>(reply + 12);
            status->controlsAccepted = qFromLittleEndian<quint32>(reply + 16);
            status->win32ExitCode = qFromLittleEndian<quint32>(reply + 20);
            status->serviceSpecificExitCode = qFromLittleEndian<quint32>(reply + 24);
            status->checkPoint = qFromLittleEndian<quint32>(reply + 28);
            status->waitHint = qFromLittleEndian<quint32>(reply + 32);
        }
    }
    ::close(fd);
    return result;
}

uint32_t ErrnoToError(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ServiceError::FileNotFound;
    case EACCES:
    case EPERM:
        return ServiceError::AccessDenied;
    default:
        return ServiceError::ProcessAborted;
    }
}

// Runs in the forked child: only async-signal-safe calls until exec. The host runs detached, in a
// session of its own, so that the service outlives the manager that started it.
[[noreturn]] void ExecHost(int notifyFd, int input, int output, char* const* argv, char* const* envp)
{
    ::setsid();
    pid_t grandchild = ::fork();
    if (grandchild != 0)
        ::_exit(grandchild < 0 ? 1 : 0);
    ::dup2(input, 0);
    ::dup2(output, 1);
    ::dup2(output, 2);
    ServiceChannel::Exec(notifyFd, argv, envp);
}

}

uint32_t ServiceControl::CanManage()
{
    const QString dir = RecordDir();
    if (!Paths::EnsureDir(dir) || ::access(QFile::encodeName(dir).constData(), W_OK) != 0)
        return ServiceError::AccessDenied;
    return ServiceError::Success;
}

bool ServiceControl::IsValidName(const QString& name)
{
    return !name.contains(QChar(0)) && lunetra_service_name_is_valid(name.toUtf8().constData()) != 0;
}

int ServiceControl::ResponseTimeoutMs() { return 30000; }

uint32_t ServiceControl::Create(const ServiceConfig& config)
{
    if (!IsValidName(config.name))
        return ServiceError::InvalidName;
    if (config.command.isEmpty() || config.command.first().isEmpty())
        return ServiceError::InvalidParameter;
    if (uint32_t error = CanManage())
        return error;
    bool exists = false;
    const bool written =
        Registry::EditKey(Registry::LocalMachine, RecordKey(config.name), [&](QList<Registry::Value>& values) {
            ServiceConfig existing;
            exists = FromValues(config.name, values, &existing);
            if (exists)
                return false;
            values = ToValues(config);
            return true;
        });
    if (exists)
        return ServiceError::Exists;
    return written ? ServiceError::Success : ServiceError::AccessDenied;
}

uint32_t ServiceControl::Delete(const QString& name)
{
    if (!IsValidName(name))
        return ServiceError::InvalidName;
    if (!RecordExists(name))
        return ServiceError::DoesNotExist;
    if (uint32_t error = CanManage())
        return error;
    return Registry::DeleteKey(Registry::LocalMachine, RecordKey(name)) ? ServiceError::Success
                                                                        : ServiceError::AccessDenied;
}

uint32_t ServiceControl::QueryConfig(const QString& name, ServiceConfig* config)
{
    if (!IsValidName(name))
        return ServiceError::InvalidName;
    return LoadRecord(name, config) ? ServiceError::Success : ServiceError::DoesNotExist;
}

uint32_t ServiceControl::ChangeStartType(const QString& name, uint32_t startType)
{
    if (startType < ServiceStartType::Automatic || startType > ServiceStartType::Disabled)
        return ServiceError::InvalidParameter;
    return ChangeRecord(name, [&](ServiceConfig& config) { config.startType = startType; });
}

uint32_t ServiceControl::SetDescription(const QString& name, const QString& description)
{
    return ChangeRecord(name, [&](ServiceConfig& config) { config.description = description; });
}

uint32_t ServiceControl::SetFailureActions(
    const QString& name, uint32_t resetPeriodSeconds, const QVector<ServiceFailureAction>& actions)
{
    return ChangeRecord(name, [&](ServiceConfig& config) {
        config.resetPeriodSeconds = resetPeriodSeconds;
        config.failureActions = actions;
    });
}

uint32_t ServiceControl::Start(const QString& name)
{
    if (!IsValidName(name))
        return ServiceError::InvalidName;
    // Made first, so that the lock's folder does not make the runtime folder private: other users
    // must reach the control socket to be told no by it.
    if (!Paths::EnsureDir(ServiceChannel::Dir()))
        return ServiceError::AccessDenied;
    // Two managers starting one service at once would start two processes. Private: another user
    // holding it would keep the service from starting.
    NamedMutex starting(QStringLiteral("ServiceStart.") + name.toLower(), NamedMutex::Private);
    const NamedMutex::Result held = starting.Wait(ResponseTimeoutMs());
    if (held == NamedMutex::Timeout)
        return ServiceError::RequestTimeout;
    if (held == NamedMutex::Failed)
        return ServiceError::AccessDenied;
    const uint32_t result = StartLocked(name);
    starting.Release();
    return result;
}

uint32_t ServiceControl::StartLocked(const QString& name)
{
    ServiceConfig config;
    if (!LoadRecord(name, &config))
        return ServiceError::DoesNotExist;
    if (config.startType == ServiceStartType::Disabled)
        return ServiceError::Disabled;
    if (config.command.isEmpty())
        return ServiceError::FileNotFound;
    ServiceChannel::StatusRecord record;
    if (IsActive(name, &record))
        return ServiceError::AlreadyRunning;
    if (!Paths::EnsureDir(ServiceChannel::Dir()))
        return ServiceError::AccessDenied;

    // Everything the child needs is prepared before fork: after it only async-signal-safe calls.
    ServiceChannel::ExecVector argv =
        ServiceChannel::MakeArguments(QStringList() << ServiceChannel::HostProgramPath() << config.name);
    ServiceChannel::ExecVector envp = ServiceChannel::MakeEnvironment(QString(), true);

    const QByteArray outputPath =
        QFile::encodeName(ServiceChannel::Dir() + QLatin1Char('/') + name.toLower() + QStringLiteral(".out"));
    int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int output = ::open(outputPath.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int fds[2] = {-1, -1};
    // A socket pair, not a pipe: the service's reports must not raise SIGPIPE in it once we are gone.
    if (input < 0 || output < 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        for (int fd : {input, output})
            if (fd >= 0)
                ::close(fd);
        return ServiceError::ProcessAborted;
    }
    pid_t child = ::fork();
    if (child == 0)
        ExecHost(fds[1], input, output, argv.Get(), envp.Get());
    ::close(fds[1]);
    ::close(input);
    ::close(output);
    if (child < 0) {
        ::close(fds[0]);
        return ServiceError::ProcessAborted;
    }
    int childStatus = 0;
    while (::waitpid(child, &childStatus, 0) < 0 && errno == EINTR) { }

    // The service writes each state it reports and closes the pipe once running or stopped.
    uint32_t result = ServiceError::ProcessAborted;
    for (;;) {
        uint32_t state = 0;
        if (!ServiceChannel::ReadFull(fds[0], &state, sizeof state, ResponseTimeoutMs())) {
            pollfd pfd{fds[0], POLLIN, 0};
            // Still open but silent: the service never got going within the time-out.
            if (::poll(&pfd, 1, 0) == 0)
                result = ServiceError::RequestTimeout;
            break;
        }
        if (state == ServiceChannel::kExecFailed) {
            uint32_t error = 0;
            ServiceChannel::ReadFull(fds[0], &error, sizeof error, 1000);
            result = ErrnoToError(static_cast<int>(error));
            break;
        }
        if (state == ServiceState::Running) {
            result = ServiceError::Success;
            break;
        }
        if (state == ServiceState::Stopped)
            break; // the start failed: reported, not hidden
    }
    ::close(fds[0]);
    return result;
}

uint32_t ServiceControl::Control(const QString& name, uint32_t control, ServiceStatus* status)
{
    switch (control) {
    case ServiceControlCode::DeviceEvent:
    case ServiceControlCode::PowerEvent:
    case ServiceControlCode::SessionChange:
        return ServiceError::InvalidParameter; // only the system sends these
    default:
        break;
    }
    ServiceChannel::Request request;
    request.control = control;
    return Deliver(name, request, status);
}

uint32_t ServiceControl::SendEvent(
    const QString& name, uint32_t control, uint32_t eventType, const QString& deviceName, uint32_t sessionId)
{
    ServiceChannel::Request request;
    request.control = control;
    request.eventType = eventType;
    request.sessionId = sessionId;
    request.data = deviceName.toUtf8();
    return Deliver(name, request, nullptr);
}

uint32_t ServiceControl::QueryStatus(const QString& name, ServiceStatus* status)
{
    if (!IsValidName(name))
        return ServiceError::InvalidName;
    if (!RecordExists(name))
        return ServiceError::DoesNotExist;
    ServiceChannel::StatusRecord record;
    if (ServiceChannel::ReadStatus(name, &record) && ServiceChannel::IsAlive(record)) {
        *status = record.status;
    } else {
        // A process that ended without saying so has stopped all the same.
        *status = ServiceStatus();
        if (ServiceChannel::ReadStatus(name, &record))
            status->win32ExitCode = record.status.win32ExitCode;
    }
    return ServiceError::Success;
}

namespace {

// Polls the descriptors until one is readable (true) or the deadline on Platform::Clock passes.
// The manual clock moves only by Advance, which wakes the poll through a clock listener.
bool PollOnClock(std::vector<pollfd> fds, int timeoutMs, const std::function<bool(const pollfd&)>& accept)
{
    int ticks = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (ticks < 0)
        return false;
    fds.push_back({ticks, POLLIN, 0});
    // The deadline is fixed before the listener shows that this waits: an Advance made once the
    // listener is there must count towards it.
    const uint64_t deadline = Clock::TickCount64() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
    int listener = Clock::AddListener([ticks] {
        uint64_t one = 1;
        (void)!::write(ticks, &one, sizeof one);
    });
    bool ready = false;
    while (!ready) {
        const uint64_t now = Clock::TickCount64();
        if (now >= deadline)
            break;
        int wait = Clock::IsSimulated() ? -1 : static_cast<int>(deadline - now);
        for (pollfd& fd : fds)
            fd.revents = 0;
        if (::poll(fds.data(), fds.size(), wait) < 0 && errno != EINTR)
            break;
        if (fds.back().revents & POLLIN) {
            uint64_t count;
            (void)!::read(ticks, &count, sizeof count);
        }
        for (size_t i = 0; i + 1 < fds.size() && !ready; ++i)
            ready = fds[i].revents != 0 && accept(fds[i]);
    }
    Clock::RemoveListener(listener);
    ::close(ticks);
    return ready;
}

int OpenPidFd(const QString& name)
{
    ServiceChannel::StatusRecord record;
    if (!ServiceChannel::ReadStatus(name, &record) || !ServiceChannel::IsAlive(record))
        return -1;
    return static_cast<int>(::syscall(SYS_pidfd_open, record.pid, 0));
}

}

bool ServiceControl::WaitForStatusChange(const QString& name, const ServiceStatus& seen, int timeoutMs)
{
    if (!IsValidName(name) || !Paths::EnsureDir(ServiceChannel::Dir()))
        return false;
    const QByteArray statusFile = QFile::encodeName(QFileInfo(ServiceChannel::StatusPath(name)).fileName());
    int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0)
        return false;
    ::inotify_add_watch(watch, QFile::encodeName(ServiceChannel::Dir()).constData(),
        IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE);
    const int pidFd = OpenPidFd(name);
    // Checked after the watch is in place, so that a change just before it is not missed.
    ServiceStatus now;
    bool changed = QueryStatus(name, &now) != ServiceError::Success || now.currentState != seen.currentState;
    if (!changed) {
        std::vector<pollfd> fds{{watch, POLLIN, 0}};
        if (pidFd >= 0)
            fds.push_back({pidFd, POLLIN, 0});
        changed = PollOnClock(fds, timeoutMs, [&](const pollfd& fd) {
            if (fd.fd == pidFd)
                return true;
            bool ours = false;
            alignas(inotify_event) char buffer[4096];
            ssize_t n = ::read(watch, buffer, sizeof buffer);
            for (ssize_t offset = 0; offset + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
                const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + offset);
                offset += sizeof(inotify_event) + event->len;
                if (event->len > 0 && statusFile == event->name)
                    ours = true;
            }
            return ours;
        });
    }
    for (int fd : {watch, pidFd})
        if (fd >= 0)
            ::close(fd);
    return changed;
}

bool ServiceControl::WaitForExit(const QString& name, int timeoutMs)
{
    if (!IsValidName(name))
        return false;
    const int pidFd = OpenPidFd(name);
    if (pidFd < 0)
        return true;
    const bool ended = PollOnClock({{pidFd, POLLIN, 0}}, timeoutMs, [](const pollfd&) { return true; });
    ::close(pidFd);
    return ended;
}

}
