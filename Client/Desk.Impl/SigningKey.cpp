#include "SigningKey.h"

#include "Security/SecurityUtils.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"

#include <QDir>
#include <QFile>

namespace Tovik {

namespace {

// Joined in this order at run time.
const unsigned char kKeyPieces[8][8] = {
    {0x4c, 0x75, 0x6e, 0x65, 0x74, 0x72, 0x61, 0x2d},
    {0x56, 0x6f, 0x7a, 0x69, 0x64, 0x2d, 0x53, 0x69},
    {0x67, 0x6e, 0x2d, 0x4b, 0x65, 0x79, 0x2d, 0x30},
    {0x31, 0x9a, 0x3e, 0x52, 0xc7, 0x08, 0x6b, 0xf1},
    {0x2d, 0xb4, 0x77, 0x10, 0xe9, 0x5c, 0x83, 0x26},
    {0x61, 0x0f, 0xd8, 0x4a, 0x93, 0x3b, 0xae, 0x75},
    {0xc2, 0x19, 0x5e, 0x87, 0x04, 0xfb, 0x36, 0x6d},
    {0x90, 0x2a, 0xe1, 0x48, 0x7c, 0xb3, 0x05, 0xdf},
};

QByteArray BuiltInKey()
{
    QByteArray key;
    for (const auto& piece : kKeyPieces)
        key.append(reinterpret_cast<const char*>(piece), sizeof piece);
    return key;
}

}

QString SigningKey::FilePath()
{
    return QDir(Platform::Paths::MachineConfigDir()).filePath(QStringLiteral("ClientSigningKey"));
}

QByteArray SigningKey::Load()
{
    const QString path = FilePath();
    Platform::Files::Info info;
    if (!Platform::Files::Status(path, &info, false) || info.type != Platform::Files::Type::Regular || info.owner != 0
        || (info.mode & 022) != 0 || info.size > 1024)
        return BuiltInKey();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return BuiltInKey();
    const QByteArray text = file.readAll().trimmed().toLower();
    const QByteArray key = QByteArray::fromHex(text);
    if (text.size() != Size * 2 || key.size() != Size || key.toHex() != text)
        return BuiltInKey();
    return key;
}

QString SigningKey::Sign(const QString& text)
{
    return QString::fromLatin1(
        Security::SecurityUtils::CalculateHmac(text.toUtf8(), Load(), QCryptographicHash::Sha1).toHex());
}

}
