/*
 * Tests the countdown view that waits before connecting by itself, together with the view shown
 * after a failed connection. A test sets the moment to connect through a state property, and the
 * countdown is read back from the label's text. The moment is taken from the wall clock while the
 * counting runs on the simulated one, so starting values are checked as a pair and later ones
 * relative to the first.
 */
#include "LntViewFixture.h"

#include "GUI/Button.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "System/DateTime.h"

#include <QLabel>

using namespace Tovik;
using namespace Tovik::GuiUnits;

namespace {

class LntWaitViewsTest : public LntViewTest
{
protected:
    void SetUp() override
    {
        // The base must run first: it provides the tree in which App.Actions is looked up.
        LntViewTest::SetUp();
        GuiUnitsTree::Root()[QStringLiteral("App.Actions")].AddChildUnit(
            new GuiActionUnit(QStringLiteral("Connect"), log_.Unit(QStringLiteral("Connect"))));
    }
    void ConnectIn(int seconds)
    {
        const System::DateTime at(System::DateTime::Now().GetValue() + seconds);
        Set("TimeToStartConnecting", QVariant::fromValue(at));
    }
    // The seconds the countdown shows; -1 when it shows none.
    static int Count()
    {
        const QString text = Child<QLabel>(kDetailed, "WaitAutoconnectView", "AutoconnectTextLabel")->text();
        const QString prefix = QStringLiteral("Autoconnecting: ");
        // "Autoconnecting: 5" gives 5. The prefix is the English text, so this works only before a
        // switch to Russian.
        return text.startsWith(prefix) ? text.mid(prefix.size()).toInt() : -1;
    }
};

// The wall clock may pass a second between the test's "now" and the view's, hence the range.
TEST_F(LntWaitViewsTest, CountsDownEverySecondWhileCurrentAndStopsAtOne)
{
    // Making the widget first lets the moment arrive at a view that already exists; the next test
    // sets the moment before the view is activated.
    Widget(kDetailed, "WaitAutoconnectView");
    ConnectIn(5);
    Activate(kDetailed, "WaitAutoconnectView");
    const int first = Count();
    EXPECT_TRUE(first == 5 || first == 4) << first;
    Tick(999);
    EXPECT_EQ(Count(), first);
    Tick(1);
    EXPECT_EQ(Count(), first - 1);
    // From 4 or 3, ten more seconds would run well below zero, so a result of 1 shows that the
    // count holds there.
    for (int i = 0; i < 10; ++i)
        Tick(1000);
    EXPECT_EQ(Count(), 1);

    Deactivate(kDetailed, "WaitAutoconnectView");
    ConnectIn(60); // a new moment restarts the count, shown or not
    const int restarted = Count();
    EXPECT_TRUE(restarted == 60 || restarted == 59) << restarted;
    for (int i = 0; i < 3; ++i)
        Tick(1000);
    EXPECT_EQ(Count(), restarted); // inactive: nothing counts
    Activate(kDetailed, "WaitAutoconnectView");
    // The three seconds that passed while inactive are taken off on activation: 60 becomes 57.
    EXPECT_EQ(Count(), restarted - 3); // refreshed at once
}

TEST_F(LntWaitViewsTest, APastMomentShowsNoCountAndScreenshottingFreezesIt)
{
    ConnectIn(-5);
    Activate(kDetailed, "WaitAutoconnectView");
    // With the moment five seconds gone, the label lacks the countdown prefix.
    EXPECT_EQ(Count(), -1);
    Deactivate(kDetailed, "WaitAutoconnectView");

    Set("IsScreenshotting", true);
    ConnectIn(30);
    const int shown = Count();
    Activate(kDetailed, "WaitAutoconnectView");
    // Five seconds would take a running count from 30 to 25.
    Tick(5000);
    EXPECT_EQ(Count(), shown);
}

TEST_F(LntWaitViewsTest, ConnectRunsTheActionOnce)
{
    ConnectIn(30);
    Activate(kDetailed, "WaitAutoconnectView");
    Child<GUI::Button>(kDetailed, "WaitAutoconnectView", "ConnectButton")->click();
    EXPECT_EQ(log_.Names(), QStringList({"Connect"}));
}

TEST_F(LntWaitViewsTest, ScreenshotsInBothLanguages)
{
    // A name longer than its place, over the pale bars of a weak signal.
    Set("NetworkName", QStringLiteral("Lunetra Mobile Partner Roaming"));
    Set("SignalLevel", 1);
    ConnectIn(42);
    // Set before activation so that the number stays the same in the pictures of both languages.
    Set("IsScreenshotting", true);
    Activate(kDetailed, "WaitAutoconnectView");
    EXPECT_EQ(Child<QLabel>(kDetailed, "ConnectionFailView", "TitleLabel")->text(),
        QStringLiteral("Network<br>connection<br>failure"));
    for (const char* id : {"WaitAutoconnectView", "ConnectionFailView"})
        EXPECT_TRUE(Shot(kDetailed, id, QLatin1String(id) + QStringLiteral("_en")));
    SwitchLanguage(Localization::LANGUAGE_Russian);
    for (const char* id : {"WaitAutoconnectView", "ConnectionFailView"})
        EXPECT_TRUE(Shot(kDetailed, id, QLatin1String(id) + QStringLiteral("_ru")));
}

}
