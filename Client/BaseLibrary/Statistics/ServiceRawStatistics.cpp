/*
 * Resets, compares and streams the combined statistics, leaving the contents of each map entry to
 * the operators of its own record type.
 */
#include "Statistics/ServiceRawStatistics.h"

namespace Tovik {
namespace Statistics {

using Communication::ProtocolMessage;

void ServiceRawStatistics::Clear()
{
    Users.clear();
    Devices.clear();
    FailedStatisticsSendingsCount = 0;
}

bool ServiceRawStatistics::operator==(const ServiceRawStatistics& o) const
{
    // Two maps are equal when they hold the same keys with equal records; the order of insertion
    // plays no part.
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
