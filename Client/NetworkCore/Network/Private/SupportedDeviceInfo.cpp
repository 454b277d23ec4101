#include "Network/Private/SupportedDeviceInfo.h"

namespace Tovik {
namespace Network {
namespace Private {

bool SupportedDeviceInfo::MatchesHardwareId(const QString& hardwareId) const
{
    for (const QString& prefix : hardwareIdPrefixes) {
        if (hardwareId.startsWith(prefix, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool SupportedDeviceInfo::MatchesPort(const QString& friendlyName, quint16 vendorId, quint16 productId) const
{
    QRegExp pattern(atPortNamePattern); // a copy: matching changes a pattern's state
    if (pattern.indexIn(friendlyName) < 0)
        return false;
    if (vendorId == 0 || productId == 0)
        return true;
    const QString id = QStringLiteral("USB\\VID_%1&PID_%2")
                           .arg(vendorId, 4, 16, QLatin1Char('0'))
                           .arg(productId, 4, 16, QLatin1Char('0'));
    return MatchesHardwareId(id);
}

}
}
}
