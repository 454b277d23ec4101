/*
 * Checks the defaults that ResourceManager gives through a test catalogue: logos, pages, colours,
 * icons, style sheet and fonts. Catalogues are built per case for one language, and a derived one
 * shows that an override takes effect through the base class. Addresses of returned references are
 * compared to see that an image or page is loaded once and then reused. The font cases compare
 * what Qt really draws with, since the name asked for may not be installed.
 */
#include "GuiTest.h"

#include "TestCatalogue.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

using namespace Tovik::Localization;
using Tovik::Network::SIGNAL_LEVEL;

namespace {

using Catalogue = TestCatalogue;

// An operator's skin that changes one of several equal colours.
class SkinnedCatalogue : public Catalogue
{
public:
    using Catalogue::Catalogue;
    // Its default equals that of several other colour getters, so changing this one alone shows
    // that they do not depend on each other.
    quint32 ButtonTextColorHover() const override { return 0xFF123456; }
    QString Form_LogoPixmap() override { return QStringLiteral(":/Skin/Logo.png"); }
};

using ResourceManagerTest = GuiTest;

}

TEST_F(ResourceManagerTest, LanguageChoosesLogoPagesAndCallCentreForm)
{
    // Both languages are alive side by side, so the choice must come from each catalogue and not
    // from a shared setting.
    Catalogue english(LANGUAGE_English);
    Catalogue russian(LANGUAGE_Russian);

    // No operator bundle here: the library's own defaults answer, and they load.
    EXPECT_EQ(QStringLiteral(":/Desk.UI/Resources/Logo_EN.png"), english.Form_LogoPixmap());
    EXPECT_EQ(QStringLiteral(":/Desk.UI/Resources/Logo_RU.png"), russian.Form_LogoPixmap());
    // A pixmap built from a path that cannot be loaded is null, so this proves that the resource
    // exists and decodes.
    EXPECT_FALSE(QPixmap(english.Form_LogoPixmap()).isNull());
    EXPECT_EQ(QStringLiteral("<a href=\"navigateOperatorCmd\"><img src=\":/Desk.UI/Resources/Logo_EN.png\" /></a>"),
        english.Form_LogoUrlFormat());

    // Pages are the library's own resources.
    const QString englishPage = english.GetFlashRequiredHtml();
    const QString russianPage = russian.GetFlashRequiredHtml();
    EXPECT_TRUE(englishPage.contains(QStringLiteral("XHTML 1.0 Transitional")));
    EXPECT_TRUE(englishPage.contains(QStringLiteral("click here")));
    EXPECT_TRUE(russianPage.contains(QStringLiteral("нажмите здесь")));
    // The search runs over the raw HTML, where these spaces are written as entities. The same
    // words with plain spaces would not match.
    EXPECT_TRUE(russian.GetFlashDownloadErrorHtml().contains(QStringLiteral("повторить&nbsp;еще&nbsp;раз")));
    EXPECT_TRUE(english.GetFlashDownloadProgressHtml().contains(QStringLiteral("Please&nbsp;wait...")));
    EXPECT_TRUE(russian.GetFlashDownloadCompleteHtml().contains(QStringLiteral("программы&nbsp;установки")));
    // Read once: the same text object on the next call.
    EXPECT_EQ(&english.FlashRequiredHtml_EN(), &english.FlashRequiredHtml_EN());

    // The self-care address is the same in both languages, while the call centre number depends on
    // the language.
    EXPECT_EQ(english.SelfCareUrlValue(), russian.SelfCareUrlValue());
    EXPECT_FALSE(english.SelfCareUrlValue().isEmpty());
    EXPECT_NE(english.CallCenterPhoneNumberText(), russian.CallCenterPhoneNumberText());
    EXPECT_TRUE(english.CallCenterPhoneNumberText().startsWith(QLatin1Char('+')));
}

TEST_F(ResourceManagerTest, DerivedCatalogueChangesOneOfEqualDefaults)
{
    Catalogue plain(LANGUAGE_English);
    SkinnedCatalogue skinned(LANGUAGE_English);
    // Calls through the base type, as client code would make them, so the override is reached by
    // virtual dispatch.
    const ResourceManager& base = skinned;
    // Five getters with the same default value. The skin changes the second of them and must leave
    // the first as it is.
    for (quint32 colour : {plain.ButtonTextColorNormal(), plain.ButtonTextColorHover(), plain.ButtonTextColorPressed(),
             plain.FormColorActive(), plain.InformationalWindow_TextColor()})
        EXPECT_EQ(0xFF00ADEFu, colour);
    EXPECT_EQ(0xFF123456u, base.ButtonTextColorHover());
    EXPECT_EQ(0xFF00ADEFu, base.ButtonTextColorNormal());
    // The link format reads the logo through the virtual getter.
    EXPECT_TRUE(skinned.Form_LogoUrlFormat().contains(QStringLiteral(":/Skin/Logo.png")));
    // The two formats are equal, yet the commands they go with stay distinct.
    EXPECT_EQ(plain.PelkoUrlTextFormat(), plain.SummaryTextFormat());
    EXPECT_EQ(QStringLiteral("navigateOperatorCmd"), plain.PelkoUrlCmdText());
    EXPECT_EQ(QStringLiteral("makeSummaryCmd"), plain.SummaryCmdText());
}

TEST_F(ResourceManagerTest, UnknownSignalLevelIsReportedAndGivesLevelZero)
{
    Catalogue catalogue(LANGUAGE_English);
    // Level zero is fetched first, so that the fallback below can be compared with the same
    // objects by address.
    const QIcon& zero = catalogue.ConnectedIcon(Tovik::Network::SIGNAL_LEVEL_0);
    const QPixmap& zeroPixmap = catalogue.ConnectionPixmap(Tovik::Network::SIGNAL_LEVEL_0);
    // Clears what has been recorded so far, so the counts below cover just the two calls that
    // follow.
    asserts_.Take();
    // Values on both sides of the range are tried, 7 above it and -1 below. Each must return the
    // level zero object itself and be reported once with its number.
    EXPECT_EQ(&zero, &catalogue.ConnectedIcon(static_cast<SIGNAL_LEVEL>(7)));
    EXPECT_EQ(&zeroPixmap, &catalogue.ConnectionPixmap(static_cast<SIGNAL_LEVEL>(-1)));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Unexpected switch value: 7")));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("Unexpected switch value: -1")));
    asserts_.Take();
    // A valid level has its own icon, which shows that the fallback is not simply what every level
    // returns.
    EXPECT_NE(&zero, &catalogue.ConnectedIcon(Tovik::Network::SIGNAL_LEVEL_5));
    asserts_.Take();
}

TEST_F(ResourceManagerTest, EveryDefaultImageAndTheStyleSheetLoadOnce)
{
    Catalogue catalogue(LANGUAGE_Russian);
    using Icon = const QIcon& (ResourceManager::*)();
    // The getters are called through member pointers, so a new default icon needs just one more
    // entry in this list.
    for (Icon icon : {&ResourceManager::ConnectedWithLimitsIcon, &ResourceManager::MainIcon,
             &ResourceManager::ApplicationLaunchingIcon, &ResourceManager::DeviceAbsentIcon,
             &ResourceManager::ServiceStoppedIcon, &ResourceManager::ApplicationCorruptedIcon,
             &ResourceManager::PermissionDeniedIcon, &ResourceManager::SimStateIcon, &ResourceManager::SoftwareOffIcon,
             &ResourceManager::ConnectionFailIcon, &ResourceManager::ReadyToConnectIcon,
             &ResourceManager::WaitAutoconnectIcon, &ResourceManager::WifiIcon, &ResourceManager::NoNetworkIcon,
             &ResourceManager::GsmIcon}) {
        const QIcon& first = (catalogue.*icon)();
        EXPECT_FALSE(first.isNull());
        // The second call must return the same object, so a caller may keep the reference without
        // the icon being loaded anew.
        EXPECT_EQ(&first, &(catalogue.*icon)());
    }
    using Pixmap = const QPixmap& (ResourceManager::*)();
    for (Pixmap pixmap : {&ResourceManager::DefaultWindowPixmap, &ResourceManager::CloseButtonPixmap_Normal,
             &ResourceManager::CloseButtonPixmap_Hover, &ResourceManager::CloseButtonPixmap_Pressed,
             &ResourceManager::DefaultInternetTabContentPixmap})
        EXPECT_FALSE((catalogue.*pixmap)().isNull());
    // Runs over the whole valid range, 0 to 5. The level is streamed into the message because the
    // loop would otherwise hide which one failed.
    for (int level = 0; level <= 5; ++level) {
        EXPECT_FALSE(catalogue.ConnectedIcon(static_cast<SIGNAL_LEVEL>(level)).isNull()) << level;
        EXPECT_FALSE(catalogue.ConnectionPixmap(static_cast<SIGNAL_LEVEL>(level)).isNull()) << level;
    }
    // Different arguments, 0 and 7, lead to the same overlay object.
    EXPECT_EQ(&catalogue.TrayOverlayIcon(0), &catalogue.TrayOverlayIcon(7));
    EXPECT_FALSE(catalogue.TrayOverlayIcon(0).isNull());
    EXPECT_FALSE(QPixmap(catalogue.Form_LogoPixmap()).isNull());
    EXPECT_TRUE(catalogue.VozidStyleSheet().contains(QStringLiteral("QMenu")));
}

TEST_F(ResourceManagerTest, NamedFontFamiliesThatAreMissingAreSubstitutedByDejaVu)
{
    Catalogue catalogue(LANGUAGE_English);
    // Depends on the machine, so the case asks what is installed and does not assume it.
    const QStringList installed = QFontDatabase().families();
    for (const QString& family :
        {catalogue.ApplicationFontFamilyName(), QStringLiteral("Arial"), QStringLiteral("Tahoma")}) {
        // An installed family needs no substitute. On a machine that has all three, the loop
        // passes without checking any of them.
        if (installed.contains(family, Qt::CaseInsensitive))
            continue;
        EXPECT_TRUE(QFont::substitutes(family).contains(QStringLiteral("DejaVu Sans"), Qt::CaseInsensitive))
            << qPrintable(family);
        // The substitute list says what Qt may try, while QFontInfo says which family it settled
        // on, so both are checked.
        EXPECT_EQ(QStringLiteral("DejaVu Sans"), QFontInfo(QFont(family)).family()) << qPrintable(family);
    }
}

// Text without a family of its own is drawn in the desktop's default font. Where this machine lacks
// that family, the default font names one it has, and it draws what the desktop's font drew.
TEST_F(ResourceManagerTest, DefaultFontNamesAnInstalledFamilyThatDrawsTheSame)
{
    // Nothing below reads the catalogue, so it is here for its construction alone.
    Catalogue catalogue(LANGUAGE_English);
    const QStringList installed = QFontDatabase().families();
    // The font the desktop asks for, against the application's default on the next line. They
    // differ in family where the desktop's one is not installed.
    const QFont desktop = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    const QFont application = QGuiApplication::font();
    EXPECT_TRUE(installed.contains(application.family(), Qt::CaseInsensitive)) << qPrintable(application.family());
    // Where the desktop's family is present, the default font must keep its name.
    if (installed.contains(desktop.family(), Qt::CaseInsensitive)) {
        EXPECT_EQ(desktop.family(), application.family());
    }
    EXPECT_EQ(desktop.pointSizeF(), application.pointSizeF());
    // Weights are matched separately, so a family that agrees in the regular face may still lead
    // to another one in bold.
    for (const bool bold : {false, true}) {
        QFont was = desktop;
        QFont is = application;
        was.setBold(bold);
        is.setBold(bold);
        // QFontInfo describes the font really used for drawing, whatever family the QFont names.
        const QFontInfo drew(was);
        const QFontInfo draws(is);
        EXPECT_EQ(drew.family(), draws.family()) << (bold ? "bold" : "");
        // The family alone could agree while the face differs, so the style name is compared too.
        EXPECT_EQ(drew.styleName(), draws.styleName()) << (bold ? "bold" : "");
        EXPECT_EQ(drew.pixelSize(), draws.pixelSize()) << (bold ? "bold" : "");
    }
}

// What a sheet names for a windows font is a family this machine has, and it draws what the windows
// name drew: the same family and the same face, bold or not.
TEST_F(ResourceManagerTest, FamilyNamedForAWindowsFontIsInstalledAndDrawsTheSame)
{
    Catalogue catalogue(LANGUAGE_English);
    const QStringList installed = QFontDatabase().families();
    for (const char* name : {"Verdana", "Arial", "Tahoma", "DejaVu Sans"}) {
        const QString family = QLatin1String(name);
        const QString named = ResourceManager::InstalledFontFamily(family);
        EXPECT_TRUE(installed.contains(named, Qt::CaseInsensitive)) << name << " -> " << qPrintable(named);
        // An installed name must come back unchanged. For example, where Arial is present the
        // answer is Arial, and where it is missing the answer is some family from the installed
        // list.
        if (installed.contains(family, Qt::CaseInsensitive)) {
            EXPECT_EQ(family, named) << name;
        }
        for (const bool bold : {false, true}) {
            QFont windows(family);
            QFont free(named);
            // Both fonts get the same size and weight, so the name is the one thing that differs
            // between them.
            for (QFont* font : {&windows, &free}) {
                // A size in pixels does not depend on the screen's resolution, unlike one in
                // points.
                font->setPixelSize(9);
                font->setBold(bold);
            }
            const QFontInfo was(windows);
            const QFontInfo is(free);
            EXPECT_EQ(was.family(), is.family()) << name << (bold ? " bold" : "");
            EXPECT_EQ(was.styleName(), is.styleName()) << name << (bold ? " bold" : "");
            // Compares the weight that was found, not the one asked for, so a face without a bold
            // form must be missing it on both sides.
            EXPECT_EQ(was.bold(), is.bold()) << name << (bold ? " bold" : "");
        }
    }
}
