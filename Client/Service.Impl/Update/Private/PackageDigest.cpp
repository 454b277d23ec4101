#include "Update/Private/PackageDigest.h"

#include "Security/SecurityUtils.h"

namespace Tovik {
namespace Update {
namespace Private {

namespace {

const int kSha256HexLength = 64;

}

QCryptographicHash::Algorithm PackageDigest::AlgorithmOf(const QString& expected)
{
    return expected.size() == kSha256HexLength ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
}

bool PackageDigest::Matches(const QByteArray& bytes, const QString& expected)
{
    return Equal(QCryptographicHash::hash(bytes, AlgorithmOf(expected)), expected);
}

bool PackageDigest::FileMatches(const QString& path, const QString& expected)
{
    return Equal(Security::SecurityUtils::CalculateHashForFile(path, AlgorithmOf(expected)), expected);
}

bool PackageDigest::Equal(const QByteArray& digest, const QString& expected)
{
    return QString::fromLatin1(digest.toHex()).compare(expected, Qt::CaseInsensitive) == 0;
}

}
}
}
