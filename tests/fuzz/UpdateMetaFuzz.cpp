// The update server's "index2.xml.meta" and the digests it and the index give for downloads: the
// line reader, and the digest check of a file's bytes against each digest read.
#include "Update/Private/IndexMeta.h"
#include "Update/Private/PackageDigest.h"

#include <cstddef>
#include <cstdint>

using Tovik::Update::Private::IndexMeta;
using Tovik::Update::Private::PackageDigest;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), int(size));
    const IndexMeta meta = IndexMeta::Parse(QString::fromUtf8(bytes));
    for (const QString& digest : meta.digests)
        (void)PackageDigest::Matches(bytes, digest);
    // A digest of the bytes themselves, in either length, matches them.
    const QByteArray md5 = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
    const QByteArray sha = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex().toUpper();
    if (!PackageDigest::Matches(bytes, QString::fromLatin1(md5))
        || !PackageDigest::Matches(bytes, QString::fromLatin1(sha)))
        __builtin_trap();
    return 0;
}
