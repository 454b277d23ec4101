// The SDK's readers of webform (JSON) replies beyond the poll record: the phone book's contacts
// and the firmware-update states.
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
    auto contacts = std::make_unique<DV_PbmContact[]>(4);
    uint32_t ids[4];
    if (sdk_read_pbm_contacts(text.c_str(), contacts.get(), ids, 4) > 4)
        __builtin_trap();
    for (int which = 0; which < 3; ++which)
        sdk_read_fota_state(text.c_str(), which);
    return 0;
}
