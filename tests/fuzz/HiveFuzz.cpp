// Registry hive text: parse, and what parses must format and parse again to the same text.
#include "lunetra_hive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Left uninitialised and freed below whatever the parse returns, so the parser must leave it
    // fit to free even when it rejects the input.
    lunetra_hive hive;
    const int rc = lunetra_hive_parse(reinterpret_cast<const char*>(data), size, &hive);
    if (rc == 1) {
        size_t length = 0;
        char* text = lunetra_hive_format(&hive, &length);
        // A null here ends the check quietly; a null from the second format aborts.
        if (text) {
            lunetra_hive again;
            if (lunetra_hive_parse(text, length, &again) != 1)
                std::abort();
            size_t length2 = 0;
            char* text2 = lunetra_hive_format(&again, &length2);
            // Compared with the first formatted text, not the input, which may be laid out
            // differently; equal lengths are settled before memcmp reads.
            if (!text2 || length2 != length || std::memcmp(text, text2, length) != 0)
                std::abort();
            std::free(text2);
            lunetra_hive_free(&again);
        }
        std::free(text);
    }
    lunetra_hive_free(&hive);
    return 0;
}
