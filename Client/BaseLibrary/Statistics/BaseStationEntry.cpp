/*
 * Writes, reads and compares a base-station entry through a single list of fields, and reduces its
 * speed peaks to one median per interval. Serialize and Deserialize wrap the message in a Writer
 * or a Reader, whose operator& turns the same list into output or input. Equality serializes both
 * entries and compares the bytes, so the list in Fields also decides what counts as equal.
 */
#include "Statistics/BaseStationEntry.h"

#include "System/Assert.h"
#include "System/MathUtils.h"

#include <cstring>

namespace Tovik {
namespace Statistics {

using Communication::ProtocolMessage;

// Only the members without a useful default are set here; the vectors start empty, which means no
// intervals.
BaseStationEntry::BaseStationEntry()
    : IpAddress(QLatin1String(""))
    , NetworkTechnology(Network::NETWORK_TECHNOLOGY_Unknown)
{
}

// Assigning a fresh object resets every member, so a new field needs no line here.
void BaseStationEntry::Clear() { *this = BaseStationEntry(); }

// One field list for writing, reading and comparing; the wire order puts the byte counters as
// received-start, received-stop, sent-start, sent-stop and the speed-max radio values last.
template <typename Stream, typename Entry> Stream& BaseStationEntry::Fields(Stream& m, Entry& v)
{
    // Entry is deduced as const when writing and non-const when reading. The order is the message
    // format: inserting, moving or removing a field shifts everything behind it for a reader that
    // uses the old order. A field left out would be neither sent nor compared.
    m& v.EntryTime& v.ExitTime& v.IpAddress& v.NetworkTechnology;
    m& v.SamplesCount& v.SignalStrengthSum& v.SignalQualitySum& v.ReferenceSignalStrengthSum& v
        .ReferenceSignalQualitySum& v.TransmitPowerSum& v.SignalStrengthMin& v.SignalStrengthMax& v.SignalQualityMin& v
        .SignalQualityMax& v.ReferenceSignalStrengthMin& v.ReferenceSignalStrengthMax& v.ReferenceSignalQualityMin& v
        .ReferenceSignalQualityMax& v.TransmitPowerMin& v.TransmitPowerMax& v.IncomingSpeedMax& v.OutgoingSpeedMax& v
        .PingRttMin& v.PingRttMax;
    m& v.PingsCount& v.PingRttSum& v.ServiceMeterEnabled& v.ServiceLevel& v.EstimatedSpeedDl& v.CinrMinDl& v
        .CinrMaxDl& v.UtilRateDl;
    m& v.BytesReceivedOnStart& v.BytesReceivedOnStop& v.BytesSentOnStart& v.BytesSentOnStop;
    m& v.IncomingSpeedLocalMax10Seconds& v.OutgoingSpeedLocalMax10Seconds& v.SignalStrengthOnIncomingSpeedLocalMax& v
        .SignalQualityOnIncomingSpeedLocalMax& v.ReferenceSignalStrengthOnIncomingSpeedLocalMax& v
        .ReferenceSignalQualityOnIncomingSpeedLocalMax& v.TransmitPowerOnIncomingSpeedLocalMax& v
        .IncomingSpeedHistograms& v.OutgoingSpeedHistograms& v.SignalStrengthHistograms& v
        .ReferenceSignalStrengthHistograms;
    m& v.SignalStrengthOnIncomingSpeedMax& v.SignalQualityOnIncomingSpeedMax& v
        .ReferenceSignalStrengthOnIncomingSpeedMax& v.ReferenceSignalQualityOnIncomingSpeedMax& v
        .TransmitPowerOnIncomingSpeedMax;
    return m;
}

namespace {

struct Writer
{
    ProtocolMessage& m;
    template <typename T> Writer& operator&(const T& value)
    {
        m << value;
        return *this;
    }
};

struct Reader
{
    ProtocolMessage& m;
    template <typename T> Reader& operator&(T& value)
    {
        m >> value;
        return *this;
    }
};

}

ProtocolMessage& BaseStationEntry::Serialize(ProtocolMessage& m, const BaseStationEntry& v)
{
    Writer w{m};
    Fields(w, v);
    return m;
}

ProtocolMessage& BaseStationEntry::Deserialize(ProtocolMessage& m, BaseStationEntry& v)
{
    Reader r{m};
    Fields(r, v);
    return m;
}

bool BaseStationEntry::operator==(const BaseStationEntry& other) const
{
    ProtocolMessage a, b;
    a << *this;
    b << other;
    // The lengths are compared first, so memcmp cannot run past the end of the shorter buffer.
    return a.GetBufferLen() == b.GetBufferLen()
        && std::memcmp(a.GetBuffer(), b.GetBuffer(), size_t(a.GetBufferLen())) == 0;
}

void BaseStationEntry::GetMedianValues(QVector<unsigned short>& incomingSpeeds, QVector<unsigned short>& outgoingSpeeds,
    QVector<signed char>& signalStrengths, QVector<signed char>& signalQualities,
    QVector<short>& referenceSignalStrengths, QVector<double>& referenceSignalQualities,
    QVector<double>& transmitPowers) const
{
    const int n = IncomingSpeedLocalMax10Seconds.size();
    // The loop indexes these outer vectors with the same i, so their sizes must agree. On a
    // mismatch nothing is appended to any output. The outgoing peaks are not part of the test
    // because they have a loop of their own.
    if (TOVIK_ALARM_IF(n != SignalStrengthOnIncomingSpeedLocalMax.size()
            || n != SignalQualityOnIncomingSpeedLocalMax.size()
            || n != ReferenceSignalStrengthOnIncomingSpeedLocalMax.size()
            || n != ReferenceSignalQualityOnIncomingSpeedLocalMax.size()
            || n != TransmitPowerOnIncomingSpeedLocalMax.size()))
        return;
    for (int i = 0; i < n; ++i) {
        // An index is needed rather than the median itself, because it also picks the radio values
        // that belong to that peak. With m = 2, the speed comes from [i][2] and so does each radio
        // value.
        const int m = System::MathUtils::FindMedianIndex(IncomingSpeedLocalMax10Seconds[i]);
        // Inner vectors are parallel by design; a short one (corrupt file) gets the missing-sample marks.
        const bool ok = m >= 0 && m < SignalStrengthOnIncomingSpeedLocalMax[i].size()
            && m < SignalQualityOnIncomingSpeedLocalMax[i].size()
            && m < ReferenceSignalStrengthOnIncomingSpeedLocalMax[i].size()
            && m < ReferenceSignalQualityOnIncomingSpeedLocalMax[i].size()
            && m < TransmitPowerOnIncomingSpeedLocalMax[i].size();
        // An interval without a usable median still appends one element to each of these outputs;
        // skipping it would move later intervals out of step. If m is 2 and one inner vector holds
        // only 2 values, 2 < 2 fails and the whole interval is marked, its speed included.
        if (!ok) {
            incomingSpeeds.append(0);
            signalStrengths.append(127);
            signalQualities.append(127);
            referenceSignalStrengths.append(127);
            referenceSignalQualities.append(127.0);
            transmitPowers.append(44.0);
            continue;
        }
        incomingSpeeds.append(IncomingSpeedLocalMax10Seconds[i][m]);
        signalStrengths.append(SignalStrengthOnIncomingSpeedLocalMax[i][m]);
        signalQualities.append(SignalQualityOnIncomingSpeedLocalMax[i][m]);
        referenceSignalStrengths.append(ReferenceSignalStrengthOnIncomingSpeedLocalMax[i][m]);
        referenceSignalQualities.append(ReferenceSignalQualityOnIncomingSpeedLocalMax[i][m]);
        transmitPowers.append(TransmitPowerOnIncomingSpeedLocalMax[i][m]);
    }
    // Outgoing peaks have no radio values tied to them, so a negative index simply gives speed 0.
    // This output has one element per outgoing interval, whatever n was.
    for (const QVector<quint16>& peaks : OutgoingSpeedLocalMax10Seconds) {
        const int m = System::MathUtils::FindMedianIndex(peaks);
        outgoingSpeeds.append(m < 0 ? 0 : peaks[m]);
    }
}

}
}
