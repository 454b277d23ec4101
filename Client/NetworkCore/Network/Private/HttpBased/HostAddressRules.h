#pragma once

#include "Platform/Network.h"

#include <QString>

#include <vector>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

// Whether an address found by DNS for a modem's host name may replace its current address: an
// answer could otherwise send the modem's commands (and login) anywhere. Accepted only when the
// address is private, link-local or loopback and either is the gateway of one of the adapters or
// lies on an adapter's own /24 network.
bool IsDeviceNetworkAddress(const QString& address, const std::vector<Platform::NetworkAdapter>& adapters);

// "a.b.c.d" or "a.b.c.d:port" split into the address and the ":port" suffix (empty without one).
void SplitHostAddress(const QString& hostAddress, QString& address, QString& portSuffix);

}
}
}
}
