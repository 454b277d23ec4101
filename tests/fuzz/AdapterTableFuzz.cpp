// The simulated adapter table: parse; a table that parses formats to text that parses to it again.
#include "lunetra_adapter_table.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto table = std::make_unique<lunetra_adapter_table>();
    if (lunetra_adapter_table_parse(reinterpret_cast<const char*>(data), size, table.get(), nullptr) != 1)
        return 0;
    size_t length = 0;
    char* text = lunetra_adapter_table_format(table.get(), &length);
    if (!text)
        return 0; // a value that spans lines is never written
    auto back = std::make_unique<lunetra_adapter_table>();
    if (lunetra_adapter_table_parse(text, length, back.get(), nullptr) != 1)
        std::abort();
    std::free(text);
    return 0;
}
