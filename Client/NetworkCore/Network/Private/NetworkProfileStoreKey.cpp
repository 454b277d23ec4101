#include "Network/Private/NetworkProfileStoreKey.h"

#include "Platform/Files.h"
#include "System/Logger.h"
#include "System/Settings.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>

namespace Tovik {
namespace Network {
namespace Private {

const QString NetworkProfileStoreKey::FileName = QStringLiteral("NetworkProfiles.key");
const QString NetworkProfileStoreKey::LegacyKeySettingName = QStringLiteral("NetworkProfilesLegacyKey");

QByteArray NetworkProfileStoreKey::BuiltInLegacyKey()
{
    // Two halves, so the key never stands whole in the program's data.
    static const unsigned char first[8] = {0x6b, 0x2f, 0x93, 0xd1, 0x04, 0x7e, 0xa5, 0x38};
    static const unsigned char second[8] = {0xc2, 0x59, 0x1e, 0xf7, 0x8d, 0x63, 0xb0, 0x4a};
    QByteArray key(reinterpret_cast<const char*>(first), 8);
    key.append(reinterpret_cast<const char*>(second), 8);
    return key;
}

QByteArray NetworkProfileStoreKey::GetLegacyKey()
{
    const QString text =
        System::Settings::GetGlobalString(LegacyKeySettingName, QString::fromLatin1(BuiltInLegacyKey().toHex()));
    const QByteArray key = QByteArray::fromHex(text.toLatin1());
    return key.size() == KeySize && key.toHex() == text.toLatin1().toLower() ? key : QByteArray();
}

QByteArray NetworkProfileStoreKey::GetInitializationVector()
{
    return QByteArray::fromHex("5e1f0c7a9b3d2e6f4a8c1b0d7e3f9a26");
}

QByteArray NetworkProfileStoreKey::ReadKeyFile(const QString& path, bool* readable)
{
    *readable = true;
    QByteArray key;
    QString why;
    const auto read = Platform::Files::ReadRegular(path, KeySize, &key, &why);
    if (read == Platform::Files::ReadResult::Missing)
        return QByteArray();
    if (read == Platform::Files::ReadResult::Refused) {
        // A plain file that cannot be read now may be readable later; anything else in its place
        // (a named pipe, a link, a file too long for a key) holds no key.
        const int error = errno;
        *readable = error != EACCES && error != EPERM && error != EIO;
        TOVIK_LOG_WARN("NetworkProfileStoreKey: Cannot read " << path << ": " << why);
        return QByteArray();
    }
    return key.size() == KeySize ? key : QByteArray();
}

QByteArray NetworkProfileStoreKey::ReadInstallKey(const QString& folder)
{
    bool readable = true;
    return ReadKeyFile(QDir(folder).filePath(FileName), &readable);
}

QByteArray NetworkProfileStoreKey::GetInstallKey(const QString& folder)
{
    const QString path = QDir(folder).filePath(FileName);
    bool readable = true;
    const QByteArray key = ReadKeyFile(path, &readable);
    if (!key.isEmpty())
        return key;
    // Kept: a key that exists but cannot be read now may be readable later, and replacing it
    // would lose the store written with it.
    if (!readable)
        return QByteArray();
    if (QFile::exists(path))
        TOVIK_LOG_WARN("NetworkProfileStoreKey: " << path << " holds no key; a new one is made");
    else
        TOVIK_LOG_INFO("NetworkProfileStoreKey: " << path << " is missing; a new key is made");
    return MakeInstallKey(path);
}

QByteArray NetworkProfileStoreKey::MakeInstallKey(const QString& path)
{
    quint32 words[KeySize / 4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray key(reinterpret_cast<const char*>(words), KeySize);
    if (!Platform::Files::WriteAtomicallyWithMode(path, key, 0600)) {
        TOVIK_LOG_WARN("NetworkProfileStoreKey: Cannot write " << path << ": " << qt_error_string(errno));
        return QByteArray();
    }
    return key;
}

}
}
}
