#include "Communication/SocketProtocol.h"

#include "System/Assert.h"
#include "System/Logger.h"

namespace Tovik {
namespace Communication {

StreamProtocol::ListenerTable<int> SocketProtocol::listeningPipes_;

SocketProtocol::SocketProtocol(std::unique_ptr<Platform::PipeStream> stream)
    : StreamProtocol(std::move(stream), QStringLiteral("SocketProtocol"))
{
}

void SocketProtocol::StartListening(int port, const System::Delegate<void(QSharedPointer<Protocol>)>& connected)
{
    if (TOVIK_ALARM_IF(listeningPipes_.contains(port)))
        return;
    Platform::PipeListener::Error error = Platform::PipeListener::NoError;
    std::unique_ptr<Platform::PipeListener> listener = Platform::Pipes::ListenLoopback(port, &error);
    if (!listener) {
        if (error == Platform::PipeListener::CannotCreate)
            TOVIK_LOG_ERROR("SocketProtocol: Cannot create a socket!!!");
        else if (error == Platform::PipeListener::CannotBind)
            TOVIK_LOG_ERROR("SocketProtocol: Cannot bind a socket!!!");
        else
            TOVIK_LOG_ERROR("SocketProtocol: Cannot start listening of a socket!!!");
        return;
    }
    Register(listeningPipes_, port, std::move(listener), connected, &SocketProtocol::ListeningThreadRoutine);
}

void SocketProtocol::StopListening(int port)
{
    if (TOVIK_ALARM_IF(!listeningPipes_.contains(port)))
        return;
    StopListener(*listeningPipes_.value(port));
    listeningPipes_.remove(port);
}

QSharedPointer<Protocol> SocketProtocol::Connect(int port)
{
    bool created = true;
    std::unique_ptr<Platform::PipeStream> stream = Platform::Pipes::ConnectLoopback(port, &created);
    if (!stream) {
        if (!created)
            TOVIK_LOG_ERROR("SocketProtocol: Cannot create a socket!!!");
        return QSharedPointer<Protocol>();
    }
    return QSharedPointer<Protocol>(new SocketProtocol(std::move(stream)));
}

qint64 SocketProtocol::BufferedBytes(int port)
{
    const QSharedPointer<ListeningInfo> info = listeningPipes_.value(port);
    return info ? StreamProtocol::BufferedBytes(*info) : 0;
}

void SocketProtocol::ListeningThreadRoutine(int port)
{
    System::SynchronizeInvoke::SetCurrentThreadName(QStringLiteral("SocketProtocol::ListeningThreadRoutine()"));
    if (TOVIK_ALARM_IF(!listeningPipes_.contains(port)))
        return;
    const QSharedPointer<ListeningInfo> info = listeningPipes_.value(port);
    AcceptConnections(QStringLiteral("SocketProtocol"), *info, [](std::unique_ptr<Platform::PipeStream> stream) {
        return QSharedPointer<Protocol>(new SocketProtocol(std::move(stream)));
    });
}

}
}
