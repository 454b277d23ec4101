// "profiles.xml" comes from the content folder, which updates replace.
#include "Network/Private/NetworkProfileStoreFormat.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Tovik::Network;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    NetworkProfile builtIn{QString()};
    builtIn.SetApn(QStringLiteral("internet"));
    builtIn.SetNumber(QStringLiteral("*99#"));
    const QMap<unsigned int, NetworkProfile> profiles = Private::ReadOperatorProfiles(bytes, builtIn);
    // Every default is automatic, named, and keeps a way to connect.
    for (auto it = profiles.constBegin(); it != profiles.constEnd(); ++it) {
        const NetworkProfile& profile = it.value();
        if (it.key() == 0 || !profile.IsAuto() || profile.GetName().isEmpty() || profile.GetApn().isEmpty()
            || profile.GetNumber().isEmpty())
            __builtin_trap();
    }
    return 0;
}
