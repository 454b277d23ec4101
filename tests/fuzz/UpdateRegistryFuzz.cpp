// Update indexes come from the update server; local registry files may be damaged on disk.
#include "Update/Private/UpdateRegistry.h"

#include <cstddef>
#include <cstdint>

using Tovik::Update::Private::UpdateRegistry;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool constantsSet = [] {
        UpdateRegistry::SetConstantConstraints(
            Tovik::System::Version(6, 1, 7601, -1), Tovik::System::Version(1, 0, 0, 0), 64, QStringLiteral("WIN"));
        return true;
    }();
    (void)constantsSet;
    UpdateRegistry registry;
    if (!registry.LoadFromXml(QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size))))
        return 0;
    // What was accepted writes back and reads again, with every id and path still safe.
    UpdateRegistry back;
    if (!back.LoadFromXml(registry.ToXml(true)))
        __builtin_trap();
    for (const QString& id : back.GetAllIds()) {
        if (!UpdateRegistry::IsValidId(id) || !UpdateRegistry::IsValidItemPath(back.GetPath(id)))
            __builtin_trap();
    }
    return 0;
}
