#include "LntMainFormFixture.h"
#include "RecordingTrayIcon.h"

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiLocalizationUnit.h"
#include "GuiUnits/GuiMenuItemUnit.h"
#include "GuiUnits/Tray/LntGuiTrayIconUnit.h"

using namespace Tovik::GuiUnits;

namespace {

class LntGuiTrayIconUnitTest : public LntMainFormTest
{
protected:
    void SetUp() override
    {
        LntMainFormTest::SetUp();
        RecordingTrayIcon::Install(made_);
        for (const char* action : {"App.CompactForm.Actions.Show", "App.DetailedForm.Actions.Show",
                 "App.Actions.ConnectWifi", "App.Actions.NotifyPreferredWifiNetworkAccepted", "App.Actions.Connect",
                 "App.Actions.TurnOnWifiDevice", "App.Actions.TurnOffWifiDevice", "App.Actions.TurnOffMainDevice",
                 "App.Actions.OpenUrl", "App.Actions.ShowDefaultForm"}) {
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
    }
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

}
