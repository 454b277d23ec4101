// The miniport's handling of what the network stack hands it to send in raw-IP mode: the
// Ethernet header is stripped from IPv4 and IPv6 frames only while that family is up, ARP frames
// are set aside, and an ARP request that deserves one gets the gateway's answer. The first byte
// chooses the QoS header and the families; the next four give our IPv4 address; the rest is the
// frame, in a buffer of exactly its size.
extern "C" {
#include "mp_packet.h"
}

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 5 || size > 0xFFFF)
        return 0;
    const ULONG qosBytes = (data[0] & 1) ? MP_QOS_HEADER : 0;
    const int ipv6Active = (data[0] & 2) != 0;
    ULONG address = 0;
    std::memcpy(&address, data + 1, 4);
    if (data[0] & 4)
        address = 0;
    const std::vector<UCHAR> original(data + 5, data + size);
    const ULONG length = ULONG(original.size());

    std::vector<UCHAR> frame(original);
    int arp = -1;
    const ULONG passed = MpRawIpTransform(frame.data(), length, qosBytes, address, ipv6Active, &arp);
    if (arp != 0 && arp != 1)
        __builtin_trap();
    if (passed != 0) {
        // The QoS header stays, the Ethernet header goes, the packet follows whole.
        if (passed != length - MP_ETH_HEADER || arp
            || std::memcmp(frame.data(), original.data(), qosBytes) != 0
            || std::memcmp(frame.data() + qosBytes, original.data() + qosBytes + MP_ETH_HEADER,
                   length - qosBytes - MP_ETH_HEADER) != 0)
            __builtin_trap();
    }

    static const UCHAR gateway[6] = {0x02, 0x50, 0xF3, 0x00, 0x00, 0x01};
    std::vector<UCHAR> reply(length);
    if (MpBuildArpAnswer(original.data(), length, address, gateway, reply.data())) {
        // A reply of the request's length from the gateway, to the asker, for the asked address.
        if (length < MP_ETH_HEADER + 28 || std::memcmp(reply.data(), original.data() + 6, 6) != 0
            || std::memcmp(reply.data() + 6, gateway, 6) != 0 || reply[MP_ETH_HEADER + 7] != 2
            || std::memcmp(reply.data() + MP_ETH_HEADER + 14, original.data() + MP_ETH_HEADER + 24, 4) != 0
            || std::memcmp(reply.data() + MP_ETH_HEADER + 24, &address, 4) != 0)
            __builtin_trap();
    }
    return 0;
}
