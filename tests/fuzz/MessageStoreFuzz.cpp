// "Messages.bin" is read back from disk at every start, whatever happened to it meanwhile.
#include "../NetworkCore/Network/Private/MessageStoreTables.h"

#include "Network/Private/MessageStoreFormat.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Tovik::Network::Private;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    MessageStoreContent content;
    ReadMessageStore(bytes, &content);
    // Whatever was read whole is written and read again without loss.
    const QByteArray written = StoreBytesOf(content);
    MessageStoreContent again;
    if (!ReadMessageStore(written, &again) || StoreBytesOf(again) != written)
        __builtin_trap();
    return 0;
}
