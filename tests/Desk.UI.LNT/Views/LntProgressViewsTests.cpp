/*
 * Drives the progress views on simulated time and reads back the frame, picture or title that each
 * one shows. One table holds the expected numbers and texts, and two of the tests loop over it
 * while the others pick single views by name. A test activates a view, moves the clock with Tick
 * and asks Frame where the animation stands. The detailed and the compact window hold separate
 * copies of a view, so a path needs both the window and the id. State properties such as
 * SignalLevel are written through Set and reach the views from there.
 */
#include "LntViewFixture.h"

#include "GUI/Label.h"
#include "GUI/ProgressAnimationLabel.h"
#include "GuiUnits/Executable.h"
#include "Localization/ResourceManager.h"

#include <QLabel>

using namespace Tovik;
using Tovik::GUI::ProgressAnimationLabel;
using Tovik::GuiUnits::Executable;

namespace {

// What is expected of one view: its id in the tree, the time between frames, the number of frames
// before the cycle repeats, the widget's width, and the title in both languages as UTF-8 with the
// line break written in.
struct ProgressView
{
    const char* id;
    int intervalMs;
    int frames;
    int width;
    const char* english;
    const char* russian;
};

const ProgressView kProgressViews[] = {
    {"TurningOnView", 300, 4, 303, "Turning on<br>device", "Включение<br>устройства"},
    {"TurningOffView", 300, 4, 303, "Turning off<br>device", "Выключение<br>устройства"},
    {"ScanningView", 200, 6, 303, "Network scanning", "Поиск сети"},
    {"ObtainingIpView", 300, 4, 330, "Obtaining<br>IP address", "Получение<br>IP-адреса"},
    {"ConnectingView", 300, 4, 303, "Connecting<br>to network", "Подключение<br>к сети"},
    {"DisconnectingView", 300, 4, 303, "Disconnecting<br>from network", "Отключение<br>от сети"},
    {"WifiTurningOnView", 300, 4, 303, "Turning on<br>Wi-Fi", "Включение<br>Wi-Fi"},
    {"WifiTurningOffView", 300, 4, 303, "Turning off<br>Wi-Fi", "Выключение<br>Wi-Fi"},
};

using LntProgressViewsTest = LntViewTest;

// Gives -1 when the view has no widget or no such label, so a missing icon fails a comparison with
// a frame number instead of crashing the test.
int Frame(const char* window, const char* id)
{
    auto* icon = LntViewTest::Child<ProgressAnimationLabel>(window, id, "ProgressIcon");
    return icon != nullptr ? icon->frameIndex() : -1;
}

// The frames move one per interval while the view is current, cycle, stop on deactivation and
// start again from the first frame.
TEST_F(LntProgressViewsTest, AnimateOnTheirIntervalOnlyWhileCurrent)
{
    for (const ProgressView& view : kProgressViews) {
        SCOPED_TRACE(view.id);
        Activate(kDetailed, view.id);
        EXPECT_EQ(Frame(kDetailed, view.id), 0);
        // One millisecond short of the interval must change nothing; the next Tick(1) completes
        // it. For 300 ms that is 299 and then 300.
        Tick(view.intervalMs - 1);
        EXPECT_EQ(Frame(kDetailed, view.id), 0);
        Tick(1);
        EXPECT_EQ(Frame(kDetailed, view.id), 1);
        // The view already stands at frame 1, so with 4 frames the ticks for i = 2, 3 and 4 lead
        // to frames 2, 3 and back to 0.
        for (int i = 2; i <= view.frames; ++i)
            Tick(view.intervalMs);
        EXPECT_EQ(Frame(kDetailed, view.id), 0); // round the cycle
        // Moves off frame 0 before stopping, so a view that froze can be told from one that was
        // reset: it keeps 1 through three more intervals, and only the next activation brings 0.
        Tick(view.intervalMs);
        Deactivate(kDetailed, view.id);
        Tick(view.intervalMs * 3);
        EXPECT_EQ(Frame(kDetailed, view.id), 1);
        Activate(kDetailed, view.id);
        EXPECT_EQ(Frame(kDetailed, view.id), 0);
        Deactivate(kDetailed, view.id);
        EXPECT_EQ(Widget(kDetailed, view.id)->size(), QSize(view.width, 130));
        // Working with the detailed copy must not build the widget of its compact twin.
        EXPECT_FALSE(View(kCompact, view.id)->IsWidgetCreated());
    }
}

TEST_F(LntProgressViewsTest, CopiesAnimateApartAndActionsMoveOnlyTheirOwn)
{
    // The action has to cope with a view that has no widget yet; the compact copy activated below
    // still starts at frame 0.
    Executable::Execute(QStringLiteral("App.CompactForm.MainViews.ConnectingView.Actions.OnProgress")); // no widget
    Activate(kDetailed, "ConnectingView");
    Tick(300);
    Activate(kCompact, "ConnectingView");
    EXPECT_EQ(Frame(kCompact, "ConnectingView"), 0);
    Tick(300);
    // The detailed copy has run for 600 ms and the compact one for the last 300 ms, hence 2 and 1.
    EXPECT_EQ(Frame(kDetailed, "ConnectingView"), 2);
    EXPECT_EQ(Frame(kCompact, "ConnectingView"), 1);

    Deactivate(kDetailed, "ConnectingView");
    Executable::Execute(QStringLiteral("App.DetailedForm.MainViews.ConnectingView.Actions.OnProgress"));
    // The action steps the frame by hand even though the view is inactive: 2 becomes 3.
    EXPECT_EQ(Frame(kDetailed, "ConnectingView"), 3);
    Executable::Execute(QStringLiteral("App.DetailedForm.MainViews.ConnectingView.Actions.ResetProgress"));
    EXPECT_EQ(Frame(kDetailed, "ConnectingView"), 0);
    EXPECT_EQ(Frame(kCompact, "ConnectingView"), 1);
}

TEST_F(LntProgressViewsTest, ScreenshottingAtActivationKeepsTheFirstFrame)
{
    Set("IsScreenshotting", true);
    Activate(kDetailed, "ScanningView");
    // Five intervals of 200 ms would leave a running six-frame animation at frame 5. A full cycle
    // of 1200 ms would end on 0 and prove nothing.
    Tick(1000);
    EXPECT_EQ(Frame(kDetailed, "ScanningView"), 0);
    Deactivate(kDetailed, "ScanningView");

    // Set while running, it waits for the next activation.
    Set("IsScreenshotting", false);
    Activate(kDetailed, "ScanningView");
    Set("IsScreenshotting", true);
    Tick(200);
    EXPECT_EQ(Frame(kDetailed, "ScanningView"), 1);
}

TEST_F(LntProgressViewsTest, ConnectionViewsFollowTheSignalLevelShownOrNot)
{
    Localization::ResourceManager* skin = Localization::ResourceManager::GetInstance();
    auto picture = [](const char* id) {
        // Equal cache keys mean the label holds the very pixmap the resource manager gave out, so
        // no pixels need comparing.
        return LntViewTest::Child<QLabel>(kDetailed, id, "ConnectionIcon")->pixmap(Qt::ReturnByValue).cacheKey();
    };
    Set("SignalLevel", 3);
    EXPECT_EQ(picture("ObtainingIpView"), skin->ConnectionPixmap(Network::SIGNAL_LEVEL(3)).cacheKey());
    Set("SignalLevel", 5); // none of them is current
    for (const char* id : {"ObtainingIpView", "ConnectingView", "DisconnectingView"})
        EXPECT_EQ(picture(id), skin->ConnectionPixmap(Network::SIGNAL_LEVEL(5)).cacheKey()) << id;
    // These two do not follow the signal level and keep the picture for level 0.
    for (const char* id : {"TurningOnView", "ScanningView"})
        EXPECT_EQ(picture(id), skin->ConnectionPixmap(Network::SIGNAL_LEVEL(0)).cacheKey()) << id;
}

TEST_F(LntProgressViewsTest, TitlesFollowTheLanguageAndTheAnimationGoesOn)
{
    Set("SignalLevel", 4);
    for (const ProgressView& view : kProgressViews) {
        auto* title = Child<GUI::Label>(kDetailed, view.id, "AdditionalTextLabel");
        ASSERT_NE(title, nullptr) << view.id;
        EXPECT_EQ(title->text(), QString::fromUtf8(view.english)) << view.id;
        EXPECT_TRUE(Shot(kDetailed, view.id, QLatin1String(view.id) + QStringLiteral("_en")));
    }
    Activate(kDetailed, "ConnectingView");
    Tick(300);
    // The switch comes in the middle of the animation: frame 1 must survive it, and the next
    // interval must lead to 2.
    SwitchLanguage(Localization::LANGUAGE_Russian);
    EXPECT_EQ(Frame(kDetailed, "ConnectingView"), 1);
    Tick(300);
    EXPECT_EQ(Frame(kDetailed, "ConnectingView"), 2);
    Deactivate(kDetailed, "ConnectingView");
    for (const ProgressView& view : kProgressViews) {
        auto* title = Child<GUI::Label>(kDetailed, view.id, "AdditionalTextLabel");
        EXPECT_EQ(title->text(), QString::fromUtf8(view.russian)) << view.id;
        EXPECT_TRUE(Shot(kDetailed, view.id, QLatin1String(view.id) + QStringLiteral("_ru")));
    }
}

}
