/*
 * Checks the pictures, fonts, style sheet and page template that the skin reads from Qt's resource
 * system. What should be there comes from the art manifest, read from disk, from the skin's and
 * client's macro lists, expanded here into file names and texts, and from literals in the tests.
 * Small helpers turn a bare name into a resource path or content, and each test opens what it
 * needs for itself. The font test alone changes application state, and it unregisters each font
 * when done with it.
 */
#include "GuiTest.h"

#include "ArtManifest.h"
#include "Localization/LntLocalizationManagerTexts.h"
#include "Localization/LntResourceTable.h"
#include "Localization/LntRussianLocalizationManagerTexts.h"
#include "Localization/LocalizationManagerTexts.h"
#include "Localization/RussianLocalizationManagerTexts.h"
#include "Localization/ResourceManager.h"

#include <QFile>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QImageReader>
#include <QRawFont>
#include <QRegularExpression>

#include <algorithm>

using Tovik::Art::ArtItem;

namespace {

// Gives the operator's path: "Desk.css" becomes ":/Resources/Desk.css". The client's defaults lie
// under ":/Desk.UI/Resources/" and are written out where needed.
QString Resource(const QString& name) { return QStringLiteral(":/Resources/") + name; }

// The checks are EXPECT and not ASSERT, because ASSERT returns without a value and so can't be
// used in a function that returns one. After a failure the caller gets whatever was parsed so far.
QList<ArtItem> ManifestItems()
{
    QFile file(QStringLiteral(LNT_ART_MANIFEST));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QList<ArtItem> items;
    QString error;
    EXPECT_TRUE(Tovik::Art::ParseManifest(QString::fromUtf8(file.readAll()), items, error)) << qPrintable(error);
    return items;
}

// Both bundles are registered here, in whatever order the loader chose: the operator's file wins
// where both hold one, the client library's default fills what the operator leaves out.
TEST(LntResourceBundleTest, OperatorPathFirstClientDefaultSecond)
{
    using Tovik::Localization::ResourceManager;
    // The last row is a name that neither bundle holds: the answer is then the operator's path,
    // not an empty string.
    const struct
    {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Desk.css", ":/Resources/Desk.css"},
        {"Logo_EN.png", ":/Resources/Logo_EN.png"},
        {"DefaultInternetTabContent.png", ":/Desk.UI/Resources/DefaultInternetTabContent.png"},
        {"ConnectedWithLimitsIcon.ico", ":/Desk.UI/Resources/ConnectedWithLimitsIcon.ico"},
        {"NoSuchPicture.png", ":/Resources/NoSuchPicture.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ResourceManager::ResourcePath(QLatin1String(c.name)), QLatin1String(c.expected)) << c.name;

    // The operator's style sheet, not the client's default, reaches the windows.
    QFile operatorCss(Resource(QStringLiteral("Desk.css")));
    // Named by its full path, because a lookup by bare name gives the operator's file.
    QFile defaultCss(QStringLiteral(":/Desk.UI/Resources/Desk.css"));
    ASSERT_TRUE(operatorCss.open(QIODevice::ReadOnly));
    ASSERT_TRUE(defaultCss.open(QIODevice::ReadOnly));
    EXPECT_NE(operatorCss.readAll(), defaultCss.readAll());
}

// Every picture of the manifest is in the bundle with its size, and every icon with its image set.
TEST(LntResourceBundleTest, EveryPictureOfTheManifestIsThereWithItsSizes)
{
    // The sum below means 188 pictures in the manifest. The total is fixed, so adding or removing
    // a picture has to change it too.
    const QList<ArtItem> items = ManifestItems();
    // With the style sheet, the page template and the three fonts: the whole bundle.
    EXPECT_EQ(items.size() + 5, 193);
    for (const ArtItem& item : items) {
        QImageReader reader(Resource(item.path));
        ASSERT_TRUE(reader.canRead()) << qPrintable(item.path);
        if (item.IsIcon()) {
            // Asserted before the loop, which uses the manifest's indexes to jump to images. The
            // order counts as well: image i must have the i-th size.
            ASSERT_EQ(reader.imageCount(), item.sizes.size()) << qPrintable(item.path);
            for (int i = 0; i < item.sizes.size(); ++i) {
                ASSERT_TRUE(reader.jumpToImage(i));
                const QImage image = reader.read();
                EXPECT_EQ(image.size(), item.sizes.at(i)) << qPrintable(item.path) << " image " << i;
                EXPECT_TRUE(image.hasAlphaChannel()) << qPrintable(item.path);
            }
        } else {
            // A picture that is not an icon has one image, so only the first size of its item is
            // compared.
            const QImage image = reader.read();
            EXPECT_EQ(image.size(), item.sizes.first()) << qPrintable(item.path);
            // The alpha channel is there exactly where some pixel is not opaque, never for an opaque item.
            const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
            // The scan works on the ARGB32 copy, where a picture without an alpha channel reads as
            // 255 everywhere. Both loops stop at the first pixel below 255.
            bool anyClear = false;
            for (int y = 0; y < argb.height() && !anyClear; ++y)
                for (int x = 0; x < argb.width() && !anyClear; ++x)
                    anyClear = qAlpha(argb.pixel(x, y)) != 255;
            // Works both ways: a picture with an alpha channel but only opaque pixels fails just
            // like the opposite case.
            EXPECT_EQ(image.hasAlphaChannel(), anyClear) << qPrintable(item.path);
            EXPECT_FALSE(item.opaque && anyClear) << qPrintable(item.path);
        }
    }
}

// The views and forms stretch the error bubble between its first eight columns and its last: it is
// one colour (a pointer, no glyph on it) and every column from the eighth on is alike, so no seam
// shows however wide its text makes it.
TEST(LntResourceBundleTest, ErrorBubbleIsOneColourAndStretchesWithoutASeam)
{
    const QImage bubble = QImage(Resource(QStringLiteral("ErrorTooltip.png"))).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(bubble.isNull());
    // The reference colour is taken at the right edge, halfway down, which lies in the part that
    // gets stretched. It has to be fully opaque to serve as the reference.
    const QRgb body = bubble.pixel(bubble.width() - 1, bubble.height() / 2);
    ASSERT_EQ(qAlpha(body), 255);
    for (int y = 0; y < bubble.height(); ++y) {
        for (int x = 0; x < bubble.width(); ++x) {
            // Partly transparent pixels, such as smoothed edges, are left out of the colour
            // comparison.
            if (qAlpha(bubble.pixel(x, y)) == 255) {
                ASSERT_EQ(body, bubble.pixel(x, y)) << x << "," << y;
            }
            // Columns count from zero, so 0 to 7 are the eight fixed ones and 8 is the first that
            // stretches. Each row is compared with itself only; rows may differ from one another.
            if (x >= 8) {
                ASSERT_EQ(bubble.pixel(8, y), bubble.pixel(x, y)) << x << "," << y;
            }
        }
    }
}

TEST(LntResourceBundleTest, IconsHoldTheSevenStateSizesAndTheApplicationIconNine)
{
    // The lists are compared in order, so the manifest must name the sizes from the smallest up,
    // as here.
    const QList<QSize> state{{16, 16}, {18, 18}, {20, 20}, {22, 22}, {24, 24}, {32, 32}, {64, 64}};
    const QList<QSize> application{
        {16, 16}, {24, 24}, {32, 32}, {40, 40}, {44, 44}, {48, 48}, {64, 64}, {128, 128}, {256, 256}};
    for (const ArtItem& item : ManifestItems()) {
        if (!item.IsIcon())
            continue;
        EXPECT_EQ(item.sizes, item.path == QLatin1String("ApplicationIcon.LNT.ico") ? application : state)
            << qPrintable(item.path);
    }
    // Asks Qt itself, and not the manifest, how many sizes the icon file offers.
    EXPECT_EQ(QIcon(Resource(QStringLiteral("ApplicationIcon.LNT.ico"))).availableSizes().size(), 9);
}

// The skin's operations name only files that the bundle holds.
TEST(LntResourceBundleTest, EveryFileTheSkinNamesIsInTheBundle)
{
    QStringList named;
// The skin's lists call one of these macros for each entry. This one takes entries that give a
// bare file name.
#define TOVIK_TEST_FILE(Name, File) named << QStringLiteral(File);
// These entries hold a full path. The prefix of 12 characters is cut, so ":/Resources/Logo_EN.png"
// becomes "Logo_EN.png", and Resource() can add it again below.
#define TOVIK_TEST_PATH(Name, Path) named << QString(QStringLiteral(Path)).mid(int(qstrlen(":/Resources/")));
// Expands to nothing, so entries that name no file are passed over.
#define TOVIK_TEST_NONE(Name, Value)
    // The macros are matched by position: files first, paths fourth. The lower bound on the count
    // below catches lists that expand to little or nothing, with which the loop would pass
    // unnoticed.
    TOVIK_LNT_RESOURCES_HEAD(TOVIK_TEST_FILE, TOVIK_TEST_NONE, TOVIK_TEST_NONE, TOVIK_TEST_PATH, TOVIK_TEST_NONE)
    TOVIK_LNT_RESOURCES_BODY(TOVIK_TEST_FILE, TOVIK_TEST_NONE, TOVIK_TEST_NONE, TOVIK_TEST_PATH, TOVIK_TEST_NONE)
    TOVIK_LNT_RESOURCES_TAIL(TOVIK_TEST_FILE, TOVIK_TEST_NONE, TOVIK_TEST_NONE, TOVIK_TEST_PATH, TOVIK_TEST_NONE)
    EXPECT_GT(named.size(), 150);
    for (const QString& file : qAsConst(named))
        EXPECT_TRUE(QFile::exists(Resource(file))) << qPrintable(file);
}

// Every character of the client's catalogues, English and Russian.
QVector<uint> CatalogueCharacters()
{
    // Texts are joined first and split into characters later, so a character outside the basic
    // plane becomes one code point and not two halves.
    QString all;
#define TOVIK_TEST_TEXT(Name, Text) all += QString::fromUtf8(Text);
    TOVIK_CLIENT_TEXTS(TOVIK_TEST_TEXT)
    TOVIK_CLIENT_RUSSIAN_TEXTS(TOVIK_TEST_TEXT)
    TOVIK_LNT_REPLACED_TEXTS(TOVIK_TEST_TEXT)
    TOVIK_LNT_TEXTS(TOVIK_TEST_TEXT)
    TOVIK_LNT_RUSSIAN_TEXTS(TOVIK_TEST_TEXT)
#undef TOVIK_TEST_TEXT
    QVector<uint> characters = all.toUcs4();
    // Sorting has to come first, because std::unique only drops equal neighbours.
    std::sort(characters.begin(), characters.end());
    characters.erase(std::unique(characters.begin(), characters.end()), characters.end());
    return characters;
}

TEST(LntResourceBundleTest, FontsRegisterUnderTheirFamiliesInOrder)
{
    const QVector<uint> characters = CatalogueCharacters();
    // Shows that the Russian texts are in the set and were decoded as UTF-8; without them the
    // glyph check below would prove little.
    ASSERT_TRUE(characters.contains(0x041F)); // П
    struct
    {
        const char* file;
        const char* family;
        bool bold;
    } fonts[] = {{"skinnormal.ttf", "SkinNormal", false}, {"skinmedium.ttf", "SkinMedium", false},
        {"skinbold.ttf", "SkinBold", true}};
    for (const auto& font : fonts) {
        // Returns -1 when the font can't be loaded, and otherwise the id that is needed to remove
        // it again.
        const int id = QFontDatabase::addApplicationFont(Resource(QString::fromLatin1(font.file)));
        ASSERT_GE(id, 0) << font.file;
        EXPECT_EQ(QFontDatabase::applicationFontFamilies(id), QStringList{QString::fromLatin1(font.family)});
        const QString family = QString::fromLatin1(font.family);
        const QStringList styles = QFontDatabase().styles(family);
        // With exactly one style, the first one used below is the only one.
        ASSERT_EQ(styles.size(), 1) << font.family;
        // The medium font is expected to report the normal weight too: it is told apart by its
        // family name, not by a weight.
        EXPECT_EQ(QFontDatabase().weight(family, styles.first()), font.bold ? int(QFont::Bold) : int(QFont::Normal))
            << font.family << " " << qPrintable(styles.first());
        // The file itself holds every character the skin's texts use, in both languages, and Greek
        // (a font's metrics would also answer for the system's fallback fonts).
        QFile file(Resource(QString::fromLatin1(font.file)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        // The size of 12 is needed to build the font object but has no bearing on which characters
        // it holds.
        const QRawFont raw(file.readAll(), 12);
        ASSERT_TRUE(raw.isValid()) << font.file;
        for (uint c : characters) {
            // Line breaks and other control characters occur in the texts but need no glyph.
            if (c < 0x20)
                continue;
            EXPECT_TRUE(raw.supportsCharacter(c)) << font.file << " U+" << std::hex << c;
        }
        // U+03A9, the capital omega, stands for the Greek letters, which the catalogue check does
        // not cover.
        EXPECT_TRUE(raw.supportsCharacter(0x03A9u)) << font.file;
        QFontDatabase::removeApplicationFont(id);
    }
}

// A file that does not open is reported and gives an empty string, so the caller's own checks
// still run.
QString ResourceText(const char* name)
{
    QFile file(Resource(QString::fromLatin1(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return QString::fromUtf8(file.readAll());
}

TEST(LntResourceBundleTest, StyleSheetHoldsItsActiveRulesInOrder)
{
    const QByteArray raw = ResourceText("Desk.css").toLatin1();
    EXPECT_FALSE(raw.contains("\n") && !raw.contains("\r\n"));
    // The cast is needed because plain char may be signed: a byte such as 0xE9 would then be
    // negative and pass as below 0x80.
    for (char c : raw)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80u);
    // The active rules: what is left without the comments.
    QString css = QString::fromLatin1(raw).remove(
        QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    // Captures the selector and the body, both free of braces. It has to run on the text without
    // comments, or rules that are commented out would count as active.
    const QRegularExpression rule(QStringLiteral("([^{}]+)\\{([^{}]*)\\}"));
    QStringList rules;
    for (auto it = rule.globalMatch(css); it.hasNext();) {
        const auto match = it.next();
        QStringList declarations;
        // The blank left between the last semicolon and the closing brace is not a declaration, so
        // pieces that are empty after trimming are dropped.
        for (const QString& d : match.captured(2).split(QLatin1Char(';'), Qt::SkipEmptyParts))
            if (!d.trimmed().isEmpty())
                declarations << d.trimmed();
        // Brings each rule to one form: line breaks in the selector fold to single spaces, while a
        // declaration is only trimmed and keeps its inner spacing. A body of "color:red;" over
        // several lines ends as "{ color:red }".
        rules << match.captured(1).simplified() + QStringLiteral(" { ") + declarations.join(QStringLiteral("; "))
                + QStringLiteral(" }");
    }
    // The order is part of the check, since of two equally specific rules the later one wins. In
    // type selectors "--" is how Qt style sheets write the "::" of a C++ namespace.
    const QStringList expected{
        "#MainFormClass Tovik--GUI--SmartButton #TextLabel { font: 13px }",
        "#MainFormClass #TitleLabel, #MainFormClass Tovik--GUI--ProgressLabel { color:rgb(255,255,255); font: 18px }",
        "#MainFormClass #AdditionalTextLabel { color:rgb(0,79,114); font: 13px }",
        "#MainFormWaitAutoconnectViewClass #AdditionalTextValueLabel { color:rgb(0,79,114); font: 13px }",
        "#MainFormServiceStoppedViewClass > #TitleLabel, #MainFormInitViewClass > #TitleLabel, "
        "#MainFormApplicationCorruptedViewClass > #TitleLabel, #MainFormDeviceAbsentViewClass > #TitleLabel { "
        "color:rgb(255,255,255); font: 18px }",
        "#UpdateFormProgressViewClass #ProgressBar { background-color: rgb(255, 255, 255); border: 1px solid rgb(184, "
        "184, 184) }",
        "#UpdateFormProgressViewClass #ProgressBar::chunk { background-image: url(:/Resources/ProgressChunk.png); "
        "width: 11px }",
    };
    EXPECT_EQ(rules, expected);
}

TEST(LntResourceBundleTest, PageTemplateHasOnePlaceholderForItsScript)
{
    QFile file(Resource(QStringLiteral("plugin_install_template.html")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Kept as bytes, because the mark at the start and the line ends are part of what is checked.
    const QByteArray raw = file.readAll();
    // The UTF-8 byte order mark must be the first thing in the file.
    EXPECT_TRUE(raw.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(raw.contains("<script type=\"text/javascript\" src=\"%1\"></script>\r\n"));
    // QString::arg() replaces every occurrence of the lowest marker, so a second "%1" would get
    // the script's address as well.
    EXPECT_EQ(raw.count("%1"), 1);
    EXPECT_FALSE(raw.contains("%2"));
    EXPECT_TRUE(raw.contains("return init();"));
}

}
