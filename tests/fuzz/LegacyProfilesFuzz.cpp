// "Profiles.bin" of an older installation is read once, whatever state it was left in.
#include "Network/Private/NetworkProfileStoreFormat.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Tovik::Network::Private;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const auto read = ReadLegacyStore(bytes);
    if (!read)
        return 0;
    // The active id names a remaining profile or is empty; the converted store reads back whole.
    if (!read->activeProfileId.isEmpty() && !read->customProfiles.contains(read->activeProfileId))
        __builtin_trap();
    const auto converted = ReadUserStore(WriteUserStore(read->activeProfileId, read->customProfiles));
    if (!converted)
        __builtin_trap();
    return 0;
}
