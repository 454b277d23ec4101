/*
 * Defines a plain record whose fields callers fill directly, with no range checks. Construction
 * goes through Clear, and the friend operators pass streaming to the private static functions.
 */
#pragma once

#include "Communication/ProtocolMessage.h"
#include "System/DateTime.h"

#include <QString>

namespace Tovik {
namespace Statistics {

// One time the user discarded the service meter, with the radio state of that moment.
class ServiceMeterRawStatistics
{
public:
    ServiceMeterRawStatistics() { Clear(); }
    void Clear();
    bool operator==(const ServiceMeterRawStatistics& o) const;

    QString Bsid;
    // Signed 8-bit, so it holds -128 to 127; a wider value is narrowed on assignment.
    qint8 Cinr;
    qint8 Rssi;
    double TxPwr;
    // The four speeds are unsigned 16-bit and end at 65535.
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

    friend Communication::ProtocolMessage& operator<<(
        Communication::ProtocolMessage& m, const ServiceMeterRawStatistics& v)
    {
        // The declared type of each field selects its stream operator, so changing a field's type
        // can change the message layout.
        return Serialize(m, v);
    }
    friend Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& m, ServiceMeterRawStatistics& v)
    {
        return Deserialize(m, v);
    }

private:
    static Communication::ProtocolMessage& Serialize(
        Communication::ProtocolMessage& m, const ServiceMeterRawStatistics& v);
    static Communication::ProtocolMessage& Deserialize(Communication::ProtocolMessage& m, ServiceMeterRawStatistics& v);
};

}
}
