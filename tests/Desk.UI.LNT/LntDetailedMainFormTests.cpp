#include "EventWaits.h"
#include "LntKeysOnX.h"
#include "XDisplay.h"
#include "LntMainFormFixture.h"
#include "LntTextArea.h"

#include "GUI/Button.h"
#include "GUI/OverlayedWidget.h"
#include "GUI/TrayIcon.h"
#include "GuiExtensionsManager.h"
#include "GuiUnits/DetailedMainWindow/LntDetailedMainFormUnit.h"
#include "GuiUnits/DetailedMainWindow/Tabs/DetailedTabUnit.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiLocalizationUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/LntUnitRegistration.h"
#include "GuiUnits/MainWindow/LntMainFormSupport.h"
#include "GuiUnits/MainWindow/Views/LntViewFactories.h"
#include "GuiUnits/MainWindow/Views/ViewUnit.h"
#include "GuiUnits/Menuable.h"
#include "GuiUnits/Tray/LntGuiTrayIconUnit.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QTest>

using namespace Tovik::GuiUnits;
using Tovik::GuiUnits::DetailedMainWindow::LntDetailedMainFormUnit;
using Tovik::Localization::LANGUAGE;
using Tovik::Localization::LntLocalizationManager;
using Tovik::Localization::LntResourceManager;

namespace {

// A tab whose widget names it; its activation runs its "Note" action, which the call log records.
class StubTab : public DetailedMainWindow::Tabs::DetailedTabUnit
{
public:
    explicit StubTab(const QString& id)
        : DetailedTabUnit(id)
    {
    }
    void OnActivated() override { Executable::ExecuteVariant(GetNode().GetNodePath(QStringLiteral("Note")), {}); }

protected:
    QWidget* CreateWidget() override
    {
        // Its name alone: a text of no language.
        auto* label = new QLabel(GetId());
        label->setAlignment(Qt::AlignCenter);
        return label;
    }
};

class LntDetailedMainFormTest : public LntMainFormTest
{
protected:
    void SetUp() override
    {
        LntMainFormTest::SetUp();
        for (const char* action : {"Show", "SwitchToViewGroup"})
            Root(QStringLiteral("App.CompactForm.Actions"))
                .AddChildUnit(new GuiActionUnit(QLatin1String(action), log_.Unit(QStringLiteral("Compact.") + action)));
        Root(QStringLiteral("App.Actions"))
            .AddChildUnit(new GuiActionUnit(QStringLiteral("OpenUrl"), log_.Unit(QStringLiteral("OpenUrl"))));
        unit_ = new LntDetailedMainFormUnit();
        Root(QStringLiteral("App")).AddChildUnit(unit_);
        AddViews(QStringLiteral("App.DetailedForm"), true);
        AddTab("OptionsTab", "Form_OptionsTabText");
        AddTab("SettingsTab", "Form_SettingsTabText");
        AddTab("AboutTab", "Form_AboutTabText");
        AddTab("MessagesTab", "Form_MessageTabButtonText");
    }

    void AddTab(const char* id, const char* titleKey)
    {
        const QString tab = QLatin1String(id);
        Root(QStringLiteral("App.DetailedForm.Tabs")).AddChildUnit(new StubTab(tab));
        Root(QStringLiteral("App.DetailedForm.Tabs.") + tab)
            .AddChildUnit(new GuiLocalizationUnit(QStringLiteral("TabName"), QLatin1String(titleKey)));
        Root(QStringLiteral("App.DetailedForm.Tabs.") + tab)
            .AddChildUnit(new GuiActionUnit(QStringLiteral("Note"), log_.Unit(tab + QStringLiteral(" activated"))));
    }
    QWidget* Window()
    {
        Executable::Execute(QStringLiteral("App.DetailedForm.Actions.Show"));
        return unit_->GetWidget();
    }
    template <typename T = QWidget> T* Child(const QString& name) { return Window()->findChild<T*>(name); }
    QString CurrentTab() const
    {
        return MainWindow::ReadProperty(QStringLiteral("App.DetailedForm.Properties"), QStringLiteral("CurrentTab"))
            .toString();
    }
    // The notification icon laid over a tab's button.
    QWidget* Mark(const char* tab)
    {
        auto* placeholder =
            Child<Tovik::GUI::OverlayedWidget>(QLatin1String(tab) + QStringLiteral("ButtonPlaceholder"));
        return placeholder != nullptr ? placeholder->getOverlayWidget() : nullptr;
    }
    static void Run(const char* action, const QVariantList& args)
    {
        Executable::ExecuteVariant(QStringLiteral("App.DetailedForm.Actions.") + QLatin1String(action), args);
    }

    LntDetailedMainFormUnit* unit_ = nullptr;
};

TEST_F(LntDetailedMainFormTest, StripHasAButtonPerTabButMessagesAndSelectsTheFirst)
{
    QWidget* window = Window();
    EXPECT_EQ(window->size(), QSize(1008, 717));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lunetra Internet"));
    for (const char* tab : {"OptionsTab", "SettingsTab", "AboutTab"})
        EXPECT_NE(Child(QLatin1String(tab) + QStringLiteral("Button")), nullptr) << tab;
    EXPECT_EQ(Child(QStringLiteral("MessagesTabButton")), nullptr);
    EXPECT_EQ(Child<Tovik::GUI::Button>(QStringLiteral("SettingsTabButton"))->getText(), QStringLiteral("Settings"));
    EXPECT_EQ(CurrentTab(), QStringLiteral("OptionsTab"));
    EXPECT_FALSE(Child(QStringLiteral("OptionsTabButton"))->isEnabled());
    EXPECT_TRUE(Child(QStringLiteral("OptionsTabButton"))->testAttribute(Qt::WA_TransparentForMouseEvents));

    // A click on another tab's button makes it current and shows its content in the content area.
    log_.Clear();
    Child<Tovik::GUI::ButtonBase>(QStringLiteral("AboutTabButton"))->click();
    EXPECT_EQ(CurrentTab(), QStringLiteral("AboutTab"));
    EXPECT_EQ(log_.Names(), QStringList{QStringLiteral("AboutTab activated")});
    QWidget* about = Root(QStringLiteral("App.DetailedForm.Tabs.AboutTab")).GetUnitAs<StubTab>()->GetWidget();
    EXPECT_EQ(about->parentWidget(), Child(QStringLiteral("TabsPlaceholder")));
    EXPECT_TRUE(about->isVisible());
    EXPECT_FALSE(
        Root(QStringLiteral("App.DetailedForm.Tabs.OptionsTab")).GetUnitAs<StubTab>()->GetWidget()->isVisible());
    EXPECT_TRUE(Child(QStringLiteral("OptionsTabButton"))->isEnabled());

    // The messages button selects the messages tab; an unknown tab changes nothing.
    Child<Tovik::GUI::ButtonBase>(QStringLiteral("MessagesButton"))->click();
    EXPECT_EQ(CurrentTab(), QStringLiteral("MessagesTab"));
    EXPECT_FALSE(Child(QStringLiteral("MessagesButton"))->isEnabled());
    EXPECT_TRUE(Child(QStringLiteral("AboutTabButton"))->isEnabled());
    Run("SwitchToTab", {QStringLiteral("AccountTab")});
    EXPECT_EQ(CurrentTab(), QStringLiteral("MessagesTab"));
    Run("SwitchToTab", {QStringLiteral("SettingsTab")});
    EXPECT_EQ(CurrentTab(), QStringLiteral("SettingsTab"));
    EXPECT_TRUE(Child(QStringLiteral("MessagesButton"))->isEnabled());
}

// Without a notification area a right click anywhere on the window opens the tray's menu: on the
// logo and on a button, which keep the mouse from the window, and in a control whose own menu has
// nothing to offer where it was asked (the empty part of the message table); a control with a menu
// of its own keeps it.
TEST_F(LntDetailedMainFormTest, WithoutATrayARightClickAnywhereOpensTheTraysMenu)
{
    struct DesktopAnswer
    {
        ~DesktopAnswer() { Tovik::GUI::TrayIcon::SetHostCheck({}); }
    } restore;
    Root(QStringLiteral("App")).AddChildUnit(new Tovik::GuiUnits::LntGuiTrayIconUnit());
    QWidget* window = Window();
    auto* area = Child(QStringLiteral("TabsPlaceholder"));
    ASSERT_NE(area, nullptr);
    // A table that offers its menu only on a row, and a field with a menu of its own.
    auto* table = new QWidget(area);
    table->setObjectName(QStringLiteral("MessagesTable"));
    table->setGeometry(0, 0, 200, 100);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    int asked = 0;
    QObject::connect(table, &QWidget::customContextMenuRequested, table, [&asked] { ++asked; });
    auto* field = new QWidget(area);
    field->setObjectName(QStringLiteral("Field"));
    field->setGeometry(0, 100, 200, 30);
    field->setContextMenuPolicy(Qt::CustomContextMenu);
    QMenu own;
    own.addAction(QStringLiteral("Copy"));
    QObject::connect(field, &QWidget::customContextMenuRequested, field,
        [&own, field](const QPoint& at) { own.popup(field->mapToGlobal(at)); });
    table->show();
    field->show();
    auto* menuable =
        dynamic_cast<Tovik::GuiUnits::Menuable*>(Root(QStringLiteral("App.SystemTray.Menu")).GetUnit());
    ASSERT_NE(menuable, nullptr);
    auto popup = [] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); };
    const struct
    {
        const char* widget;
        bool tray;
    } rows[] = {{"UrlLabel", true}, {"MessagesButton", true}, {"MessagesTable", true}, {"TitleLabel", true},
        {"Field", false}};
    for (const bool host : {false, true}) {
        Tovik::GUI::TrayIcon::SetHostCheck([host] { return host; });
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.widget) + (host ? " with a tray" : " without a tray"));
            QWidget* target = Child(QLatin1String(row.widget));
            ASSERT_NE(target, nullptr);
            ASSERT_EQ(target->window(), window);
            const QPoint at(5, 5);
            QContextMenuEvent request(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
            QApplication::sendEvent(target, &request);
            QMenu* shown = popup();
            if (row.tray && !host) {
                EXPECT_TRUE(shown != nullptr && shown == menuable->GetMenu());
            } else if (row.tray) {
                EXPECT_EQ(shown, nullptr);
            } else {
                EXPECT_EQ(shown, &own);
            }
            if (shown != nullptr)
                shown->hide();
        }
    }
    EXPECT_EQ(asked, 2) << "the table was asked first";
}

TEST_F(LntDetailedMainFormTest, NotificationMarksAreKeptUntilTheStripExistsAndFollowTheActions)
{
    // Before the window is built: stored, then shown with its tooltip once the strip is made.
    Run("ShowTabNotification", {QStringLiteral("SettingsTab")});
    Run("SetTabNotificationText", {QStringLiteral("SettingsTab"), QStringLiteral("2 new")});
    Run("ShowTabNotification", {QStringLiteral("MessagesTab")});
    Run("SetTabNotificationText", {QStringLiteral("MessagesTab"), QStringLiteral("3 unread")});
    Window();
    // The messages tab has no button in the strip: its mark lies on the footer's messages button.
    QWidget* messages = Child(QStringLiteral("MessagesButton"));
    QWidget* unread = Child(QStringLiteral("MessagesButtonNotification"));
    ASSERT_NE(unread, nullptr);
    EXPECT_TRUE(unread->isVisible());
    EXPECT_EQ(unread->toolTip(), QStringLiteral("3 unread"));
    EXPECT_EQ(unread->parentWidget(), messages);
    EXPECT_TRUE(messages->rect().contains(unread->geometry()));
    Run("HideTabNotification", {QStringLiteral("MessagesTab")});
    EXPECT_FALSE(unread->isVisible());
    Run("ShowTabNotification", {QStringLiteral("MessagesTab")});
    EXPECT_TRUE(unread->isVisible());
    // At the button's top right corner in either language, whose caption gives it its width.
    for (const LANGUAGE language : {Tovik::Localization::LANGUAGE_Russian, Tovik::Localization::LANGUAGE_English}) {
        LntResourceManager::GetInstance()->SetLanguage(language);
        LntLocalizationManager::ResetInstance(language);
        unit_->updateLocalization();
        EXPECT_EQ(unread->pos(), QPoint(messages->width() - 27, 4)) << language;
    }

    ASSERT_NE(Mark("SettingsTab"), nullptr);
    EXPECT_TRUE(Mark("SettingsTab")->isVisible());
    EXPECT_EQ(Mark("SettingsTab")->toolTip(), QStringLiteral("2 new"));
    EXPECT_FALSE(Mark("AboutTab")->isVisible());
    // At its button's top right corner, clear of the caption, at the width the strip gave the button.
    EXPECT_EQ(Mark("SettingsTab")->pos(), QPoint(Child(QStringLiteral("SettingsTabButtonPlaceholder"))->width() - 27, 4));

    Run("HideTabNotification", {QStringLiteral("SettingsTab")});
    EXPECT_FALSE(Mark("SettingsTab")->isVisible());
    Run("ShowTabNotification", {QStringLiteral("AboutTab")});
    Run("SetTabNotificationText", {QStringLiteral("AboutTab"), QStringLiteral("update")});
    EXPECT_TRUE(Mark("AboutTab")->isVisible());
    EXPECT_EQ(Mark("AboutTab")->toolTip(), QStringLiteral("update"));
}

TEST_F(LntDetailedMainFormTest, SwitchBeforeTheWindowOnlyRecordsTheTabAndCompactModeHandsOver)
{
    Run("SwitchToTab", {QStringLiteral("AboutTab")});
    Run("SwitchToTab", {QStringLiteral("NoSuchTab")});
    EXPECT_EQ(CurrentTab(), QStringLiteral("AboutTab"));
    Window();
    EXPECT_EQ(CurrentTab(), QStringLiteral("AboutTab"));
    EXPECT_FALSE(Child(QStringLiteral("AboutTabButton"))->isEnabled());

    log_.Clear();
    app_->SetPropertyVariant(QStringLiteral("IsMainFormDetailed"), true);
    Child<Tovik::GUI::ButtonBase>(QStringLiteral("SwitchWifiButton"))->click();
    Child<Tovik::GUI::ButtonBase>(QStringLiteral("CompactModeButton"))->click();
    EXPECT_EQ(app_->GetPropertyVariant(QStringLiteral("IsMainFormDetailed")), QVariant(false));
    EXPECT_FALSE(unit_->GetWidget()->isVisible());
    const QList<CallLog::Call> expected{{QStringLiteral("Compact.SwitchToViewGroup"), {QStringLiteral("WifiViews")}},
        {QStringLiteral("Compact.Show"), {}}};
    EXPECT_EQ(log_.Calls(), expected);

    Executable::ExecuteChildrenVariant(QStringLiteral("App.Events.LockRaised"), {true});
    EXPECT_FALSE(unit_->GetWidget()->isEnabled());
    Executable::ExecuteChildrenVariant(QStringLiteral("App.Events.LockRaised"), {false});
    EXPECT_TRUE(unit_->GetWidget()->isEnabled());
    EXPECT_FALSE(unit_->GetWidget()->isVisible());
}

// The state known before the window is built: the window opens on the main group, and the Wi-Fi
// view is made when the user switches to it.
TEST_F(LntDetailedMainFormTest, AWindowOpeningOnTheMainGroupMakesItsWifiViewOnTheSwitch)
{
    SetShownData(true);
    app_->SetPropertyVariant(QStringLiteral("MainState"), 2);
    Executable::ExecuteChildren(QStringLiteral("App.Events.Initialized"));
    const QString view = QStringLiteral("DetailedWifiReadyToConnectViewClass");
    EXPECT_TRUE(Child(QStringLiteral("DetailedReadyToConnectViewClass"))->isVisible());
    EXPECT_TRUE(Child(QStringLiteral("SwitchWifiButton"))->isVisible());
    EXPECT_EQ(Child(view), nullptr);

    Child<Tovik::GUI::ButtonBase>(QStringLiteral("SwitchWifiButton"))->click();
    ASSERT_NE(Child(view), nullptr);
    EXPECT_TRUE(Child(view)->isVisible());
    EXPECT_EQ(Child(view)->parentWidget(), Child(QStringLiteral("WifiViewPlaceholder")));
}

// The view-group switches lie whole inside the header, with a strip of it between them and the
// window's frame, so the pressed one never runs into the frame.
TEST_F(LntDetailedMainFormTest, ViewSwitchesLieInsideTheHeaderClearOfItsRightEdge)
{
    QWidget* window = Window();
    QWidget* header = Child(QStringLiteral("Header"));
    const QRect inside = AreaIn(header, window).adjusted(0, 0, -3, 0);
    ASSERT_TRUE(window->rect().contains(inside));
    for (const char* name : {"Switch2g3gButton", "filler_horiz", "SwitchWifiButton"}) {
        SCOPED_TRACE(name);
        QWidget* widget = Child(QLatin1String(name));
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(inside.contains(AreaIn(widget, window))) << AreaIn(widget, window).right();
        EXPECT_EQ(widget->width(), 35);
    }
}

// Every caption of the footer and the tab strip lies whole inside its button, clear of its edges
// and of its icon, in both languages; the footer's buttons, dividers and messages bar follow one
// another without overlapping, and the bar put in its place fills it.
TEST_F(LntDetailedMainFormTest, CaptionsFitTheirButtonsInBothLanguages)
{
    Root(QStringLiteral("App.FeedbackForm"))
        .AddChildUnit(new GuiActionUnit(QStringLiteral("Content"), log_.Unit(QStringLiteral("Feedback"))));
    QWidget* barPlace = Child(QStringLiteral("MessagesBarPlaceholder"));
    auto* bar = new QWidget(barPlace); // as the window puts the messages bar in, at its first size
    bar->setGeometry(barPlace->rect());
    const int margin = 6;
    for (LANGUAGE language : {Tovik::Localization::LANGUAGE_English, Tovik::Localization::LANGUAGE_Russian}) {
        SCOPED_TRACE(language);
        LntResourceManager::GetInstance()->SetLanguage(language);
        LntLocalizationManager::ResetInstance(language);
        QWidget* window = Window();
        // The window and its views relabel themselves as the client's language switch does it,
        // through the tree.
        GuiUnitsTree::GetInstance()->updateLocalization();
        QCoreApplication::sendPostedEvents();

        for (const char* name :
            {"FeedbackButton", "MessagesButton", "OptionsTabButton", "SettingsTabButton", "AboutTabButton"}) {
            SCOPED_TRACE(name);
            auto* button = Child<Tovik::GUI::Button>(QLatin1String(name));
            ASSERT_NE(button, nullptr);
            ASSERT_TRUE(button->isVisible());
            auto* caption = button->findChild<QLabel*>(QStringLiteral("TextLabel"));
            const QRect text = TextArea(caption, button->getText(), button);
            ASSERT_FALSE(button->getText().isEmpty());
            EXPECT_GE(text.left(), margin);
            EXPECT_LE(text.right(), button->width() - 1 - margin);
            const QRect shown = AreaIn(caption, button);
            EXPECT_GE(text.left(), shown.left());
            EXPECT_LE(text.right(), shown.right());
            EXPECT_LT(AreaIn(button->findChild<QLabel*>(QStringLiteral("ImageIcon")), button).right(), text.left());
        }
        QWidget* previous = nullptr;
        for (const char* name :
            {"FeedbackButton", "Divider1", "MessagesButton", "Divider2", "MessagesBarPlaceholder"}) {
            QWidget* widget = Child(QLatin1String(name));
            if (previous != nullptr) {
                EXPECT_LT(previous->geometry().right(), widget->x()) << name;
            }
            previous = widget;
        }
        EXPECT_EQ(AreaIn(previous, window).right(), Child(QStringLiteral("Footer"))->geometry().right());
        EXPECT_EQ(bar->geometry(), barPlace->rect());
        const bool english = language == Tovik::Localization::LANGUAGE_English;
        EXPECT_FALSE(
            SaveScreenshot(window, english ? QStringLiteral("with_feedback_en") : QStringLiteral("with_feedback_ru"))
                .isEmpty());
    }
}

// Connect and Disconnect pressed with the keyboard: the focus goes on in the view that follows,
// in the same area, instead of leaving with the view whose button it was on.
TEST_F(LntDetailedMainFormTest, TheFocusStaysInTheViewAreaAsTheConnectionGoesOn)
{
    for (const char* action : {"Connect", "StartDisconnecting"})
        Root(QStringLiteral("App.Actions")).AddChildUnit(new GuiActionUnit(QLatin1String(action), log_.Unit(QLatin1String(action))));
    SetShownData(true);
    app_->SetPropertyVariant(QStringLiteral("MainState"), 2);
    QWidget* window = Window();
    Run("SwitchToViewGroup", {QStringLiteral("MainViews")});
    window->activateWindow();
    ASSERT_TRUE(SpinUntil([window] { return window->isActiveWindow(); }, 10000));
    QWidget* area = Child(QStringLiteral("ViewPlaceholder"));
    auto shownButton = [area](const char* name) -> QWidget* {
        for (QWidget* button : area->findChildren<QWidget*>(QLatin1String(name)))
            if (button->isVisible())
                return button;
        return nullptr;
    };
    QWidget* connect = shownButton("ConnectButton");
    ASSERT_NE(connect, nullptr);
    connect->setFocus(Qt::TabFocusReason);
    log_.Clear();
    QTest::keyClick(connect, Qt::Key_Space);
    EXPECT_EQ(log_.Names(), QStringList{QStringLiteral("Connect")});

    const struct
    {
        int mainState;
        const char* focused; // the view's control, or null for the area itself
    } steps[] = {{6, nullptr}, {8, "DisconnectButton"}, {9, nullptr}, {2, "ConnectButton"}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.mainState);
        app_->SetPropertyVariant(QStringLiteral("MainState"), step.mainState);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(focus == area || area->isAncestorOf(focus)) << focus->objectName().toStdString();
        if (step.focused != nullptr) {
            EXPECT_EQ(focus, shownButton(step.focused)) << focus->objectName().toStdString();
        }
    }
}

namespace LntPinKeys {

const char kDisplayVariable[] = "LNT_PIN_KEYS_DISPLAY";

}

// The PIN typed and Return pressed: the field is put away while the code is checked, and the
// focus waits in the area for the view that follows, whose first control it takes, as after
// Connect, so that the next Space connects instead of switching to the compact window through the
// window-size button. Keys from QTest, and (run by the next case) from the keyboard on X.
TEST_F(LntDetailedMainFormTest, TheFocusStaysInTheViewAreaAfterThePin)
{
    const bool onX = !qEnvironmentVariableIsEmpty(LntPinKeys::kDisplayVariable);
    auto type = [onX](const char* keyName, Qt::Key key) {
        if (onX) {
            ASSERT_TRUE(TypeKeyOnX(qgetenv(LntPinKeys::kDisplayVariable).constData(), keyName));
        } else {
            QTest::keyClick(QApplication::focusWidget(), key);
        }
    };
    for (const char* action : {"EnterDevicePassword", "Connect"})
        Root(QStringLiteral("App.Actions")).AddChildUnit(new GuiActionUnit(QLatin1String(action), log_.Unit(QLatin1String(action))));
    SetShownData(true);
    app_->SetPropertyVariant(QStringLiteral("PinTriesRemained"), 3);
    app_->SetPropertyVariant(QStringLiteral("MainState"), 15);
    QWidget* window = Window();
    Run("SwitchToViewGroup", {QStringLiteral("MainViews")});
    window->activateWindow();
    ASSERT_TRUE(SpinUntil([window] { return window->isActiveWindow(); }, ScaledWait(20000)));
    QWidget* area = Child(QStringLiteral("ViewPlaceholder"));
    QWidget* field = nullptr;
    for (QWidget* edit : area->findChildren<QWidget*>(QStringLiteral("PasswordLineEdit")))
        if (edit->isVisible())
            field = edit;
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(SpinUntil([field] { return field->hasFocus(); }, ScaledWait(20000)));
    log_.Clear();
    const std::pair<const char*, Qt::Key> keys[] = {
        {"1", Qt::Key_1}, {"2", Qt::Key_2}, {"3", Qt::Key_3}, {"4", Qt::Key_4}, {"Return", Qt::Key_Return}};
    for (const auto& key : keys)
        type(key.first, key.second);
    ASSERT_TRUE(SpinUntil([this] { return !log_.Names().isEmpty(); }, ScaledWait(20000)));
    ASSERT_EQ(log_.Names(), QStringList{QStringLiteral("EnterDevicePassword")});
    auto focusInArea = [area] {
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr && (focus == area || area->isAncestorOf(focus));
    };
    auto focused = [] {
        return QApplication::focusWidget() != nullptr ? QApplication::focusWidget()->objectName().toStdString()
                                                      : std::string("nothing");
    };
    EXPECT_TRUE(focusInArea()) << "while the PIN is checked the focus is on " << focused();
    app_->SetPropertyVariant(QStringLiteral("MainState"), 2);
    ASSERT_TRUE(SpinUntil([] {
        return QApplication::focusWidget() != nullptr
            && QApplication::focusWidget()->objectName() == QLatin1String("ConnectButton");
    }, ScaledWait(20000))) << focused();
    type("space", Qt::Key_Space);
    EXPECT_TRUE(SpinUntil([this] { return log_.Names().size() > 1; }, ScaledWait(20000)));
    EXPECT_EQ(log_.Names(), (QStringList{QStringLiteral("EnterDevicePassword"), QStringLiteral("Connect")}));
}

// The case above run again on an X server with a window manager, its keys through the server.
TEST_F(LntDetailedMainFormTest, TheFocusAfterThePinTypedOnXGoesToTheNextView)
{
    if (!qEnvironmentVariableIsEmpty(LntPinKeys::kDisplayVariable))
        GTEST_SKIP() << "the child runs only the case above";
    XDESKTOP_INSTALLED_OR_SKIP();
    XDesktop desktop;
    ASSERT_TRUE(desktop.Up()) << desktop.Why().toStdString();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QMap<QString, QString> onDisplay = XClientEnvironment(desktop.Display());
    for (auto it = onDisplay.begin(); it != onDisplay.end(); ++it)
        environment.insert(it.key(), it.value());
    environment.insert(QLatin1String(LntPinKeys::kDisplayVariable), desktop.Display());
    CaseProcess child;
    child.process.setProcessEnvironment(environment);
    child.process.setProcessChannelMode(QProcess::MergedChannels);
    child.process.start(QCoreApplication::applicationFilePath(),
        {QStringLiteral("--gtest_filter=LntDetailedMainFormTest.TheFocusStaysInTheViewAreaAfterThePin")});
    ASSERT_TRUE(child.process.waitForFinished(ScaledWait(120000)));
    const QString output = QString::fromLocal8Bit(child.process.readAll());
    EXPECT_EQ(child.process.exitCode(), 0) << qPrintable(output);
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << qPrintable(output);
}

// Every state of both view groups, in both languages, with a mark on the settings tab and one on
// the messages button.
TEST_F(LntDetailedMainFormTest, ScreenshotsOfEveryState)
{
    Executable::ExecuteChildren(QStringLiteral("App.Events.Initialized"));
    Run("ShowTabNotification", {QStringLiteral("SettingsTab")});
    Run("ShowTabNotification", {QStringLiteral("MessagesTab")});
    SaveStateScreenshots([this] { return Window(); }, *unit_, QStringLiteral("App.DetailedForm"));
}

}

// The switch of the group shown is disabled, as the current tab is; all else a person needs is reached.
TEST_F(LntDetailedMainFormTest, TabReachesEveryControlAPersonNeeds)
{
    ExpectTabReaches([this] { return Window(); }, QStringLiteral("App.DetailedForm"),
        {QStringLiteral("ConnectButton"), QStringLiteral("SettingsTabButton"), QStringLiteral("AboutTabButton"),
            QStringLiteral("MessagesButton"), QStringLiteral("SwitchWifiButton"), QStringLiteral("CompactModeButton"),
            QStringLiteral("MinimizeButton")});
}
