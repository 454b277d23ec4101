#include "LntMainFormFixture.h"
#include "RecordingTrayIcon.h"

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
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
                 "App.Actions.ConnectWifi", "App.Actions.NotifyPreferredWifiNetworkAccepted"}) {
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

}
