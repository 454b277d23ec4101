// Readers of the system's text files, each given the same bytes: an os-release field, a route
// table's default route, the mount table, logind's state files and session ids.
#include "Platform/Sessions.h"
#include "Platform/SysInfo.h"
#include "Platform/Volumes.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Platform;
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
    SysInfo::OsReleaseField(text, "PRETTY_NAME");
    SysInfo::OsReleaseField(text, "NAME");
    SysInfo::HasDefaultRouteIn(text, 1, "00000000");
    SysInfo::HasDefaultRouteIn(text, 0, "00000000000000000000000000000000");
    for (const QStringList& mount : Volumes::ParseMountTable(text))
        if (mount.size() != 3)
            __builtin_trap();
    const QHash<QByteArray, QByteArray> fields = Sessions::ParseStateText(text);
    uint32_t id = 0;
    if (Sessions::ParseSessionId(fields.value("ACTIVE"), &id) && id == Sessions::kNoSession)
        __builtin_trap();
    Sessions::ParseSessionId(text.trimmed(), &id);
    return 0;
}
