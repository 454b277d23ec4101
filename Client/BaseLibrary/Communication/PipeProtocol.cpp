#include "Communication/PipeProtocol.h"

#include "System/Assert.h"
#include "System/Logger.h"

namespace Tovik {
namespace Communication {

StreamProtocol::ListenerTable<QString> PipeProtocol::listeningPipes_;

PipeProtocol::PipeProtocol(std::unique_ptr<Platform::PipeStream> stream, bool isServer)
    : StreamProtocol(std::move(stream), QStringLiteral("PipeProtocol"))
    , isServer_(isServer)
{
}

void PipeProtocol::StartListening(
    const QString& pipeName, const System::Delegate<void(QSharedPointer<Protocol>)>& connected)
{
    if (TOVIK_ALARM_IF(listeningPipes_.contains(pipeName)))
        return;
    std::unique_ptr<Platform::PipeListener> listener = Platform::Pipes::Listen(pipeName);
    // The name stays registered without a listener, so that StopListening still finds it.
    if (!listener)
        TOVIK_LOG_ERROR("PipeProtocol: Cannot create named pipe!!!");
    Register(listeningPipes_, pipeName, std::move(listener), connected, &PipeProtocol::ListeningThreadRoutine);
}

void PipeProtocol::StopListening(const QString& pipeName)
{
    if (TOVIK_ALARM_IF(!listeningPipes_.contains(pipeName)))
        return;
    StopListener(*listeningPipes_.value(pipeName));
    listeningPipes_.remove(pipeName);
}

QSharedPointer<Protocol> PipeProtocol::Connect(const QString& pipeName)
{
    std::unique_ptr<Platform::PipeStream> stream = Platform::Pipes::Connect(pipeName);
    if (!stream)
        return QSharedPointer<Protocol>();
    return QSharedPointer<Protocol>(new PipeProtocol(std::move(stream), false));
}

qint64 PipeProtocol::BufferedBytes(const QString& pipeName)
{
    const QSharedPointer<ListeningInfo> info = listeningPipes_.value(pipeName);
    return info ? StreamProtocol::BufferedBytes(*info) : 0;
}

qint64 PipeProtocol::QueuedBytes(const QString& pipeName)
{
    const QSharedPointer<ListeningInfo> info = listeningPipes_.value(pipeName);
    return info ? StreamProtocol::QueuedBytes(*info) : 0;
}

void PipeProtocol::ListeningThreadRoutine(QString pipeName)
{
    System::SynchronizeInvoke::SetCurrentThreadName(QStringLiteral("PipeProtocol::ListeningThreadRoutine()"));
    if (TOVIK_ALARM_IF(!listeningPipes_.contains(pipeName)))
        return;
    const QSharedPointer<ListeningInfo> info = listeningPipes_.value(pipeName);
    AcceptConnections(QStringLiteral("PipeProtocol"), *info, [](std::unique_ptr<Platform::PipeStream> stream) {
        return QSharedPointer<Protocol>(new PipeProtocol(std::move(stream), true));
    });
}

}
}
