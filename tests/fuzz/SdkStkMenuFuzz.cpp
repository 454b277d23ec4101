// The SDK's reader of a SIM toolkit menu as the modem sends it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

extern "C" {
#include "sdk_readers.h"
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size); // a reply ends at its zero byte
    auto menu = std::make_unique<DV_StkMenu>();
    sdk_read_stk_menu(text.c_str(), menu.get());
    return 0;
}
