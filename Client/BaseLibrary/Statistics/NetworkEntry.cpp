/*
 * Resets, compares and streams the record of a connection attempt; values travel without names, so
 * Serialize and Deserialize must list the fields in the same order.
 */
#include "Statistics/NetworkEntry.h"

namespace Tovik {
namespace Statistics {

using Communication::ProtocolMessage;

void NetworkEntry::Clear()
{
    // Every field is reset here because the constructor relies on this method for its initial
    // values.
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
    // Fills the fields one by one, so an exception part way leaves the earlier ones already
    // overwritten.
    return m >> v.NetworkTechnology >> v.Bsid >> v.Timestamp >> v.Result >> v.Reason;
}

}
}
