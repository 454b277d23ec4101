#include "Network/Private/HttpBased/HostAddressRules.h"

#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

namespace {

// Only the dotted-decimal form: four numbers of 0 to 255 without signs, blanks or leading zeros.
// Looser readers take "192.+168.8.7", "0xC0.168.8.7" or "3232237575" for an address as well.
bool ToIpv4(const QString& text, quint32& value)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    quint32 result = 0;
    for (const QString& part : parts) {
        if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part[0] == QLatin1Char('0')))
            return false;
        uint number = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
            number = number * 10 + uint(c.unicode() - '0');
        }
        if (number > 255)
            return false;
        result = (result << 8) | number;
    }
    value = result;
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
