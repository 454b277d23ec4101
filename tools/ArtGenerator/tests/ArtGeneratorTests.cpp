#include "ArtManifest.h"
#include "ArtPainter.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

#include <gtest/gtest.h>

using namespace Tovik::Art;

namespace {

TEST(ArtManifestTest, ReadsEveryFieldOfALine)
{
    ArtItem item;
    bool isItem = false;
    QString error;
    ASSERT_TRUE(
        ParseManifestLine(QStringLiteral("  Icons/A.ico  spinner 16,24x24,32  2/6  USB~modem #8000ADEF #FFFFFF opaque"),
            item, isItem, error))
        << qPrintable(error);
    ASSERT_TRUE(isItem);
    EXPECT_EQ(item.path, QStringLiteral("Icons/A.ico"));
    EXPECT_EQ(item.kind, ArtKind::Spinner);
    EXPECT_EQ(item.sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}}));
    EXPECT_EQ(item.frame, 2);
    EXPECT_EQ(item.frames, 6);
    EXPECT_EQ(item.label, QStringLiteral("USB modem"));
    EXPECT_EQ(item.foreground.rgba(), 0x8000ADEFu);
    EXPECT_EQ(item.background.rgba(), 0xFFFFFFFFu);
    EXPECT_TRUE(item.opaque);
    EXPECT_TRUE(item.IsIcon());
}

TEST(ArtManifestTest, RefusesMalformedLines)
{
    const char* const bad[] = {
        "A.png fill 10x10 - -",                     // too few fields
        "A.png blob 10x10 - - #FFFFFFFF #FFFFFFFF", // unknown kind
        "A.png fill 10x0 - - #FFFFFFFF #FFFFFFFF",  // empty size
        "A.png fill 10,12 - - #FFFFFFFF #FFFFFFFF", // a PNG with two sizes
        "A.ico fill 300 - - #FFFFFFFF #FFFFFFFF",   // beyond the ICO limit
        "A.ico fill 16x8 - - #FFFFFFFF #FFFFFFFF",  // not square
        "A.png fill 10 6/6 - #FFFFFFFF #FFFFFFFF",  // frame past the last
        "A.png fill 10 - - red #FFFFFFFF",          // colour by name
        "../A.png fill 10 - - #FFFFFFFF #FFFFFFFF", // leaves the output folder
        "/tmp/A.png fill 10 - - #FFFFFFFF #FFFFFFFF",
        "A.png fill 10 - - #FFFFFFFF #FFFFFFFF shiny",
        "A.png pictogram 18x54 - rocket #FF585858 #00000000", // no such pictogram
        "A.png pictogram 18x54 - - #FF585858 #00000000",
    };
    for (const char* line : bad) {
        ArtItem item;
        bool isItem = true;
        QString error;
        EXPECT_FALSE(ParseManifestLine(QString::fromLatin1(line), item, isItem, error)) << line;
        EXPECT_FALSE(error.isEmpty()) << line;
    }
}

TEST(ArtManifestTest, SkipsCommentsAndNamesTheFaultyLine)
{
    QList<ArtItem> items;
    QString error;
    EXPECT_TRUE(ParseManifest(QStringLiteral("# c\n\nA.png fill 4 - - #FFFFFFFF #FF000000\n"), items, error));
    EXPECT_EQ(items.size(), 1);
    items.clear();
    EXPECT_FALSE(ParseManifest(QStringLiteral("A.png fill 4 - - #FFFFFFFF #FF000000\nB.png\n"), items, error));
    EXPECT_TRUE(error.startsWith(QStringLiteral("line 2:"))) << qPrintable(error);
}

TEST(ArtPainterTest, EveryKindFillsItsSize)
{
    for (ArtKind kind : {ArtKind::Fill, ArtKind::Tile, ArtKind::Flat, ArtKind::Dots, ArtKind::Bars, ArtKind::Spinner,
             ArtKind::Badge, ArtKind::Logo, ArtKind::Bubble, ArtKind::Pictogram}) {
        ArtItem item;
        item.kind = kind;
        item.frame = 1;
        item.frames = 4;
        item.label = kind == ArtKind::Pictogram ? QStringLiteral("settings") : QStringLiteral("4G+");
        item.foreground = Qt::white;
        item.background = Qt::blue;
        const QImage image = Paint(item, QSize(37, 21));
        EXPECT_EQ(image.size(), QSize(37, 21));
        EXPECT_TRUE(image.hasAlphaChannel());
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) != 0;
        EXPECT_TRUE(drawn) << int(kind);
    }
}

// Each pictogram is its own shape, neither empty nor a filled block, drawn only inside the square
// centred on its picture (at most 24 px), with the rest left clear for the button under it.
TEST(ArtPainterTest, PictogramsAreDistinctShapesInsideTheirCentredSquare)
{
    struct Case
    {
        QSize size;
        QRect square;
    } cases[] = {{{18, 54}, {1, 19, 16, 16}}, {{38, 55}, {7, 15, 24, 24}}};
    for (const Case& c : cases) {
        QList<QImage> drawn;
        for (const QString& name : PictogramNames()) {
            SCOPED_TRACE(name.toStdString() + " at " + std::to_string(c.size.width()));
            ArtItem item;
            item.kind = ArtKind::Pictogram;
            item.label = name;
            item.foreground = QColor(QStringLiteral("#FF585858"));
            item.background = Qt::transparent;
            const QImage image = Paint(item, c.size);
            int inked = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (qAlpha(image.pixel(x, y)) == 0)
                        continue;
                    ASSERT_TRUE(c.square.contains(x, y)) << x << "," << y;
                    inked += qAlpha(image.pixel(x, y)) > 127;
                }
            }
            const int area = c.square.width() * c.square.height();
            // A bar is the slightest shape; anything less is no pictogram.
            EXPECT_GT(inked, area / 12);
            EXPECT_LT(inked, area * 3 / 4);
            for (const QImage& other : qAsConst(drawn))
                EXPECT_NE(image, other);
            drawn.append(image);
        }
    }
}

// On a background the pictogram is a button: the fill kind's panel, left as it is around a centred
// square of four sevenths of the short side, with the pictogram inside that square; an icon's
// square is three quarters of its side, and a large picture's is not held to the 24 px of a bare
// pictogram.
TEST(ArtPainterTest, PictogramOnABackgroundIsAFillPanelWithTheShapeInItsMiddle)
{
    struct Case
    {
        const char* path;
        QSize size;
        QRect square;
    } cases[] = {{"A.png", {28, 28}, {6, 6, 16, 16}}, {"A.png", {37, 37}, {8, 8, 21, 21}},
        {"A.png", {60, 30}, {21, 6, 17, 17}}, {"A.png", {112, 75}, {35, 16, 42, 42}},
        {"A.ico", {16, 16}, {2, 2, 12, 12}}, {"A.ico", {22, 22}, {3, 3, 16, 16}}};
    for (const Case& c : cases) {
        ArtItem panel;
        panel.path = QLatin1String(c.path);
        panel.kind = ArtKind::Fill;
        panel.foreground = QColor(QStringLiteral("#FFFFFFFF"));
        panel.background = QColor(QStringLiteral("#FF004F72"));
        const QImage button = Paint(panel, c.size);
        for (const QString& name : PictogramNames()) {
            SCOPED_TRACE(name.toStdString() + " at " + std::to_string(c.size.width()));
            ArtItem item = panel;
            item.kind = ArtKind::Pictogram;
            item.label = name;
            const QImage image = Paint(item, c.size);
            int changed = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    if (image.pixel(x, y) == button.pixel(x, y))
                        continue;
                    ASSERT_TRUE(c.square.contains(x, y)) << x << "," << y;
                    ++changed;
                }
            }
            EXPECT_GT(changed, c.square.width() * c.square.height() / 12);
        }
    }
}

TEST(ArtPainterTest, TileRepeatsAlongItsLongSide)
{
    ArtItem item;
    item.kind = ArtKind::Tile;
    item.foreground = Qt::black;
    item.background = Qt::white;
    const QImage strip = Paint(item, QSize(40, 6));
    for (int y = 0; y < strip.height(); ++y)
        EXPECT_EQ(strip.pixel(0, y), strip.pixel(39, y)) << y;
    const QImage column = Paint(item, QSize(3, 30));
    for (int x = 0; x < column.width(); ++x)
        EXPECT_EQ(column.pixel(x, 0), column.pixel(x, 29)) << x;
}

// The windows stretch the bubble between an unstretched left border of eight columns and one
// column at the right: every column there is alike, and the pointer's tip is at the left edge.
TEST(ArtPainterTest, BubblePointsLeftAndStretchesWithoutASeam)
{
    ArtItem item;
    item.kind = ArtKind::Bubble;
    item.foreground = Qt::white;
    item.background = QColor(QStringLiteral("#FFC02828"));
    const QImage bubble = Paint(item, QSize(13, 23));
    for (int x = 8; x < bubble.width(); ++x)
        for (int y = 0; y < bubble.height(); ++y)
            ASSERT_EQ(bubble.pixel(8, y), bubble.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(item.background.rgba(), bubble.pixel(10, 11));
    EXPECT_GT(qAlpha(bubble.pixel(1, 11)), 0);
    EXPECT_EQ(0, qAlpha(bubble.pixel(1, 0)));
    EXPECT_EQ(0, qAlpha(bubble.pixel(1, 22)));
}

TEST(ArtPainterTest, FlatBackgroundIsOneColourSoNoSeamShowsWhenTiled)
{
    ArtItem item;
    item.kind = ArtKind::Flat;
    item.foreground = Qt::black;
    item.background = QColor(QStringLiteral("#FF00ADEF"));
    const QImage image = Paint(item, QSize(25, 42));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ASSERT_EQ(image.pixel(x, y), item.background.rgba()) << x << "," << y;
}

TEST(ArtPainterTest, OpaqueItemHasNoAlpha)
{
    ArtItem item;
    item.foreground = Qt::black;
    item.background = Qt::gray;
    item.opaque = true;
    EXPECT_FALSE(Paint(item, QSize(8, 8)).hasAlphaChannel());
}

// Written and read back as the client reads it, a picture keeps every pixel and its alpha; one of
// few colours is written with a colour table (a bit a pixel for one or two), one of more than 256
// as it is.
TEST(PngFormTest, ReadsBackTheSamePixels)
{
    QImage few(40, 30, QImage::Format_ARGB32);
    few.fill(qRgba(0, 79, 114, 255));
    few.setPixel(0, 0, qRgba(0, 0, 0, 0));
    few.setPixel(39, 29, qRgba(200, 100, 50, 128));
    QImage opaque(40, 30, QImage::Format_RGB32);
    opaque.fill(qRgb(234, 246, 251));
    QImage two = few;
    two.setPixel(39, 29, qRgba(0, 79, 114, 255));
    QImage many(40, 30, QImage::Format_ARGB32);
    for (int y = 0; y < many.height(); ++y)
        for (int x = 0; x < many.width(); ++x)
            many.setPixel(x, y, qRgba(x * 6, y * 8, 7, 255));
    const struct
    {
        const char* name;
        QImage image;
        QImage::Format form;
    } cases[] = {{"few colours, some clear", few, QImage::Format_Indexed8},
        {"one opaque colour", opaque, QImage::Format_Mono}, {"two colours", two, QImage::Format_Mono},
        {"many colours", many, QImage::Format_ARGB32}};
    for (const auto& c : cases) {
        const QImage form = ForPng(c.image);
        EXPECT_EQ(form.format(), c.form) << c.name;
        QByteArray png;
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        ASSERT_TRUE(QImageWriter(&out, "png").write(form)) << c.name;
        QBuffer in(&png);
        in.open(QIODevice::ReadOnly);
        const QImage read = QImageReader(&in, "png").read();
        EXPECT_EQ(read.hasAlphaChannel(), c.image.hasAlphaChannel()) << c.name;
        EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), c.image.convertToFormat(QImage::Format_ARGB32))
            << c.name;
    }
}

TEST(IcoEncoderTest, QtReadsEveryImageBackWithItsPixels)
{
    const QList<int> sizes{16, 18, 24, 64, 256};
    QList<QImage> images;
    for (int s : sizes) {
        QImage image(s, s, QImage::Format_ARGB32);
        image.fill(qRgba(10, 20, 30, 255));
        image.setPixel(0, 0, qRgba(200, 100, 50, 255)); // top-left: catches a row order mix-up
        image.setPixel(s - 1, s - 1, qRgba(0, 0, 0, 0));
        images.append(image);
    }
    QByteArray ico = EncodeIco(images);
    QBuffer buffer(&ico);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    ASSERT_EQ(reader.imageCount(), sizes.size());
    for (int i = 0; i < sizes.size(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage read = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(read.size(), QSize(sizes.at(i), sizes.at(i)));
        EXPECT_EQ(read.pixel(0, 0), qRgba(200, 100, 50, 255)) << sizes.at(i);
        EXPECT_EQ(read.pixel(1, 0), qRgba(10, 20, 30, 255)) << sizes.at(i);
        EXPECT_EQ(qAlpha(read.pixel(sizes.at(i) - 1, sizes.at(i) - 1)), 0) << sizes.at(i);
    }
}

TEST(IcoEncoderTest, RefusesImagesBeyond256)
{
    EXPECT_TRUE(EncodeIco({QImage(257, 257, QImage::Format_ARGB32)}).isEmpty());
}

}
