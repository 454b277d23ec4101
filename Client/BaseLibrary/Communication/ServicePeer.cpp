#include "Communication/ServicePeer.h"

#include "Communication/StreamProtocol.h"

#include "Platform/Files.h"
#include "Platform/Pipes.h"

namespace Tovik {
namespace Communication {

bool IsServicePeer(Protocol& protocol, const QString& pipeName, const QList<unsigned>& serviceUids)
{
    auto* stream = dynamic_cast<StreamProtocol*>(&protocol);
    const Platform::PeerCredentials peer = stream ? stream->GetPeerCredentials() : Platform::PeerCredentials();
    if (!peer.valid || !serviceUids.contains(peer.uid))
        return false;
    Platform::Files::Info info;
    return Platform::Files::Status(Platform::Pipes::PathOf(pipeName), &info, false) && info.socket
        && info.owner == peer.uid;
}

}
}
