// The miniport's QoS flow reports and packet classification: the input is split at its first byte
// into a flow information value (as the modem reports it) and an Ethernet frame; the flows are
// applied (alone, as a service message and as an event report's TLVs), the frame classified three
// times (fragments follow their first), and everything drained.
extern "C" {
#include "mp_qos.h"
}

#include <cstdint>
#include <deque>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t split = data[0] < size - 1 ? data[0] : size - 1;
    // exact-size copies, so that any read past the bytes received is caught
    std::vector<UCHAR> flow(data + 1, data + 1 + split);
    std::vector<UCHAR> frame(data + 1 + split, data + size);
    MpQosTable table;
    MpQosInit(&table, 0);
    MpQosFlowEvent(&table, flow.data(), flow.size());
    // as a whole QOS service message, then as the TLVs of an event report whose header fits them
    MpQosEventReport(&table, flow.data(), flow.size());
    std::vector<UCHAR> report = {0x04, 0, 0, 0x01, 0x00, UCHAR(flow.size()), UCHAR(flow.size() >> 8)};
    report.insert(report.end(), flow.begin(), flow.end());
    MpQosEventReport(&table, report.data(), report.size());
    std::deque<MpQosPacket> packets(3);
    for (MpQosPacket& p : packets)
        MpQosClassify(&table, &p, frame.data(), frame.size());
    ULONG id;
    while (MpQosNext(&table, &id)) { }
    LIST_ENTRY failed;
    InitializeListHead(&failed);
    MpQosDrop(&table, &failed);
    return 0;
}
