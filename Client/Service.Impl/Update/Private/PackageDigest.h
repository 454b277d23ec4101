#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QString>

namespace Tovik {
namespace Update {
namespace Private {

// The digest that an item record or the index gives for a downloaded file: 64 hexadecimal digits
// are SHA-256, any other text MD5; compared in any letter case.
class PackageDigest
{
public:
    static QCryptographicHash::Algorithm AlgorithmOf(const QString& expected);
    static bool Matches(const QByteArray& bytes, const QString& expected);
    static bool FileMatches(const QString& path, const QString& expected);

private:
    static bool Equal(const QByteArray& digest, const QString& expected);
};

}
}
}
