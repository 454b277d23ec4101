#include "Communication/ServicePeer.h"

#include "Communication/StreamProtocol.h"
#include "System/Settings.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"
#include "Platform/Pipes.h"
#include "Platform/Registry.h"
#include "Platform/Sessions.h"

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

bool NamedServiceUserId(unsigned* uid)
{
    // Only the owner of the settings' folder (or root) can change them; a file another user left
    // in it counts as little.
    const unsigned self = Platform::Sessions::EffectiveUserId();
    for (const QString& path :
        {Platform::Paths::MachineConfigDir(), Platform::Registry::HivePath(Platform::Registry::LocalMachine)}) {
        Platform::Files::Info info;
        if (!Platform::Files::Status(path, &info) || (info.owner != 0 && info.owner != self))
            return false;
    }
    const unsigned none = ~0u;
    const unsigned named = System::Settings::GetGlobalDword(QStringLiteral("ServiceUserId"), none);
    if (named == none)
        return false;
    *uid = named;
    return true;
}

}
}
