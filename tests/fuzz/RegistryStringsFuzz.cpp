// String values of the registry hives as stored bytes: decoded into buffers of several sizes; a
// text that decodes encodes to bytes that decode to it again.
#include "lunetra_hive.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    char small[8], large[4096];
    lunetra_hive_decode_string(data, size, small, sizeof small);
    if (lunetra_hive_decode_string(data, size, large, sizeof large) < 0)
        return 0;
    size_t encodedSize = 0;
    unsigned char* encoded = lunetra_hive_encode_string(large, &encodedSize);
    if (!encoded)
        return 0;
    char again[4096];
    if (lunetra_hive_decode_string(encoded, encodedSize, again, sizeof again) < 0 || std::strcmp(again, large) != 0)
        std::abort();
    std::free(encoded);
    return 0;
}
