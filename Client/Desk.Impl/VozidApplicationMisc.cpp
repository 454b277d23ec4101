#include "VozidApplication.h"

#include "SigningKey.h"
#include "UiBaseLink.h"

#include "Actions/VozidApplicationActions.h"

#include "GuiUnits/Executable.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QFont>
#include <QFontDatabase>
#include <QResource>
#include <QUrl>

namespace Tovik {

namespace {

// A font kept uncompressed in a resource is registered over the resource's own bytes: the font
// engine then reads the few tables it needs where they lie, instead of a copy of the whole file
// made at registration and another one with each face. The operator library that holds the bytes
// stays loaded while the application, and with it the font database, exists.
int AddApplicationFont(const QString& path)
{
    const QResource resource(path);
    if (!resource.isValid() || resource.compressionAlgorithm() != QResource::NoCompression
        || resource.data() == nullptr)
        return QFontDatabase::addApplicationFont(path);
    return QFontDatabase::addApplicationFontFromData(
        QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), static_cast<int>(resource.size())));
}

}

bool VozidApplication::initializeFont()
{
    for (const char* file : {":/Resources/skinnormal.ttf", ":/Resources/skinmedium.ttf", ":/Resources/skinbold.ttf"})
        if (AddApplicationFont(QLatin1String(file)) < 0)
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

QString VozidApplication::securityEncrypt(const QString& text) { return SigningKey::Sign(text); }

void VozidApplication::openSelaUrl(const QString& link)
{
    const QString url = link.contains(QLatin1String("{bs_status}"), Qt::CaseSensitive)
        ? VozidApplicationActions::ExpandBsStatus(link)
        : link;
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
