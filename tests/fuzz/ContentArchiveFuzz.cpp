// Content archives come from the update server: the walk that checks one before anything of it is
// unpacked, with small bounds so that each is reached.
#include "Update/Private/ContentArchive.h"

#include <cstddef>
#include <cstdint>

using Tovik::Update::Private::ContentArchive;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const ContentArchive::Limits limits = {16, 64 * 1024, 256 * 1024};
    const ContentArchive::Walk walk =
        ContentArchive::WalkBytes(QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size)), limits);
    // What is accepted stays within every bound.
    if (walk.verdict == ContentArchive::Accepted
        && (walk.entries > limits.entries || walk.totalSize > limits.totalSize))
        __builtin_trap();
    (void)ContentArchive::Describe(walk, limits);
    return 0;
}
