#pragma once

#include <QString>

#include <vector>

namespace Platform {

// One LAN connection of the machine: a wired adapter with its link state.
struct NetConnection
{
    // The connection's status, numbered as the network-connections layer reports it.
    enum Status
    {
        Disconnected = 0,
        Connected = 2,
        MediaDisconnected = 7,
    };
    enum Media
    {
        MediaLan = 3,
    };

    QString id;         // the adapter id (on Linux the interface name)
    QString deviceName; // what the adapter calls itself (its alias, else its name)
    int mediaType = MediaLan;
    QString uiObjectClass; // empty for an ordinary adapter
    int status = Disconnected;
};

// The machine's LAN connections: down is disconnected, up without carrier media disconnected, up
// with carrier connected; connect and disconnect set the link up and down. The machine's back-end
// speaks rtnetlink; the simulated one keeps its connections in <devices>/net-connections.ini,
// read at every query, so a test or a simulator may change them. The back-end is chosen at the first
// query: the simulated one when that file exists, else the machine.
class NetConnections
{
public:
    static QString SimulatedFile();
    // Replaces the simulated connections in one step; false when the file cannot be written.
    // A disconnected connection is written with its cable in: connecting it brings it up connected.
    // Any other status is kept as it is until the next connect or disconnect.
    static bool WriteSimulated(const std::vector<NetConnection>& connections);
    static void UseSimulated();
    static void UseMachine();
    static bool IsSimulated();

    // False when the list cannot be read.
    static bool List(std::vector<NetConnection>& connections);
    // The connection of that adapter id; false when there is none.
    static bool Find(const QString& id, NetConnection& connection);
    // Link up (connect) or down (disconnect); false when the adapter is missing or refuses.
    static bool Connect(const QString& id);
    static bool Disconnect(const QString& id);

private:
    friend class Testing;
    static void ResetBackEnd();
};

}
