/*
 * Lets one instance of a program run per user, and lets a second start wake the first. Acquire
 * tries the lock without waiting; the winner listens on a local socket, while the loser gets false
 * and can call ActivateRunning to connect to it. Server_NewConnection turns each connection into
 * one activationRequested signal. If the lock cannot be made or the socket cannot be opened,
 * Acquire still returns true and the program runs without that feature.
 */
#include "SingleInstance.h"

#include "System/Logger.h"

#include "Platform/Files.h"
#include "Platform/NamedMutex.h"
#include "Platform/Paths.h"
#include "Platform/Sessions.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace Tovik {
namespace Support {

namespace {

const int kActivationWaitMs = 2000;

// Only a real folder of ours that nobody else may enter holds the socket.
bool IsPrivateFolder(const QString& path)
{
    Platform::Files::Info info;
    if (!Platform::Files::Status(path, &info, false))
        return false;
    // 077 picks the permission bits of group and others: 0700 leaves 0 and passes, 0750 leaves 050
    // and is refused.
    return info.type == Platform::Files::Type::Folder && info.owner == Platform::Sessions::EffectiveUserId()
        && (info.mode & 077) == 0;
}

}

SingleInstance::SingleInstance(const QString& programName, QObject* parent)
    : QObject(parent)
    , programName_(programName)
    , server_(nullptr)
{
}

SingleInstance::~SingleInstance()
{
    if (server_)
        server_->close();
}

QString SingleInstance::Folder() const
{
    return QDir(Platform::Paths::RuntimeDir())
        .filePath(programName_ + QLatin1Char('-') + QString::number(Platform::Sessions::EffectiveUserId()));
}

QString SingleInstance::SocketPath() const { return QDir(Folder()).filePath(QStringLiteral("activate")); }

bool SingleInstance::Acquire()
{
    // The user id in the name gives each user a separate lock. The mutex is a member because it
    // has to last as long as this object.
    mutex_.reset(new Platform::NamedMutex(QStringLiteral("Lunetra_LunetraInternet_") + programName_
            + QStringLiteral("_SingleInstanceMutex_") + QString::number(Platform::Sessions::EffectiveUserId()),
        Platform::NamedMutex::Private));
    // A wait of 0 returns at once, so Timeout means that another instance holds the lock.
    const Platform::NamedMutex::Result result = mutex_->IsValid() ? mutex_->Wait(0) : Platform::NamedMutex::Failed;
    if (result == Platform::NamedMutex::Timeout) {
        mutex_.reset();
        return false;
    }
    // A lock that cannot be made at all must not keep the program from running.
    if (result == Platform::NamedMutex::Failed)
        TOVIK_LOG_ERROR("SingleInstance: The single-instance lock of " << programName_ << " cannot be made");

    const QString folder = Folder();
    // The check comes after the making, since a folder that was there before may have another
    // owner or mode.
    if (!Platform::Paths::EnsureDir(Platform::Paths::RuntimeDir()) || !Platform::Paths::EnsureDir(folder, 0700)
        || !IsPrivateFolder(folder)) {
        TOVIK_LOG_ERROR("SingleInstance: " << folder << " is not a private folder; activation is off");
        return true;
    }
    server_ = new QLocalServer(this);
    // Must come before listen, which applies the option when it creates the socket.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Holding the lock, any socket left there belongs to an instance that has ended.
    QLocalServer::removeServer(SocketPath());
    if (!server_->listen(SocketPath())) {
        TOVIK_LOG_ERROR("SingleInstance: Cannot listen on " << SocketPath() << ": " << server_->errorString());
        // Still true: the result tells whether this instance may run, not whether it can be
        // activated.
        return true;
    }
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::Server_NewConnection);
    return true;
}

bool SingleInstance::ActivateRunning()
{
    if (!IsPrivateFolder(Folder()))
        return false;
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    // Blocks the calling thread for up to 2 seconds.
    if (!socket.waitForConnected(kActivationWaitMs))
        return false;
    // The connection itself is the request: the instance may close it before reading anything.
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::Server_NewConnection()
{
    // One newConnection signal may find several connections waiting, so the queue is emptied.
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        socket->close();
        // Deleted later, from the event loop, because the socket may still have work pending after
        // close.
        socket->deleteLater();
        emit activationRequested();
    }
}

}
}
