#include "Localization/ResourceManager.h"

#include "GuiExtensionsManager.h"
#include "System/Assert.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>

namespace Tovik {
namespace Localization {

namespace {

// QString::arg fills the lowest-numbered marker first, so chained calls pass the address or
// command, then the visible text, then the colour, although the colour stands before the text in
// the markup.
const char kLinkFormat[] = "<a href=\"%1\"><span style=\" text-decoration: underline; color:%3;\">%2</span></a>";

// Values of the operator edition; an operator's catalogue overrides the getters to change them.
const char kCallCenterDomestic[] = "8 800 555-01-00";
const char kCallCenterInternational[] = "+7 800 555-01-00";
const char kSelfCareRussian[] = "";
const char kSelfCareEnglish[] = "https://my.lunetra.example/";
const char kSupportMessengerAccount[] = "lunetra.support";

// Gives the path of the resource, not its content, and takes plain literals. Names put together at
// run time go to ResourcePath directly.
QString Resource(const char* name) { return ResourceManager::ResourcePath(QLatin1String(name)); }

const char kFreeFamily[] = "DejaVu Sans";

// The windows name fonts of another desktop, and every text without a family of its own is drawn in
// the desktop's default one, which a desktop may name without having it; the ones this machine lacks.
const QStringList& MissingFonts()
{
    // Worked out on the first call and kept, so the list still names the original default family
    // after SubstituteMissingFonts has changed the application font. The first call needs a
    // QGuiApplication, because it reads the font database and the default font.
    static const QStringList missing = [] {
        QStringList names;
        const QStringList installed = QFontDatabase().families();
        for (const QString& name : {QStringLiteral("Verdana"), QStringLiteral("Arial"), QStringLiteral("Tahoma"),
                 QGuiApplication::font().family()}) {
            // The second test matters when the default font is itself one of the three fixed
            // names: with Tahoma as the default and not installed, Tahoma is listed once and not
            // twice.
            if (!installed.contains(name, Qt::CaseInsensitive) && !names.contains(name, Qt::CaseInsensitive))
                names << name;
        }
        return names;
    }();
    return missing;
}

// Where one is not installed, the free family that is takes its place, so texts keep their measures
// instead of falling back to whatever comes first.
void SubstituteMissingFonts()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const QString& name : MissingFonts())
        QFont::insertSubstitution(name, QLatin1String(kFreeFamily));
    // A substitute is looked at only after the font database has searched the fallbacks of the family
    // asked for, so the default font names the stand-in itself. Before any widget exists, and without
    // touching the per-class fonts.
    QFont font = QGuiApplication::font();
    const QString family = ResourceManager::InstalledFontFamily(font.family());
    // The application font is set only when its family has to change. A missing Tahoma becomes
    // DejaVu Sans, while an installed default is left alone.
    if (family != font.family()) {
        // Changing the family on a copy of the default font keeps its size and weight.
        font.setFamily(family);
        QGuiApplication::setFont(font);
    }
}

}

// Only the families that MissingFonts checks can be replaced. Another name comes back as given,
// whether it is installed or not, so a new font used by the windows has to be added to that list
// first.
QString ResourceManager::InstalledFontFamily(const QString& family)
{
    return MissingFonts().contains(family, Qt::CaseInsensitive) ? QLatin1String(kFreeFamily) : family;
}

ResourceManager::ResourceManager(LANGUAGE language)
    : ResourceManagerBase(language)
{
    SubstituteMissingFonts();
}

ResourceManager::~ResourceManager() = default;

QString ResourceManager::ResourcePath(const QString& name)
{
    // The search goes file by file, so an operator's bundle may replace one picture and leave the
    // rest to the defaults. For "Desk.css" the order is ":/Resources/Desk.css", then
    // ":/Desk.UI/Resources/Desk.css".
    const QString operatorPath = QStringLiteral(":/Resources/") + name;
    if (QFile::exists(operatorPath))
        return operatorPath;
    const QString defaultPath = QStringLiteral(":/Desk.UI/Resources/") + name;
    // Neither bundle holds it: the operator's path is the one a caller can report.
    return QFile::exists(defaultPath) ? defaultPath : operatorPath;
}

void ResourceManager::CreateInstance(LANGUAGE language)
{
    // Without the entry point no manager is made and the language is not remembered, so the call
    // has to be made again later.
    if (auto create = GuiExtensionsManager::Entry(&GuiExtensionsManager::CreateVozidResourceManager))
        create(language);
}

ResourceManager* ResourceManager::GetInstance()
{
    // Callers must expect null, which comes back whenever the entry point is not available.
    auto get = GuiExtensionsManager::Entry(&GuiExtensionsManager::GetVozidResourceManager);
    return get ? get() : nullptr;
}

// LazyInitText is given the path of a file, while LazyInitString below is given the text itself.
const QString& ResourceManager::VozidStyleSheet() { return LazyInitText(styleSheet_, Resource("Desk.css")); }
const QString& ResourceManager::PelkoUrlTextFormat() { return LazyInitString(pelkoUrlTextFormat_, kLinkFormat); }
// The same command word is written out in the link of Form_LogoUrlFormatText, so the two have to
// be changed together.
const QString& ResourceManager::PelkoUrlCmdText() { return LazyInitString(pelkoUrlCmdText_, "navigateOperatorCmd"); }
const QString& ResourceManager::SummaryTextFormat() { return LazyInitString(summaryTextFormat_, kLinkFormat); }
const QString& ResourceManager::SummaryCmdText() { return LazyInitString(summaryCmdText_, "makeSummaryCmd"); }

QString ResourceManager::Form_LogoPixmap() { return Resource(IsRussian() ? "Logo_RU.png" : "Logo_EN.png"); }

// Puts the path of the language's logo into the image tag, for example ":/Resources/Logo_RU.png"
// for Russian when the operator's bundle has that file.
QString ResourceManager::Form_LogoUrlFormat() { return Form_LogoUrlFormatText().arg(Form_LogoPixmap()); }

QString ResourceManager::Form_LogoUrlFormatText()
{
    return QStringLiteral("<a href=\"navigateOperatorCmd\"><img src=\"%0\" /></a>");
}

// This is the family asked for, not the one in use. Where Verdana is missing, the substitution
// registered by the constructor stands in for it, and InstalledFontFamily gives the actual name.
const QString& ResourceManager::ApplicationFontFamilyName() { return LazyInitString(fontFamilyName_, "Verdana"); }

const QPixmap& ResourceManager::DefaultWindowPixmap()
{
    return LazyInitPixmap(defaultWindowPixmap_, Resource("CommonWindow_BlankBackground.png"));
}
const QPixmap& ResourceManager::CloseButtonPixmap_Normal()
{
    return LazyInitPixmap(closeButtonNormal_, Resource("CloseButton_Normal.png"));
}
const QPixmap& ResourceManager::CloseButtonPixmap_Hover()
{
    return LazyInitPixmap(closeButtonHover_, Resource("CloseButton_Hover.png"));
}
const QPixmap& ResourceManager::CloseButtonPixmap_Pressed()
{
    return LazyInitPixmap(closeButtonPressed_, Resource("CloseButton_Pressed.png"));
}

// The colours are written in the 0xAARRGGBB order of Qt's QRgb, so the leading FF makes them
// opaque; a value without it would be fully transparent.
quint32 ResourceManager::SmartButton_TextColorNormal() const { return 0xFFFFFFFF; }
quint32 ResourceManager::SmartButton_TextColorHover() const { return 0xFF9ADEF8; }
quint32 ResourceManager::SmartButton_TextColorPressed() const { return 0xFF9ADEF8; }
quint32 ResourceManager::MainWindow_TextColor() const { return 0xFFFFFFFF; }
quint32 ResourceManager::MainWindow_InactiveTextColor() const { return 0xFF58595B; }
quint32 ResourceManager::MainWindow_LinkTextColor() const { return 0xFF9ADEF8; }
quint32 ResourceManager::InformationalWindow_TextColor() const { return 0xFF00ADEF; }
quint32 ResourceManager::InformationalWindow_DisabledTextColor() const { return 0xFF757575; }
quint32 ResourceManager::ButtonTextColorNormal() const { return 0xFF00ADEF; }
quint32 ResourceManager::ButtonTextColorHover() const { return 0xFF00ADEF; }
quint32 ResourceManager::ButtonTextColorPressed() const { return 0xFF00ADEF; }
quint32 ResourceManager::FormColorActive() const { return 0xFF00ADEF; }
quint32 ResourceManager::FormColorInactive() const { return 0xFF52BCEA; }
// The shadow getters from here on return a zero offset and a colour whose alpha is 0, so a text
// drawn with them shows no shadow. Making one visible takes a colour with a non-zero alpha.
QPointF ResourceManager::Text_ShadowOffset() const { return QPointF(0, 0); }
quint32 ResourceManager::Text_ShadowColor() const { return 0; }
QPointF ResourceManager::TitleLabel_ShadowOffset() const { return QPointF(0, 0); }
quint32 ResourceManager::TitleLabel_ShadowColor() const { return 0; }
QPointF ResourceManager::AdditionalLabel_ShadowOffset() const { return QPointF(0, 0); }
quint32 ResourceManager::AdditionalLabel_ShadowColor() const { return 0; }
QPointF ResourceManager::SmartButton_ShadowOffset() const { return QPointF(0, 0); }
quint32 ResourceManager::SmartButton_ShadowColor() const { return 0; }

// Turns a level into an index from 0 to 5 for the per-level picture and icon arrays, which
// therefore need six elements each. A value outside that range, such as 6, is reported and treated
// as 0, so the arrays are never indexed past their end.
int ResourceManager::LevelIndex(Network::SIGNAL_LEVEL level)
{
    const int index = static_cast<int>(level);
    if (index >= 0 && index <= 5)
        return index;
    TOVIK_UNEXPECTED_SWITCH_VALUE(level);
    return 0;
}

const QPixmap& ResourceManager::ConnectionPixmap(Network::SIGNAL_LEVEL level)
{
    const int index = LevelIndex(level);
    // One index picks both the array slot and the file, so a slot cannot receive another level's
    // picture: level 3 uses slot 3 and "Connection3.png".
    return LazyInitPixmap(connectionPixmaps_[index], ResourcePath(QStringLiteral("Connection%1.png").arg(index)));
}

int ResourceManager::FormProgressAnimationPhasesCount() const { return 0; }

const QPixmap& ResourceManager::DefaultInternetTabContentPixmap()
{
    return LazyInitPixmap(defaultInternetTabContent_, Resource("DefaultInternetTabContent.png"));
}

const QIcon& ResourceManager::ConnectedWithLimitsIcon()
{
    return LazyInitIcon(connectedWithLimitsIcon_, Resource("ConnectedWithLimitsIcon.ico"));
}
const QIcon& ResourceManager::MainIcon() { return LazyInitIcon(mainIcon_, Resource("ApplicationIcon.LNT.ico")); }
// Several states from here on share ConnectionIcon0.ico, as does ConnectedIcon for level 0.
// Replacing that file changes them all; to give one state its own icon, change the name in its
// getter, which already has a member of its own.
const QIcon& ResourceManager::ApplicationLaunchingIcon()
{
    return LazyInitIcon(applicationLaunchingIcon_, Resource("ConnectionIcon0.ico"));
}
const QIcon& ResourceManager::DeviceAbsentIcon()
{
    return LazyInitIcon(deviceAbsentIcon_, Resource("ConnectionIcon0.ico"));
}
const QIcon& ResourceManager::ServiceStoppedIcon()
{
    return LazyInitIcon(serviceStoppedIcon_, Resource("ConnectionIcon0.ico"));
}
const QIcon& ResourceManager::ApplicationCorruptedIcon()
{
    return LazyInitIcon(applicationCorruptedIcon_, Resource("ConnectionIcon0.ico"));
}
const QIcon& ResourceManager::PermissionDeniedIcon()
{
    return LazyInitIcon(permissionDeniedIcon_, Resource("ConnectionIcon0.ico"));
}
const QIcon& ResourceManager::SimStateIcon() { return LazyInitIcon(simStateIcon_, Resource("ConnectionIcon0.ico")); }
const QIcon& ResourceManager::SoftwareOffIcon()
{
    return LazyInitIcon(softwareOffIcon_, Resource("ConnectionIcon0.ico"));
}
const QIcon& ResourceManager::ConnectionFailIcon()
{
    return LazyInitIcon(connectionFailIcon_, Resource("ConnectionFailIcon.ico"));
}
const QIcon& ResourceManager::ReadyToConnectIcon()
{
    return LazyInitIcon(readyToConnectIcon_, Resource("ReadyToConnectIcon.ico"));
}
const QIcon& ResourceManager::WaitAutoconnectIcon()
{
    return LazyInitIcon(waitAutoconnectIcon_, Resource("WaitAutoconnectIcon.ico"));
}
const QIcon& ResourceManager::WifiIcon() { return LazyInitIcon(wifiIcon_, Resource("ConnectionIcon0.ico")); }
const QIcon& ResourceManager::NoNetworkIcon() { return LazyInitIcon(noNetworkIcon_, Resource("ConnectionIcon0.ico")); }
const QIcon& ResourceManager::GsmIcon() { return LazyInitIcon(gsmIcon_, Resource("ConnectionIcon0.ico")); }

// The count is ignored and there is a single member for the icon. An overlay that depends on the
// count would need a member for each variant, as the signal levels have.
const QIcon& ResourceManager::TrayOverlayIcon(int /*unreadMessages*/)
{
    return LazyInitIcon(trayOverlayIcon_, Resource("Tray_Overlay.ico"));
}

const QIcon& ResourceManager::ConnectedIcon(Network::SIGNAL_LEVEL level)
{
    // As with the connection pictures, the checked index names both slot and file: level 4 gives
    // slot 4 and "ConnectionIcon4.ico".
    const int index = LevelIndex(level);
    return LazyInitIcon(connectedIcons_[index], ResourcePath(QStringLiteral("ConnectionIcon%1.ico").arg(index)));
}

int ResourceManager::TrayConnectingAnimationPhasesCount() const { return 0; }
int ResourceManager::TrayScanningAnimationPhasesCount() const { return 0; }

// The Russian text comes first here, the reverse of GuiTrayIconUnit::ChooseText. An empty Russian
// text falls back to the English one, but an empty English text is returned as it is.
QString ResourceManager::ChooseByLanguage(const QString& russian, const QString& english) const
{
    return IsRussian() && !russian.isEmpty() ? russian : english;
}

QString ResourceManager::CallCenterPhoneNumberText() const
{
    // Russian users get the number in its domestic form, everyone else the one with the country
    // code.
    return ChooseByLanguage(QLatin1String(kCallCenterDomestic), QLatin1String(kCallCenterInternational));
}

QString ResourceManager::SelfCareUrlValue() const
{
    return ChooseByLanguage(QLatin1String(kSelfCareRussian), QLatin1String(kSelfCareEnglish));
}

// The account does not depend on the language, so there is no pair to choose from.
QString ResourceManager::SkypeNumberText() const { return QLatin1String(kSupportMessengerAccount); }

// Each page has a getter and a member per language; the GetFlash methods at the end choose between
// the two.
const QString& ResourceManager::FlashRequiredHtml_EN()
{
    return LazyInitText(flashRequiredEn_, Resource("FlashRequired_EN.html"));
}
const QString& ResourceManager::FlashRequiredHtml_RU()
{
    return LazyInitText(flashRequiredRu_, Resource("FlashRequired_RU.html"));
}
const QString& ResourceManager::FlashDownloadProgressHtml_EN()
{
    return LazyInitText(flashProgressEn_, Resource("FlashDownloadProgress_EN.html"));
}
const QString& ResourceManager::FlashDownloadProgressHtml_RU()
{
    return LazyInitText(flashProgressRu_, Resource("FlashDownloadProgress_RU.html"));
}
const QString& ResourceManager::FlashDownloadCompleteHtml_EN()
{
    // "Win" is just part of the file's name; no platform check is made here.
    return LazyInitText(flashCompleteEn_, Resource("FlashDownloadComplete_Win_EN.html"));
}
const QString& ResourceManager::FlashDownloadCompleteHtml_RU()
{
    return LazyInitText(flashCompleteRu_, Resource("FlashDownloadComplete_Win_RU.html"));
}
const QString& ResourceManager::FlashDownloadErrorHtml_EN()
{
    return LazyInitText(flashErrorEn_, Resource("FlashDownloadError_EN.html"));
}
const QString& ResourceManager::FlashDownloadErrorHtml_RU()
{
    return LazyInitText(flashErrorRu_, Resource("FlashDownloadError_RU.html"));
}

// Only the getter of the chosen language is called, so the other language's page is not requested.
// Any language but Russian gets the English page. The result is a QString by value, so the
// caller's copy does not depend on the manager's lifetime.
QString ResourceManager::GetFlashRequiredHtml()
{
    return IsRussian() ? FlashRequiredHtml_RU() : FlashRequiredHtml_EN();
}
QString ResourceManager::GetFlashDownloadProgressHtml()
{
    return IsRussian() ? FlashDownloadProgressHtml_RU() : FlashDownloadProgressHtml_EN();
}
QString ResourceManager::GetFlashDownloadCompleteHtml()
{
    return IsRussian() ? FlashDownloadCompleteHtml_RU() : FlashDownloadCompleteHtml_EN();
}
QString ResourceManager::GetFlashDownloadErrorHtml()
{
    return IsRussian() ? FlashDownloadErrorHtml_RU() : FlashDownloadErrorHtml_EN();
}

}
}
