#include "Statistics/DeviceRawStatistics.h"

namespace Tovik {
namespace Statistics {

using Communication::ProtocolMessage;

void NetworkEntry::Clear()
{
    NetworkTechnology = Network::NETWORK_TECHNOLOGY_Unknown;
    Bsid = QString();
    Timestamp = System::DateTime::MinValue;
    Result = false;
    Reason = QString();
}

bool NetworkEntry::operator==(const NetworkEntry& o) const
{
    return NetworkTechnology == o.NetworkTechnology && Bsid == o.Bsid && Timestamp == o.Timestamp && Result == o.Result
        && Reason == o.Reason;
}

ProtocolMessage& NetworkEntry::Serialize(ProtocolMessage& m, const NetworkEntry& v)
{
    return m << v.NetworkTechnology << v.Bsid << v.Timestamp << v.Result << v.Reason;
}

ProtocolMessage& NetworkEntry::Deserialize(ProtocolMessage& m, NetworkEntry& v)
{
    return m >> v.NetworkTechnology >> v.Bsid >> v.Timestamp >> v.Result >> v.Reason;
}

void ServiceMeterRawStatistics::Clear()
{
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
    return Bsid == o.Bsid && Cinr == o.Cinr && Rssi == o.Rssi && TxPwr == o.TxPwr && DLSpeed == o.DLSpeed && ULSpeed == o.ULSpeed
        && DLSpeedMax == o.DLSpeedMax && ULSpeedMax == o.ULSpeedMax && OccurredTime == o.OccurredTime
        && ConnectedSeconds == o.ConnectedSeconds && ServiceLevel == o.ServiceLevel && DLSpeedEstimated == o.DLSpeedEstimated
        && CinrMinDl == o.CinrMinDl && CinrMaxDl == o.CinrMaxDl && UtilRateDl == o.UtilRateDl && TableVersion == o.TableVersion;
}

ProtocolMessage& ServiceMeterRawStatistics::Serialize(ProtocolMessage& m, const ServiceMeterRawStatistics& v)
{
    return m << v.Bsid << v.Cinr << v.Rssi << v.TxPwr << v.DLSpeed << v.ULSpeed << v.DLSpeedMax << v.ULSpeedMax << v.OccurredTime
             << v.ConnectedSeconds << v.ServiceLevel << v.DLSpeedEstimated << v.CinrMinDl << v.CinrMaxDl << v.UtilRateDl
             << v.TableVersion;
}

ProtocolMessage& ServiceMeterRawStatistics::Deserialize(ProtocolMessage& m, ServiceMeterRawStatistics& v)
{
    return m >> v.Bsid >> v.Cinr >> v.Rssi >> v.TxPwr >> v.DLSpeed >> v.ULSpeed >> v.DLSpeedMax >> v.ULSpeedMax >> v.OccurredTime
             >> v.ConnectedSeconds >> v.ServiceLevel >> v.DLSpeedEstimated >> v.CinrMinDl >> v.CinrMaxDl >> v.UtilRateDl
             >> v.TableVersion;
}

void DeviceRawStatistics::Clear()
{
    NetworkTechnologies = Network::NetworkTechnologies();
    ModelName = DriverVersion = FirmwareVersion = QLatin1String("");
    IsEmulated = false;
    FailedScanningsCount = SucceededScanningsCount = FailedConnectionsCount = 0;
    ConnectedTime = DisconnectedTime = PermissionDeniedTime = 0;
    BaseStations.clear();
    ServiceMeterDiscardings.clear();
    NetworkEntries.clear();
}

bool DeviceRawStatistics::operator==(const DeviceRawStatistics& o) const
{
    return NetworkTechnologies == o.NetworkTechnologies && ModelName == o.ModelName && DriverVersion == o.DriverVersion
        && FirmwareVersion == o.FirmwareVersion && IsEmulated == o.IsEmulated && FailedScanningsCount == o.FailedScanningsCount
        && SucceededScanningsCount == o.SucceededScanningsCount && FailedConnectionsCount == o.FailedConnectionsCount
        && ConnectedTime == o.ConnectedTime && DisconnectedTime == o.DisconnectedTime
        && PermissionDeniedTime == o.PermissionDeniedTime && BaseStations == o.BaseStations
        && ServiceMeterDiscardings == o.ServiceMeterDiscardings && NetworkEntries == o.NetworkEntries;
}

ProtocolMessage& DeviceRawStatistics::Serialize(ProtocolMessage& m, const DeviceRawStatistics& v)
{
    return m << v.NetworkTechnologies << v.ModelName << v.DriverVersion << v.FirmwareVersion << v.IsEmulated
             << v.FailedScanningsCount << v.SucceededScanningsCount << v.FailedConnectionsCount << v.ConnectedTime
             << v.DisconnectedTime << v.PermissionDeniedTime << v.BaseStations << v.ServiceMeterDiscardings << v.NetworkEntries;
}

ProtocolMessage& DeviceRawStatistics::Deserialize(ProtocolMessage& m, DeviceRawStatistics& v)
{
    return m >> v.NetworkTechnologies >> v.ModelName >> v.DriverVersion >> v.FirmwareVersion >> v.IsEmulated
             >> v.FailedScanningsCount >> v.SucceededScanningsCount >> v.FailedConnectionsCount >> v.ConnectedTime
             >> v.DisconnectedTime >> v.PermissionDeniedTime >> v.BaseStations >> v.ServiceMeterDiscardings >> v.NetworkEntries;
}

void ServiceRawStatistics::Clear()
{
    Users.clear();
    Devices.clear();
    FailedStatisticsSendingsCount = 0;
}

bool ServiceRawStatistics::operator==(const ServiceRawStatistics& o) const
{
    return Users == o.Users && Devices == o.Devices && FailedStatisticsSendingsCount == o.FailedStatisticsSendingsCount;
}

ProtocolMessage& ServiceRawStatistics::Serialize(ProtocolMessage& m, const ServiceRawStatistics& v)
{
    return m << v.Users << v.Devices << v.FailedStatisticsSendingsCount;
}

ProtocolMessage& ServiceRawStatistics::Deserialize(ProtocolMessage& m, ServiceRawStatistics& v)
{
    return m >> v.Users >> v.Devices >> v.FailedStatisticsSendingsCount;
}

}
}
