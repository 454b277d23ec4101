/*
 * Checks views that mostly offer one command: their button must run the listed actions, and their
 * captions and pictures must be there in English and Russian. The table at the top drives both the
 * click test and the screenshot test, so a new row is picked up by both. SetUp registers a logging
 * unit under App.Actions for the names involved; the tests then set state by name with Set, fetch
 * widgets with Child and compare the log with the expected names.
 */
#include "LntViewFixture.h"

#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "System/Environment.h"

#include <QLabel>

using namespace Tovik;
using namespace Tovik::GuiUnits;
using Tovik::GUI::Button;

namespace {

struct CommandView
{
    const char* id;
    const char* title;
    const char* button;
    // Names in the order one click must run them; a name used here also has to be in the list in
    // SetUp.
    QStringList actions;
};

const CommandView kCommandViews[] = {
    {"NoNetworkView", "TitleLabel", "RefreshButton", {"Refresh"}},
    {"SoftwareOffView", "AdditionalTextLabel", "OnButton", {"TurnOnMainDevice"}},
    {"WifiSoftwareOffView", "AdditionalTextLabel", "WifiOnButton", {"TurnOnWifiDevice"}},
    {"ServiceStoppedView", "AdditionalTextLabel", "StartButton", {"StartService"}},
    {"PermissionDeniedView", "AdditionalTextLabel", "RefreshButton", {"DisableConflictingServices", "RestartService"}},
    {"WifiNoNetworkView", "TitleButton", "WifiOffButton", {"TurnOffWifiDevice"}},
};

class LntCommandViewsTest : public LntViewTest
{
protected:
    void SetUp() override
    {
        LntViewTest::SetUp();
        // ShowAvailableNetworks is not in the table: the title link tested further down runs it.
        for (const char* action : {"Refresh", "TurnOnMainDevice", "TurnOnWifiDevice", "StartService",
                 "DisableConflictingServices", "RestartService", "TurnOffWifiDevice", "ShowAvailableNetworks"})
            GuiUnitsTree::Root()[QStringLiteral("App.Actions")].AddChildUnit(
                new GuiActionUnit(QLatin1String(action), log_.Unit(QLatin1String(action))));
    }
};

TEST_F(LntCommandViewsTest, EachButtonRunsItsActionsInOrderOnEveryClick)
{
    Set("IsManualScanSupported", true);
    Set("IsWifiTurnOffSupported", true);
    for (const CommandView& view : kCommandViews) {
        SCOPED_TRACE(view.id);
        Button* button = Child<Button>(kCompact, view.id, view.button);
        ASSERT_NE(button, nullptr);
        // A click on a disabled button does nothing, so the log would stay empty and the
        // comparison fail for a user who cannot elevate.
        if (!button->isEnabled()) // Start without elevation: checked below
            continue;
        // Clearing per view keeps one row's names out of the next. Two clicks must double the
        // list: PermissionDeniedView gives DisableConflictingServices, RestartService,
        // DisableConflictingServices, RestartService, so a button that works once or swaps the
        // order fails.
        log_.Clear();
        button->click();
        button->click();
        EXPECT_EQ(log_.Names(), view.actions + view.actions);
    }
}

TEST_F(LntCommandViewsTest, RefreshFollowsManualScanSupportInBothWindows)
{
    // isHidden reports the button's own hidden state, so the result does not depend on its window
    // being on screen.
    for (const char* window : {kDetailed, kCompact})
        EXPECT_TRUE(Child<Button>(window, "NoNetworkView", "RefreshButton")->isHidden()) << window;
    Set("IsManualScanSupported", true);
    for (const char* window : {kDetailed, kCompact})
        EXPECT_FALSE(Child<Button>(window, "NoNetworkView", "RefreshButton")->isHidden()) << window;
}

// Decided by the user's rights when the widget is made; the permission-denied refresh never is.
TEST_F(LntCommandViewsTest, StartServiceNeedsElevationAndRefreshNever)
{
    for (const char* window : {kDetailed, kCompact}) {
        // Comparing with the real rights lets the test pass for users with and without elevation.
        EXPECT_EQ(Child<Button>(window, "ServiceStoppedView", "StartButton")->isEnabled(),
            System::Environment::CanUserElevate());
        EXPECT_TRUE(Child<Button>(window, "PermissionDeniedView", "RefreshButton")->isEnabled());
    }
}

TEST_F(LntCommandViewsTest, WifiNoNetworkTitleIsALinkToTheNetworkList)
{
    auto* title = Child<GUI::Label>(kDetailed, "WifiNoNetworkView", "TitleButton");
    EXPECT_FALSE(title->text().contains(QStringLiteral("<a ")));
    // The label pointer is kept across Set, so the same widget has to change its text in place.
    Set("IsNetworkNameHyperlinked", true);
    EXPECT_TRUE(title->text().startsWith(QStringLiteral("<a href=\"#\">")));
    title->linkActivated(QStringLiteral("#"));
    EXPECT_EQ(log_.Names(), QStringList({"ShowAvailableNetworks"}));
}

// The device and SIM views show their pictures whole, at the size the view gives them.
TEST_F(LntCommandViewsTest, PictureViewsShowTheirPicturesInBothLanguages)
{
    const struct
    {
        const char* id;
        const char* picture;
    } views[] = {{"DeviceAbsentView", "DeviceIcon"}, {"SimAbsentView", "SimCardLabel"}};
    for (Localization::LANGUAGE language : {Localization::LANGUAGE_English, Localization::LANGUAGE_Russian}) {
        SwitchLanguage(language);
        for (const auto& view : views) {
            SCOPED_TRACE(view.id);
            auto* picture = Child<QLabel>(kDetailed, view.id, view.picture);
            ASSERT_NE(picture, nullptr);
            // QPixmap::size counts device pixels and QWidget::size logical ones, so the size
            // comparison below presumes a device pixel ratio of 1.
            const QPixmap pixmap = picture->pixmap(Qt::ReturnByValue);
            EXPECT_FALSE(pixmap.isNull());
            EXPECT_EQ(pixmap.size(), picture->size());
            EXPECT_TRUE(Shot(kDetailed, view.id,
                QLatin1String(view.id) + (language == Localization::LANGUAGE_English ? "_en" : "_ru")));
        }
    }
}

TEST_F(LntCommandViewsTest, ScreenshotsInBothLanguages)
{
    Set("IsManualScanSupported", true);
    Set("IsWifiTurnOffSupported", true);
    Set("IsNetworkNameHyperlinked", true);
    for (Localization::LANGUAGE language : {Localization::LANGUAGE_English, Localization::LANGUAGE_Russian}) {
        SwitchLanguage(language);
        const QString suffix =
            language == Localization::LANGUAGE_English ? QStringLiteral("_en") : QStringLiteral("_ru");
        for (const CommandView& view : kCommandViews) {
            // The TitleButton row is a label as well, so QLabel serves for the whole table.
            EXPECT_FALSE(Child<QLabel>(kDetailed, view.id, view.title)->text().isEmpty()) << view.id;
            EXPECT_TRUE(Shot(kDetailed, view.id, QLatin1String(view.id) + suffix));
        }
    }
}

}
