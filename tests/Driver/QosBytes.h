// QMI QoS flow reports and the IPv4 frames their filters sort, as bytes.
#pragma once

#include "lunetra_kernel.h"

#include <initializer_list>
#include <vector>

namespace QosBytes {

using Bytes = std::vector<UCHAR>;

inline Bytes T(UCHAR type, const Bytes& value)
{
    Bytes out = {type, UCHAR(value.size()), UCHAR(value.size() >> 8)};
    out.insert(out.end(), value.begin(), value.end());
    return out;
}
inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}
inline Bytes U16(USHORT v) { return {UCHAR(v), UCHAR(v >> 8)}; }
inline Bytes U32(ULONG v) { return {UCHAR(v), UCHAR(v >> 8), UCHAR(v >> 16), UCHAR(v >> 24)}; }

// A UDP filter on a destination port range, with a precedence unless it is 256.
inline Bytes UdpFilter(USHORT port, USHORT range, USHORT precedence)
{
    Bytes f = Cat({T(0x11, {4}), T(0x14, {17}), T(0x1E, Cat({U16(port), U16(range)}))});
    if (precedence < 256)
        f = Cat({f, T(0x22, U16(precedence))});
    return f;
}

inline Bytes FlowEvent(ULONG id, UCHAR change, std::initializer_list<Bytes> filters = {})
{
    Bytes specs;
    for (const Bytes& f : filters)
        specs = Cat({specs, T(0x10, f)});
    Bytes event = T(0x10, Cat({U32(id), {1, change}}));
    if (!specs.empty())
        event = Cat({event, T(0x13, specs)});
    return event;
}

// An Ethernet frame with an IPv4 header (and a UDP or TCP header when it is not a later fragment).
inline Bytes Frame(UCHAR protocol, USHORT destinationPort, USHORT id = 1, bool more = false, USHORT offset = 0)
{
    Bytes f(14, 0);
    const USHORT flags = USHORT((more ? 0x2000 : 0) | offset);
    Bytes ip = {0x45, 0, 0, 28, UCHAR(id >> 8), UCHAR(id), UCHAR(flags >> 8), UCHAR(flags), 64, protocol, 0, 0, 10, 0,
        0, 1, 10, 0, 0, 2};
    f.insert(f.end(), ip.begin(), ip.end());
    if (offset == 0) {
        Bytes ports = {0x30, 0x39, UCHAR(destinationPort >> 8), UCHAR(destinationPort), 0, 8, 0, 0};
        f.insert(f.end(), ports.begin(), ports.end());
    }
    return f;
}

} // namespace QosBytes
