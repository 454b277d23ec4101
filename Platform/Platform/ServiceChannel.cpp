#include "Platform/ServiceChannel.h"

#include "Platform/Paths.h"
#include "Platform/ServiceDispatcher.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <chrono>

extern char** environ;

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

QString Dir()
{
    return Paths::RuntimeDir() + QStringLiteral("/services");
}

QString StatusPath(const QString& name)
{
    return Dir() + QLatin1Char('/') + name.toLower() + QStringLiteral(".status");
}

QString SocketPath(const QString& name)
{
    return Dir() + QLatin1Char('/') + name.toLower() + QStringLiteral(".ctl");
}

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
    QFile file(StatusPath(name));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    StatusRecord result;
    bool havePid = false;
    const QList<QByteArray> lines = file.read(4096).split('\n');
    for (const QByteArray& line : lines) {
        int eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray key = line.left(eq);
        bool ok = false;
        const quint64 value = line.mid(eq + 1).toULongLong(&ok);
        if (!ok)
            continue;
        if (key == "pid") {
            result.pid = static_cast<pid_t>(value);
            havePid = value > 0;
        } else if (key == "start")
            result.startTime = value;
        else if (key == "type")
            result.status.serviceType = static_cast<uint32_t>(value);
        else if (key == "state")
            result.status.currentState = static_cast<uint32_t>(value);
        else if (key == "accepted")
            result.status.controlsAccepted = static_cast<uint32_t>(value);
        else if (key == "exit")
            result.status.win32ExitCode = static_cast<uint32_t>(value);
        else if (key == "specific")
            result.status.serviceSpecificExitCode = static_cast<uint32_t>(value);
    }
    if (!havePid)
        return false;
    *record = result;
    return true;
}

bool WriteStatus(const QString& name, const StatusRecord& record)
{
    if (!Paths::EnsureDir(Dir()))
        return false;
    QSaveFile file(StatusPath(name));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text;
    text += "pid=" + QByteArray::number(static_cast<qlonglong>(record.pid)) + '\n';
    text += "start=" + QByteArray::number(record.startTime) + '\n';
    text += "type=" + QByteArray::number(record.status.serviceType) + '\n';
    text += "state=" + QByteArray::number(record.status.currentState) + '\n';
    text += "accepted=" + QByteArray::number(record.status.controlsAccepted) + '\n';
    text += "exit=" + QByteArray::number(record.status.win32ExitCode) + '\n';
    text += "specific=" + QByteArray::number(record.status.serviceSpecificExitCode) + '\n';
    file.write(text);
    return file.commit();
}

quint64 ProcessStartTime(pid_t pid)
{
    if (pid <= 0)
        return 0;
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.read(4096);
    // The command name may hold spaces and parentheses; the fields follow the last ')'.
    int close = text.lastIndexOf(')');
    if (close < 0)
        return 0;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // Field 3 (state) is the first after the name; the start time is field 22.
    if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X")
        return 0;
    return fields[19].toULongLong();
}

bool IsAlive(const StatusRecord& record)
{
    if (record.pid <= 0)
        return false;
    quint64 start = ProcessStartTime(record.pid);
    return start != 0 && (record.startTime == 0 || start == record.startTime);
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
    const QByteArray nameVar = QByteArray(ServiceDispatcher::ServiceNameVariable()) + '=';
    const QByteArray fdVar = QByteArray(ServiceDispatcher::NotifyFdVariable()) + '=';
    ExecVector result;
    for (char** e = environ; e && *e; ++e) {
        const QByteArray entry(*e);
        if (!entry.startsWith(nameVar) && !entry.startsWith(fdVar))
            result.store.push_back(entry);
    }
    if (!serviceName.isEmpty())
        result.store.push_back(nameVar + serviceName.toUtf8());
    if (withNotifyFd)
        result.store.push_back(fdVar + "3");
    for (QByteArray& entry : result.store)
        result.pointers.push_back(entry.data());
    result.pointers.push_back(nullptr);
    return result;
}

void Exec(int notifyFd, char* const* argv, char* const* envp)
{
    if (notifyFd == 3)
        ::fcntl(3, F_SETFD, 0);
    else if (notifyFd >= 0)
        ::dup2(notifyFd, 3);
    ::syscall(SYS_close_range, notifyFd >= 0 ? 4u : 3u, ~0u, 0u);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::execve(argv[0], argv, envp);
    if (notifyFd >= 0) {
        uint32_t failure[2] = {kExecFailed, static_cast<uint32_t>(errno)};
        (void)!::write(3, failure, sizeof failure);
    }
    ::_exit(127);
}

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
const char* ServiceDispatcher::ServiceNameVariable()
{
    return "LUNETRA_SERVICE_NAME";
}

const char* ServiceDispatcher::NotifyFdVariable()
{
    return "LUNETRA_SERVICE_NOTIFY_FD";
}

}
