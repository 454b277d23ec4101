// The kernel's route table as text: parsed for two adapters; a route that parses names one of
// them and is chosen only for an address it covers.
#include "Platform/Network.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    std::vector<Platform::NetworkAdapter> adapters(2);
    adapters[0].index = 2;
    adapters[0].id = QStringLiteral("eth0");
    adapters[1].index = 7;
    adapters[1].id = QStringLiteral("wwan0");
    const std::vector<Platform::NetworkRoute> routes = Platform::Network::ParseRouteTable(text, adapters);
    for (const Platform::NetworkRoute& route : routes)
        if (route.interfaceIndex != 2 && route.interfaceIndex != 7)
            __builtin_trap();
    for (uint32_t address : {0x0A000001u, 0xC0A80801u, 0x08080808u}) {
        const unsigned index = Platform::Network::PickRoute(routes, address);
        if (index == 0)
            continue;
        bool covered = false;
        for (const Platform::NetworkRoute& route : routes)
            covered = covered
                || (route.interfaceIndex == index && (address & route.mask) == (route.destination & route.mask));
        if (!covered)
            __builtin_trap();
    }
    return 0;
}
