// The miniport's readers of device bytes: the configuration descriptor walks (class-specific
// descriptors with the MDLM GUID and detail, the interface list) and the QMUX, QMI and TLV readers.
// The first byte chooses the reader; the rest is what the device sent.
extern "C" {
#include "uw_device.h"
#include "uw_qmux.h"
}

#include <cstdint>
#include <vector>

static void Descriptors(const uint8_t* data, size_t size)
{
    if (size < sizeof(USB_CONFIGURATION_DESCRIPTOR) || size > 0xFFFF)
        return;
    // an exact-size copy, so that any read past the bytes received is caught
    std::vector<UCHAR> exact(data, data + size);
    UCHAR match = 0, detail[2] = {0, 0};
    UwScanClassDescriptors(exact.data(), ULONG(size), &match, detail);
    auto* config = reinterpret_cast<USB_CONFIGURATION_DESCRIPTOR*>(exact.data());
    USBD_INTERFACE_LIST_ENTRY list[UW_MAX_INTERFACES + 1];
    UCHAR ecm = 0, plain = 0, speed = 0;
    UwBuildInterfaceList(config, ULONG(size), list, &ecm, &plain, &speed);
}

static void Qmi(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> exact(data, data + size);
    UwQmux q;
    if (!UwQmuxParse(exact.data(), exact.size(), &q))
        return;
    UwQmiMessage m;
    if (!UwQmiParse(q.Service, q.Sdu, q.SduLength, &m))
        return;
    uint16_t result, error;
    UwQmiResult(&m, &result, &error);
    for (uint8_t type : {0x01, 0x10, 0x11, 0xFF}) {
        const uint8_t* value;
        uint16_t length;
        if (UwQmiFindTlv(m.Tlvs, m.TlvLength, type, &value, &length) == 1 && length)
            (void)value[length - 1];
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 1)
        Qmi(data + 1, size - 1);
    else
        Descriptors(data + 1, size - 1);
    return 0;
}
