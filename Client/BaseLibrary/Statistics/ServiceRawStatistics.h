/*
 * Groups the per-user and per-device records with a failure counter so that they can be cleared,
 * compared and sent as one value. The maps own their records, and streaming the whole passes
 * through the stream operators of the nested types.
 */
#pragma once

#include "Communication/ProtocolMessage.h"
#include "Statistics/DeviceRawStatistics.h"
#include "Statistics/VozidRawStatistics.h"

#include <QMap>
#include <QString>

namespace Tovik {
namespace Statistics {

// The service's raw statistics between two reports: per user, per device, and failed uploads.
class ServiceRawStatistics
{
public:
    ServiceRawStatistics() { Clear(); }
    void Clear();
    bool operator==(const ServiceRawStatistics& o) const;

    // Indexing a missing key with [] inserts a record with zero counters; use find or value to
    // look without adding one.
    QMap<QString, VozidRawStatistics> Users;
    QMap<QString, DeviceRawStatistics> Devices;
    qint32 FailedStatisticsSendingsCount;

    friend Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& m, const ServiceRawStatistics& v)
    {
        return Serialize(m, v);
    }
    friend Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& m, ServiceRawStatistics& v)
    {
        return Deserialize(m, v);
    }

private:
    static Communication::ProtocolMessage& Serialize(Communication::ProtocolMessage& m, const ServiceRawStatistics& v);
    static Communication::ProtocolMessage& Deserialize(Communication::ProtocolMessage& m, ServiceRawStatistics& v);
};

}
}
