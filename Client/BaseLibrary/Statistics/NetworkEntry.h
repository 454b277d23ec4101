/*
 * Holds a connection attempt as plain public fields that can be compared and streamed, with the
 * friend operators handing the work to the private static functions.
 */
#pragma once

#include "Communication/ProtocolMessage.h"
#include "Network/NetworkTechnology.h"
#include "System/DateTime.h"

#include <QString>

namespace Tovik {
namespace Statistics {

// One connection attempt.
class NetworkEntry
{
public:
    // The enumeration and the bool have no initializers of their own, so without Clear a new entry
    // would hold indeterminate values.
    NetworkEntry() { Clear(); }
    void Clear();
    bool operator==(const NetworkEntry& o) const;

    Network::NETWORK_TECHNOLOGY NetworkTechnology;
    QString Bsid;
    System::DateTime Timestamp;
    bool Result;
    QString Reason;

    friend Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& m, const NetworkEntry& v)
    {
        return Serialize(m, v);
    }
    friend Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& m, NetworkEntry& v)
    {
        return Deserialize(m, v);
    }

private:
    static Communication::ProtocolMessage& Serialize(Communication::ProtocolMessage& m, const NetworkEntry& v);
    static Communication::ProtocolMessage& Deserialize(Communication::ProtocolMessage& m, NetworkEntry& v);
};

}
}
