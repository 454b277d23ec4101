// "NetworkProfiles.bin" is read back at every start; what its decryption yields is fed here.
#include "Network/Private/NetworkProfileStoreFormat.h"

#include <cstddef>
#include <cstdint>

namespace {

bool Same(const Tovik::Network::Private::NetworkProfileStoreContent& a,
    const Tovik::Network::Private::NetworkProfileStoreContent& b)
{
    return a.hasActiveProfileId == b.hasActiveProfileId && a.activeProfileId == b.activeProfileId
        && a.customProfiles == b.customProfiles;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Tovik::Network::Private;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const auto read = ReadUserStore(bytes);
    if (!read)
        return 0;
    // Whatever was read is saved in a form that reads back, and saving that again changes nothing
    // (the first save may drop white space the parser does not keep).
    const auto once = ReadUserStore(WriteUserStore(read->activeProfileId, read->customProfiles));
    if (!once || !once->hasActiveProfileId || once->customProfiles.size() != read->customProfiles.size())
        __builtin_trap();
    const auto twice = ReadUserStore(WriteUserStore(once->activeProfileId, once->customProfiles));
    if (!twice || !Same(*once, *twice))
        __builtin_trap();
    return 0;
}
