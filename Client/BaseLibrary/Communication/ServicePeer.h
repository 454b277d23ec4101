#pragma once

#include <QList>
#include <QString>

namespace Tovik {
namespace Communication {

class Protocol;

// True when the process that accepted a connection on the named pipe runs as one of the given
// users and the pipe's socket file belongs to that same user: a pipe another user set up under
// the service's name must never hand the client commands or values.
bool IsServicePeer(Protocol& protocol, const QString& pipeName, const QList<unsigned>& serviceUids);

// The user besides root whose service the programs of this root take, from the machine setting
// "ServiceUserId" (scripts/run names its own user there, as it runs the service itself). Taken only
// from settings that root or this user keep, so that no other user can name a service for them;
// false when there is no such setting.
bool NamedServiceUserId(unsigned* uid);

}
}
