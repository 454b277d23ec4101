#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

namespace Platform {

// One network adapter as the system lists it. On Linux the adapter id is the interface name.
struct NetworkAdapter
{
    unsigned index = 0;
    QString id;
    QString hardwareId; // "USB\VID_xxxx&PID_xxxx&MI_nn" of a USB adapter; empty when unknown
    QString description;
    QString friendlyName;
    QByteArray physicalAddress;
    bool up = false;
    QStringList ipv4Addresses;
    QString gateway;
    // Octet counters: the 64-bit ones and the older 32-bit ones.
    uint64_t received64 = 0;
    uint64_t sent64 = 0;
    uint32_t received32 = 0;
    uint32_t sent32 = 0;
    QString driverVersion;
};

// An IPv4 route; addresses and masks in host byte order.
struct NetworkRoute
{
    uint32_t destination = 0;
    uint32_t mask = 0;
    unsigned interfaceIndex = 0;
    unsigned metric = 0;
    uint32_t gateway = 0;
};

// What the simulated back-end answers instead of the machine.
struct SimulatedNetwork
{
    bool available = true;
    bool counters64 = true;
    int listError = 0;
    std::vector<NetworkAdapter> adapters;
    std::vector<NetworkRoute> routes;
    // DNS queries go to 127.0.0.1 on this UDP port; 0 leaves the system's servers.
    uint16_t dnsPort = 0;
};

// Echo reply statuses, numbered as the IP helper reports them.
enum class EchoStatus : int
{
    Success = 0,
    DestinationNetUnreachable = 11002,
    DestinationHostUnreachable = 11003,
    TimedOut = 11010,
    TtlExpiredTransit = 11013,
    GeneralFailure = 11050,
};

// Adapters, routes, DNS and ICMP echo. The back-end is chosen at the first query: the simulated
// table in <devices>/network-adapters.ini when that file exists (read again at every query, so a
// simulator may change it), else the machine. A test may switch the process to a table of its own.
// A table kept in the older JSON form (network-adapters.json) is converted once when found.
class Network
{
public:
    static QString SimulatedTableFile();
    // Reads a table file; false when it is missing or malformed.
    static bool ReadSimulatedTable(const QString& path, SimulatedNetwork& table);
    // Replaces the table file in one step (what a simulator does); false when it cannot be written.
    static bool WriteSimulatedTable(const SimulatedNetwork& table);
    static void UseSimulated(const SimulatedNetwork& table);
    // Back to the machine, whatever was chosen before.
    static void UseMachine();
    static bool IsSimulated();
    // Interface indexes whose DHCP lease the simulated back-end was asked to renew, in order.
    static std::vector<unsigned> SimulatedRenewals();

    // Whether adapter queries work at all, and whether 64-bit counters exist.
    static bool IsAvailable();
    static bool Has64BitCounters();

    // In the system's order; false with an error code when the table cannot be read.
    static bool ListAdapters(std::vector<NetworkAdapter>& adapters, int* error);
    static bool ReadCounters(unsigned index, NetworkAdapter& counters, int* error);
    // The driver version of the adapter whose id contains adapterId, ignoring case.
    static QString DriverVersion(const QString& adapterId);
    static bool BestInterface(uint32_t address, unsigned& index, int* error);
    // Release and renew of the DHCP lease; best effort, nothing reported.
    static void RenewAddress(unsigned index);

    // The route with the longest matching prefix, then the lowest metric; 0 when none.
    static unsigned PickRoute(const std::vector<NetworkRoute>& routes, uint32_t address);
    static std::vector<NetworkRoute> ParseRouteTable(
        const QByteArray& procNetRoute, const std::vector<NetworkAdapter>& adapters);

    // A full host name: dot-separated labels of letters, digits and inner hyphens, not all numeric.
    static bool IsValidHostName(const QString& name);
    // A records in answer order, dotted; false with an error code when the query failed.
    static bool QueryA(const QString& host, QStringList& addresses, int* error);

    // Whether ICMP echo can be sent from this process (datagram socket, or raw as root).
    static bool CanSendEcho();

private:
    friend class Testing;
    // Back to the choice a new process makes at its first query.
    static void ResetBackEnd();
};

// One ICMP echo exchange. Uses a datagram ICMP socket where the kernel allows it, else a raw one.
class IcmpEcho
{
public:
    IcmpEcho() = default;
    ~IcmpEcho();
    IcmpEcho(const IcmpEcho&) = delete;
    IcmpEcho& operator=(const IcmpEcho&) = delete;

    bool Open(int* error);
    // The number of replies (0 or 1); status and round-trip time describe the reply.
    int Send(uint32_t address, const QByteArray& payload, unsigned timeoutMs, EchoStatus& status, unsigned& rttMs);
    bool Close(int* error);

    // Whether a received packet answers the echo (id, sequence), and with which status. A raw
    // socket's packets start with the IP header; a datagram socket's with the ICMP header.
    static bool ClassifyReply(
        const unsigned char* data, size_t length, bool raw, uint16_t id, uint16_t sequence, EchoStatus& status);

private:
    int fd_ = -1;
    bool raw_ = false;
    uint16_t sequence_ = 0;
};

// Ends the sending half of a connected socket: the peer reads what was sent, then the end, while
// this side may still read. False when the descriptor is not a connected socket.
bool ShutdownSocketWrite(intptr_t descriptor);

}
