/*
 * Checks the exact sequence of calls that one tab switch sets off. The fixture builds a window in
 * the units tree whose property watcher, four tab events and two tab units all write to one
 * CallLog, so a single ordered list shows how events, hooks and the property change interleave.
 * Steps() turns that log into strings and empties it, so a comparison covers just the switches
 * made since the previous one. The later tests take away one piece at a time: the hooks, the tab's
 * unit, the window's properties.
 */
#include "GuiTest.h"

#include "GuiUnits/DetailedMainWindow/Tabs/DetailedTabUnit.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/TabHelper.h"

#include <QLabel>

using namespace Tovik::GuiUnits;
using Tovik::GuiUnits::DetailedMainWindow::Tabs::DetailedTabUnit;

namespace {

// The events carry a tab's full tree path while the property holds the bare id, so both forms turn
// up in the expected lists.
const QString kWindow = QStringLiteral("App.DetailedForm");
const QString kSettings = QStringLiteral("App.DetailedForm.Tabs.SettingsTab");
const QString kAbout = QStringLiteral("App.DetailedForm.Tabs.AboutTab");

// A tab unit whose four hooks do nothing but log under the unit's own id, such as
// "SettingsTab.OnActivating". The hooks have no arguments, so Steps() prints them without
// parentheses.
class RecordingTab : public DetailedTabUnit
{
public:
    RecordingTab(const QString& id, CallLog& log)
        : DetailedTabUnit(id)
        , activating_(log.Typed<>(id + QStringLiteral(".OnActivating")))
        , activated_(log.Typed<>(id + QStringLiteral(".OnActivated")))
        , deactivating_(log.Typed<>(id + QStringLiteral(".OnDeactivating")))
        , deactivated_(log.Typed<>(id + QStringLiteral(".OnDeactivated")))
    {
    }
    void OnActivating() override { activating_(); }
    void OnActivated() override { activated_(); }
    void OnDeactivating() override { deactivating_(); }
    void OnDeactivated() override { deactivated_(); }

protected:
    QWidget* CreateWidget() override { return new QLabel(GetId()); }

private:
    Tovik::System::Delegate<void()> activating_, activated_, deactivating_, deactivated_;
};

class TabHelperTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        GuiUnitsTreeNode& window = GuiUnitsTree::Root()[kWindow];
        // Added before the watcher, which hangs below this unit's own Events node. The tree owns
        // the unit; properties_ is a borrowed pointer for CurrentTab().
        properties_ = new GuiPropertiesUnit(QStringLiteral("Properties"));
        window.AddChildUnit(properties_);
        // Logs the property's name and its new value, for example CurrentTab(CurrentTab,AboutTab).
        window[QStringLiteral("Properties.Events.PropertyChanged")].AddChildUnit(new GuiPropertyChangeUnit(
            QStringLiteral("Watch"), QStringLiteral("CurrentTab"), log_.Unit(QStringLiteral("CurrentTab"))));
        for (const char* event : {"TabUnitDeactivating", "TabUnitDeactivated", "TabUnitActivating", "TabUnitActivated"})
            window[QStringLiteral("Events.") + QLatin1String(event)].AddChildUnit(
                new GuiActionUnit(QStringLiteral("Log"), log_.Unit(QLatin1String(event))));
        window[QStringLiteral("Tabs")].AddChildUnit(new RecordingTab(QStringLiteral("SettingsTab"), log_));
        window[QStringLiteral("Tabs")].AddChildUnit(new RecordingTab(QStringLiteral("AboutTab"), log_));
    }

    // "name(arguments)" per call since the last look.
    QStringList Steps()
    {
        QStringList steps;
        for (const CallLog::Call& call : log_.Calls()) {
            QStringList args;
            for (const QVariant& arg : call.args)
                args.append(arg.toString());
            // An empty argument still counts as one, so clearing the tab reads
            // "CurrentTab(CurrentTab,)" with nothing after the comma.
            steps.append(args.isEmpty() ? call.name : call.name + QLatin1Char('(') + args.join(',') + QLatin1Char(')'));
        }
        log_.Clear();
        return steps;
    }

    // Reads the stored value from the unit and not from the log, so it also tells what the
    // property holds when no change was raised.
    QString CurrentTab() const { return properties_->GetPropertyVariant(QStringLiteral("CurrentTab")).toString(); }

    GuiPropertiesUnit* properties_ = nullptr;
};

// Leaving a tab puts its two hooks between the window's two events. The list is built from
// kSettings and has to stay below it, because objects at namespace scope are initialised in the
// order of their definitions.
const QStringList kLeaveSettings{
    "TabUnitDeactivating(" + kSettings + ")",
    "SettingsTab.OnDeactivating",
    "SettingsTab.OnDeactivated",
    "TabUnitDeactivated(" + kSettings + ")",
};

// The counterpart of kLeaveSettings for the tab being entered: id names the hooks, path is the
// argument of the events.
QStringList Enter(const QString& id, const QString& path)
{
    return {
        "TabUnitActivating(" + path + ")", id + ".OnActivating", id + ".OnActivated", "TabUnitActivated(" + path + ")"};
}

}

TEST_F(TabHelperTest, SwitchRunsEventsHooksAndPropertyChangeInOrder)
{
    // The first call on a window has no old tab: only the activation half.
    TabHelper::SetCurrentTab(kWindow, QStringLiteral("SettingsTab"));
    EXPECT_EQ(QStringList{"CurrentTab(CurrentTab,SettingsTab)"} + Enter("SettingsTab", kSettings), Steps());

    TabHelper::SetCurrentTab(kWindow, QStringLiteral("AboutTab"));
    QStringList leaveSettings = kLeaveSettings;
    // The property changes between the two halves: after the old tab has been left and before the
    // new one is entered.
    leaveSettings.append("CurrentTab(CurrentTab,AboutTab)");
    EXPECT_EQ(leaveSettings + Enter("AboutTab", kAbout), Steps());
    EXPECT_EQ(QStringLiteral("AboutTab"), CurrentTab());

    // The current tab again: left and entered again, the unchanged property raises nothing.
    TabHelper::SetCurrentTab(kWindow, QStringLiteral("AboutTab"));
    const QStringList leaveAbout{"TabUnitDeactivating(" + kAbout + ")", "AboutTab.OnDeactivating",
        "AboutTab.OnDeactivated", "TabUnitDeactivated(" + kAbout + ")"};
    EXPECT_EQ(leaveAbout + Enter("AboutTab", kAbout), Steps());

    // An empty id only leaves the old tab.
    TabHelper::SetCurrentTab(kWindow, QString());
    EXPECT_EQ(leaveAbout + QStringList{"CurrentTab(CurrentTab,)"}, Steps());
}

TEST_F(TabHelperTest, TabOfAnotherKindGetsTheEventsWithoutHooks)
{
    // A unit that is not a DetailedTabUnit. The switch finds it at the tab's path, so both events
    // are raised, but it has no hooks to run.
    GuiUnitsTree::Root()[kWindow + ".Tabs"].AddChildUnit(new GuiPropertiesUnit(QStringLiteral("PlainTab")));
    const QString plain = kWindow + ".Tabs.PlainTab";
    TabHelper::SetCurrentTab(kWindow, QStringLiteral("PlainTab"));
    EXPECT_EQ((QStringList{"CurrentTab(CurrentTab,PlainTab)", "TabUnitActivating(" + plain + ")",
                  "TabUnitActivated(" + plain + ")"}),
        Steps());
}

TEST_F(TabHelperTest, TabWithoutUnitIsReportedAndStopsTheSwitch)
{
    // A new tab without unit: the property is already set, nothing is activated.
    TabHelper::SetCurrentTab(kWindow, QStringLiteral("Missing"));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("unit == NULL")));
    // Takes the report out, so that the count of 1 further down belongs to the second switch
    // alone.
    asserts_.Take();
    EXPECT_EQ(QStringList{"CurrentTab(CurrentTab,Missing)"}, Steps());

    // An old tab without unit: reported, and the new tab is not set.
    TabHelper::SetCurrentTab(kWindow, QStringLiteral("SettingsTab"));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("unit == NULL")));
    asserts_.Take();
    // The stored id is Missing by now, so the switch already fails at leaving it. No event is
    // raised, and SettingsTab is not entered although it has a unit.
    EXPECT_TRUE(Steps().isEmpty());
    EXPECT_EQ(QStringLiteral("Missing"), CurrentTab());
}

TEST_F(GuiTest, SetCurrentTabOnWindowWithoutPropertiesIsReportedAndDoesNothing)
{
    // The tab has a unit but the window has no Properties unit. The empty log below shows that the
    // switch gives up before it reaches the tab's hooks.
    GuiUnitsTree::Root()[QStringLiteral("App.Bare.Tabs")].AddChildUnit(new RecordingTab(QStringLiteral("Tab"), log_));
    TabHelper::SetCurrentTab(QStringLiteral("App.Bare"), QStringLiteral("Tab"));
    EXPECT_EQ(1, asserts_.Count(QStringLiteral("properties == NULL")));
    asserts_.Take();
    EXPECT_TRUE(log_.Calls().isEmpty());
}
