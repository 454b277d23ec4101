// The miniport's information requests as the network stack makes them: an OID, a buffer of some
// length and, for a set, its contents; the adapter's vendor strings come from the modem. Every
// answer stays within the buffer, tells the size it needs when the buffer is short, and a set
// keeps the adapter's lists within their room. Requests that go to the modem (a link speed
// without reports, a power change) are left to the driver tests. Input: query or set, the OID
// (an index into the known ones, or a raw value), the buffer's length, then the manufacturer and
// number strings (NUL-ended) and the buffer's contents.
#include "UsbWwanAdapter.h"

extern "C" {
#include "lunetra_oid.h"
}

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const ULONG kOids[] = {OID_GEN_SUPPORTED_LIST, OID_GEN_HARDWARE_STATUS, OID_GEN_MEDIA_SUPPORTED, OID_GEN_MEDIA_IN_USE,
    OID_GEN_MAXIMUM_LOOKAHEAD, OID_GEN_MAXIMUM_FRAME_SIZE, OID_GEN_LINK_SPEED, OID_GEN_TRANSMIT_BUFFER_SPACE,
    OID_GEN_RECEIVE_BUFFER_SPACE, OID_GEN_TRANSMIT_BLOCK_SIZE, OID_GEN_RECEIVE_BLOCK_SIZE, OID_GEN_VENDOR_ID,
    OID_GEN_VENDOR_DESCRIPTION, OID_GEN_CURRENT_PACKET_FILTER, OID_GEN_CURRENT_LOOKAHEAD, OID_GEN_DRIVER_VERSION,
    OID_GEN_MAXIMUM_TOTAL_SIZE, OID_GEN_PROTOCOL_OPTIONS, OID_GEN_MAC_OPTIONS, OID_GEN_MEDIA_CONNECT_STATUS,
    OID_GEN_MAXIMUM_SEND_PACKETS, OID_GEN_VENDOR_DRIVER_VERSION, OID_GEN_SUPPORTED_GUIDS, OID_GEN_TRANSPORT_HEADER_OFFSET,
    OID_GEN_PHYSICAL_MEDIUM, OID_GEN_MACHINE_NAME, OID_GEN_VLAN_ID, OID_GEN_XMIT_OK, OID_GEN_RCV_OK, OID_GEN_XMIT_ERROR,
    OID_GEN_RCV_ERROR, OID_GEN_RCV_NO_BUFFER, OID_GEN_BROADCAST_FRAMES_XMIT, OID_GEN_BROADCAST_FRAMES_RCV,
    OID_802_3_PERMANENT_ADDRESS, OID_802_3_CURRENT_ADDRESS, OID_802_3_MULTICAST_LIST, OID_802_3_MAXIMUM_LIST_SIZE,
    OID_802_3_MAC_OPTIONS, OID_802_3_RCV_ERROR_ALIGNMENT, OID_802_3_XMIT_ONE_COLLISION,
    OID_802_3_XMIT_MORE_COLLISIONS, OID_PNP_CAPABILITIES, OID_PNP_QUERY_POWER};

// A NUL-ended string taken from the input, or null when the input ends first.
char* TakeString(const uint8_t*& at, const uint8_t* end)
{
    const void* nul = std::memchr(at, 0, size_t(end - at));
    if (!nul)
        return nullptr;
    const size_t length = size_t(static_cast<const uint8_t*>(nul) - at);
    char* text = static_cast<char*>(std::malloc(length + 1));
    std::memcpy(text, at, length + 1);
    at += length + 1;
    return text;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 7)
        return 0;
    const bool set = data[0] & 1;
    ULONG oid = 0;
    std::memcpy(&oid, data + 1, 4);
    if (data[0] & 2)
        oid = kOids[oid % (sizeof kOids / sizeof kOids[0])];
    if (set && oid == OID_PNP_SET_POWER)
        return 0;
    const ULONG length = data[5] | (data[6] & 1) << 8;
    const uint8_t* at = data + 7;
    const uint8_t* end = data + size;
    static AdapterContext* adapter = UsbWwanFuzz::NewAdapter();
    adapter->Manufacturer = TakeString(at, end);
    adapter->Msisdn = adapter->Manufacturer ? TakeString(at, end) : nullptr;
    // Exactly the length the caller claims: a read or write past it is caught.
    std::vector<UCHAR> buffer(data[0] & 4 ? 0 : length);
    for (size_t i = 0; i < buffer.size() && at + i < end; ++i)
        buffer[i] = at[i];
    UCHAR* pointer = buffer.empty() ? nullptr : buffer.data();
    const ULONG given = buffer.empty() ? 0 : length;

    ULONG done = 0xDEADBEEF, needed = 0xDEADBEEF;
    const NDIS_STATUS status = set ? MPSetInformation(adapter, oid, pointer, given, &done, &needed)
                                   : MPQueryInformation(adapter, oid, pointer, given, &done, &needed);
    if (!set && done > given)
        __builtin_trap();
    if (status == NDIS_STATUS_BUFFER_TOO_SHORT && needed <= given)
        __builtin_trap();
    if (adapter->MulticastCount * 6 > sizeof adapter->MulticastList)
        __builtin_trap();
    std::free(adapter->Manufacturer);
    std::free(adapter->Msisdn);
    adapter->Manufacturer = adapter->Msisdn = nullptr;
    return 0;
}
