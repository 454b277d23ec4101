// Simulated device files: parse; a device that parses formats to a file that parses to it again.
#include "lunetra_device_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lunetra_device device;
    if (lunetra_device_parse(reinterpret_cast<const char*>(data), size, &device) != 1)
        return 0;
    char text[2048];
    const int length = lunetra_device_format(&device, text, sizeof text);
    if (length < 0)
        return 0; // a value that spans lines or does not fit is never written
    lunetra_device back;
    if (lunetra_device_parse(text, static_cast<size_t>(length), &back) != 1
        || std::memcmp(&back, &device, sizeof back) != 0)
        std::abort();
    return 0;
}
