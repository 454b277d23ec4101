#pragma once

#include "Platform/ServiceControl.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

#include <sys/types.h>
#include <sys/un.h>

namespace Platform {

// What the manager side and the service side of ServiceControl share: where a service's status
// file and control socket are, and how a control travels.
namespace ServiceChannel {

QString Dir();
QString StatusPath(const QString& name);
QString SocketPath(const QString& name);

struct StatusRecord
{
    ServiceStatus status;
    pid_t pid = 0;
    quint64 startTime = 0; // of the process, so that a reused pid is not taken for the service
};

// A new unconnected stream socket and the address of the service's control socket; -1 when the
// path does not fit the address.
int OpenSocket(const QString& name, sockaddr_un* address);

bool ReadStatus(const QString& name, StatusRecord* record);
bool WriteStatus(const QString& name, const StatusRecord& record);
// The kernel's start time of a living process; 0 when it is gone.
quint64 ProcessStartTime(pid_t pid);
bool IsAlive(const StatusRecord& record);

const quint32 kMagic = 0x4C535643;
const quint32 kMaxData = 4096;

struct Request
{
    quint32 control = 0;
    quint32 eventType = 0;
    quint32 sessionId = 0;
    QByteArray data;
};

QByteArray EncodeRequest(const Request& request);
QByteArray EncodeReply(quint32 error, const ServiceStatus& status);

// What a process runs with, kept alive until exec: build it before fork.
struct ExecVector
{
    std::vector<QByteArray> store;
    std::vector<char*> pointers;
    char* const* Get() { return pointers.data(); }
};
ExecVector MakeArguments(const QStringList& command);
// This process's environment without the manager's marks, then the marks given (non-empty ones).
ExecVector MakeEnvironment(const QString& serviceName, bool withNotifyFd);

// In a forked child: the notify descriptor (when >= 0) becomes descriptor 3, every other
// descriptor above 2 is closed, and the program is run. A failed exec writes kExecFailed and the
// errno to the notify descriptor. Only async-signal-safe calls.
const quint32 kExecFailed = 0xFFFFFFFFu;
[[noreturn]] void Exec(int notifyFd, char* const* argv, char* const* envp);

// The manager's own program that runs a service and applies its failure actions.
QString HostProgramPath();

// Reads exactly size bytes (socket or pipe) within timeoutMs of real time; false on time-out,
// end or error.
bool ReadFull(int fd, void* buffer, size_t size, int timeoutMs);
// Sockets only: a peer that went away gives false, not SIGPIPE.
bool WriteFull(int fd, const void* buffer, size_t size);

}

}
