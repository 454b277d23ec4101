#include "Platform/ServiceChannel.h"

#include "Platform/Paths.h"
#include "Platform/ServiceDispatcher.h"

#include "lunetra_files.h"
#include "lunetra_service.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

namespace Platform {
namespace ServiceChannel {

namespace {

void Put(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

}

QString Dir() { return Paths::RuntimeDir() + QStringLiteral("/services"); }

namespace {

QString ServiceFile(const QString& name, const char* suffix)
{
    char path[PATH_MAX];
    if (lunetra_service_file(name.toUtf8().constData(), suffix, path, sizeof path) < 0)
        return QString();
    return QFile::decodeName(path);
}

}

QString StatusPath(const QString& name) { return ServiceFile(name, ".status"); }

QString SocketPath(const QString& name) { return ServiceFile(name, ".ctl"); }

int OpenSocket(const QString& name, sockaddr_un* address)
{
    const QByteArray path = QFile::encodeName(SocketPath(name));
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (path.size() >= static_cast<int>(sizeof address->sun_path))
        return -1;
    std::memcpy(address->sun_path, path.constData(), path.size());
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

bool ReadStatus(const QString& name, StatusRecord* record)
{
    lunetra_service_status status;
    if (!lunetra_service_status_read(name.toUtf8().constData(), &status))
        return false;
    StatusRecord result;
    result.pid = static_cast<pid_t>(status.pid);
    result.startTime = status.start_time;
    result.status.serviceType = status.service_type;
    result.status.currentState = status.state;
    result.status.controlsAccepted = status.accepted;
    result.status.win32ExitCode = status.exit_code;
    result.status.serviceSpecificExitCode = status.specific_exit_code;
    *record = result;
    return true;
}

bool WriteStatus(const QString& name, const StatusRecord& record)
{
    if (!Paths::EnsureDir(Dir()))
        return false;
    lunetra_service_status status{};
    status.pid = record.pid;
    status.start_time = record.startTime;
    status.service_type = record.status.serviceType;
    status.state = record.status.currentState;
    status.accepted = record.status.controlsAccepted;
    status.exit_code = record.status.win32ExitCode;
    status.specific_exit_code = record.status.serviceSpecificExitCode;
    char text[512];
    const int length = lunetra_service_status_format(&status, text, sizeof text);
    return length > 0
        && lunetra_file_replace(
               QFile::encodeName(StatusPath(name)).constData(), text, static_cast<size_t>(length), 0644)
        == 0;
}

quint64 ProcessStartTime(pid_t pid) { return lunetra_process_start_time(pid); }

bool IsAlive(const StatusRecord& record)
{
    lunetra_service_status status{};
    status.pid = record.pid;
    status.start_time = record.startTime;
    return lunetra_service_is_alive(&status) != 0;
}

QByteArray EncodeRequest(const Request& request)
{
    QByteArray out;
    Put(out, kMagic);
    Put(out, request.control);
    Put(out, request.eventType);
    Put(out, request.sessionId);
    Put(out, static_cast<quint32>(request.data.size()));
    out += request.data;
    return out;
}

QByteArray EncodeReply(quint32 error, const ServiceStatus& status)
{
    QByteArray out;
    Put(out, kMagic);
    Put(out, error);
    for (quint32 value : {status.serviceType, status.currentState, status.controlsAccepted, status.win32ExitCode,
             status.serviceSpecificExitCode, status.checkPoint, status.waitHint})
        Put(out, value);
    return out;
}

ExecVector MakeArguments(const QStringList& command)
{
    ExecVector result;
    for (const QString& argument : command)
        result.store.push_back(QFile::encodeName(argument));
    for (QByteArray& argument : result.store)
        result.pointers.push_back(argument.data());
    result.pointers.push_back(nullptr);
    return result;
}

ExecVector MakeEnvironment(const QString& serviceName, bool withNotifyFd)
{
    ExecVector result;
    char** environment =
        lunetra_service_environment(serviceName.isEmpty() ? nullptr : serviceName.toUtf8().constData(), withNotifyFd);
    for (char** e = environment; e && *e; ++e)
        result.store.push_back(QByteArray(*e));
    lunetra_service_environment_free(environment);
    for (QByteArray& entry : result.store)
        result.pointers.push_back(entry.data());
    result.pointers.push_back(nullptr);
    return result;
}

void Exec(int notifyFd, char* const* argv, char* const* envp) { lunetra_service_exec(notifyFd, argv, envp); }

QString HostProgramPath()
{
    // Installed next to this library.
    Dl_info info;
    if (::dladdr(reinterpret_cast<void*>(&HostProgramPath), &info) == 0 || !info.dli_fname)
        return QString();
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath() + QStringLiteral("/lunetra-service-host");
}

bool ReadFull(int fd, void* buffer, size_t size, int timeoutMs)
{
    using namespace std::chrono;
    const auto deadline = steady_clock::now() + milliseconds(timeoutMs);
    char* p = static_cast<char*>(buffer);
    while (size > 0) {
        int left = static_cast<int>(duration_cast<milliseconds>(deadline - steady_clock::now()).count());
        if (left < 0)
            return false;
        pollfd pfd{fd, POLLIN, 0};
        int ready = ::poll(&pfd, 1, left);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool WriteFull(int fd, const void* buffer, size_t size)
{
    const char* p = static_cast<const char*>(buffer);
    while (size > 0) {
        ssize_t n = ::send(fd, p, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}

// Defined here, not beside the dispatcher, so that the manager's side needs no device library.
const char* ServiceDispatcher::ServiceNameVariable() { return LUNETRA_SERVICE_NAME_VARIABLE; }

const char* ServiceDispatcher::NotifyFdVariable() { return LUNETRA_SERVICE_NOTIFY_FD_VARIABLE; }

}
