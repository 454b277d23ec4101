// A router's status page reaches the device's acceptance check and state mapping as it comes:
// the page is parsed as the command set does and the address rule gets its text.
#include "Network/Private/HttpBased/HostAddressRules.h"
#include "System/PlainTextProperties.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Tovik::Network::Private::Facilities;
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const Tovik::System::PlainTextProperties properties(text);
    properties.GetInt64(QStringLiteral("ReceivedBytes"), 0);
    properties.GetFloat(QStringLiteral("3GPP.RSRQ"), 0.0);
    std::vector<Platform::NetworkAdapter> adapters(1);
    adapters[0].ipv4Addresses << QStringLiteral("192.168.8.100");
    adapters[0].gateway = QStringLiteral("192.168.8.1");
    const QString address = properties.GetString(QStringLiteral("IP"), text);
    if (IsDeviceNetworkAddress(address, adapters) && !address.startsWith(QLatin1String("192.168.8.")))
        __builtin_trap();
    QString host, port;
    SplitHostAddress(text, host, port);
    if (host + port != text)
        __builtin_trap();
    return 0;
}
