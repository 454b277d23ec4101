// The balance and phone-number command configuration of the content folder, read as it comes.
#include "Facilities/BalanceManager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const auto configs = Tovik::Facilities::BalanceManager::ReadCommandConfigs(xml);
    for (const auto& config : configs)
        for (const auto& response : config.balanceResponses + config.msisdnResponses)
            (void)response;
    return 0;
}
