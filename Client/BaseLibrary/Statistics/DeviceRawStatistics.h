/*
 * Gathers what was measured for one device: its identity, counters and times, and the detailed
 * records per base station, service meter and network. A new object and a cleared one are in the
 * same state, and the stream operators pass on to private functions that fix the field order.
 */
#pragma once

#include "Communication/ProtocolMessage.h"
#include "Network/NetworkTechnology.h"
#include "Statistics/BaseStationRawStatistics.h"
#include "Statistics/NetworkEntry.h"
#include "Statistics/ServiceMeterRawStatistics.h"

#include <QList>
#include <QMap>
#include <QString>

namespace Tovik {
namespace Statistics {

// One device's measurements between two reports.
class DeviceRawStatistics
{
public:
    // Clear() gives the plain members their first values, as they have no initializers.
    DeviceRawStatistics() { Clear(); }
    void Clear();
    bool operator==(const DeviceRawStatistics& o) const;

    Network::NetworkTechnologies NetworkTechnologies;
    QString ModelName;
    QString DriverVersion;
    QString FirmwareVersion;
    bool IsEmulated;
    qint32 FailedScanningsCount;
    qint32 SucceededScanningsCount;
    qint32 FailedConnectionsCount;
    qint32 ConnectedTime;
    qint32 DisconnectedTime;
    qint32 PermissionDeniedTime;
    // QMap keeps its keys sorted, so walking the stations does not depend on the order in which
    // they were added.
    QMap<QString, BaseStationRawStatistics> BaseStations;
    QList<ServiceMeterRawStatistics> ServiceMeterDiscardings;
    QList<NetworkEntry> NetworkEntries;

    friend Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& m, const DeviceRawStatistics& v)
    {
        return Serialize(m, v);
    }
    friend Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& m, DeviceRawStatistics& v)
    {
        return Deserialize(m, v);
    }

private:
    static Communication::ProtocolMessage& Serialize(Communication::ProtocolMessage& m, const DeviceRawStatistics& v);
    static Communication::ProtocolMessage& Deserialize(Communication::ProtocolMessage& m, DeviceRawStatistics& v);
};

}
}
