// "networks.xml" comes from the content folder, which updates replace.
#include "Network/Private/Facilities/GsmUtils.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QMap<unsigned int, QString> names = Tovik::Network::Private::Facilities::GsmUtils::ReadNetworkNames(bytes);
    // Only usable entries reach the table.
    for (auto it = names.constBegin(); it != names.constEnd(); ++it) {
        if (it.key() == 0 || it.value().isEmpty())
            __builtin_trap();
    }
    return 0;
}
