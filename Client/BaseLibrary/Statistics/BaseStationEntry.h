/*
 * Holds the measurements of one stay as parallel vectors, in which the outer index is the metrics
 * interval. The nested vectors add an inner index for the single peaks within an interval. Code
 * that fills an entry has to keep these vectors in step, since GetMedianValues reads several of
 * them with the same indexes. The stream operators and the comparison all rest on the private
 * field list, so a new member must be added there too.
 */
#pragma once

#include "Communication/ProtocolMessage.h"
#include "Network/NetworkTechnology.h"
#include "Statistics/Histogram.h"
#include "System/DateTime.h"

#include <QString>
#include <QVector>

namespace Tovik {
namespace Statistics {

// One stay of a device at one base station: per metrics interval, sums, extremes, peaks and
// histograms of what the service sampled.
class BaseStationEntry
{
public:
    BaseStationEntry();

    void Clear();
    // Appends one median per interval; the radio values are those of the median speed peak.
    void GetMedianValues(QVector<unsigned short>& incomingSpeeds, QVector<unsigned short>& outgoingSpeeds,
        QVector<signed char>& signalStrengths, QVector<signed char>& signalQualities,
        QVector<short>& referenceSignalStrengths, QVector<double>& referenceSignalQualities,
        QVector<double>& transmitPowers) const;

    // Compares the serialized forms, so its cost grows with the amount of data in both entries.
    bool operator==(const BaseStationEntry& other) const;

    System::DateTime EntryTime;
    System::DateTime ExitTime;
    QString IpAddress;
    Network::NETWORK_TECHNOLOGY NetworkTechnology;
    // Element i of this and of the other per-interval vectors describes the same interval.
    QVector<quint32> SamplesCount;
    // Sums are wider than the single readings: 1000 samples of -90 add up to -90000, which fits
    // neither qint8 nor qint16.
    QVector<qint32> SignalStrengthSum;
    QVector<qint32> SignalQualitySum;
    QVector<qint32> ReferenceSignalStrengthSum;
    QVector<double> ReferenceSignalQualitySum;
    QVector<double> TransmitPowerSum;
    QVector<qint8> SignalStrengthMin;
    QVector<qint8> SignalStrengthMax;
    QVector<qint8> SignalQualityMin;
    QVector<qint8> SignalQualityMax;
    QVector<qint16> ReferenceSignalStrengthMin;
    QVector<qint16> ReferenceSignalStrengthMax;
    QVector<double> ReferenceSignalQualityMin;
    QVector<double> ReferenceSignalQualityMax;
    QVector<double> TransmitPowerMin;
    QVector<double> TransmitPowerMax;
    QVector<quint16> IncomingSpeedMax;
    QVector<quint16> OutgoingSpeedMax;
    QVector<quint16> PingRttMin;
    QVector<quint16> PingRttMax;
    QVector<qint8> SignalStrengthOnIncomingSpeedMax;
    QVector<qint8> SignalQualityOnIncomingSpeedMax;
    QVector<qint16> ReferenceSignalStrengthOnIncomingSpeedMax;
    QVector<double> ReferenceSignalQualityOnIncomingSpeedMax;
    QVector<double> TransmitPowerOnIncomingSpeedMax;
    QVector<quint32> PingsCount;
    QVector<quint32> PingRttSum;
    QVector<bool> ServiceMeterEnabled;
    QVector<quint8> ServiceLevel;
    QVector<quint16> EstimatedSpeedDl;
    QVector<qint8> CinrMinDl;
    QVector<qint8> CinrMaxDl;
    QVector<quint8> UtilRateDl;
    // The declaration order of these four differs from their order in the message, which is set by
    // Fields alone.
    QVector<qint64> BytesReceivedOnStart;
    QVector<qint64> BytesSentOnStart;
    QVector<qint64> BytesReceivedOnStop;
    QVector<qint64> BytesSentOnStop;
    // Entry [i][k] is peak k of interval i. The five OnIncomingSpeedLocalMax vectors below use the
    // same i and k.
    QVector<QVector<quint16>> IncomingSpeedLocalMax10Seconds;
    QVector<QVector<quint16>> OutgoingSpeedLocalMax10Seconds;
    QVector<QVector<qint8>> SignalStrengthOnIncomingSpeedLocalMax;
    QVector<QVector<qint8>> SignalQualityOnIncomingSpeedLocalMax;
    QVector<QVector<qint16>> ReferenceSignalStrengthOnIncomingSpeedLocalMax;
    QVector<QVector<double>> ReferenceSignalQualityOnIncomingSpeedLocalMax;
    QVector<QVector<double>> TransmitPowerOnIncomingSpeedLocalMax;
    QVector<Histogram<quint16>> IncomingSpeedHistograms;
    QVector<Histogram<quint16>> OutgoingSpeedHistograms;
    QVector<Histogram<qint8>> SignalStrengthHistograms;
    QVector<Histogram<qint16>> ReferenceSignalStrengthHistograms;

    // As a friend it is found through its argument type, which lets containers of entries be
    // streamed as well.
    friend Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& m, const BaseStationEntry& v)
    {
        return Serialize(m, v);
    }
    friend Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& m, BaseStationEntry& v)
    {
        return Deserialize(m, v);
    }

private:
    static Communication::ProtocolMessage& Serialize(Communication::ProtocolMessage& m, const BaseStationEntry& v);
    static Communication::ProtocolMessage& Deserialize(Communication::ProtocolMessage& m, BaseStationEntry& v);

    // Defined in the .cpp file, so it can be instantiated only there.
    template <typename Stream, typename Entry> static Stream& Fields(Stream& m, Entry& v);
};

}
}
