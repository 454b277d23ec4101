// The bulk read path's readers of downlink bytes: NTB16 blocks (block length, table and every
// datagram checked against the bytes received) and the aggregation format, whose state runs on
// from one transfer to the next. The first byte chooses the reader; for the aggregation format
// the next bytes give transfer lengths and read-request sizes, the rest is the stream.
extern "C" {
#include "uw_device.h"
}

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

struct Reads
{
    const uint8_t* sizes;
    size_t count;
    size_t next = 0;
    bool none = false;
};

long Room(void* context)
{
    auto* r = static_cast<Reads*>(context);
    if (r->none || r->count == 0)
        return -1;
    return long(r->sizes[r->next % r->count]) * 8;
}

void Deliver(void* context, const UCHAR* first, ULONG firstLength, const UCHAR* rest, ULONG restLength)
{
    auto* r = static_cast<Reads*>(context);
    if (long(firstLength + restLength) > Room(context))
        __builtin_trap();
    // every byte handed on must be readable
    std::vector<UCHAR> out(firstLength + restLength);
    if (firstLength)
        memcpy(out.data(), first, firstLength);
    if (restLength)
        memcpy(out.data() + firstLength, rest, restLength);
    ++r->next;
}

void Refuse(void* context, NTSTATUS) { ++static_cast<Reads*>(context)->next; }

void Ntb(const uint8_t* data, size_t size)
{
    std::vector<UCHAR> block(data, data + size);
    int count = UwNtbValidate(block.data(), ULONG(block.size()));
    for (int i = 0; i < count; ++i) {
        ULONG offset, length;
        UwNtbDatagram(block.data(), ULONG(i), &offset, &length);
        if (offset + length > block.size() || length == 0)
            __builtin_trap();
        (void)block[offset + length - 1];
    }
}

void Aggregation(const uint8_t* data, size_t size)
{
    if (size < 4)
        return;
    size_t lengths = data[0] % 8 + 1, reads = data[1] % 8 + 1;
    if (size < 2 + lengths + reads)
        return;
    const uint8_t* transferSizes = data + 2;
    Reads r{data + 2 + lengths, reads};
    const uint8_t* stream = data + 2 + lengths + reads;
    size_t left = size - 2 - lengths - reads;
    const ULONG full = 256;
    UwPacketSink sink = {&r, Room, Deliver, Refuse};
    UwReassembly state = {};
    for (size_t t = 0; left; ++t) {
        size_t n = transferSizes[t % lengths];
        n = n == 0 ? full : n;
        n = n < left ? n : left;
        std::vector<UCHAR> transfer(stream, stream + n); // exact size: reads past it are caught
        stream += n;
        left -= n;
        ULONG position = 0;
        for (int guard = 0; guard < 100000; ++guard) {
            r.none = (guard % 7) == 3; // now and then no read request is queued
            int step = UwAggregationStep(&state, transfer.data(), ULONG(n), &position, n == full, &sink);
            if (position > n)
                __builtin_trap();
            if (step == UW_PARSE_DONE)
                break;
        }
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1)
        Ntb(data + 1, size - 1);
    else
        Aggregation(data + 1, size - 1);
    return 0;
}
