/*
 * Checks which pictures, logo paths and values a resource manager hands out. A test starts with a
 * fresh English instance and reaches it through skin_. Where getters return references to stored
 * entries, comparing addresses tells which entry was chosen, while comparing QImage copies tells
 * what it shows; several tests need both. Misuse leaves a report in asserts_, which the tests take
 * and inspect. The last two tests turn to static priming helpers, which load pictures ahead so
 * that Qt finds them ready.
 */
#include "GuiTest.h"

#include "Localization/LntResourceManager.h"
#include "Localization/ResourceManagerBase.h"

#include <QImage>
#include <QImageReader>
#include <QLabel>
#include <QPixmapCache>
#include <QTextDocument>
#include <QUrl>

using namespace Tovik::Localization;
using namespace Tovik::Network;

namespace {

// The base fixture is set up first and torn down last, so the manager lives wholly inside it. A
// failed ASSERT in SetUp keeps GoogleTest from running the test body, so tests may use skin_
// without checking it.
class LntResourceManagerTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        LntResourceManager::CreateInstance(LANGUAGE_English);
        skin_ = LntResourceManager::GetInstance();
        ASSERT_NE(skin_, nullptr);
    }
    void TearDown() override
    {
        LntResourceManager::DeleteInstance();
        GuiTest::TearDown();
    }

    LntResourceManager* skin_ = nullptr;
};

// Levels 1 to 4 cover 25 percent each, upper bound included: 25 still gives level 1 and 26 gives
// level 2. Level 0 is kept for zero and below, and values over 100, such as 150, stay at level 4.
TEST_F(LntResourceManagerTest, WifiLevelFollowsThePercentByQuarters)
{
    using Level = const QPixmap& (LntResourceManager::*)();
    const struct
    {
        int percent;
        Level level;
        Level large;
    } cases[] = {
        {-5, &LntResourceManager::WifiConnectionPixmapLevel0, &LntResourceManager::WifiConnectionLargePixmapLevel0},
        {0, &LntResourceManager::WifiConnectionPixmapLevel0, &LntResourceManager::WifiConnectionLargePixmapLevel0},
        {1, &LntResourceManager::WifiConnectionPixmapLevel1, &LntResourceManager::WifiConnectionLargePixmapLevel1},
        {25, &LntResourceManager::WifiConnectionPixmapLevel1, &LntResourceManager::WifiConnectionLargePixmapLevel1},
        {26, &LntResourceManager::WifiConnectionPixmapLevel2, &LntResourceManager::WifiConnectionLargePixmapLevel2},
        {50, &LntResourceManager::WifiConnectionPixmapLevel2, &LntResourceManager::WifiConnectionLargePixmapLevel2},
        {51, &LntResourceManager::WifiConnectionPixmapLevel3, &LntResourceManager::WifiConnectionLargePixmapLevel3},
        {75, &LntResourceManager::WifiConnectionPixmapLevel3, &LntResourceManager::WifiConnectionLargePixmapLevel3},
        {76, &LntResourceManager::WifiConnectionPixmapLevel4, &LntResourceManager::WifiConnectionLargePixmapLevel4},
        {150, &LntResourceManager::WifiConnectionPixmapLevel4, &LntResourceManager::WifiConnectionLargePixmapLevel4},
    };
    for (const auto& c : cases) {
        // Taking addresses shows that the percent getter hands out the very entry of the level
        // getter, not a second load of the same file.
        EXPECT_EQ(&skin_->WifiConnectionPixmapLevel(c.percent), &(skin_->*c.level)()) << c.percent;
        EXPECT_EQ(&skin_->WifiConnectionLargePixmapLevel(c.percent), &(skin_->*c.large)()) << c.percent;
    }
    EXPECT_EQ(skin_->WifiConnectionPixmapLevel(76).size(), QSize(117, 90));
}

// Gsm and Edge count as 2g, Umts and HspaPlus as 3g, Lte and Wimax as 4g. Cdma2000, Wifi and
// Ethernet share the None picture with the unknown and limited-service modes.
TEST_F(LntResourceManagerTest, ConnectionModePictureFollowsTheTechnology)
{
    using Picture = const QPixmap& (LntResourceManager::*)();
    const Picture g4 = &LntResourceManager::DeviceConnectionModePixmap_4g;
    const Picture g3 = &LntResourceManager::DeviceConnectionModePixmap_3g;
    const Picture g2 = &LntResourceManager::DeviceConnectionModePixmap_2g;
    const Picture none = &LntResourceManager::DeviceConnectionModePixmap_None;
    const struct
    {
        DEVICE_CONNECTION_MODE mode;
        Picture picture;
    } cases[] = {{DEVICE_CONNECTION_MODE_Gsm, g2}, {DEVICE_CONNECTION_MODE_Edge, g2}, {DEVICE_CONNECTION_MODE_Umts, g3},
        {DEVICE_CONNECTION_MODE_HspaPlus, g3}, {DEVICE_CONNECTION_MODE_Lte, g4}, {DEVICE_CONNECTION_MODE_Wimax, g4},
        {DEVICE_CONNECTION_MODE_Unknown, none}, {DEVICE_CONNECTION_MODE_LimitedService, none},
        {DEVICE_CONNECTION_MODE_Cdma2000, none}, {DEVICE_CONNECTION_MODE_Wifi, none},
        {DEVICE_CONNECTION_MODE_Ethernet, none}};
    for (const auto& c : cases)
        EXPECT_EQ(&skin_->DeviceConnectionModePixmap(c.mode), &(skin_->*c.picture)()) << c.mode;
    EXPECT_EQ(&skin_->DeviceConnectionModeRoamingPixmap(DEVICE_CONNECTION_MODE_Wimax),
        &skin_->DeviceConnectionModeRoamingPixmap_4g());
    EXPECT_EQ(&skin_->DeviceConnectionModeRoamingPixmap(DEVICE_CONNECTION_MODE_Wifi),
        &skin_->DeviceConnectionModeRoamingPixmap_None());
    EXPECT_EQ(skin_->DeviceConnectionModeRoamingPixmap_None().size(), QSize(36, 31));
}

// Renders an icon at a fixed size because QIcon has no equality operator, whereas QImage can be
// compared by content.
QImage Picture(const QIcon& icon) { return icon.pixmap(QSize(32, 32)).toImage(); }

// A number outside the overlay range falls back to entry 0, tried just above it with 10 and below
// it with -3. Entry 9 is still its own and looks different from 0.
TEST_F(LntResourceManagerTest, TrayOverlayAndConnectedIconsShareFilesInSeparateEntries)
{
    EXPECT_NE(&skin_->TrayOverlayIcon(9), &skin_->TrayOverlayIcon(1));
    EXPECT_EQ(&skin_->TrayOverlayIcon(10), &skin_->TrayOverlayIcon(0));
    EXPECT_EQ(&skin_->TrayOverlayIcon(-3), &skin_->TrayOverlayIcon(0));
    EXPECT_NE(Picture(skin_->TrayOverlayIcon(9)), Picture(skin_->TrayOverlayIcon(0)));
    EXPECT_EQ(skin_->TrayOverlayIcon(9).availableSizes().size(), 7);

    // Levels 0 and 1 are two entries that show the same picture, so addresses differ while images
    // match. Levels 4 and 5 also look alike; the step from 1 to 2 is visible.
    EXPECT_NE(&skin_->ConnectedIcon(SIGNAL_LEVEL_0), &skin_->ConnectedIcon(SIGNAL_LEVEL_1));
    EXPECT_EQ(Picture(skin_->ConnectedIcon(SIGNAL_LEVEL_0)), Picture(skin_->ConnectedIcon(SIGNAL_LEVEL_1)));
    EXPECT_EQ(Picture(skin_->ConnectedIcon(SIGNAL_LEVEL_4)), Picture(skin_->ConnectedIcon(SIGNAL_LEVEL_5)));
    EXPECT_NE(Picture(skin_->ConnectedIcon(SIGNAL_LEVEL_1)), Picture(skin_->ConnectedIcon(SIGNAL_LEVEL_2)));
    // The device-absent picture belongs to the SIM state; the device-absent state shows another one.
    EXPECT_EQ(Picture(skin_->DeviceAbsentIcon()), Picture(skin_->SoftwareOffIcon()));
    EXPECT_NE(Picture(skin_->SimStateIcon()), Picture(skin_->DeviceAbsentIcon()));
}

// Valid phases run from 0 to the count minus one. Outside them a getter returns a null pixmap or
// icon and files one report.
TEST_F(LntResourceManagerTest, AnimationsStepThroughTheirPhasesAndRefuseOthers)
{
    for (int phase = 0; phase < skin_->FormScanningAnimationPhasesCount(); ++phase) {
        EXPECT_FALSE(skin_->FormScanningAnimationBitmap(phase).isNull()) << phase;
        EXPECT_FALSE(skin_->ScanningIcon(phase).isNull()) << phase;
    }
    for (int phase = 0; phase < skin_->FormProgressAnimationPhasesCount(); ++phase) {
        EXPECT_EQ(skin_->FormProgressAnimationBitmap(phase).size(), QSize(69, 21)) << phase;
        EXPECT_EQ(skin_->FormProgressAnimationSmallBitmap(phase).size(), QSize(52, 16)) << phase;
        EXPECT_FALSE(skin_->ConnectingIcon(phase).isNull()) << phase;
    }
    EXPECT_NE(skin_->FormProgressAnimationBitmap(0).toImage(), skin_->FormProgressAnimationBitmap(1).toImage());
    EXPECT_EQ(skin_->ConnectionLargePixmap(SIGNAL_LEVEL_5).size(), QSize(71, 71));
    // Has to come before the deliberate misuse below: it proves that valid phases and levels file
    // nothing, so the three reports taken later belong to the three bad calls.
    EXPECT_TRUE(asserts_.IsEmpty());

    EXPECT_TRUE(skin_->FormProgressAnimationBitmap(4).isNull());
    EXPECT_TRUE(skin_->ScanningIcon(-1).isNull());
    EXPECT_TRUE(skin_->ConnectionLargePixmap(static_cast<SIGNAL_LEVEL>(6)).isNull());
    const QStringList reports = asserts_.Take();
    ASSERT_EQ(reports.size(), 3);
    EXPECT_TRUE(reports.at(0).contains(QStringLiteral("Unexpected switch value: 4")));
    EXPECT_TRUE(reports.at(1).contains(QStringLiteral("Unexpected switch value: -1")));
    EXPECT_TRUE(reports.at(2).contains(QStringLiteral("Unexpected switch value: 6")));
}

// The path is worked out from the current language on each call rather than cached, so SetLanguage
// takes effect at once without recreating the manager.
TEST_F(LntResourceManagerTest, LogoFollowsTheLanguageAtEachCall)
{
    EXPECT_EQ(skin_->Form_LogoUrl(), QStringLiteral(":/Resources/Logo_EN.png"));
    skin_->SetLanguage(LANGUAGE_Russian);
    EXPECT_EQ(skin_->Form_LogoUrl(), QStringLiteral(":/Resources/Logo_RU.png"));
    EXPECT_EQ(skin_->Form_LogoUrlSmall(), QStringLiteral(":/Resources/Logo_RU_small.png"));
    // A language value without logo files of its own gets the EN ones. Switching from Russian
    // matters here: had the previous choice simply been kept, the paths would still name RU.
    skin_->SetLanguage(static_cast<LANGUAGE>(7));
    EXPECT_EQ(skin_->Form_LogoUrl(), QStringLiteral(":/Resources/Logo_EN.png"));
    EXPECT_EQ(skin_->Form_LogoUrlSmall(), QStringLiteral(":/Resources/Logo_EN_small.png"));
    // The format strings fill in the way their users expect.
    EXPECT_EQ(skin_->LogoFormat().arg(skin_->Form_LogoUrl()),
        QStringLiteral("<a href=\"navigateOperatorCmd\"><img src=\":/Resources/Logo_EN.png\" /></a>"));
    EXPECT_EQ(skin_->LinkFormat().arg(QStringLiteral("Go"), QStringLiteral("#0880bc")),
        QStringLiteral("<a href=\"#\"><span style=\" text-decoration: underline; color:#0880bc;\">Go</span></a>"));
}

TEST_F(LntResourceManagerTest, CachedValuesAreLoadedOnceAndTheSkinOverridesTheClientCatalogue)
{
    const QPixmap& first = skin_->TabButtonPixmap_Disabled();
    EXPECT_EQ(&first, &skin_->TabButtonPixmap_Disabled());
    EXPECT_EQ(first.toImage(), QPixmap(QStringLiteral(":/Resources/Form_TabButton_Pressed.png")).toImage());
    ResourceManager* client = ResourceManager::GetInstance();
    EXPECT_EQ(client, nullptr); // the forwarder needs the loader, which this program does not use
    asserts_.Take();
    // Going through the base type checks virtual dispatch: code that holds only a ResourceManager
    // must still get the skin's font, button and icon.
    ResourceManager& base = *skin_;
    EXPECT_EQ(base.ApplicationFontFamilyName(), QStringLiteral("SkinNormal"));
    EXPECT_EQ(base.CloseButtonPixmap_Hover().size(), QSize(28, 28));
    EXPECT_EQ(base.MainIcon().availableSizes().size(), 9);
    EXPECT_EQ(base.TrayScanningAnimationPhasesCount(), 6);
    EXPECT_EQ(skin_->ErrorTooltipColor(), 0xFFFFFFFFu);
    EXPECT_DOUBLE_EQ(skin_->DetailedForm_EffectsColorize_Strength(), 0.7);
}

// Creating over an existing instance files a report yet still goes through, leaving the Russian
// one in place. After the test, TearDown calls DeleteInstance once more, so deleting with no
// instance left must be tolerated.
TEST_F(LntResourceManagerTest, ASecondInstanceReplacesTheFirstAndDeleteLeavesNone)
{
    LntResourceManager::CreateInstance(LANGUAGE_Russian);
    const QStringList reports = asserts_.Take();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().contains(QStringLiteral("instance_.isNull()")));
    ASSERT_NE(LntResourceManager::GetInstance(), nullptr);
    EXPECT_EQ(LntResourceManager::GetInstance()->GetLanguage(), LANGUAGE_Russian);
    LntResourceManager::DeleteInstance();
    EXPECT_EQ(LntResourceManager::GetInstance(), nullptr);
    EXPECT_TRUE(asserts_.Take().first().contains(QStringLiteral("!instance_.isNull()")));
}

}

// Priming collects the url() paths of a sheet, quoted or bare and under different properties, and
// returns the pixmaps in sheet order. The missing NoSuch.png is skipped, so three paths give two
// pixmaps.
TEST_F(LntResourceManagerTest, PrimedSheetPicturesAreWhatQtLoadsForTheSheet)
{
    // QPixmapCache is shared by the whole process. Clearing it first rules out hits left by
    // earlier tests, and clearing it at the end keeps these pictures from later ones.
    QPixmapCache::clear();
    const QString divider = QStringLiteral(":/Resources/Header_Divider.png");
    const QString footer = QStringLiteral(":/Resources/Footer_Divider1_Bg.png");
    const QString sheet = QStringLiteral("#Header { background-image: url(%1); }\n"
                                         "#Footer { border-image: url(\"%2\") 0 0 0 0; } #Gone { image: url(:/Resources/NoSuch.png); }")
                              .arg(divider, footer);
    const QList<QPixmap> primed = ResourceManagerBase::PrimeStyleSheetPictures(sheet);
    ASSERT_EQ(primed.size(), 2);
    // Qt's own file loading, as its style sheets use it, takes them from its cache.
    EXPECT_EQ(QPixmap(divider).cacheKey(), primed[0].cacheKey());
    EXPECT_EQ(QPixmap(footer).cacheKey(), primed[1].cacheKey());
    EXPECT_EQ(primed[0].toImage(), QPixmap::fromImage(QImageReader(divider).read()).toImage());
    EXPECT_EQ(primed[1].toImage(), QPixmap::fromImage(QImageReader(footer).read()).toImage());
    // Primed again, nothing is decoded anew.
    EXPECT_EQ(ResourceManagerBase::PrimeStyleSheetPictures(sheet).value(0).cacheKey(), primed[0].cacheKey());
    QPixmapCache::clear();
}

// The plain label is the reference: text and size are equal, so a difference in size hint or
// drawing can come only from priming.
TEST_F(LntResourceManagerTest, APrimedLogoLabelLooksAsQtWouldDrawIt)
{
    const QString text = QStringLiteral("<a href=\"navigateOperatorCmd\"><img src=\":/Resources/Logo_EN.png\" /></a>");
    QLabel primedLabel;
    QLabel plainLabel;
    for (QLabel* label : {&primedLabel, &plainLabel}) {
        label->setText(text);
        label->resize(181, 39);
    }
    const QList<QPixmap> primed = ResourceManagerBase::PrimeRichTextPictures(&primedLabel);
    ASSERT_EQ(primed.size(), 1);
    // For rich text QLabel keeps a QTextDocument among its children, and priming stores the pixmap
    // there as an image resource under the qrc form of the path.
    const auto* document = primedLabel.findChild<QTextDocument*>();
    ASSERT_NE(document, nullptr);
    // Where Qt looks a resource picture up before it reads the file.
    const QVariant resource =
        document->resource(QTextDocument::ImageResource, QUrl(QStringLiteral("qrc:/Resources/Logo_EN.png")));
    EXPECT_EQ(qvariant_cast<QPixmap>(resource).cacheKey(), primed[0].cacheKey());
    EXPECT_EQ(primedLabel.sizeHint(), plainLabel.sizeHint());
    EXPECT_EQ(primedLabel.grab().toImage(), plainLabel.grab().toImage());
    EXPECT_TRUE(ResourceManagerBase::PrimeRichTextPictures(new QLabel(QStringLiteral("plain"), &primedLabel)).isEmpty());
}

