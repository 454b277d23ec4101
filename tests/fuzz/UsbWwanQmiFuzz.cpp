// What the modem answers the miniport's own QMI clients, in the order it arrives on one adapter:
// control-service replies and indications (version list, client ids, data format, sync), the
// driver client's DMS, WDA and WDS replies and indications, and what the IPv6 client reads. The
// strings kept stay within their room and end in a NUL, and nothing the adapter allocated is left
// once it is gone. Input: records of a kind byte, a length (two bytes, little-endian) and the
// bytes. Kind bits 0-1: control SDU, driver QMUX message or IPv6 client SDU; bit 2: a control
// reply answers a pending request of that transaction (bit 3: one of a service file), and a driver
// message is addressed to the driver's client.
#include "UsbWwanAdapter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

bool Ends(const char* text, size_t room) { return std::memchr(text, 0, room) != nullptr; }

void Pend(AdapterContext* a, ClientFile* file, UCHAR transaction)
{
    auto* r = static_cast<CtlRequest*>(ExAllocatePoolWithTag(NonPagedPool, sizeof(CtlRequest), MP_TAG_CLIENT));
    r->TransactionId = transaction;
    r->File = file ? MPHoldFile(file) : nullptr;
    InsertTailList(&a->PendingCtlRequests, &r->Link);
}

// Requests no reply answered are forgotten as the driver forgets them after its wait.
void ForgetPending(AdapterContext* a)
{
    while (!IsListEmpty(&a->PendingCtlRequests)) {
        CtlRequest* r = CONTAINING_RECORD(RemoveHeadList(&a->PendingCtlRequests), CtlRequest, Link);
        if (r->File)
            MPReleaseFile(r->File);
        ExFreePoolWithTag(r, MP_TAG_CLIENT);
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UsbWwanFuzz::Host();
    const long pool = LkPoolOutstanding(0);
    AdapterContext* a = UsbWwanFuzz::NewAdapter();
    ClientFile* file = MPCreateInternalFile(a, MP_FILE_SERVICE);
    for (size_t at = 0; size - at >= 3;) {
        const uint8_t kind = data[at];
        const size_t length = std::min<size_t>(data[at + 1] | data[at + 2] << 8, size - at - 3);
        // an exact-size copy, so that any read past the bytes received is caught
        const std::vector<UCHAR> bytes(data + at + 3, data + at + 3 + length);
        at += 3 + length;
        switch (kind & 3) {
        case 0:
            if ((kind & 4) && length >= 2)
                Pend(a, (kind & 8) ? file : nullptr, bytes[1]);
            MPHandleCtlMessage(a, bytes.data(), ULONG(length));
            break;
        case 1:
            if ((kind & 4) && length >= 6) {
                MpStore8(&a->QmiClientService, bytes[4]);
                MpStore8(&a->QmiClientId, bytes[5]);
            }
            MPHandleDriverMessage(a, bytes.data(), ULONG(length));
            break;
        default:
            MPIpv6Handle(a, bytes.data(), ULONG(length));
            break;
        }
        if (!Ends(a->VersionLabel, sizeof a->VersionLabel) || !Ends(a->Esn, sizeof a->Esn)
            || !Ends(a->Imei, sizeof a->Imei) || !Ends(a->Meid, sizeof a->Meid))
            __builtin_trap();
    }
    ForgetPending(a);
    MPDeregisterControlDevices(a, file, nullptr);
    UsbWwanFuzz::FreeAdapter(a);
    if (LkPoolOutstanding(0) != pool)
        __builtin_trap();
    return 0;
}
