/*
 * Resets, compares and streams a snapshot of radio and speed values. The field list is repeated in
 * Clear, the comparison and both stream functions, so a new field has to be added to each. The two
 * stream functions must also agree on the order, because no field names are written.
 */
#include "Statistics/ServiceMeterRawStatistics.h"

namespace Tovik {
namespace Statistics {

using Communication::ProtocolMessage;

void ServiceMeterRawStatistics::Clear()
{
    // Leaves an empty string that is not null; QString compares the two as equal.
    Bsid = QLatin1String("");
    Cinr = Rssi = 0;
    TxPwr = 0.0;
    DLSpeed = ULSpeed = DLSpeedMax = ULSpeedMax = 0;
    OccurredTime = System::DateTime::MinValue;
    ConnectedSeconds = 0;
    ServiceLevel = 0;
    DLSpeedEstimated = 0;
    CinrMinDl = CinrMaxDl = UtilRateDl = TableVersion = 0;
}

bool ServiceMeterRawStatistics::operator==(const ServiceMeterRawStatistics& o) const
{
    // TxPwr is compared exactly, without a tolerance, so a tiny rounding difference makes two
    // records unequal.
    return Bsid == o.Bsid && Cinr == o.Cinr && Rssi == o.Rssi && TxPwr == o.TxPwr && DLSpeed == o.DLSpeed
        && ULSpeed == o.ULSpeed && DLSpeedMax == o.DLSpeedMax && ULSpeedMax == o.ULSpeedMax
        && OccurredTime == o.OccurredTime && ConnectedSeconds == o.ConnectedSeconds && ServiceLevel == o.ServiceLevel
        && DLSpeedEstimated == o.DLSpeedEstimated && CinrMinDl == o.CinrMinDl && CinrMaxDl == o.CinrMaxDl
        && UtilRateDl == o.UtilRateDl && TableVersion == o.TableVersion;
}

ProtocolMessage& ServiceMeterRawStatistics::Serialize(ProtocolMessage& m, const ServiceMeterRawStatistics& v)
{
    return m << v.Bsid << v.Cinr << v.Rssi << v.TxPwr << v.DLSpeed << v.ULSpeed << v.DLSpeedMax << v.ULSpeedMax
             << v.OccurredTime << v.ConnectedSeconds << v.ServiceLevel << v.DLSpeedEstimated << v.CinrMinDl
             << v.CinrMaxDl << v.UtilRateDl << v.TableVersion;
}

ProtocolMessage& ServiceMeterRawStatistics::Deserialize(ProtocolMessage& m, ServiceMeterRawStatistics& v)
{
    // Values are taken by position: swapping two fields of the same type here would exchange their
    // contents without a type error.
    return m >> v.Bsid >> v.Cinr >> v.Rssi >> v.TxPwr >> v.DLSpeed >> v.ULSpeed >> v.DLSpeedMax >> v.ULSpeedMax
        >> v.OccurredTime >> v.ConnectedSeconds >> v.ServiceLevel >> v.DLSpeedEstimated >> v.CinrMinDl >> v.CinrMaxDl
        >> v.UtilRateDl >> v.TableVersion;
}

}
}
