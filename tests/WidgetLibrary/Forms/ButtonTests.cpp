/*
 * Drives Button and SmartButton with synthesized mouse, hover and key events, then checks their
 * state, clicks, captions and pictures. The inner labels are found by object name, so renaming one
 * inside the widgets breaks these tests. Each state has its own fill colour, which lets one pixel
 * tell whose picture is showing. Application activation is a static switch shared by the buttons,
 * so a test that turns it off has to turn it on again.
 */
#include "FormsTest.h"

#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GUI/SmartButton.h"
#include "Screenshot.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <vector>

using Tovik::GUI::Button;
using Tovik::GUI::ButtonBase;
using Tovik::GUI::Label;
using Tovik::GUI::SmartButton;

namespace {

// Delivered directly and at once, so the state has settled on return and the real pointer position
// plays no part.
void Enter(QWidget* widget)
{
    QEvent event(QEvent::Enter);
    QCoreApplication::sendEvent(widget, &event);
}

void Leave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(widget, &event);
}

// A parent that counts the mouse presses that reach it.
class Panel : public QWidget
{
public:
    int presses = 0;

protected:
    // Does not ignore the event, so a press ends here once it has been counted.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// The index follows ButtonBase's states: 0 normal, 1 hover, 2 pressed, 3 disabled. There is no
// range check, so callers must stay within 0 to 3.
QColor StateColor(int state)
{
    static const QColor colors[] = {QColor(30, 110, 200), QColor(20, 90, 170), QColor(20, 70, 140), QColor(70, 70, 70)};
    return colors[state];
}

QPixmap Background(int state) { return FramedPixmap(QSize(30, 30), StateColor(state), QColor(240, 240, 240), 4); }

// Only the blue part of the fill differs between states: 40, 100, 160 and 220.
QPixmap Icon(int state) { return FramedPixmap(QSize(12, 12), QColor(250, 200, 40 + 60 * state), QColor(60, 40, 0)); }

// Takes the seven characters after the first equals sign, so <FONT COLOR=#1e6ec8> gives #1e6ec8.
// The tag comes before the caption, so an equals sign in the caption itself would not matter. An
// empty text gives an invalid colour, which equals none of the expected ones.
QColor CaptionColor(const QLabel* label)
{
    const QString text = label->text();
    const int start = text.indexOf(QLatin1Char('=')) + 1;
    return QColor(text.mid(start, 7));
}

}

// The state machine of every picture button, by the events that drive it.
TEST_F(FormsTest, ButtonStateFollowsMouseEnabledStateAndApplicationActivation)
{
    using Step = std::function<void(ButtonBase&)>;
    const Step enter = [](ButtonBase& b) { Enter(&b); };
    const Step leave = [](ButtonBase& b) { Leave(&b); };
    const Step press = [](ButtonBase& b) { QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5)); };
    const Step releaseInside = [](ButtonBase& b) { QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(5, 5)); };
    // The button is made 100 pixels wide, so x = 500 is well outside it.
    const Step releaseOutside = [](ButtonBase& b) { QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(500, 5)); };
    const Step rightPress = [](ButtonBase& b) { QTest::mousePress(&b, Qt::RightButton, {}, QPoint(5, 5)); };
    const Step rightRelease = [](ButtonBase& b) { QTest::mouseRelease(&b, Qt::RightButton, {}, QPoint(5, 5)); };
    const Step disable = [](ButtonBase& b) { b.setEnabled(false); };
    const Step enable = [](ButtonBase& b) { b.setEnabled(true); };
    const Step hide = [](ButtonBase& b) { b.hide(); };
    // The two activation steps are static calls that reach the button under test without naming
    // it, which is why their argument is unused.
    const Step deactivate = [](ButtonBase&) { ButtonBase::processApplicationDeactivation(); };
    const Step activate = [](ButtonBase&) { ButtonBase::processApplicationActivation(); };
    struct Case
    {
        const char* name;
        QList<Step> steps;
        ButtonBase::BUTTON_STATE state;
        int clicks;
    };
    // A release outside is no click and leaves the button pressed until the pointer leaves.
    // Disabled wins over hover and deactivation, and hiding or deactivating drops a hover. While
    // the application is inactive an enter has no effect, and reactivation does not invent a
    // hover: it takes a new enter.
    const Case cases[] = {
        {"enter", {enter}, ButtonBase::BUTTON_STATE_Hover, 0},
        {"enter, leave", {enter, leave}, ButtonBase::BUTTON_STATE_Normal, 0},
        {"press", {enter, press}, ButtonBase::BUTTON_STATE_Pressed, 0},
        {"press, release inside", {enter, press, releaseInside}, ButtonBase::BUTTON_STATE_Hover, 1},
        {"press, release outside", {enter, press, releaseOutside}, ButtonBase::BUTTON_STATE_Pressed, 0},
        {"release outside, then leave", {enter, press, releaseOutside, leave}, ButtonBase::BUTTON_STATE_Normal, 0},
        {"right button", {enter, rightPress, rightRelease}, ButtonBase::BUTTON_STATE_Hover, 0},
        {"disabled", {enter, disable}, ButtonBase::BUTTON_STATE_Disabled, 0},
        {"disabled: enter and leave", {disable, enter, leave}, ButtonBase::BUTTON_STATE_Disabled, 0},
        {"enabled again", {disable, enable}, ButtonBase::BUTTON_STATE_Normal, 0},
        {"hidden while hovered", {enter, hide}, ButtonBase::BUTTON_STATE_Normal, 0},
        {"application deactivated while hovered", {enter, deactivate}, ButtonBase::BUTTON_STATE_Normal, 0},
        {"enter while the application is inactive", {deactivate, enter}, ButtonBase::BUTTON_STATE_Normal, 0},
        {"enter after reactivation", {deactivate, activate, enter}, ButtonBase::BUTTON_STATE_Hover, 0},
        {"reactivation alone keeps the state", {deactivate, activate}, ButtonBase::BUTTON_STATE_Normal, 0},
        {"deactivation leaves a disabled button", {disable, deactivate}, ButtonBase::BUTTON_STATE_Disabled, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new button for each case, so no state is carried from one to the next.
        Button button;
        button.resize(100, 30);
        // Shown first, because the hide step would otherwise change nothing.
        button.show();
        QSignalSpy clicked(&button, &ButtonBase::clicked);
        for (const Step& step : c.steps)
            step(button);
        EXPECT_EQ(c.state, button.getState());
        EXPECT_EQ(c.clicks, clicked.count());
        // The switch outlives the button. Without this, a case that ends deactivated would make
        // the next button ignore its enter. The checks above use EXPECT, so this line is reached
        // even when they fail.
        ButtonBase::processApplicationActivation();
    }
}

TEST_F(FormsTest, EnabledButtonKeepsItsMouseButADisabledOneLetsItThrough)
{
    Panel panel;
    auto* button = new Button(&panel);
    button->setGeometry(10, 10, 100, 30);
    panel.show();
    // The right button never clicks, but an enabled button still has to swallow its press, or the
    // panel beneath would react to it.
    QTest::mousePress(button, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_EQ(0, panel.presses);
    button->setEnabled(false);
    // Qt passes a mouse press on a disabled widget to its parent, so the panel counts this one.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(1, panel.presses);
}

TEST_F(FormsTest, ButtonShowsThePictureAndColourOfItsState)
{
    Button button;
    button.resize(120, 30);
    QPixmap disabledImage = Background(3);
    // The null fourth picture stands for no disabled picture.
    button.setImage(Background(0), Background(1), Background(2), QPixmap());
    button.setText(QStringLiteral("Connect"), StateColor(0), StateColor(1), StateColor(2));
    button.show();
    auto* caption = button.findChild<QLabel*>(QStringLiteral("TextLabel"));
    auto* image = button.findChild<QLabel*>(QStringLiteral("ImageLabel"));
    ASSERT_NE(nullptr, caption);
    ASSERT_NE(nullptr, image);

    // No disabled picture or colour given: the normal ones.
    button.setEnabled(false);
    EXPECT_EQ(StateColor(0), CaptionColor(caption));
    // (60, 15) is the middle of the 120 × 30 button, well away from the frame.
    EXPECT_EQ(image->pixmap(Qt::ReturnByValue).toImage().pixel(60, 15), QColor(StateColor(0)).rgb());

    // The button is still disabled here, so the new disabled colour has to appear at once, without
    // a change of state.
    button.setText(QStringLiteral("Connect"), StateColor(0), StateColor(1), StateColor(2), QColor(Qt::white));
    EXPECT_EQ(QColor(Qt::white), CaptionColor(caption));
    button.setEnabled(true);
    EXPECT_EQ(StateColor(0), CaptionColor(caption));
    EXPECT_EQ(QSize(120, 30), image->pixmap(Qt::ReturnByValue).size());

    // A state first shown after a resize comes at the size of the moment, its frame kept.
    button.resize(160, 40);
    Enter(&button);
    const QImage hover = image->pixmap(Qt::ReturnByValue).toImage();
    EXPECT_EQ(QSize(160, 40), hover.size());
    // The middle of the 160 × 40 button shows the hover fill, while (1, 1) must still be frame
    // colour.
    EXPECT_EQ(QColor(StateColor(1)).rgb(), hover.pixel(80, 20));
    EXPECT_EQ(QColor(240, 240, 240).rgb(), hover.pixel(1, 1));
    Leave(&button);
    // The normal picture was first made at 120 × 30, so going back to it has to scale it again and
    // not reuse the old size.
    EXPECT_EQ(QSize(160, 40), image->pixmap(Qt::ReturnByValue).size());

    // The enter after the reset proves that the old hover picture and caption are gone too, not
    // merely hidden for the normal state.
    button.reset();
    Enter(&button);
    EXPECT_TRUE(caption->text().isEmpty());
    // The button itself is still shown, so this means that the label was hidden on its own.
    EXPECT_FALSE(image->isVisible());
}

// Pictures given by sources: a state's picture is made when that state is first shown, once, and
// an empty disabled source shows the normal picture; both button kinds and all their pictures.
TEST_F(FormsTest, ButtonsMakeAStatePictureWhenTheStateIsFirstShown)
{
    // Records each picture as it is made, by kind and state, such as image0; both the number and
    // the order of the entries are checked.
    QStringList made;
    auto source = [&made](const char* what, int state) -> Tovik::GUI::PixmapSource {
        // The list is captured by reference, so the buttons holding these sources must not outlive
        // it; they are declared after it and destroyed first.
        return [&made, what, state]() {
            made << QStringLiteral("%1%2").arg(QLatin1String(what)).arg(state);
            return QLatin1String(what) == QLatin1String("image") ? Background(state) : Icon(state);
        };
    };
    auto sources = [&source](const char* what) -> Tovik::GUI::StateSources {
        // The last source is left empty, so the disabled state has no picture of its own.
        return {source(what, 0), source(what, 1), source(what, 2), {}};
    };
    Button button;
    button.resize(120, 30);
    button.setImage(sources("image"));
    button.setIcon(sources("icon"));
    SmartButton smart;
    smart.setRightIcon(sources("right"));
    smart.setLeftIcon(sources("left"));
    button.show();
    // Icons are made as soon as their sources are given, in the order of the calls. The background
    // comes last because it waits for show().
    smart.show();
    // The background picture waits for the button to show.
    EXPECT_EQ(QStringList({"icon0", "right0", "left0", "image0"}), made);

    auto* image = button.findChild<QLabel*>(QStringLiteral("ImageLabel"));
    auto* icon = button.findChild<QLabel*>(QStringLiteral("ImageIcon"));
    ASSERT_NE(nullptr, image);
    ASSERT_NE(nullptr, icon);
    // Cleared so that only pictures made by the hovering below are recorded.
    made.clear();
    // The second round must add nothing, since the pictures from the first are kept.
    for (int round = 0; round < 2; ++round) {
        Enter(&button);
        Enter(&smart);
        Leave(&button);
        Leave(&smart);
    }
    // A smart button asks for its left picture before its right one, whatever the order in which
    // they were set.
    EXPECT_EQ(QStringList({"image1", "icon1", "left1", "right1"}), made);
    EXPECT_EQ(QColor(StateColor(0)).rgb(), image->pixmap(Qt::ReturnByValue).toImage().pixel(60, 15));

    made.clear();
    button.setEnabled(false);
    smart.setEnabled(false);
    // The disabled state falls back to the normal pictures, which exist already, so no source is
    // called.
    EXPECT_TRUE(made.isEmpty());
    EXPECT_EQ(QColor(StateColor(0)).rgb(), image->pixmap(Qt::ReturnByValue).toImage().pixel(60, 15));
    EXPECT_EQ(Icon(0).toImage(), icon->pixmap(Qt::ReturnByValue).toImage());

    // Pictures given as they are replace the sources not yet used.
    button.setImage(Background(3), Background(3), Background(3), Background(3));
    button.setEnabled(true);
    Enter(&button);
    // The hover background now comes from the given picture. The hover icon was made during the
    // rounds above, so its source is not called again either.
    EXPECT_TRUE(made.isEmpty());
    EXPECT_EQ(QColor(StateColor(3)).rgb(), image->pixmap(Qt::ReturnByValue).toImage().pixel(60, 15));
}

// A button out of sight makes no background picture and scales none: the picture of the state it
// is in comes when it shows, at the size it shows at, or when it is drawn without being shown.
TEST_F(FormsTest, AHiddenButtonMakesItsPictureWhenShownOrDrawn)
{
    // Holds bare state numbers here, because only the background has sources in this test.
    QStringList made;
    const auto sources = [&made]() -> Tovik::GUI::StateSources {
        const auto source = [&made](int state) -> Tovik::GUI::PixmapSource {
            return [&made, state]() {
                made << QString::number(state);
                return Background(state);
            };
        };
        // Unlike in the test above, the disabled state has its own source, so a 3 in the list
        // proves that it was used.
        return {source(0), source(1), source(2), source(3)};
    };
    QWidget window;
    window.resize(300, 100);
    auto* button = new Button(&window);
    button->setImage(sources());
    // Two sizes before the window shows: neither makes a picture, and only the second, 120 × 30,
    // may turn up later.
    button->resize(100, 30);
    button->resize(120, 30);
    auto* image = button->findChild<QLabel*>(QStringLiteral("ImageLabel"));
    ASSERT_NE(nullptr, image);
    EXPECT_TRUE(made.isEmpty());
    window.show();
    EXPECT_EQ(QStringList({"0"}), made);
    EXPECT_EQ(QSize(120, 30), image->pixmap(Qt::ReturnByValue).size());

    made.clear();
    // State and size both change out of sight. Showing then makes just the disabled picture, at
    // 140 × 30; pictures for what lay between are never made.
    button->hide();
    button->setEnabled(false);
    button->resize(140, 30);
    EXPECT_TRUE(made.isEmpty());
    button->show();
    EXPECT_EQ(QStringList({"3"}), made);
    const QImage shown = image->pixmap(Qt::ReturnByValue).toImage();
    EXPECT_EQ(QSize(140, 30), shown.size());
    EXPECT_EQ(QColor(StateColor(3)).rgb(), shown.pixel(70, 15));

    Button unshown;
    unshown.resize(120, 30);
    unshown.setImage(sources());
    // grab() paints the button although it was never shown, so painting too has to bring the
    // picture in.
    const QImage drawn = unshown.grab().toImage();
    EXPECT_EQ(QColor(StateColor(0)).rgb(), drawn.pixel(60, 15));
}

TEST_F(FormsTest, ButtonCaptionsAreEscapedBeforeTheyBecomeRichText)
{
    Button button;
    button.setText(QStringLiteral("<b>A & B</b>"), QColor(Qt::black), QColor(Qt::black), QColor(Qt::black));
    auto* caption = button.findChild<QLabel*>(QStringLiteral("TextLabel"));
    // Only the outer tag is markup. The caption's own brackets and ampersand become entities, so
    // they are displayed as typed.
    EXPECT_EQ(QStringLiteral("<FONT COLOR=#000000>&lt;b&gt;A &amp; B&lt;/b&gt;</FONT>"), caption->text());

    SmartButton smart;
    // The caption is split at the line break and each half is escaped and wrapped in its own
    // colour tag: the first label gets <i>x</i> as plain text, the second 1 < 2.
    smart.setText(QStringLiteral("<i>x</i>\n1 < 2"), QColor(Qt::red), QColor(Qt::red), QColor(Qt::red));
    EXPECT_EQ(QStringLiteral("<FONT COLOR=#ff0000>&lt;i&gt;x&lt;/i&gt;</FONT>"),
        smart.findChild<QLabel*>(QStringLiteral("TextLabel"))->text());
    EXPECT_EQ(QStringLiteral("<FONT COLOR=#ff0000>1 &lt; 2</FONT>"),
        smart.findChild<QLabel*>(QStringLiteral("SecondTextLabel"))->text());
}

// A caption's style given on its button holds however the button came under a styled window.
TEST_F(FormsTest, ButtonCaptionTakesTheStyleGivenOnItsButtonUnderAStyledWindow)
{
    // An id selector: it picks the inner label by its object name, not the button that carries the
    // sheet.
    const QString caption = QStringLiteral("#TextLabel { font: 11px; }");
    const struct
    {
        const char* name;
        // Each entry differs only in when the parent, the style and the name are given; the result
        // must be the same.
        std::function<Button*(QWidget* view)> make;
    } cases[] = {
        {"made under the view, then styled",
            [&](QWidget* view) {
                auto* button = new Button(view);
                button->setStyleSheet(caption);
                return button;
            }},
        {"moved under the view, then styled",
            [&](QWidget* view) {
                auto* button = new Button;
                button->setParent(view);
                button->setStyleSheet(caption);
                return button;
            }},
        {"styled, then moved under the view",
            [&](QWidget* view) {
                auto* button = new Button;
                button->setStyleSheet(caption);
                button->setParent(view);
                return button;
            }},
        {"named and styled when made", [&](QWidget* view) { return new Button(view, QStringLiteral("Named"), caption); }},
    };
    for (const auto& c : cases) {
        QWidget window;
        // The rule matches nothing in the window. It is there to put the button under an ancestor
        // with a style sheet of its own, without setting any font that it could inherit.
        window.setStyleSheet(QStringLiteral("#Elsewhere { font: 17px; }"));
        auto* view = new QWidget(&window);
        Button* button = c.make(view);
        button->setGeometry(0, 0, 95, 29);
        window.show();
        // Read after show(), when Qt has polished the widgets and applied the sheets. QFontInfo
        // reports the font really used, not the one asked for.
        EXPECT_EQ(11, QFontInfo(button->findChild<QLabel*>(QStringLiteral("TextLabel"))->font()).pixelSize()) << c.name;
    }
}

// The window's rules for a button's name reach the parts of a button named when it is made.
TEST_F(FormsTest, ButtonNamedWhenMadeTakesTheRulesForItsName)
{
    QWidget window;
    // Needs both names: a TextLabel somewhere inside a widget called Named.
    window.setStyleSheet(QStringLiteral("#Named #TextLabel { font: 13px; }"));
    // The name goes in through the constructor because Qt does not apply style rules again merely
    // because an object name changes later.
    auto* button = new Button(&window, QStringLiteral("Named"), QString());
    button->setGeometry(0, 0, 95, 29);
    window.show();
    EXPECT_EQ(QStringLiteral("Named"), button->objectName());
    EXPECT_EQ(13, QFontInfo(button->findChild<QLabel*>(QStringLiteral("TextLabel"))->font()).pixelSize());
}

TEST_F(FormsTest, SmartButtonSplitsItsCaptionAndAlignsItToItsIcon)
{
    SmartButton button;
    auto* first = button.findChild<Label*>(QStringLiteral("TextLabel"));
    auto* second = button.findChild<Label*>(QStringLiteral("SecondTextLabel"));
    button.setText(QStringLiteral("Connect"), StateColor(0), StateColor(1), StateColor(2));
    // Without a line break the first label takes the whole caption, centred. The second is not
    // skipped: it gets the colour tag round an empty text.
    EXPECT_EQ(Qt::Alignment(Qt::AlignCenter), first->alignment());
    EXPECT_EQ(QStringLiteral("<FONT COLOR=#1e6ec8></FONT>"), second->text());

    button.setText(QStringLiteral("Mobile\nInternet"), StateColor(0), StateColor(1), StateColor(2));
    // With two lines the labels keep the horizontal alignment but differ vertically, top for the
    // first and bottom for the second.
    EXPECT_EQ(Qt::Alignment(Qt::AlignHCenter | Qt::AlignTop), first->alignment());
    EXPECT_EQ(Qt::Alignment(Qt::AlignHCenter | Qt::AlignBottom), second->alignment());
    EXPECT_TRUE(first->text().contains(QStringLiteral(">Mobile<")));
    EXPECT_TRUE(second->text().contains(QStringLiteral(">Internet<")));

    button.setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    button.setLeftIcon(Icon(0), Icon(1), Icon(2), QPixmap());
    // Setting a left icon moves the caption to the left and overrides the alignment chosen before
    // it. A caller who wants another one has to set it after the icon, as the next call does.
    EXPECT_EQ(Qt::Alignment(Qt::AlignLeft | Qt::AlignTop), first->alignment());
    button.setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(Qt::Alignment(Qt::AlignRight | Qt::AlignTop), first->alignment());

    auto* leftLabel = button.findChild<QLabel*>(QStringLiteral("LeftLabel"));
    button.setEnabled(false);
    // No disabled icon was given, so the normal one has to stay.
    EXPECT_EQ(Icon(0).toImage(), leftLabel->pixmap(Qt::ReturnByValue).toImage());
}

// Painted, not only set: the picture labels' style keeps a disabled button's own picture from being
// greyed, for every button of either kind (the labels share that style).
TEST_F(FormsTest, DisabledButtonsDrawTheirPicturesUnchanged)
{
    QWidget window;
    auto* layout = new QHBoxLayout(&window);
    std::vector<QLabel*> labels;
    // Two of each kind, because a style shared between labels has to work for a later button as
    // well as for the first.
    for (int i = 0; i < 2; ++i) {
        auto* button = new Button(&window);
        button->setFixedSize(60, 30);
        button->setIcon(Icon(0), Icon(1), Icon(2), QPixmap());
        layout->addWidget(button);
        labels.push_back(button->findChild<QLabel*>(QStringLiteral("ImageIcon")));
        auto* smart = new SmartButton(&window);
        smart->setFixedSize(60, 30);
        smart->setLeftIcon(Icon(0), Icon(1), Icon(2), QPixmap());
        layout->addWidget(smart);
        labels.push_back(smart->findChild<QLabel*>(QStringLiteral("LeftLabel")));
    }
    window.show();
    // Disabling the window disables the labels through their parents, which is the condition under
    // which Qt's usual style greys a pixmap.
    window.setEnabled(false);
    // The middle of the 12 × 12 icon, so this is fill and not frame.
    const QRgb fill = Icon(0).toImage().pixel(6, 6);
    for (QLabel* label : labels) {
        ASSERT_NE(nullptr, label);
        ASSERT_FALSE(label->isEnabled());
        // A format without transparency, so pixels compare by colour alone.
        const QImage drawn = label->grab().toImage().convertToFormat(QImage::Format_RGB32);
        int fillPixels = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                fillPixels += drawn.pixel(x, y) == fill ? 1 : 0;
        // The icon has 144 pixels, some of them frame. Asking for 64 in the exact fill colour
        // leaves room for the frame, yet greying would change the fill and bring the count down.
        EXPECT_GE(fillPixels, 8 * 8) << label->objectName().toStdString();
    }
}

// Both kinds in their four states, on a dark window, for looking at.
TEST_F(FormsTest, ButtonsInTheirFourStates)
{
    QWidget window;
    window.setObjectName(QStringLiteral("Window"));
    window.setStyleSheet(QStringLiteral("#Window { background: #202830 }"));
    auto* grid = new QGridLayout(&window);
    // In the order of the state numbers, so one index gives the caption, the column and the
    // expected state.
    const char* names[] = {"Normal", "Hover", "Pressed", "Disabled"};
    for (int state = 0; state < 4; ++state) {
        auto* button = new Button(&window);
        button->setFixedSize(140, 36);
        button->setBorders(4, 4, 4, 4);
        // Each button gets all four pictures; what it shows depends only on the events sent after
        // the window is up.
        button->setImage(Background(0), Background(1), Background(2), Background(3));
        button->setIcon(Icon(0), Icon(1), Icon(2), Icon(3));
        button->setIconIndent(6);
        button->setText(QString::fromLatin1(names[state]), QColor(Qt::white), QColor(255, 255, 180),
            QColor(200, 220, 255), QColor(170, 170, 170));
        grid->addWidget(button, 0, state);

        auto* smart = new SmartButton(&window);
        smart->setLeftIcon(Icon(0), Icon(1), Icon(2), Icon(3));
        smart->setRightIcon(Icon(0), Icon(1), Icon(2), Icon(3));
        smart->setText(QString::fromLatin1(names[state]) + QStringLiteral("\nsecond line"), QColor(Qt::white),
            QColor(255, 255, 180), QColor(200, 220, 255), QColor(170, 170, 170));
        smart->setTextAlignment(Qt::AlignCenter);
        smart->setFixedHeight(44);
        grid->addWidget(smart, 1, state);
    }
    window.show();
    for (int state = 0; state < 4; ++state) {
        for (int row = 0; row < 2; ++row) {
            // The cast is unchecked and holds because the grid contains nothing but Button and
            // SmartButton widgets.
            auto* button = static_cast<ButtonBase*>(grid->itemAtPosition(row, state)->widget());
            // Normal needs no step. A press works without an enter before it, so each state is
            // reached by a single action.
            if (state == ButtonBase::BUTTON_STATE_Hover)
                Enter(button);
            else if (state == ButtonBase::BUTTON_STATE_Pressed)
                QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
            else if (state == ButtonBase::BUTTON_STATE_Disabled)
                button->setEnabled(false);
            EXPECT_EQ(state, button->getState());
        }
    }
    // Taken last, so the picture has the states set in the loop above.
    EXPECT_FALSE(SaveScreenshot(&window, QStringLiteral("buttons")).isEmpty());
}

// Reached with Tab (not by a click, which leaves the focus where it was), framed while focused,
// clicked by Return at once and by Space when it is let go; a disabled button takes no key.
TEST_F(FormsTest, ButtonIsReachedAndClickedFromTheKeyboard)
{
    QWidget window;
    // Made before the button because Qt's default tab order follows creation, and Tab in the field
    // must lead to the button.
    auto* field = new QLineEdit(&window);
    field->setObjectName(QStringLiteral("Field"));
    auto* button = new Button(&window);
    button->setGeometry(10, 40, 100, 30);
    button->setImage(Background(0), Background(1), Background(2), Background(3));
    button->setText(QStringLiteral("Connect"), Qt::white, Qt::white, Qt::white);
    window.show();
    // A widget has the keyboard focus only in the active window, so the hasFocus() checks depend
    // on this.
    QApplication::setActiveWindow(&window);
    QSignalSpy clicks(button, &ButtonBase::clicked);

    // Tab focus alone, which is why the click below leaves the focus in the field while still
    // counting.
    EXPECT_EQ(Qt::TabFocus, button->focusPolicy());
    field->setFocus();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(1, clicks.count());
    EXPECT_TRUE(field->hasFocus());
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(button->hasFocus());
    auto* frame = button->findChild<QWidget*>(QStringLiteral("FocusFrame"));
    ASSERT_NE(nullptr, frame);
    EXPECT_TRUE(frame->isVisible());
    // The frame covers the whole button, in the button's own coordinates.
    EXPECT_EQ(button->rect(), frame->geometry());

    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(2, clicks.count());
    // Press and release are sent apart to show that Space clicks on the release: the count stays
    // at 2 while the key is down and becomes 3 when it comes up.
    QTest::keyPress(button, Qt::Key_Space);
    EXPECT_EQ(ButtonBase::BUTTON_STATE_Pressed, button->getState());
    EXPECT_EQ(2, clicks.count());
    QTest::keyRelease(button, Qt::Key_Space);
    EXPECT_EQ(3, clicks.count());
    EXPECT_EQ(ButtonBase::BUTTON_STATE_Normal, button->getState());

    button->setEnabled(false);
    // Sent straight to the button, so it is the button that has to refuse them, whatever has the
    // focus.
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Space);
    EXPECT_EQ(3, clicks.count());
    button->setEnabled(true);
    // Qt takes the focus from a widget that is disabled, so the button needs it back before the
    // frame can be seen to go.
    button->setFocus(Qt::TabFocusReason);
    field->setFocus();
    EXPECT_FALSE(frame->isVisible());
}

// The default button takes the Return a field lets through; a button without that role does not,
// and a hidden or disabled default button clicks nothing.
TEST_F(FormsTest, DefaultButtonTakesTheReturnOfItsWindowsFields)
{
    QWidget window;
    auto* field = new QLineEdit(&window);
    // Made before the default button, so coming first in the window is shown not to be enough to
    // receive the Return.
    auto* other = new Button(&window);
    auto* button = new Button(&window);
    button->setDefault(true);
    window.show();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    QSignalSpy clicks(button, &ButtonBase::clicked);
    QSignalSpy otherClicks(other, &ButtonBase::clicked);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(1, clicks.count());
    EXPECT_EQ(0, otherClicks.count());
    // Disabled for Return, then hidden for the keypad's Enter. Both are covered by the one check
    // that follows: the count must still be 1.
    button->setEnabled(false);
    QTest::keyClick(field, Qt::Key_Return);
    button->setEnabled(true);
    button->hide();
    QTest::keyClick(field, Qt::Key_Enter);
    EXPECT_EQ(1, clicks.count());
    button->show();
    // The button is visible and enabled again, so only the withdrawn role can keep it from
    // clicking.
    button->setDefault(false);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(1, clicks.count());
}
