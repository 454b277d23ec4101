// What the modem's interrupt pipe brings the USB function layer when a transfer ends: a CDC
// notification (response available, network connection, speed change, serial state, anything),
// in a buffer of the pipe's packet size, with a transfer length the host controller reports. A
// response notice counts once, for an interface the layer has; a disconnection notice counts once.
// Input: the pipe's packet size (one byte), the reported length (two bytes, little-endian), then the
// buffer's contents.
extern "C" {
#include "lunetra_kernel.h"
#include "uw_interrupt.h"
}

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    static UwDeviceExtension* x = [] {
        auto* e = static_cast<UwDeviceExtension*>(std::calloc(1, sizeof(UwDeviceExtension)));
        UwInitializeInterrupt(e);
        e->InterruptUrb = static_cast<URB*>(std::calloc(1, sizeof(URB)));
        return e;
    }();
    // exactly the pipe's packet size (the layer takes at least 8), so that any read past it is caught
    std::vector<UCHAR> buffer(std::max<size_t>(data[0], 8));
    std::copy_n(data + 3, std::min(buffer.size(), size - 3), buffer.begin());
    x->NotificationBuffer = buffer.data();
    x->NotificationLength = USHORT(buffer.size());
    x->InterruptUrb->u.UrbBulkOrInterruptTransfer.TransferBufferLength = data[1] | data[2] << 8;
    const LONG responses = x->OwnResponseCounter, disconnections = x->DisconnectNotices;
    UwActOnNotification(x);
    const ULONG length = x->InterruptUrb->u.UrbBulkOrInterruptTransfer.TransferBufferLength;
    const bool whole = length >= 8 && length <= buffer.size();
    const bool response = whole && buffer[1] == CDC_RESPONSE_AVAILABLE && (buffer[4] | buffer[5] << 8) < UW_MAX_INTERFACES;
    const bool disconnection = whole && buffer[1] == CDC_NETWORK_CONNECTION && buffer[2] == 0 && buffer[3] == 0;
    if (x->OwnResponseCounter - responses != (response ? 1 : 0)
        || x->DisconnectNotices - disconnections != (disconnection ? 1 : 0))
        __builtin_trap();
    x->NotificationBuffer = nullptr;
    return 0;
}
