#pragma once

#include "Communication/StreamProtocol.h"

namespace Tovik {
namespace Communication {

// The transport over a named pipe: the server listens under a name, clients connect by that name.
class PipeProtocol final : public StreamProtocol
{
public:
    // connected runs on the listening thread with each new, not yet started connection.
    static void StartListening(
        const QString& pipeName, const System::Delegate<void(QSharedPointer<Protocol>)>& connected);
    // Not from the listening thread. Connections already handed out go on.
    static void StopListening(const QString& pipeName);
    // Null when no server listens under the name; the protocol is not started.
    static QSharedPointer<Protocol> Connect(const QString& pipeName);
    // Bytes the receive buffers of the connections accepted under the name hold, beyond their first
    // 128 each; 0 for a name not listened on.
    static qint64 BufferedBytes(const QString& pipeName);
    // Bytes queued to be sent on those connections, each frame with its record.
    static qint64 QueuedBytes(const QString& pipeName);

    bool IsServer() const { return isServer_; }

private:
    PipeProtocol(std::unique_ptr<Platform::PipeStream> stream, bool isServer);
    static void ListeningThreadRoutine(QString pipeName);

    const bool isServer_;
    static ListenerTable<QString> listeningPipes_;
};

}
}
