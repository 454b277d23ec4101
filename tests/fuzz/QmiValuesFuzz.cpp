// Message bodies from the device: the values the QMI connector reads out of responses and
// status indications.
#include "Network/Private/Facilities/QmiMessages.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    namespace Qmi = Tovik::Network::Private::Facilities::Qmi;
    if (size < 2)
        return 0;
    const uint16_t messageId = uint16_t(data[0] | (data[1] << 8));
    const QByteArray body(reinterpret_cast<const char*>(data) + 2, static_cast<int>(size - 2));

    const Qmi::WdsResponse response = Qmi::InterpretResponse(messageId, body);
    if (response.result < -1 || response.result > 0xFFFF || response.status < -1 || response.status > 0xFF)
        __builtin_trap();
    if (response.hasHandle && messageId != Qmi::StartNetworkInterface)
        __builtin_trap();
    if (response.status >= 0 && messageId != Qmi::GetPktSrvcStatus)
        __builtin_trap();
    if (!response.hasHandle && response.packetDataHandle != 0)
        __builtin_trap();

    // Every status comes from a TLV of its own, so there are never more than the body can hold.
    const QList<Qmi::WdsStatus> statuses = Qmi::InterpretStatusIndication(body);
    if (statuses.size() * 5 > body.size())
        __builtin_trap();
    for (const Qmi::WdsStatus& s : statuses) {
        if (s.status < 0 || s.status > 0xFF || s.reconfigRequired < 0 || s.reconfigRequired > 0xFF)
            __builtin_trap();
    }
    return 0;
}
