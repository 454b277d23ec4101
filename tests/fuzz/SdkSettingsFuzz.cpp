// The vendor SDK's settings files lie beside its library, where an installer or a user may have
// written anything: both readers, for the settings the SDK reads, with buffers of several sizes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

extern "C" {
#include "dv_config.h"
}

namespace {

const char* const kSettings[][2] = {{"FEATURE", "SdkType"}, {"FEATURE", "WriteLog"}, {"FEATURE", "WriteHttpLog"},
    {"FEATURE", "UseRNDISServer"}, {"FEATURE", "SmsIsReportIndex"}, {"PB_FEATURE", "TIMER_CPBS.MAXNUM"},
    {"HTTPSERVER", "SERVER_URL"}, {"DEV_SECTION", "RNDIS_SERVER"}, {"BI_DEV_SECTION", "NDIS_DEVICE_NAME"},
    {"APP_CONFIG", "RNDISPORT_PID"}, {"", "SdkType"}, {"FEATURE", ""}};

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > DV_CONFIG_MAX_TEXT)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    char buffer[1024];
    for (const auto& setting : kSettings) {
        for (size_t n : {size_t(1), size_t(32), sizeof buffer}) {
            // Found: a terminated value within the buffer; not found: the buffer as it was.
            std::memset(buffer, 'x', sizeof buffer);
            const bool found = dvc_find_in_text(text.c_str(), setting[0], setting[1], buffer, n);
            if (found ? std::memchr(buffer, 0, n) == nullptr : std::memchr(buffer, 0, sizeof buffer) != nullptr)
                __builtin_trap();
            std::memset(buffer, 'x', sizeof buffer);
            if (dvc_profile_find_in_text(text.c_str(), setting[0], setting[1], buffer, n)
                && std::memchr(buffer, 0, n) == nullptr)
                __builtin_trap();
        }
    }
    return 0;
}
