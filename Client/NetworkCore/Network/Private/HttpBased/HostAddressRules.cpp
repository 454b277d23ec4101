#include "Network/Private/HttpBased/HostAddressRules.h"

#include <QHostAddress>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

bool ToIpv4(const QString& text, quint32& value)
{
    QHostAddress address;
    if (text.isEmpty() || !address.setAddress(text) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    value = address.toIPv4Address();
    return true;
}

bool IsLocalRange(quint32 a)
{
    return (a >> 24) == 10 || (a >> 20) == ((172u << 4) | 1u) || (a >> 16) == ((192u << 8) | 168u)
        || (a >> 16) == ((169u << 8) | 254u) || (a >> 24) == 127;
}

}

bool IsDeviceNetworkAddress(const QString& address, const std::vector<Platform::NetworkAdapter>& adapters)
{
    quint32 candidate = 0;
    if (!ToIpv4(address, candidate) || !IsLocalRange(candidate))
        return false;
    for (const Platform::NetworkAdapter& adapter : adapters) {
        quint32 gateway = 0;
        if (ToIpv4(adapter.gateway, gateway) && gateway == candidate)
            return true;
        for (const QString& own : adapter.ipv4Addresses) {
            quint32 value = 0;
            if (ToIpv4(own, value) && value != candidate && (value >> 8) == (candidate >> 8))
                return true;
        }
    }
    return false;
}

void SplitHostAddress(const QString& hostAddress, QString& address, QString& portSuffix)
{
    const int colon = hostAddress.lastIndexOf(QLatin1Char(':'));
    if (colon < 0) {
        address = hostAddress;
        portSuffix.clear();
        return;
    }
    address = hostAddress.left(colon);
    portSuffix = hostAddress.mid(colon);
}

}
}
}
}
