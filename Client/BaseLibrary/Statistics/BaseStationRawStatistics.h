/*
 * Keeps the list of stays and hands clearing, comparing and streaming on to it, so each stay is
 * handled by the operators of BaseStationEntry.
 */
#pragma once

#include "Communication/ProtocolMessage.h"
#include "Statistics/BaseStationEntry.h"

#include <QList>

namespace Tovik {
namespace Statistics {

// The stays of a device at one base station, oldest first.
class BaseStationRawStatistics
{
public:
    void Clear() { Entries.clear(); }
    // Order matters: the same stays in another sequence compare unequal.
    bool operator==(const BaseStationRawStatistics& other) const { return Entries == other.Entries; }

    QList<BaseStationEntry> Entries;

    friend Communication::ProtocolMessage& operator<<(
        Communication::ProtocolMessage& m, const BaseStationRawStatistics& v)
    {
        return m << v.Entries;
    }
    friend Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& m, BaseStationRawStatistics& v)
    {
        return m >> v.Entries;
    }
};

}
}
