#pragma once

#include "Communication/StreamProtocol.h"

namespace Tovik {
namespace Communication {

// The same transport over TCP on 127.0.0.1, addressed by port.
class SocketProtocol final : public StreamProtocol
{
public:
    static void StartListening(int port, const System::Delegate<void(QSharedPointer<Protocol>)>& connected);
    static void StopListening(int port);
    // Null when nobody listens on the port; no retry and no wait.
    static QSharedPointer<Protocol> Connect(int port);
    // As PipeProtocol::BufferedBytes, for the connections accepted on the port.
    static qint64 BufferedBytes(int port);

private:
    explicit SocketProtocol(std::unique_ptr<Platform::PipeStream> stream);
    static void ListeningThreadRoutine(int port);

    static ListenerTable<int> listeningPipes_;
};

}
}
