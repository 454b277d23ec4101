// A service's status record as the supervisor keeps it: a record that parses formats to text that
// parses to the same record.
#include "lunetra_service.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    lunetra_service_status status;
    std::memset(&status, 0, sizeof status);
    if (lunetra_service_status_parse(reinterpret_cast<const char*>(data), size, &status) != 1)
        return 0;
    char text[512];
    const int length = lunetra_service_status_format(&status, text, sizeof text);
    if (length < 0)
        std::abort();
    lunetra_service_status back;
    std::memset(&back, 0, sizeof back);
    if (lunetra_service_status_parse(text, static_cast<size_t>(length), &back) != 1
        || std::memcmp(&back, &status, sizeof back) != 0)
        std::abort();
    return 0;
}
