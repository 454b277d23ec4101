#pragma once

#include <QString>
#include <QtGlobal>

namespace Tovik {
namespace Network {
namespace Private {

// What ties an SMS part or a delivery report to its message: the device, the address in its
// comparable form, a reference, and for the parts of a long message their count (0 for a report):
// two messages of one sender under one reference are one message only with the same count.
// The store file keeps the count in the message, not in the key.
struct SmsMatchKey
{
    QString deviceId;
    QString address;
    quint16 reference = 0;
    quint8 partsCount = 0;

    // The count of a delivery report's key: a report names none.
    static const quint8 kReport = 0;

    bool operator<(const SmsMatchKey& other) const
    {
        if (deviceId != other.deviceId)
            return deviceId < other.deviceId;
        if (address != other.address)
            return address < other.address;
        if (reference != other.reference)
            return reference < other.reference;
        return partsCount < other.partsCount;
    }
    bool operator==(const SmsMatchKey& other) const
    {
        return deviceId == other.deviceId && address == other.address && reference == other.reference
            && partsCount == other.partsCount;
    }
};

}
}
}
