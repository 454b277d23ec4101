/*
 * Resets, compares and streams a device's measurements. Each of the four functions names every
 * field by hand, so a new field has to be added to all of them.
 */
#include "Statistics/DeviceRawStatistics.h"

namespace Tovik {
namespace Statistics {

using Communication::ProtocolMessage;

// The constructor relies on this function for its initial values. The counters, times and flag are
// plain types, so one left out here would start with an indeterminate value.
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
    // The && chain stops at the first difference. The small fields come first, so the base
    // stations, whose entries are serialized to be compared, are reached only if those agree.
    return NetworkTechnologies == o.NetworkTechnologies && ModelName == o.ModelName && DriverVersion == o.DriverVersion
        && FirmwareVersion == o.FirmwareVersion && IsEmulated == o.IsEmulated
        && FailedScanningsCount == o.FailedScanningsCount && SucceededScanningsCount == o.SucceededScanningsCount
        && FailedConnectionsCount == o.FailedConnectionsCount && ConnectedTime == o.ConnectedTime
        && DisconnectedTime == o.DisconnectedTime && PermissionDeniedTime == o.PermissionDeniedTime
        && BaseStations == o.BaseStations && ServiceMeterDiscardings == o.ServiceMeterDiscardings
        && NetworkEntries == o.NetworkEntries;
}

ProtocolMessage& DeviceRawStatistics::Serialize(ProtocolMessage& m, const DeviceRawStatistics& v)
{
    // This order is the message format, and Deserialize must read in exactly the same one.
    return m << v.NetworkTechnologies << v.ModelName << v.DriverVersion << v.FirmwareVersion << v.IsEmulated
             << v.FailedScanningsCount << v.SucceededScanningsCount << v.FailedConnectionsCount << v.ConnectedTime
             << v.DisconnectedTime << v.PermissionDeniedTime << v.BaseStations << v.ServiceMeterDiscardings
             << v.NetworkEntries;
}

ProtocolMessage& DeviceRawStatistics::Deserialize(ProtocolMessage& m, DeviceRawStatistics& v)
{
    return m >> v.NetworkTechnologies >> v.ModelName >> v.DriverVersion >> v.FirmwareVersion >> v.IsEmulated
        >> v.FailedScanningsCount >> v.SucceededScanningsCount >> v.FailedConnectionsCount >> v.ConnectedTime
        >> v.DisconnectedTime >> v.PermissionDeniedTime >> v.BaseStations >> v.ServiceMeterDiscardings
        >> v.NetworkEntries;
}

}
}
