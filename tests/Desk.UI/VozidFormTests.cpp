/*
 * Checks the client's window class by what can be observed from outside: window flags, background
 * pictures, grabbed pixels, the icon and a saved screenshot. Most tests run on a fixture derived
 * from OperatorExtensionTest and read the resource catalogue where they need it, while one runs on
 * the plain GuiTest to see a window without any catalogue. Highlighting of the active form is a
 * static setting that outlives a single window, so the fixture switches it back on after each
 * test.
 */
#include "OperatorExtension.h"

#include "GUI/PixmapHelper.h"
#include "GUI/VozidForm.h"

#include "Screenshot.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

using Tovik::GUI::PixmapHelper;
using Tovik::GUI::VozidForm;
using Tovik::Localization::LANGUAGE;
using Tovik::Localization::LANGUAGE_English;
using Tovik::Localization::LANGUAGE_Russian;
using Tovik::Localization::LanguageHelper;
using Tovik::Localization::Localizable;
using Tovik::Localization::LocalizationManager;
using Tovik::Localization::ResourceManager;

namespace {

class VozidFormTest : public OperatorExtensionTest
{
protected:
    void TearDown() override
    {
        // Restored here and not at the end of the test that changes it, so that an early exit from
        // that test cannot pass the setting on to the next one.
        VozidForm::setActiveFormHighlighted(true);
        OperatorExtensionTest::TearDown();
    }

    // One opaque colour all over, so that any tint shows up as a difference in the pixels.
    static QPixmap Background()
    {
        QPixmap pixmap(40, 30);
        pixmap.fill(QColor(0x20, 0x40, 0x60));
        return pixmap;
    }
};

}

TEST_F(VozidFormTest, LockDisablesAndDropsTopmostOnlyOfAVisibleWindow)
{
    VozidForm form(nullptr, QStringLiteral("Form"), QString());
    // The window is still hidden here: locking disables it but leaves the topmost flag alone.
    form.setTopmost(true);
    form.lock(true);
    EXPECT_FALSE(form.isEnabled());
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    form.lock(false);
    EXPECT_TRUE(form.isEnabled());

    form.show();
    form.lock(true);
    EXPECT_FALSE(form.isEnabled());
    EXPECT_FALSE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    // Topmost is asked for while the window is locked, and the flag is looked at only after
    // unlocking, when it has to be there.
    form.setTopmost(true);
    form.lock(false);
    EXPECT_TRUE(form.isEnabled());
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

TEST_F(VozidFormTest, InactiveBackgroundIsTintedOnlyWhileTheActiveFormIsHighlighted)
{
    VozidForm highlighted(nullptr, QStringLiteral("Form"), QString());
    highlighted.setBackground(Background());
    // QPixmap has no comparison by content, so both pictures are converted to images first.
    EXPECT_NE(highlighted.background().toImage(), highlighted.inactiveBackground().toImage());

    VozidForm::setActiveFormHighlighted(false);
    // A second window, set up after the setting has changed; the test says nothing about windows
    // that already had their background.
    VozidForm plain(nullptr, QStringLiteral("Form"), QString());
    plain.setBackground(Background());
    EXPECT_EQ(plain.background().toImage(), plain.inactiveBackground().toImage());
}

// A tiled background is laid out when painted; the window shows what the picture laid out once at
// its size would show, active and inactive, for sizes where the parts repeat a few times or many.
TEST_F(VozidFormTest, TiledBackgroundPaintsThePictureLaidOutAtTheWindowsSize)
{
    // Corners, edges and centre each with a mark of their own, on a background partly transparent.
    QImage image(24, 20, QImage::Format_ARGB32);
    image.fill(QColor(0x20, 0x40, 0x60, 0x80));
    QPainter marks(&image);
    // With borders of 3 and 5 pixels the centre is 18 by 10. Red and green fill two opposite
    // corners, blue and yellow mark the start of the top and left edges, white lies inside the
    // centre. A part that is swapped, shifted or stretched would therefore change the picture.
    marks.fillRect(0, 0, 3, 5, Qt::red);
    marks.fillRect(21, 15, 3, 5, Qt::green);
    marks.fillRect(3, 0, 2, 5, Qt::blue);
    marks.fillRect(0, 5, 3, 2, Qt::yellow);
    marks.fillRect(10, 9, 2, 2, Qt::white);
    marks.end();
    const QPixmap source = QPixmap::fromImage(image);
    const QMargins borders(3, 5, 3, 5);

    // The first size is the picture's own, so nothing repeats. At 61 by 47 the centre has to fill
    // 55 by 37, which is three tiles each way with 1 and 7 pixels left over. At 400 by 300 it
    // fills 394 by 290, which is 21 tiles and 16 pixels across and exactly 29 tiles down.
    for (const QSize& size : {QSize(24, 20), QSize(61, 47), QSize(400, 300)}) {
        VozidForm laidOut(nullptr, QStringLiteral("Form"), QString());
        laidOut.resize(size);
        // The borders come in another order than in QMargins: 3, 3, 5, 5 here stands for the left,
        // top, right and bottom of 3, 5, 3, 5 above.
        laidOut.setBackground(PixmapHelper::ResizePixmapByTiling(source, size, 3, 3, 5, 5));
        VozidForm tiled(nullptr, QStringLiteral("Form"), QString());
        tiled.resize(size);
        tiled.setTiledBackground(source, borders);

        EXPECT_EQ(laidOut.background().toImage(), tiled.background().toImage()) << size.width();
        EXPECT_EQ(laidOut.inactiveBackground().toImage(), tiled.inactiveBackground().toImage()) << size.width();
        // grab() runs the window's own painting, even though the window was never shown, while the
        // two checks above only ask for its pictures.
        EXPECT_EQ(laidOut.grab().toImage(), tiled.grab().toImage()) << size.width();
    }
}

TEST_F(VozidFormTest, CarriesTheClientIconAndAnswersQtCasts)
{
    VozidForm form(nullptr, QStringLiteral("Form"), QString());
    // Equal cache keys mean that the window shares the catalogue's icon and does not hold a
    // rebuilt one.
    EXPECT_EQ(ResourceManager::GetInstance()->MainIcon().cacheKey(), form.windowIcon().cacheKey());
    QObject* object = &form;
    EXPECT_STREQ("Tovik::GUI::VozidForm", object->metaObject()->className());
    // Localizable is a base beside QObject and may lie at another address inside the form, so the
    // expected pointer comes from a static_cast.
    EXPECT_EQ(static_cast<Localizable*>(&form), qobject_cast<Localizable*>(object));
    // The interface is looked up by its identifier string, which has no Tovik prefix.
    EXPECT_NE(nullptr, object->qt_metacast("Localization::Localizable"));
}

TEST_F(GuiTest, VozidFormWithoutOperatorLibraryHasNoIcon)
{
    VozidForm form(nullptr, QStringLiteral("Form"), QString());
    EXPECT_TRUE(form.windowIcon().isNull());
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("instance_.isNull()")));
    asserts_.Take();
}

TEST_F(VozidFormTest, ScreenshotOfAClientWindowInBothLanguages)
{
    for (const LANGUAGE language : {LANGUAGE_English, LANGUAGE_Russian}) {
        // A catalogue of the language, as the client makes it at its start.
        ResourceManager::CreateInstance(language);
        // Both catalogues are replaced before their pointers are fetched and before the form is
        // made, so nothing in this round refers to those of the previous language.
        LocalizationManager::ResetInstance(language);
        ResourceManager* resources = ResourceManager::GetInstance();
        LocalizationManager* texts = LocalizationManager::GetInstance();

        VozidForm form(nullptr, QStringLiteral("Form"), QString());
        form.setStyleSheet(resources->VozidStyleSheet());
        form.setBackground(resources->DefaultWindowPixmap());
        form.setFixedSize(resources->DefaultWindowPixmap().size());
        const QColor text = QColor::fromRgba(resources->MainWindow_TextColor());
        // name() gives the colour as #rrggbb, so the alpha value of the catalogue's colour does
        // not reach the style sheet.
        const QString colour = QStringLiteral("color: %1;").arg(text.name());

        // The labels are children of the form and are deleted with it at the end of each round.
        auto* logo = new QLabel(&form);
        logo->setText(resources->Form_LogoUrlFormat());
        logo->move(12, 8);
        auto* close = new QLabel(&form);
        close->setPixmap(resources->CloseButtonPixmap_Normal());
        close->move(form.width() - 28, 14);
        auto* signal = new QLabel(&form);
        signal->setPixmap(resources->ConnectionPixmap(Tovik::Network::SIGNAL_LEVEL_4));
        signal->move(40, 90);
        auto* title = new QLabel(texts->MainWindow_ReadyToConnectView_TitleFormat().arg(QStringLiteral("4G")), &form);
        title->setStyleSheet(colour + QStringLiteral("font-size: 16pt; font-weight: bold;"));
        title->move(120, 92);
        auto* additional = new QLabel(texts->MainWindow_ReadyToConnectView_AdditionalText(), &form);
        additional->setStyleSheet(colour);
        additional->move(120, 124);
        auto* button = new QLabel(texts->CloseButtonText(), &form);
        button->setStyleSheet(
            colour + QStringLiteral("border: 1px solid white; border-radius: 4px; padding: 4px 18px;"));
        button->move(form.width() - 110, form.height() - 48);
        // Done after the style sheets are set, because font size, border and padding all change
        // the size a label needs.
        for (QLabel* label : {title, additional, button})
            label->adjustSize();

        form.show();
        // The active window's picture, not the tinted one of an inactive window.
        QApplication::setActiveWindow(&form);
        EXPECT_TRUE(form.isActiveWindow());
        EXPECT_FALSE(
            SaveScreenshot(&form, QStringLiteral("vozid_form_") + LanguageHelper::GetLanguageName(language)).isEmpty());
        // Nothing runs past the window's right edge.
        for (QLabel* label : {title, additional, button})
            EXPECT_LE(label->geometry().right(), form.width()) << qPrintable(label->text());
    }
}
