#pragma once

#include <QString>
#include <QtGlobal>

namespace Tovik {
namespace Network {
namespace Private {

// What ties an SMS part or a delivery report to its message: the device, the address in its
// comparable form, and a reference.
struct SmsMatchKey
{
    QString deviceId;
    QString address;
    quint16 reference = 0;

    bool operator<(const SmsMatchKey& other) const
    {
        if (deviceId != other.deviceId)
            return deviceId < other.deviceId;
        if (address != other.address)
            return address < other.address;
        return reference < other.reference;
    }
    bool operator==(const SmsMatchKey& other) const
    {
        return deviceId == other.deviceId && address == other.address && reference == other.reference;
    }
};

}
}
}
