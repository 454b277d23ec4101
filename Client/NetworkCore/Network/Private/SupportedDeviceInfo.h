#pragma once

#include "Network/DeviceKind.h"

#include <QRegExp>
#include <QString>
#include <QStringList>

namespace Tovik {
namespace Network {
namespace Private {

// One supported AT-command modem: its model, the hardware ids it owns, the names of its modem
// device and AT port, and its own network adapters.
struct SupportedDeviceInfo
{
    DEVICE_MODEL model = DEVICE_MODEL_Unknown;
    QStringList hardwareIdPrefixes;
    QRegExp modemNamePattern;
    QRegExp atPortNamePattern;
    QStringList ethernetAdapterNames;

    // A hardware id or device path belongs to the row when it starts with one of the prefixes,
    // whatever the case.
    bool MatchesHardwareId(const QString& hardwareId) const;
    // A port belongs to the row when its friendly name contains a match of the AT-port pattern and,
    // when it reports USB ids (non-zero), those ids belong to the row.
    bool MatchesPort(const QString& friendlyName, quint16 vendorId, quint16 productId) const;
};

}
}
}
