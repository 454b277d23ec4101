// What the device emulator sends the service over its pipe: a report of one of the emulated
// devices' values or events, whose arguments the service's own callback table reads from the
// fuzzer's bytes and holds to a real device's ranges. No emulated device exists, so nothing acts
// on what was read. First byte: bit 0 asks for a reply; second byte: the report, in the table's
// order.
#include "FuzzProtocol.h"

#include "Network/Private/Facilities/DeviceEmulatorProxy.h"

#include <cstddef>
#include <cstdint>

namespace Tovik {
namespace Network {
namespace Private {
namespace Facilities {

struct EmulatorLinkAccess
{
    static QSharedPointer<DeviceEmulatorProxy> Bind(const QSharedPointer<Communication::Protocol>& link)
    {
        QSharedPointer<DeviceEmulatorProxy> proxy(new DeviceEmulatorProxy(System::Delegate<void()>()));
        proxy->SetProtocol(link);
        return proxy;
    }
};

}
}
}
}

namespace {

using Tovik::Network::Private::Facilities::EmulatorLinkAccess;

const char* const kReports[] = {
#define EMULATOR_REPORT_NAME(Name, Type, Initial) #Name "_ValueChanged",
    EMULATED_DEVICE_PLAIN_VALUES(EMULATOR_REPORT_NAME) EMULATED_DEVICE_HANDLED_VALUES(EMULATOR_REPORT_NAME)
        EMULATED_WIFI_PLAIN_VALUES(EMULATOR_REPORT_NAME) EMULATED_WIFI_HANDLED_VALUES(EMULATOR_REPORT_NAME)
#undef EMULATOR_REPORT_NAME
            "SupportsExclusiveDevices_ValueChanged",
    "DoHardReset", "UssdReceived", "SmsReceived", "RawSmsPduReceived"};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const auto link = QSharedPointer<FuzzLink::FuzzProtocol>::create();
    static const auto proxy = EmulatorLinkAccess::Bind(link);
    if (size < 2)
        return 0;
    link->DeliverCall(FuzzLink::Pick(kReports, data[1]), data[0] & 1, data + 2, size - 2);
    return 0;
}
