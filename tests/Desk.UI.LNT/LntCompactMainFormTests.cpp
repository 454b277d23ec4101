#include "LntMainFormFixture.h"

#include "GUI/Button.h"
#include "GUI/CompactMainWindow/LntCompactMainForm.h"
#include "GUI/Label.h"
#include "GUI/TrayIcon.h"
#include "GuiExtensionsManager.h"
#include "GuiUnits/CompactMainWindow/LntCompactMainFormUnit.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/LntUnitRegistration.h"
#include "GuiUnits/MainWindow/LntMainFormSupport.h"
#include "GuiUnits/MainWindow/Views/LntViewFactories.h"
#include "GuiUnits/MainWindow/Views/ViewUnit.h"
#include "GuiUnits/Tray/LntGuiTrayIconUnit.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QMenu>
#include <QTimer>

#include <functional>

using namespace Tovik::GuiUnits;
using Tovik::GUI::CompactMainWindow::TrayCornerPosition;
using Tovik::GuiUnits::CompactMainWindow::LntCompactMainFormUnit;
using Tovik::Localization::LANGUAGE;
using Tovik::Localization::LntLocalizationManager;
using Tovik::Localization::LntResourceManager;

namespace {

TEST(TrayCornerTest, PanelSideChoosesTheCorner)
{
    const QRect screen(0, 0, 1920, 1080);
    const QSize frame(423, 298);
    const struct
    {
        const char* panel;
        QRect available;
        QPoint expected;
    } cases[] = {
        {"bottom", QRect(0, 0, 1920, 1040), QPoint(1497, 742)},
        {"top", QRect(0, 40, 1920, 1040), QPoint(1497, 40)},
        {"right", QRect(0, 0, 1860, 1080), QPoint(1437, 782)},
        {"left", QRect(60, 0, 1860, 1080), QPoint(60, 782)},
        {"none", screen, QPoint(1497, 782)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TrayCornerPosition(screen, c.available, frame), c.expected) << c.panel;
    // A second screen right of the first: its own origin counts.
    EXPECT_EQ(TrayCornerPosition(QRect(1920, 0, 1280, 1024), QRect(1920, 30, 1280, 994), frame), QPoint(2777, 30));
}

class LntCompactMainFormTest : public LntMainFormTest
{
protected:
    void SetUp() override
    {
        LntMainFormTest::SetUp();
        detailed_ = AddProperties(QStringLiteral("App.DetailedForm"));
        for (const char* action : {"Show", "SwitchToTab", "SwitchToViewGroup"})
            Root(QStringLiteral("App.DetailedForm.Actions"))
                .AddChildUnit(
                    new GuiActionUnit(QLatin1String(action), log_.Unit(QStringLiteral("Detailed.") + action)));
        Root(QStringLiteral("App.Actions"))
            .AddChildUnit(new GuiActionUnit(QStringLiteral("OpenUrl"), log_.Unit(QStringLiteral("OpenUrl"))));
        unit_ = new LntCompactMainFormUnit();
        Root(QStringLiteral("App")).AddChildUnit(unit_);
        AddViews(QStringLiteral("App.CompactForm"), false);
    }
    static void SetLanguage(LANGUAGE language)
    {
        LntResourceManager::GetInstance()->SetLanguage(language);
        LntLocalizationManager::ResetInstance(language);
    }
    QWidget* Window()
    {
        Executable::Execute(QStringLiteral("App.CompactForm.Actions.Show"));
        return unit_->GetWidget();
    }
    template <typename T = QWidget> T* Child(const char* name) { return Window()->findChild<T*>(QLatin1String(name)); }
    void Click(const char* name) { Child<Tovik::GUI::ButtonBase>(name)->click(); }

    GuiPropertiesUnit* detailed_ = nullptr;
    LntCompactMainFormUnit* unit_ = nullptr;
};

TEST_F(LntCompactMainFormTest, BuiltWindowHasItsSizeTitleAndTexts)
{
    QWidget* window = Window();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->size(), QSize(423, 298));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lunetra Internet"));
    EXPECT_EQ(Child<QLabel>("TitleLabel")->text(), QStringLiteral("Lunetra Internet"));
    EXPECT_EQ(Child<QLabel>("TitleLabelBg")->text(), QStringLiteral("Lunetra Internet"));
    EXPECT_EQ(Child<Tovik::GUI::Button>("SettingsButton")->getText(), QStringLiteral("Settings"));
    EXPECT_EQ(Child("CloseButton")->toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(Child("UrlLabel")->toolTip(), Tovik::GuiUnits::MainWindow::OperatorHomePage());

    SetLanguage(Tovik::Localization::LANGUAGE_Russian);
    unit_->updateLocalization();
    EXPECT_EQ(Child<Tovik::GUI::Button>("SettingsButton")->getText(), QStringLiteral("Настройки"));
    EXPECT_EQ(Child("CloseButton")->toolTip(), QStringLiteral("Закрыть"));
}

TEST_F(LntCompactMainFormTest, ButtonsOpenTheDetailedWindowAndSwitchGroups)
{
    Root(QStringLiteral("App.Properties.Events.PropertyChanged"))
        .AddChildUnit(new GuiPropertyChangeUnit(
            QStringLiteral("Watch"), QStringLiteral("IsMainFormDetailed"), log_.Unit(QStringLiteral("Changed"))));
    QWidget* window = Window();
    Click("DetailedModeButton");
    EXPECT_EQ(app_->GetPropertyVariant(QStringLiteral("IsMainFormDetailed")), QVariant(true));
    EXPECT_FALSE(window->isVisible());
    window->show();
    Click("DetailedModeButton"); // already detailed: the property is not written again
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(log_.Names(),
        (QStringList{QStringLiteral("Changed"), QStringLiteral("Detailed.Show"), QStringLiteral("Detailed.Show")}));

    log_.Clear();
    Click("SettingsButton");
    const QList<CallLog::Call> expected{
        {QStringLiteral("Detailed.SwitchToTab"), {QStringLiteral("SettingsTab")}}, {QStringLiteral("Detailed.Show"), {}}};
    EXPECT_EQ(log_.Calls(), expected);
    // The detailed window of this skin has no account tab: the account button opens the self-care
    // page, as the tray's item does, and leaves the windows as they are.
    log_.Clear();
    window->showNormal();
    Click("ServiceGuideButton");
    EXPECT_EQ(log_.Calls(), (QList<CallLog::Call>{{QStringLiteral("OpenUrl"),
                                {Tovik::Localization::LntResourceManager::GetInstance()->SelfCareUrlValue()}}}));
    EXPECT_TRUE(window->isVisible());

    log_.Clear();
    Click("SwitchWifiButton");
    Click("Switch2g3gButton");
    const QList<CallLog::Call> groups{{QStringLiteral("Detailed.SwitchToViewGroup"), {QStringLiteral("WifiViews")}},
        {QStringLiteral("Detailed.SwitchToViewGroup"), {QStringLiteral("MainViews")}}};
    EXPECT_EQ(log_.Calls(), groups);

    // Whatever the link, the logo opens the operator's home page.
    log_.Clear();
    emit Child<QLabel>("UrlLabel")->linkActivated(QStringLiteral("navigateOperatorCmd"));
    EXPECT_EQ(log_.Calls(),
        (QList<CallLog::Call>{{QStringLiteral("OpenUrl"), {Tovik::GuiUnits::MainWindow::OperatorHomePage()}}}));
}

// Every way of putting the window away hides it to the tray; on a desktop without a notification
// area it stays within reach, minimised. Switching to the detailed window still hides it.
TEST_F(LntCompactMainFormTest, EveryHideGoesToTheTrayOrMinimisesWithoutOne)
{
    struct DesktopAnswer
    {
        ~DesktopAnswer() { Tovik::GUI::TrayIcon::SetHostCheck({}); }
    } restore;
    const struct
    {
        const char* way;
        std::function<void()> hide;
    } ways[] = {
        {"close button", [this] { Click("CloseButton"); }},
        {"Escape's action", [] { Executable::Execute(QStringLiteral("App.CompactForm.Actions.Hide")); }},
        {"hide-all", [] { Executable::ExecuteChildren(QStringLiteral("App.Events.HideAllFormsRaised")); }},
    };
    for (const bool tray : {true, false}) {
        Tovik::GUI::TrayIcon::SetHostCheck([tray] { return tray; });
        for (const auto& way : ways) {
            SCOPED_TRACE(testing::Message() << way.way << (tray ? " with a tray" : " without a tray"));
            QWidget* window = Window();
            window->showNormal();
            way.hide();
            EXPECT_EQ(window->isVisible(), !tray);
            EXPECT_EQ(window->isMinimized(), !tray);
        }
        QWidget* window = Window();
        window->showNormal();
        Click("DetailedModeButton");
        EXPECT_FALSE(window->isVisible()) << tray;
        detailed_->SetPropertyVariant(QStringLiteral("IsOpen"), false);
        app_->SetPropertyVariant(QStringLiteral("IsMainFormDetailed"), false);
    }
}

// Without a notification area the tray's menu opens over the window, from a right click or the
// menu key anywhere on it, and its Exit ends the client; with one the window has no menu.
TEST_F(LntCompactMainFormTest, WithoutATrayTheWindowOpensTheTrayMenuWhoseExitEndsTheClient)
{
    struct DesktopAnswer
    {
        ~DesktopAnswer() { Tovik::GUI::TrayIcon::SetHostCheck({}); }
    } restore;
    Root(QStringLiteral("App")).AddChildUnit(new Tovik::GuiUnits::LntGuiTrayIconUnit());
    auto openedMenu = [] {
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    };
    for (const bool tray : {true, false}) {
        SCOPED_TRACE(tray);
        Tovik::GUI::TrayIcon::SetHostCheck([tray] { return tray; });
        QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(10, 10));
        QApplication::sendEvent(Child("TitleLabel"), &request);
        EXPECT_EQ(openedMenu() != nullptr, !tray);
    }
    QMenu* menu = openedMenu();
    ASSERT_NE(menu, nullptr);
    // The menu over the window, in both languages, for looking at.
    for (const LANGUAGE language : {Tovik::Localization::LANGUAGE_English, Tovik::Localization::LANGUAGE_Russian}) {
        SetLanguage(language);
        GuiUnitsTree::GetInstance()->updateLocalization();
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(SaveScreenshot(menu, language == Tovik::Localization::LANGUAGE_English
                                               ? QStringLiteral("window-menu_en")
                                               : QStringLiteral("window-menu_ru"))
                         .isEmpty());
    }
    SetLanguage(Tovik::Localization::LANGUAGE_English);
    GuiUnitsTree::GetInstance()->updateLocalization();
    QAction* exit = nullptr;
    for (QAction* action : menu->actions())
        if (action->isVisible() && action->text() == QStringLiteral("Exit"))
            exit = action;
    ASSERT_NE(exit, nullptr);
    // The client's own event loop ends with the item; the guard ends it otherwise.
    QTimer::singleShot(0, exit, &QAction::trigger);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(30000);
    EXPECT_EQ(QCoreApplication::exec(), 0);
    menu->hide();
}

TEST_F(LntCompactMainFormTest, EventsLockAndPickTheFirstGroup)
{
    Executable::ExecuteChildren(QStringLiteral("App.Events.Initialized"));
    EXPECT_EQ(unit_->GetNode()[QStringLiteral("Properties")].GetUnitAs<GuiPropertiesUnit>()->GetPropertyVariant(
                  QStringLiteral("CurrentViewGroup")),
        QVariant(QStringLiteral("MainViews")));

    // Showing while the detailed window is open brings that one up first.
    detailed_->SetPropertyVariant(QStringLiteral("IsOpen"), true);
    QWidget* window = Window();
    EXPECT_EQ(log_.Names(), QStringList{QStringLiteral("Detailed.Show")});
    EXPECT_TRUE(window->isVisible());

    Executable::ExecuteChildrenVariant(QStringLiteral("App.Events.LockRaised"), {true});
    EXPECT_FALSE(window->isEnabled());
    EXPECT_FALSE(window->isVisible());
    Executable::ExecuteChildrenVariant(QStringLiteral("App.Events.LockRaised"), {false});
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(window->isVisible());
}

// Ready, connecting and connected, in both languages, for looking at.
// The view-group switches lie whole inside the content, the footer's width, with a strip of it
// between them and the window's frame.
TEST_F(LntCompactMainFormTest, ViewSwitchesLieInsideTheContentClearOfItsRightEdge)
{
    QWidget* window = Window();
    const QRect footer = Child("Footer")->geometry();
    ASSERT_TRUE(window->rect().contains(footer));
    for (const char* name : {"Switch2g3gButton", "filler_horiz", "SwitchWifiButton"}) {
        SCOPED_TRACE(name);
        const QRect area = Child(name)->geometry();
        EXPECT_GE(area.left(), footer.left());
        EXPECT_LE(area.right(), footer.right() - 3);
        EXPECT_GE(area.top(), 0);
        EXPECT_LE(area.bottom(), footer.top());
    }
}

TEST_F(LntCompactMainFormTest, ScreenshotsOfEveryState)
{
    Executable::ExecuteChildren(QStringLiteral("App.Events.Initialized"));
    SaveStateScreenshots([this] { return Window(); }, *unit_, QStringLiteral("App.CompactForm"));
}

}

// The switch of the group shown is disabled, as the current tab is; all else a person needs is reached.
TEST_F(LntCompactMainFormTest, TabReachesEveryControlAPersonNeeds)
{
    ExpectTabReaches([this] { return Window(); }, QStringLiteral("App.CompactForm"),
        {QStringLiteral("ConnectButton"), QStringLiteral("SettingsButton"), QStringLiteral("ServiceGuideButton"),
            QStringLiteral("SwitchWifiButton"), QStringLiteral("DetailedModeButton"),
            QStringLiteral("MinimizeButton")});
}
