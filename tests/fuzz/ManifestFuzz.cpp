// Signed-folder manifests and their signature files are read from disk as they were delivered.
#include "Security/SecureFileSystemConfiguration.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QString name;
    QByteArray signature;
    QByteArray fingerprint;
    while (
        Tovik::Security::SecureFileSystemConfiguration::TryProcessManifestEntry(buffer, name, signature, fingerprint)) {
        // The reader promises a complete entry: all three values present.
        if (name.isEmpty() || signature.isEmpty())
            __builtin_trap();
        (void)QByteArray::fromBase64(signature).size();
        (void)QByteArray::fromHex(fingerprint).size();
    }
    return 0;
}
