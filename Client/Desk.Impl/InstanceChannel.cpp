#include "InstanceChannel.h"

#include "InstanceRequest.h"

#include "System/Logger.h"

#include "Platform/Clock.h"
#include "Platform/Files.h"
#include "Platform/NamedMutex.h"
#include "Platform/Paths.h"
#include "Platform/Processes.h"
#include "Platform/Sessions.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QThread>

namespace Tovik {

namespace {

const int kLineLimit = InstanceRequest::kLineLimit;

QString SessionTag()
{
    return QString::number(Platform::Sessions::EffectiveUserId()) + QLatin1Char('-')
        + QString::number(Platform::Sessions::ProcessSessionId());
}

// Only a real folder of ours that nobody else may enter holds the socket.
bool IsPrivateFolder(const QString& path)
{
    Platform::Files::Info info;
    if (!Platform::Files::Status(path, &info, false))
        return false;
    return info.type == Platform::Files::Type::Folder && info.owner == Platform::Sessions::EffectiveUserId()
        && (info.mode & 077) == 0;
}

}

InstanceChannel::InstanceChannel(QObject* parent)
    : QObject(parent)
{
}

InstanceChannel::~InstanceChannel()
{
    if (server_)
        server_->close();
}

QString InstanceChannel::Folder() const
{
    return QDir(Platform::Paths::RuntimeDir()).filePath(QStringLiteral("LunetraInternet-") + SessionTag());
}

QString InstanceChannel::SocketPath() const { return QDir(Folder()).filePath(QStringLiteral("instance")); }

bool InstanceChannel::Acquire()
{
    mutex_.reset(new Platform::NamedMutex(
        QStringLiteral("Lunetra_LunetraInternet_SingleInstanceMutex_") + SessionTag(), Platform::NamedMutex::Private));
    const Platform::NamedMutex::Result result = mutex_->IsValid() ? mutex_->Wait(0) : Platform::NamedMutex::Failed;
    if (result == Platform::NamedMutex::Timeout) {
        mutex_.reset();
        return false;
    }
    // A lock that cannot be made at all must not keep the client from running.
    if (result == Platform::NamedMutex::Failed)
        TOVIK_LOG_ERROR("InstanceChannel: The single-instance lock cannot be made");
    return true;
}

bool InstanceChannel::Listen()
{
    const QString folder = Folder();
    if (!Platform::Paths::EnsureDir(Platform::Paths::RuntimeDir()) || !Platform::Paths::EnsureDir(folder, 0700)
        || !IsPrivateFolder(folder)) {
        TOVIK_LOG_ERROR("InstanceChannel: " << folder << " is not a private folder; requests are off");
        return false;
    }
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, a socket left there belongs to a client that has ended.
    QLocalServer::removeServer(SocketPath());
    if (!server_->listen(SocketPath())) {
        TOVIK_LOG_ERROR("InstanceChannel: Cannot listen on " << SocketPath() << ": " << server_->errorString());
        return false;
    }
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::Server_NewConnection);
    return true;
}

unsigned int InstanceChannel::Send(const QByteArray& request, int waitMs) const
{
    if (!IsPrivateFolder(Folder()))
        return 0;
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(waitMs))
        return 0;
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(waitMs))
        return 0;
    QByteArray answer;
    while (!answer.contains('\n') && answer.size() < kLineLimit) {
        if (!socket.waitForReadyRead(waitMs))
            break;
        answer += socket.readAll();
    }
    return InstanceRequest::ParseAnswer(answer);
}

void InstanceChannel::Server_NewConnection()
{
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(socket);
        connect(socket, &QLocalSocket::readyRead, this, [this, guard]() {
            if (!guard || !guard->canReadLine()) {
                if (guard && guard->bytesAvailable() > kLineLimit)
                    guard->abort();
                return;
            }
            const InstanceRequest::Kind request = InstanceRequest::Parse(guard->readLine(kLineLimit));
            guard->write(QByteArray::number(QCoreApplication::applicationPid()) + '\n');
            guard->flush();
            guard->disconnectFromServer();
            if (request == InstanceRequest::Activate)
                emit activateRequested();
            else if (request == InstanceRequest::Exit)
                emit exitRequested();
        });
    }
}

bool InstanceChannel::EndStubbornClient(unsigned int pid, int waitMs)
{
    if (pid == 0 || pid == static_cast<unsigned int>(QCoreApplication::applicationPid()))
        return false;
    // The process is not ours to wait for: its end is seen by looking again.
    const uint64_t deadline = Platform::Clock::TickCount64() + static_cast<uint64_t>(waitMs);
    while (Platform::Processes::IsRunning(pid) && Platform::Clock::TickCount64() < deadline)
        QThread::msleep(20);
    if (!Platform::Processes::IsRunning(pid))
        return false;
    Platform::Files::Info own;
    Platform::Files::Info theirs;
    Platform::Files::Info process;
    const QString theirProgram = Platform::Processes::ExecutablePath(pid);
    if (theirProgram.isEmpty() || !Platform::Files::Status(Platform::Processes::ExecutablePath(), &own, true)
        || !Platform::Files::Status(theirProgram, &theirs, true) || !own.IsSameObject(theirs)
        || !Platform::Files::Status(QStringLiteral("/proc/") + QString::number(pid), &process, false)
        || process.owner != Platform::Sessions::EffectiveUserId())
        return false;
    TOVIK_LOG_INFO("InstanceChannel: Ending the client " << pid << ", which did not exit");
    return Platform::Processes::Kill(pid, 2000);
}

}
