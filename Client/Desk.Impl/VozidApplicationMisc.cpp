#include "VozidApplication.h"

#include "UiBaseLink.h"

#include "GuiUnits/Executable.h"
#include "Security/SecurityUtils.h"

#include "Platform/Files.h"
#include "Platform/Paths.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QUrl>

namespace Tovik {

namespace {

// The signing key that the receiver of the signatures holds too, in eight pieces joined in order.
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
const int kKeySize = 64;

QByteArray BuiltInKey()
{
    QByteArray key;
    for (const auto& piece : kKeyPieces)
        key.append(reinterpret_cast<const char*>(piece), sizeof piece);
    return key;
}

// An administrator may give the key in the machine's configuration: 128 hexadecimal digits in a
// file that only the superuser can have written. Anything else leaves the built-in key.
QByteArray SigningKey()
{
    const QString path = QDir(Platform::Paths::MachineConfigDir()).filePath(QStringLiteral("ClientSigningKey"));
    Platform::Files::Info info;
    if (!Platform::Files::Status(path, &info, false) || info.type != Platform::Files::Type::Regular || info.owner != 0
        || (info.mode & 022) != 0 || info.size > 1024)
        return BuiltInKey();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return BuiltInKey();
    const QByteArray text = file.readAll().trimmed();
    const QByteArray key = QByteArray::fromHex(text);
    if (text.size() != kKeySize * 2 || key.size() != kKeySize || key.toHex() != text.toLower())
        return BuiltInKey();
    return key;
}

}

bool VozidApplication::initializeFont()
{
    for (const char* file : {":/Resources/skinnormal.ttf", ":/Resources/skinmedium.ttf", ":/Resources/skinbold.ttf"})
        if (QFontDatabase::addApplicationFont(QLatin1String(file)) < 0)
            return false;
    QFont font(UiBaseLink::ApplicationFontFamilyName());
    font.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::PreferAntialias | QFont::PreferMatch));
    for (const char* className : {"QAbstractButton", "QFrame", "QLineEdit"})
        setFont(font, className);
    return true;
}

void VozidApplication::clipboardSetText(const QString& text) { clipboard()->setText(text, QClipboard::Clipboard); }

void VozidApplication::clipboardClear() { clipboard()->clear(QClipboard::Clipboard); }

void VozidApplication::clipboard_dataChanged()
{
    GuiUnits::Executable::ExecuteChildren(QStringLiteral("App.Clipboard.Events.DataChanged"));
}

QString VozidApplication::securityEncrypt(const QString& text)
{
    return QString::fromLatin1(
        Security::SecurityUtils::CalculateHmac(text.toUtf8(), SigningKey(), QCryptographicHash::Sha1).toHex());
}

void VozidApplication::openSelaUrl(const QString& url)
{
    // Only web pages leave the client through here: a script's address never starts a program.
    const QUrl target(url);
    const QString scheme = target.scheme().toLower();
    if (!target.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return;
    if (GuiUnits::Executable::TryExecuteVariant(QStringLiteral("App.Actions.OpenUrl"), {QVariant(url)}))
        return;
    QDesktopServices::openUrl(target);
}

}
