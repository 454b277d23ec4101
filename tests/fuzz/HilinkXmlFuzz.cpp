// Response bodies of the modem web API reach its XML parsers as they come.
#include "Network/Private/HttpBased/HilinkXml.h"
#include "System/StringUtils.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Tovik::Network::Private::Facilities;
    // Decoded as the HTTP layer decodes a modem's answer.
    const QString body = Tovik::System::StringUtils::FromUtf8AcceptingCesu8(
        QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(size)));
    Tovik::System::PlainTextProperties properties;
    FlattenHilinkXml(body, properties);
    QList<NetworkInfo> networks;
    ParseHilinkNetworkList(body, networks);
    for (const NetworkInfo& network : networks)
        if (network.name.isEmpty())
            __builtin_trap();
    HilinkSmsPage page;
    ParseHilinkSmsPage(body, Tovik::System::DateTime(1700000000), page);
    return 0;
}
