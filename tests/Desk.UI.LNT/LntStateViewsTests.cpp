/*
 * Checks which main and Wi-Fi view LntStateViews picks for each combination of AppState, MainState
 * and WifiState, on a compact and a detailed stub window. The fixture puts one properties unit
 * with the input state under App, and gives each window its own properties unit for the results
 * and a stub view for each view id. A test sets the state, calls ShowStateViews itself, then reads
 * the outcome from the window's properties, the visibility of the widgets and the shared list of
 * hooks. BuildWidget has to come first, because a window without a widget ignores the state.
 */
#include "GuiTest.h"

#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/LntUnitRegistration.h"
#include "GuiUnits/MainWindow/LntStateViews.h"
#include "GuiUnits/MainWindow/Views/ViewUnit.h"

#include <QPointer>
#include <QWidget>

#include <memory>

using namespace Tovik::GuiUnits;
using Tovik::GuiUnits::MainWindow::LntStateViews;

namespace {

// A view that writes its hooks into a shared list as "<window>.<id>.<hook>".
class StubView : public MainWindow::Views::ViewUnit
{
public:
    StubView(const QString& id, QStringList& hooks)
        : ViewUnit(id)
        , hooks_(hooks)
    {
    }
    void OnActivating() override { Note("Activating"); }
    void OnActivated() override { Note("Activated"); }
    void OnDeactivating() override { Note("Deactivating"); }
    void OnDeactivated() override { Note("Deactivated"); }
    void updateLocalization() override { }

protected:
    QWidget* CreateWidget() override
    {
        // Made without a parent. The tests later find it under a placeholder, so the code that
        // shows the view has to give it one.
        auto* widget = new QWidget();
        widget->setObjectName(GetId());
        return widget;
    }

private:
    // The path is read at the time of the call, so the view must already be in the tree. It tells
    // apart the two copies of one id, as in "App.CompactForm.MainViews.ConnectedView.Activated"
    // and "App.DetailedForm.MainViews.ConnectedView.Activated".
    void Note(const char* hook) { hooks_ << GetNode().GetNodePath() + QLatin1Char('.') + QLatin1String(hook); }

    // Held by reference and shared by all the views of a test, so the list must outlive them.
    QStringList& hooks_;
};

// A main window reduced to what the view selection drives: its properties and the named widgets.
class StubWindow : public GuiUnitBase
{
public:
    // The lambda looks the widget up at each call, so views_ can be constructed long before
    // BuildWidget and gets null until then.
    StubWindow(const QString& id, bool compact)
        : GuiUnitBase(id)
        , views_(
              *this, [this] { return widget_.data(); }, compact, id)
    {
    }
    // Takes along the view widgets that were placed under it. If BuildWidget was not called the
    // pointer is null and the delete does nothing.
    ~StubWindow() override { delete widget_.data(); }

    // Call it once per window, since a second call would replace widget_ without deleting the
    // first widget.
    void BuildWidget()
    {
        widget_ = new QWidget();
        for (const char* name : {"ContentBackground", "ViewPlaceholder", "WifiViewPlaceholder", "Switch2g3gButton",
                 "SwitchWifiButton", "filler_horiz"}) {
            auto* child = new QWidget(widget_);
            child->setObjectName(QLatin1String(name));
        }
        // A Qt widget counts as visible only when its ancestors are shown too, so without this
        // each isVisible check on a child would be false. It also makes all six children visible
        // at the start.
        widget_->show();
    }
    // Needs a built widget, and returns null for a name that is not among the children.
    QWidget* Child(const char* name) const { return widget_->findChild<QWidget*>(QLatin1String(name)); }
    LntStateViews& Views() { return views_; }

private:
    QPointer<QWidget> widget_;
    LntStateViews views_;
};

class LntStateViewsTest : public GuiTest
{
protected:
    void SetUp() override
    {
        GuiTest::SetUp();
        GuiUnitsTreeNode& root = GuiUnitsTree::Root();
        properties_ = new GuiPropertiesUnit(QStringLiteral("Properties"));
        root[QStringLiteral("App")].AddChildUnit(properties_);
        for (const char* name : {"CompactForm", "DetailedForm"}) {
            // The comparison is true for the first name only, so the first window is the compact
            // one and the second is not.
            auto* window = new StubWindow(QLatin1String(name), qstrcmp(name, "CompactForm") == 0);
            root[QStringLiteral("App")].AddChildUnit(window);
            // The window is added before its children, because GetNode must lead to its place
            // under App. This properties unit takes the results, such as CurrentMainView, while
            // App.Properties holds the input state.
            window->GetNode().AddChildUnit(new GuiPropertiesUnit(QStringLiteral("Properties")));
            for (const QString& id : LntMainViewIds())
                window->GetNode()[QStringLiteral("MainViews")].AddChildUnit(new StubView(id, hooks_));
            for (const QString& id : LntWifiViewIds())
                window->GetNode()[QStringLiteral("WifiViews")].AddChildUnit(new StubView(id, hooks_));
            windows_.push_back(window);
        }
    }

    // Leaving out cardTries writes an invalid QVariant, so a number of tries from an earlier call
    // does not carry over. Setting the properties does not change the views by itself; the tests
    // call ShowStateViews once the whole combination is in place.
    void SetState(int app, int main, int wifi, QVariant cardTries = QVariant())
    {
        properties_->SetPropertyVariant(QStringLiteral("AppState"), app);
        properties_->SetPropertyVariant(QStringLiteral("MainState"), main);
        properties_->SetPropertyVariant(QStringLiteral("WifiState"), wifi);
        properties_->SetPropertyVariant(QStringLiteral("CardUnlockTriesRemained"), cardTries);
    }
    // Gives an empty string for a property that was not set, which looks the same as one set to
    // "".
    static QString WindowProperty(StubWindow* window, const char* name)
    {
        return window->GetNode()[QStringLiteral("Properties")]
            .GetUnitAs<GuiPropertiesUnit>()
            ->GetPropertyVariant(QLatin1String(name))
            .toString();
    }
    // Asking a view for its widget can create it, so tests about late creation ask IsWidgetCreated
    // first.
    static QWidget* ViewWidget(StubWindow* window, const QString& group, const QString& id)
    {
        return window->GetNode()[group][id].GetUnitAs<MainWindow::Views::ViewUnit>()->GetWidget();
    }

    GuiPropertiesUnit* properties_ = nullptr;
    // In the order they were added: front() is CompactForm and back() is DetailedForm.
    std::vector<StubWindow*> windows_;
    QStringList hooks_;
};

// AppState 0 to 2 decides alone: {0, 8, 3} gives InitView and no Wi-Fi view, although 8 and 3
// under AppState 3 would give ConnectedView and WifiConnectedView. Under AppState 3 MainState
// picks the main view, and WifiState 1 to 7 the Wi-Fi view, while 0 also hides the switch buttons.
// MainState 17 depends on the card tries as well: 1 asks for the unlock code, 0 or no value means
// SimNotSupportedView.
TEST_F(LntStateViewsTest, StateTableOnBothWindows)
{
    const struct
    {
        int app, main, wifi;
        QVariant cardTries;
        const char* mainView;
        const char* wifiView; // "" when the area keeps no view
        bool switchVisible;
    } cases[] = {
        {0, 8, 3, {}, "InitView", "", false},
        {1, 8, 3, {}, "ServiceStoppedView", "", false},
        {2, 0, 0, {}, "ApplicationCorruptedView", "", false},
        {3, 0, 0, {}, "DeviceAbsentView", "", false},
        {3, 1, 0, {}, "ScanningView", "", false},
        {3, 2, 0, {}, "ReadyToConnectView", "", false},
        {3, 3, 0, {}, "NoNetworkView", "", false},
        {3, 4, 0, {}, "ConnectingView", "", false},
        {3, 5, 0, {}, "ConnectionFailView", "", false},
        {3, 6, 0, {}, "ObtainingIpView", "", false},
        {3, 7, 0, {}, "ObtainingIpView", "", false},
        {3, 8, 1, {}, "ConnectedView", "WifiReadyToConnectView", true},
        {3, 9, 2, {}, "DisconnectingView", "WifiNoNetworkView", true},
        {3, 10, 3, {}, "TurningOffView", "WifiConnectedView", true},
        {3, 11, 4, {}, "TurningOnView", "WifiTurningOffView", true},
        {3, 12, 5, {}, "SoftwareOffView", "WifiTurningOnView", true},
        {3, 13, 6, {}, "HardwareOffView", "WifiSoftwareOffView", true},
        {3, 14, 7, {}, "SimAbsentView", "WifiHardwareOffView", true},
        {3, 15, 0, {}, "PasswordRequiredView", "", false},
        {3, 16, 0, {}, "PasswordResetRequiredView", "", false},
        {3, 17, 0, 1, "CardUnlockCodeRequiredView", "", false},
        {3, 17, 0, 0, "SimNotSupportedView", "", false},
        {3, 17, 0, {}, "SimNotSupportedView", "", false},
        {3, 18, 0, {}, "WaitAutoconnectView", "", false},
        {3, 19, 0, {}, "PermissionDeniedView", "", false},
    };
    for (StubWindow* window : windows_)
        window->BuildWidget();
    // The rows run on the same two windows, so each one is also a transition from the row before.
    // MainState 6 and 7 follow each other with the same view, ObtainingIpView.
    for (const auto& c : cases) {
        SetState(c.app, c.main, c.wifi, c.cardTries);
        // A fresh Wi-Fi area per row: the handler never clears it by itself.
        for (StubWindow* window : windows_) {
            // The empty id leaves the group without a view. Otherwise row 3/15/0 would still name
            // WifiHardwareOffView from row 3/14/7.
            window->Views().ShowView(QStringLiteral("WifiViews"), QString());
            window->Views().ShowStateViews();
            const QString row = QStringLiteral("%1/%2/%3 %4").arg(c.app).arg(c.main).arg(c.wifi).arg(window->GetId());
            EXPECT_EQ(WindowProperty(window, "CurrentMainView"), QLatin1String(c.mainView)) << qPrintable(row);
            EXPECT_EQ(WindowProperty(window, "CurrentWifiView"), QLatin1String(c.wifiView)) << qPrintable(row);
            EXPECT_TRUE(ViewWidget(window, QStringLiteral("MainViews"), QLatin1String(c.mainView))->isVisible())
                << qPrintable(row);
            for (const char* name : {"Switch2g3gButton", "SwitchWifiButton", "filler_horiz"})
                EXPECT_EQ(window->Child(name)->isVisible(), c.switchVisible) << qPrintable(row) << " " << name;
            // The handler never makes the Wi-Fi area visible by itself.
            EXPECT_TRUE(window->Child("ViewPlaceholder")->isVisible()) << qPrintable(row);
        }
    }
}

// PinTriesRemained has no part in the choice of view, so the second call picks
// PasswordRequiredView again. It still has to go through all four hooks in this order, which lets
// a view react to a changed value.
TEST_F(LntStateViewsTest, SameViewAgainRunsEveryHookWithoutHidingIt)
{
    StubWindow* window = windows_.front();
    window->BuildWidget();
    SetState(3, 15, 0);
    window->Views().ShowStateViews();
    QWidget* view = ViewWidget(window, QStringLiteral("MainViews"), QStringLiteral("PasswordRequiredView"));
    EXPECT_EQ(view->parentWidget(), window->Child("ViewPlaceholder"));
    // Drops the hooks of the first showing, so that the exact comparison below sees the second
    // call alone.
    hooks_.clear();
    properties_->SetPropertyVariant(QStringLiteral("PinTriesRemained"), 2);
    window->Views().ShowStateViews();
    const QString path = QStringLiteral("App.CompactForm.MainViews.PasswordRequiredView.");
    EXPECT_EQ(
        hooks_, QStringList({path + "Deactivating", path + "Deactivated", path + "Activating", path + "Activated"}));
    EXPECT_TRUE(view->isVisible());
}

TEST_F(LntStateViewsTest, WifiViewWaitsInTheHiddenAreaUntilTheUserSwitches)
{
    StubWindow* window = windows_.back();
    window->BuildWidget();
    // All the stub's children start out visible, so this call sets the starting point: main area
    // shown, Wi-Fi area hidden.
    window->Views().SwitchToViewGroup(QStringLiteral("MainViews")); // as the window's first build does
    SetState(3, 8, 3);
    window->Views().ShowStateViews();
    QWidget* wifi = ViewWidget(window, QStringLiteral("WifiViews"), QStringLiteral("WifiConnectedView"));
    EXPECT_EQ(wifi->parentWidget(), window->Child("WifiViewPlaceholder"));
    EXPECT_FALSE(window->Child("WifiViewPlaceholder")->isVisible());
    // The button of the area on show is disabled and the other one can be clicked; after the
    // switch below they change roles.
    EXPECT_FALSE(window->Child("Switch2g3gButton")->isEnabled());
    EXPECT_TRUE(window->Child("SwitchWifiButton")->isEnabled());

    window->Views().SwitchToViewGroup(QStringLiteral("WifiViews"));
    EXPECT_EQ(WindowProperty(window, "CurrentViewGroup"), QStringLiteral("WifiViews"));
    EXPECT_TRUE(wifi->isVisible());
    EXPECT_FALSE(window->Child("ViewPlaceholder")->isVisible());
    EXPECT_TRUE(window->Child("Switch2g3gButton")->isEnabled());
    EXPECT_TRUE(window->Child("SwitchWifiButton")->testAttribute(Qt::WA_TransparentForMouseEvents));

    // The adapter goes: back to the main area, buttons hidden.
    properties_->SetPropertyVariant(QStringLiteral("WifiState"), 0);
    // The test makes no call to SwitchToViewGroup here: ShowStateViews has to leave the Wi-Fi
    // group on its own, since with the buttons hidden the user could not get back.
    window->Views().ShowStateViews();
    EXPECT_TRUE(window->Child("ViewPlaceholder")->isVisible());
    EXPECT_FALSE(window->Child("SwitchWifiButton")->isVisible());
    EXPECT_EQ(WindowProperty(window, "CurrentViewGroup"), QStringLiteral("MainViews"));
}

// Views of the area the user is not looking at cost nothing until the user switches to it, yet
// pass through their hooks as the state moves on.
TEST_F(LntStateViewsTest, AViewOfTheHiddenAreaIsMadeWhenTheUserSwitchesToIt)
{
    StubWindow* window = windows_.back();
    window->BuildWidget();
    window->Views().SwitchToViewGroup(QStringLiteral("MainViews"));
    // Uses IsWidgetCreated because GetWidget could make the very widget whose absence is being
    // checked.
    auto made = [window](const char* group, const char* id) {
        return window->GetNode()[QLatin1String(group)][QLatin1String(id)]
            .GetUnitAs<MainWindow::Views::ViewUnit>()
            ->IsWidgetCreated();
    };
    // Two Wi-Fi states in a row while the main area is shown: the first view is activated and then
    // replaced, and neither may get a widget.
    SetState(3, 8, 1);
    window->Views().ShowStateViews();
    SetState(3, 8, 3);
    window->Views().ShowStateViews();
    EXPECT_FALSE(made("WifiViews", "WifiReadyToConnectView"));
    EXPECT_FALSE(made("WifiViews", "WifiConnectedView"));
    const QString wifi = QStringLiteral("App.DetailedForm.WifiViews.");
    // Looks for single entries, as the list also holds the hooks of the main views.
    for (const QString& hook : {wifi + "WifiReadyToConnectView.Activated", wifi + "WifiReadyToConnectView.Deactivated",
             wifi + "WifiConnectedView.Activated"})
        EXPECT_TRUE(hooks_.contains(hook)) << qPrintable(hook);

    window->Views().SwitchToViewGroup(QStringLiteral("WifiViews"));
    ASSERT_TRUE(made("WifiViews", "WifiConnectedView"));
    // Only the view that is current at the switch gets a widget; the one passed on the way stays
    // without.
    EXPECT_FALSE(made("WifiViews", "WifiReadyToConnectView"));
    QWidget* view = ViewWidget(window, QStringLiteral("WifiViews"), QStringLiteral("WifiConnectedView"));
    EXPECT_EQ(view->parentWidget(), window->Child("WifiViewPlaceholder"));
    EXPECT_TRUE(view->isVisible());

    // The same for the main area while the Wi-Fi one is shown, and back.
    SetState(3, 2, 3);
    window->Views().ShowStateViews();
    EXPECT_FALSE(made("MainViews", "ReadyToConnectView"));
    // isHidden is asked because isVisible would be false anyway inside a hidden area. It proves
    // that the old view itself was hidden and will not reappear beside the new one when the area
    // comes back.
    EXPECT_TRUE(ViewWidget(window, QStringLiteral("MainViews"), QStringLiteral("ConnectedView"))->isHidden());
    window->Views().SwitchToViewGroup(QStringLiteral("MainViews"));
    ASSERT_TRUE(made("MainViews", "ReadyToConnectView"));
    EXPECT_TRUE(ViewWidget(window, QStringLiteral("MainViews"), QStringLiteral("ReadyToConnectView"))->isVisible());
    EXPECT_FALSE(view->isVisible());
}

TEST_F(LntStateViewsTest, NothingHappensBeforeTheWindowHasAWidget)
{
    SetState(3, 8, 3);
    for (StubWindow* window : windows_)
        window->Views().ShowStateViews();
    // Not even the hooks run without a window widget, unlike for a view in a hidden area.
    EXPECT_TRUE(hooks_.isEmpty());
    EXPECT_TRUE(WindowProperty(windows_.front(), "CurrentMainView").isEmpty());
    windows_.front()->BuildWidget();
    // The skipped call must not count as done: the same state, set before the widget existed, is
    // applied now. The other window still has no widget and stays untouched.
    windows_.front()->Views().ShowStateViews();
    EXPECT_EQ(WindowProperty(windows_.front(), "CurrentMainView"), QStringLiteral("ConnectedView"));
    EXPECT_FALSE(windows_.back()
                     ->GetNode()[QStringLiteral("MainViews.ConnectedView")]
                     .GetUnitAs<MainWindow::Views::ViewUnit>()
                     ->IsWidgetCreated());
}

TEST_F(LntStateViewsTest, OutOfRangeStatesAndUnknownGroupsOrViewsAreReported)
{
    StubWindow* window = windows_.front();
    window->BuildWidget();
    // A valid state first, so that there is a known view, ConnectedView, for the bad values to
    // leave in place.
    SetState(3, 8, 0);
    window->Views().ShowStateViews();

    // One past 19, the highest MainState in the table above. It is reported once and the view
    // stays.
    SetState(3, 20, 0);
    window->Views().ShowStateViews();
    EXPECT_EQ(WindowProperty(window, "CurrentMainView"), QStringLiteral("ConnectedView"));
    // Take also empties the list, so the later checks see new reports only.
    QStringList reports = asserts_.Take();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(reports.first().contains(QStringLiteral("Unexpected switch value: 20")));

    // An AppState outside 0 to 3 keeps the views and shows the main area.
    SetState(9, 8, 0);
    window->Views().ShowStateViews();
    EXPECT_EQ(WindowProperty(window, "CurrentMainView"), QStringLiteral("ConnectedView"));
    EXPECT_TRUE(asserts_.IsEmpty());

    // The first call fails on the group and the second on the view, and the reports are expected
    // in that order.
    window->Views().ShowView(QStringLiteral("TabViews"), QStringLiteral("ConnectedView"));
    window->Views().ShowView(QStringLiteral("MainViews"), QStringLiteral("NoSuchView"));
    reports = asserts_.Take();
    ASSERT_EQ(reports.size(), 2);
    EXPECT_TRUE(reports.at(0).contains(QStringLiteral("Unsupported view group: TabViews")));
    EXPECT_TRUE(reports.at(1).contains(QStringLiteral("unit == NULL")));
    // The property already names the missing view.
    EXPECT_EQ(WindowProperty(window, "CurrentMainView"), QStringLiteral("NoSuchView"));
}

}
