#pragma once

#include "Communication/ProtocolMessage.h"
#include "Network/NetworkTechnology.h"
#include "Statistics/BaseStationEntry.h"
#include "Statistics/VozidRawStatistics.h"
#include "System/DateTime.h"

#include <QList>
#include <QMap>
#include <QString>

namespace Tovik {
namespace Statistics {

// One connection attempt.
class NetworkEntry
{
public:
    NetworkEntry() { Clear(); }
    void Clear();
    bool operator==(const NetworkEntry& o) const;

    Network::NETWORK_TECHNOLOGY NetworkTechnology;
    QString Bsid;
    System::DateTime Timestamp;
    bool Result;
    QString Reason;

    friend Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& m, const NetworkEntry& v) { return Serialize(m, v); }
    friend Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& m, NetworkEntry& v) { return Deserialize(m, v); }

private:
    static Communication::ProtocolMessage& Serialize(Communication::ProtocolMessage& m, const NetworkEntry& v);
    static Communication::ProtocolMessage& Deserialize(Communication::ProtocolMessage& m, NetworkEntry& v);
};

// One time the user discarded the service meter, with the radio state of that moment.
class ServiceMeterRawStatistics
{
public:
    ServiceMeterRawStatistics() { Clear(); }
    void Clear();
    bool operator==(const ServiceMeterRawStatistics& o) const;

    QString Bsid;
    qint8 Cinr;
    qint8 Rssi;
    double TxPwr;
    quint16 DLSpeed;
    quint16 ULSpeed;
    quint16 DLSpeedMax;
    quint16 ULSpeedMax;
    System::DateTime OccurredTime;
    qint64 ConnectedSeconds;
    quint8 ServiceLevel;
    quint16 DLSpeedEstimated;
    qint32 CinrMinDl;
    qint32 CinrMaxDl;
    qint32 UtilRateDl;
    qint32 TableVersion;

    friend Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& m, const ServiceMeterRawStatistics& v) { return Serialize(m, v); }
    friend Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& m, ServiceMeterRawStatistics& v) { return Deserialize(m, v); }

private:
    static Communication::ProtocolMessage& Serialize(Communication::ProtocolMessage& m, const ServiceMeterRawStatistics& v);
    static Communication::ProtocolMessage& Deserialize(Communication::ProtocolMessage& m, ServiceMeterRawStatistics& v);
};

// One device's measurements between two reports.
class DeviceRawStatistics
{
public:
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
    QMap<QString, BaseStationRawStatistics> BaseStations;
    QList<ServiceMeterRawStatistics> ServiceMeterDiscardings;
    QList<NetworkEntry> NetworkEntries;

    friend Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& m, const DeviceRawStatistics& v) { return Serialize(m, v); }
    friend Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& m, DeviceRawStatistics& v) { return Deserialize(m, v); }

private:
    static Communication::ProtocolMessage& Serialize(Communication::ProtocolMessage& m, const DeviceRawStatistics& v);
    static Communication::ProtocolMessage& Deserialize(Communication::ProtocolMessage& m, DeviceRawStatistics& v);
};

// The service's raw statistics between two reports: per user, per device, and failed uploads.
class ServiceRawStatistics
{
public:
    ServiceRawStatistics() { Clear(); }
    void Clear();
    bool operator==(const ServiceRawStatistics& o) const;

    QMap<QString, VozidRawStatistics> Users;
    QMap<QString, DeviceRawStatistics> Devices;
    qint32 FailedStatisticsSendingsCount;

    friend Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& m, const ServiceRawStatistics& v) { return Serialize(m, v); }
    friend Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& m, ServiceRawStatistics& v) { return Deserialize(m, v); }

private:
    static Communication::ProtocolMessage& Serialize(Communication::ProtocolMessage& m, const ServiceRawStatistics& v);
    static Communication::ProtocolMessage& Deserialize(Communication::ProtocolMessage& m, ServiceRawStatistics& v);
};

}
}
