#include "LntMainFormFixture.h"
#include "RecordingTrayIcon.h"

#include "GUI/TrayIcon.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiFactoryUnit.h"
#include "GuiUnits/GuiFormUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiLocalizationUnit.h"
#include "GuiUnits/GuiMenuItemUnit.h"
#include "GuiUnits/Tray/LntGuiTrayIconUnit.h"
#include "Localization/ResourceManager.h"
#include "Network/Messages/IncomingSimpleSmsMessage.h"
#include "Network/Messages/OutgoingSmsMessage.h"
#include "System/Environment.h"

#include "Platform/Desktop.h"

#include <QApplication>

using namespace Tovik::GuiUnits;
using Tovik::Localization::ResourceManager;

namespace {

// A main window's unit with a plain window.
class StandInForm : public GuiFactoryUnit
{
public:
    using GuiFactoryUnit::GuiFactoryUnit;
    void updateLocalization() override { }

protected:
    QWidget* CreateWidget() override { return new QWidget(); }
};

// A main window's form unit with a plain window, its state in its own properties.
class StandInFormUnit : public GuiFormUnit
{
public:
    explicit StandInFormUnit(const QString& id)
        : GuiFormUnit(id)
    {
    }
    void Init() override
    {
        GuiFormUnit::Init();
        AddFormNodes(false);
    }
    void updateLocalization() override { }

protected:
    QWidget* CreateWidget() override { return new QWidget(); }
};

class LntGuiTrayIconUnitTest : public LntMainFormTest
{
protected:
    void SetUp() override
    {
        LntMainFormTest::SetUp();
        RecordingTrayIcon::Install(made_);
        // A desktop with a notification area, unless a case says otherwise.
        Tovik::GUI::TrayIcon::SetHostCheck([] { return true; });
        for (const char* action : {"App.CompactForm.Actions.Show", "App.DetailedForm.Actions.Show",
                 "App.Actions.ConnectWifi", "App.Actions.NotifyPreferredWifiNetworkAccepted", "App.Actions.Connect",
                 "App.Actions.TurnOnWifiDevice", "App.Actions.TurnOffWifiDevice", "App.Actions.TurnOffMainDevice",
                 "App.Actions.OpenUrl", "App.Actions.ShowDefaultForm", "App.CompactForm.Actions.Hide"}) {
            const QString path = QLatin1String(action);
            Root(path.section(QLatin1Char('.'), 0, -2))
                .AddChildUnit(new GuiActionUnit(path.section(QLatin1Char('.'), -1), log_.Unit(path)));
        }
        unit_ = new LntGuiTrayIconUnit();
        Root(QStringLiteral("App")).AddChildUnit(unit_);
        unit_->GetTrayIcon(); // made on first use: the first display runs
    }
    void TearDown() override
    {
        LntMainFormTest::TearDown();
        Tovik::GUI::TrayIcon::SetFactory(Tovik::GUI::TrayIcon::Factory());
        Tovik::GUI::TrayIcon::SetHostCheck({});
        Platform::Desktop::SetSink({});
    }
    // The client start: the unit's timers exist from here on.
    static void Initialize() { Executable::ExecuteChildren(QStringLiteral("App.Events.Initialized")); }
    // One period at a time, as a periodic timer fires once per run of the due timers.
    void Tick(int ms, int times = 1)
    {
        for (int i = 0; i < times; ++i) {
            Platform::Clock::Advance(ms);
            gui_->RunDueTimers();
        }
    }
    int IconSets() const { return Icon()->calls.count(QStringLiteral("setIcon")); }
    RecordingTrayIcon* Icon() const { return made_.isEmpty() ? nullptr : made_.last().data(); }
    void Set(const char* name, const QVariant& value) { app_->SetPropertyVariant(QLatin1String(name), value); }

    static GuiMenuItemUnit* Item(const char* id)
    {
        return Root(QStringLiteral("App.SystemTray.Menu.Items.") + QLatin1String(id)).GetUnitAs<GuiMenuItemUnit>();
    }
    // The visible items of the moment, a check mark as a trailing "*".
    static QStringList VisibleItems()
    {
        QStringList shown;
        for (GuiUnitBase* unit : Root(QStringLiteral("App.SystemTray.Menu.Items")).GetChildUnits()) {
            auto* item = dynamic_cast<GuiMenuItemUnit*>(unit);
            if (item != nullptr && !item->IsSeparator() && item->IsVisible())
                shown << item->GetId() + (item->IsChecked() ? QStringLiteral("*") : QString());
        }
        return shown;
    }
    static void Trigger(const char* id)
    {
        Executable::ExecuteChildren(
            QStringLiteral("App.SystemTray.Menu.Items.") + QLatin1String(id) + QStringLiteral(".Events.Triggered"));
    }

    QList<QPointer<RecordingTrayIcon>> made_;
    LntGuiTrayIconUnit* unit_ = nullptr;
};

TEST_F(LntGuiTrayIconUnitTest, TooltipFollowsTheState)
{
    ASSERT_NE(Icon(), nullptr);
    EXPECT_TRUE(Icon()->isVisible());
    EXPECT_EQ(Icon()->toolTip, QStringLiteral("Lunetra Internet\r\nStatus: Application Launching..."));

    Set("TrayDeviceName", QStringLiteral("Modem X"));
    Set("AppState", 3);
    Set("SignalLevel", 4);
    Set("NetworkName", QStringLiteral("Lunetra"));
    Set("WifiNetworkName", QStringLiteral("home"));
    const struct
    {
        int technology;
        int supported;
        int mainState;
        int wifiState;
        const char* expected;
    } cases[] = {
        {8, 0, 8, 3,
            "Lunetra Internet (Modem X)\r\n3G: Connected to Lunetra (excellent signal)\r\nWi-Fi: Connected to home"},
        {0, 4 | 8 | 2, 2, 0, "Lunetra Internet (Modem X)\r\n2G/3G/4G+: Ready to connect (excellent signal)"},
        {0, 0, 2, 0, "Lunetra Internet (Modem X)\r\nStatus: Ready to connect"},
        {8, 0, 12, 6, "Lunetra Internet (Modem X)\r\n3G: Device is off\r\nWi-Fi: Wireless is off"},
    };
    for (const auto& c : cases) {
        Set("NetworkTechnology", c.technology);
        Set("SupportedNetworkTechnologies", c.supported);
        Set("WifiState", c.wifiState);
        Set("MainState", c.mainState);
        EXPECT_EQ(Icon()->toolTip, QString::fromUtf8(c.expected)) << c.mainState;
    }
    // Outside the running state only the status line, whatever the Wi-Fi state says.
    Set("AppState", 1);
    EXPECT_EQ(Icon()->toolTip.count(QStringLiteral("\r\n")), 1);
}

TEST_F(LntGuiTrayIconUnitTest, BalloonsAndTheirClicks)
{
    Executable::ExecuteChildrenVariant(QStringLiteral("App.Events.PreferredWifiNetworkFoundRaised"),
        {QStringLiteral("home"), QStringLiteral("x"), QString(), QStringLiteral("wlan0")});
    ASSERT_EQ(Icon()->messages.size(), 1);
    EXPECT_EQ(Icon()->messages.last().title, QStringLiteral("Lunetra Internet"));
    Icon()->ClickMessage();
    const QList<CallLog::Call> offer{
        {QStringLiteral("App.Actions.ConnectWifi"), {QStringLiteral("home"), QString(), QStringLiteral("wlan0")}},
        {QStringLiteral("App.Actions.NotifyPreferredWifiNetworkAccepted"),
            {QStringLiteral("home"), QStringLiteral("x"), QString(), QStringLiteral("wlan0")}}};
    EXPECT_EQ(log_.Calls(), offer);

    log_.Clear();
    app_->SetPropertyVariant(QStringLiteral("IsMainFormDetailed"), true);
    Executable::ExecuteChildren(QStringLiteral("App.Events.Automatic2g3gDisconnectionRaised"));
    EXPECT_EQ(Icon()->messages.size(), 2);
    Icon()->ClickMessage();
    EXPECT_EQ(log_.Names(), QStringList{QStringLiteral("App.DetailedForm.Actions.Show")});
}

TEST_F(LntGuiTrayIconUnitTest, MenuItemsFollowTheStateAndRunTheirActions)
{
    const QStringList always{QStringLiteral("Open"), QStringLiteral("SelfCare"), QStringLiteral("Exit")};
    EXPECT_EQ(VisibleItems(), always); // nothing published yet
    EXPECT_EQ(Item("Open")->GetText(), QStringLiteral("Open Lunetra Internet"));

    Set("AppState", 3);
    Set("IsWifiTurnOffSupported", true);
    Set("NetworkTechnology", 8);
    const struct
    {
        int mainState;
        int wifiState;
        QStringList expected;
    } cases[] = {
        {2, 0, {"Open", "SelfCare", "Connect", "Exit"}}, {4, 0, always},
        {8, 1, {"Open", "SelfCare", "Disconnect", "TwoStateTurnOnWifiDevice*", "TwoStateTurnOffWifiDevice", "Exit"}},
        {18, 6, {"Open", "SelfCare", "Connect", "TwoStateTurnOnWifiDevice", "TwoStateTurnOffWifiDevice*", "Exit"}},
        {2, 7, {"Open", "SelfCare", "Connect", "Exit"}}, // Wi-Fi switched off by hardware
    };
    for (const auto& c : cases) {
        Set("MainState", c.mainState);
        Set("WifiState", c.wifiState);
        EXPECT_EQ(VisibleItems(), c.expected) << c.mainState << "/" << c.wifiState;
    }
    EXPECT_EQ(Item("Connect")->GetText(), QStringLiteral("3G: Connect"));
    Set("IsAppLocked", true);
    EXPECT_EQ(VisibleItems(), QStringList());
    Set("IsAppLocked", false);

    // Wi-Fi on only when it is off; the hidden switches still work by path.
    Set("WifiState", 1);
    Set("MainState", 2);
    Trigger("TwoStateTurnOnWifiDevice");
    Trigger("TwoStateTurnOffWifiDevice");
    Trigger("ThreeStateTurnOffAllDevices");
    Trigger("Connect");
    Trigger("Open");
    EXPECT_EQ(log_.Names(),
        (QStringList{QStringLiteral("App.Actions.TurnOffWifiDevice"), QStringLiteral("App.Actions.TurnOffWifiDevice"),
            QStringLiteral("App.Actions.TurnOffMainDevice"), QStringLiteral("App.Actions.Connect"),
            QStringLiteral("App.Actions.ShowDefaultForm")}));
}

TEST_F(LntGuiTrayIconUnitTest, ClickOpensAClosedWindowAfterTheDoubleClickTimeAndDoubleClickToggles)
{
    Initialize();
    Tovik::GuiUnits::GuiPropertiesUnit* compact = AddProperties(QStringLiteral("App.CompactForm"));
    const int wait = QApplication::doubleClickInterval() + 10;
    const QStringList show{QStringLiteral("App.CompactForm.Actions.Show")};

    Icon()->Activate(QSystemTrayIcon::Trigger);
    Tick(wait - 1);
    EXPECT_TRUE(log_.Calls().isEmpty());
    Tick(1);
    EXPECT_EQ(log_.Names(), show);
    Tick(wait, 3); // one opening per click
    EXPECT_EQ(log_.Names(), show);

    // A second click within the time is a double click: one opening, and the timer is dropped.
    log_.Clear();
    Icon()->Activate(QSystemTrayIcon::Trigger);
    Tick(wait / 2);
    Icon()->Activate(QSystemTrayIcon::DoubleClick);
    Tick(wait, 3);
    EXPECT_EQ(log_.Names(), show);

    // An open window comes up at once on a click and hides on a double click.
    log_.Clear();
    compact->SetPropertyVariant(QStringLiteral("IsOpen"), true);
    Icon()->Activate(QSystemTrayIcon::Trigger);
    Icon()->Activate(QSystemTrayIcon::DoubleClick);
    Icon()->Activate(QSystemTrayIcon::Context);
    EXPECT_EQ(log_.Names(), (QStringList{show.first(), QStringLiteral("App.CompactForm.Actions.Hide")}));

    // A minimized window comes back on a double click.
    log_.Clear();
    auto* form = new StandInForm(QStringLiteral("CompactForm"));
    Root(QStringLiteral("App")).AddChildUnit(form);
    form->GetWidget()->showMinimized();
    ASSERT_TRUE(form->GetWidget()->isMinimized());
    Icon()->Activate(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(log_.Names(), show);

    log_.Clear();
    Set("IsAppLocked", true);
    Icon()->Activate(QSystemTrayIcon::Trigger);
    Icon()->Activate(QSystemTrayIcon::DoubleClick);
    Tick(wait, 3);
    EXPECT_TRUE(log_.Calls().isEmpty());
}

TEST_F(LntGuiTrayIconUnitTest, IconAnimatesWhileScanningOrConnectingAndRefreshesWhileWaiting)
{
    Initialize();
    ResourceManager* resources = ResourceManager::GetInstance();
    const auto shows = [this](const QIcon& icon) { return Icon()->icon_.cacheKey() == icon.cacheKey(); };
    Set("AppState", 3);
    Set("SignalLevel", 3);

    // Phase 0 at once and for two periods, then one phase a period, wrapping after the last.
    Set("MainState", 4);
    const int phases = resources->TrayConnectingAnimationPhasesCount();
    ASSERT_GT(phases, 1);
    EXPECT_TRUE(shows(resources->ConnectingIcon(0)));
    for (int tick = 0; tick <= phases; ++tick) {
        Tick(LntGuiTrayIconUnit::AnimationIntervalMs);
        EXPECT_TRUE(shows(resources->ConnectingIcon(tick % phases))) << tick;
    }
    Set("MainState", 6); // still animated: the frames go on where they were
    Tick(LntGuiTrayIconUnit::AnimationIntervalMs);
    EXPECT_TRUE(shows(resources->ConnectingIcon(1)));

    Set("MainState", 8);
    EXPECT_TRUE(shows(resources->ConnectedIcon(Tovik::Network::SIGNAL_LEVEL(3))));
    int sets = IconSets();
    Tick(LntGuiTrayIconUnit::AnimationIntervalMs, 5);
    EXPECT_EQ(IconSets(), sets);

    Set("MainState", 1);
    EXPECT_TRUE(shows(resources->ScanningIcon(0)));
    Tick(LntGuiTrayIconUnit::AnimationIntervalMs, 2);
    EXPECT_TRUE(shows(resources->ScanningIcon(1)));

    // Waiting for auto-connect: the display is rebuilt once a second, unless screenshots are made.
    Set("MainState", 18);
    sets = IconSets();
    Tick(LntGuiTrayIconUnit::RefreshIntervalMs, 3);
    EXPECT_EQ(IconSets(), sets + 3);
    Set("MainState", 2);
    sets = IconSets();
    Tick(LntGuiTrayIconUnit::RefreshIntervalMs, 3);
    EXPECT_EQ(IconSets(), sets);
    Set("IsScreenshotting", true);
    Set("MainState", 18);
    sets = IconSets();
    Tick(LntGuiTrayIconUnit::RefreshIntervalMs, 3);
    EXPECT_EQ(IconSets(), sets);
}

TEST_F(LntGuiTrayIconUnitTest, NewMessageBalloonOnlyForUnreadUnlabelledIncomingSms)
{
    using Tovik::Network::Message;
    const auto sms = [](const QString& content, bool unread, const QString& label) {
        auto message = QSharedPointer<Tovik::Network::Messages::IncomingSimpleSmsMessage>::create();
        message->SetAddress(QStringLiteral("+7900"));
        message->SetContent(content);
        message->SetUnread(unread);
        message->SetLabel(label);
        return message.staticCast<Message>();
    };
    auto outgoing = QSharedPointer<Tovik::Network::Messages::OutgoingSmsMessage>::create();
    outgoing->SetContent(QStringLiteral("sent"));
    const struct
    {
        const char* event;
        QSharedPointer<Message> message;
        const char* balloon; // null: none
    } cases[] = {
        {"Added", sms(QStringLiteral("hello"), true, QString()), "+7900\nhello"},
        {"Updated", sms(QStringLiteral("<b>Hi</b> &amp; bye"), true, QString()), "+7900\nHi & bye"},
        {"Added", sms(QStringLiteral("read"), false, QString()), nullptr},
        {"Added", sms(QStringLiteral("filed"), true, QStringLiteral("inbox")), nullptr},
        {"Added", outgoing.staticCast<Message>(), nullptr},
    };
    for (const auto& c : cases) {
        const int before = Icon()->messages.size();
        Executable::ExecuteChildrenVariant(
            QStringLiteral("App.Events.NetworkMessage") + QLatin1String(c.event), {QVariant::fromValue(c.message)});
        if (c.balloon == nullptr) {
            EXPECT_EQ(Icon()->messages.size(), before) << c.message->GetContent().toStdString();
        } else {
            ASSERT_EQ(Icon()->messages.size(), before + 1);
            EXPECT_EQ(Icon()->messages.last().text, QString::fromUtf8(c.balloon));
        }
    }

    // Without a notification area the desktop's notification tells of a new message instead.
    Tovik::GUI::TrayIcon::SetHostCheck([] { return false; });
    QStringList notified;
    Platform::Desktop::SetSink([&notified](const QString& caption, const QString& text, int style) {
        notified << caption + QLatin1Char('|') + text + QLatin1Char('|') + QString::number(style);
    });
    const int balloons = Icon()->messages.size();
    for (const auto& c : cases)
        Executable::ExecuteChildrenVariant(
            QStringLiteral("App.Events.NetworkMessage") + QLatin1String(c.event), {QVariant::fromValue(c.message)});
    EXPECT_EQ(Icon()->messages.size(), balloons);
    EXPECT_EQ(notified, (QStringList{QStringLiteral("Lunetra Internet|+7900\nhello|64"),
                            QStringLiteral("Lunetra Internet|+7900\nHi & bye|64")}));
}

TEST_F(LntGuiTrayIconUnitTest, ReadyBalloonOnMainChangesAndTheWifiOfferHidesOnConnect)
{
    Set("NetworkName", QStringLiteral("Lunetra"));
    Set("AppState", 3);
    Set("MainState", 2);
    ASSERT_EQ(Icon()->messages.size(), 1);
    EXPECT_TRUE(Icon()->messages.last().text.contains(QStringLiteral("Lunetra")));
    Set("WifiState", 1); // a Wi-Fi change alone raises nothing
    EXPECT_EQ(Icon()->messages.size(), 1);
    // Nor while the detailed window is the active window.
    auto* detailed = new StandInForm(QStringLiteral("DetailedForm"));
    Root(QStringLiteral("App")).AddChildUnit(detailed);
    QWidget* window = detailed->GetWidget();
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(SpinUntil([window] { return window->isActiveWindow(); }));
    Set("AppState", 0);
    Set("AppState", 3);
    EXPECT_EQ(Icon()->messages.size(), 1);
    // Behind another window it shows, in a session at the console.
    window->hide();
    ASSERT_TRUE(SpinUntil([window] { return !window->isActiveWindow(); }));
    Set("AppState", 0);
    Set("AppState", 3);
    const int shown = Tovik::System::Environment::CurrentSessionHasConsoleAccess() ? 2 : 1;
    ASSERT_EQ(Icon()->messages.size(), shown);

    // A Wi-Fi connection takes down the offer it answers, and no other balloon.
    Executable::ExecuteChildren(QStringLiteral("App.Events.Automatic2g3gDisconnectionRaised"));
    Set("WifiState", 3);
    EXPECT_EQ(Icon()->messages.size(), shown + 1);
    Set("WifiState", 1);
    Executable::ExecuteChildrenVariant(QStringLiteral("App.Events.PreferredWifiNetworkFoundRaised"),
        {QStringLiteral("home"), QString(), QStringLiteral("home"), QStringLiteral("wlan0")});
    ASSERT_EQ(Icon()->messages.size(), shown + 2);
    Set("WifiState", 3);
    ASSERT_EQ(Icon()->messages.size(), shown + 3);
    EXPECT_TRUE(Icon()->messages.last().text.isEmpty()); // the hiding call
}

}

// The notification area is looked at only while a window is hidden in it: not while either main
// window is on screen or minimised, once a period while both are hidden.
TEST_F(LntGuiTrayIconUnitTest, TheNotificationAreaIsLookedAtOnlyWhileAWindowIsHiddenInIt)
{
    int asked = 0;
    Tovik::GUI::TrayIcon::SetHostCheck([&asked] {
        ++asked;
        return true;
    });
    auto* compact = new StandInFormUnit(QStringLiteral("CompactForm"));
    auto* detailed = new StandInFormUnit(QStringLiteral("DetailedForm"));
    for (StandInFormUnit* form : {compact, detailed})
        Root(QStringLiteral("App")).AddChildUnit(form);
    compact->GetWidget()->show();
    Initialize();
    const int period = LntGuiTrayIconUnit::HostCheckIntervalMs;
    const struct
    {
        const char* state;
        std::function<void()> make;
        int asks;
    } rows[] = {
        {"the compact window on screen", [] {}, 0},
        {"minimised", [compact] { compact->GetWidget()->showMinimized(); }, 0},
        {"hidden in the area", [compact] { compact->GetWidget()->hide(); }, 5},
        {"the detailed window on screen", [detailed] { detailed->GetWidget()->show(); }, 0},
        {"both hidden again", [detailed] { detailed->GetWidget()->hide(); }, 5},
        {"the compact window back", [compact] { compact->GetWidget()->showNormal(); }, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.state);
        row.make();
        asked = 0;
        Tick(period, 5);
        EXPECT_EQ(asked, row.asks);
    }
    Tovik::GUI::TrayIcon::SetHostCheck([] { return true; });
}

// A notification area that goes while the window is hidden in it leaves the window minimised
// (the one of the two the client shows), within reach in the desktop's list of windows; a window
// on screen, a locked client or an area that stays are left as they are.
TEST_F(LntGuiTrayIconUnitTest, AWindowHiddenInAGoneNotificationAreaComesBackMinimised)
{
    bool host = true;
    Tovik::GUI::TrayIcon::SetHostCheck([&host] { return host; });
    Initialize();
    auto* compact = new StandInFormUnit(QStringLiteral("CompactForm"));
    auto* detailed = new StandInFormUnit(QStringLiteral("DetailedForm"));
    for (StandInFormUnit* form : {compact, detailed})
        Root(QStringLiteral("App")).AddChildUnit(form);
    auto isOpen = [](StandInFormUnit* form) {
        return form->GetNode()[QStringLiteral("Properties")]
            .GetUnitAs<GuiPropertiesUnit>()
            ->GetPropertyVariant(QStringLiteral("IsOpen"))
            .toBool();
    };
    const int period = LntGuiTrayIconUnit::HostCheckIntervalMs;

    // Hidden in the area, which stays: nothing changes.
    compact->GetWidget()->hide();
    detailed->GetWidget()->hide();
    Tick(period, 3);
    EXPECT_FALSE(compact->GetWidget()->isVisible());

    // The area goes: within a period the compact window is there, minimised; the other stays away.
    host = false;
    Tick(period);
    EXPECT_TRUE(compact->GetWidget()->isVisible());
    EXPECT_TRUE(compact->GetWidget()->isMinimized());
    EXPECT_TRUE(isOpen(compact));
    EXPECT_FALSE(detailed->GetWidget()->isVisible());

    // Back and gone again, the detailed window shown now: left on screen as it is.
    compact->GetWidget()->hide();
    Set("IsMainFormDetailed", true);
    detailed->GetWidget()->showNormal();
    host = true;
    Tick(period);
    host = false;
    Tick(period);
    EXPECT_TRUE(detailed->GetWidget()->isVisible());
    EXPECT_FALSE(detailed->GetWidget()->isMinimized());
    EXPECT_FALSE(compact->GetWidget()->isVisible());

    // While the client is locked its windows stay away.
    detailed->GetWidget()->hide();
    Set("IsAppLocked", true);
    host = true;
    Tick(period);
    host = false;
    Tick(period);
    EXPECT_FALSE(detailed->GetWidget()->isVisible());
}
