#include "LntViewFixture.h"

#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/ResourceManager.h"

#include <QImage>
#include <QLabel>

using namespace Tovik;
using namespace Tovik::GuiUnits;
using Tovik::GUI::Button;
using Tovik::GUI::Label;

namespace {

class LntConnectionViewsTest : public LntViewTest
{
protected:
    void SetUp() override
    {
        LntViewTest::SetUp();
        for (const char* action :
            {"Connect", "StartDisconnecting", "TurnOffWifiDevice", "ShowNetworkCenter", "ShowAvailableNetworks"})
            GuiUnitsTree::Root()[QStringLiteral("App.Actions")].AddChildUnit(
                new GuiActionUnit(QLatin1String(action), log_.Unit(QLatin1String(action))));
    }
    static QString Text(const char* id, const char* label) { return Child<QLabel>(kDetailed, id, label)->text(); }
    static bool Visible(const char* id, const char* child) { return !Child<QWidget>(kDetailed, id, child)->isHidden(); }
};

TEST_F(LntConnectionViewsTest, ConnectedShowsTheFasterDirectionWithTwoDecimals)
{
    struct Case
    {
        double incoming, outgoing;
        const char* shown;
    };
    const Case cases[] = {{1.5, 0.25, "1.50 Mbps"}, {0.1, 3, "3.00 Mbps"}, {2, 2, "2.00 Mbps"}, {0, 0, "0.00 Mbps"}};
    for (const Case& c : cases) {
        Set("CurrentIncomingSpeed", c.incoming);
        Set("CurrentOutgoingSpeed", c.outgoing);
        EXPECT_EQ(Text("ConnectedView", "InformationalLabel"), QLatin1String(c.shown));
    }
}

TEST_F(LntConnectionViewsTest, ConnectedSwapsTheTechnologyPictureInRoaming)
{
    auto picture = [](const char* label) {
        return Child<QLabel>(kDetailed, "ConnectedView", label)->pixmap(Qt::ReturnByValue).toImage();
    };
    Set("ConnectionMode", 11); // LTE
    Set("RegistrationStatus", 1);
    EXPECT_TRUE(Visible("ConnectedView", "ConnectionModeLabel"));
    EXPECT_FALSE(Visible("ConnectedView", "ConnectionModeRoamingLabel"));
    const QImage home4g = picture("ConnectionModeLabel");
    EXPECT_FALSE(home4g.isNull());

    Set("RegistrationStatus", 5);
    EXPECT_FALSE(Visible("ConnectedView", "ConnectionModeLabel"));
    EXPECT_TRUE(Visible("ConnectedView", "ConnectionModeRoamingLabel"));
    const QImage roaming4g = picture("ConnectionModeRoamingLabel");
    EXPECT_FALSE(roaming4g.isNull());
    EXPECT_NE(roaming4g, home4g);
    EXPECT_EQ(picture("ConnectionModeLabel"), home4g); // the hidden one is left alone

    Set("ConnectionMode", 7); // HSDPA, changed while roaming
    EXPECT_EQ(picture("ConnectionModeLabel"), home4g);
    EXPECT_NE(picture("ConnectionModeRoamingLabel"), roaming4g);
    Set("RegistrationStatus", 1);
    EXPECT_TRUE(Visible("ConnectedView", "ConnectionModeLabel"));
    EXPECT_NE(picture("ConnectionModeLabel"), home4g);
}

// Network name and balance come from outside: markup in them is shown as the characters it is.
TEST_F(LntConnectionViewsTest, ConnectedShowsOutsideTextsPlainAndTheBalanceWithItsCurrency)
{
    const QString name = QStringLiteral("<i>N</i>&");
    Set("NetworkName", name);
    EXPECT_EQ(Text("ConnectedView", "TitleLabel"), name);
    EXPECT_EQ(Child<QLabel>(kDetailed, "ConnectedView", "TitleLabel")->textFormat(), Qt::PlainText);
    EXPECT_FALSE(Visible("ConnectedView", "BalanceIcon"));
    EXPECT_TRUE(Text("ConnectedView", "BalanceValueLabel").isEmpty());

    Set("Balance", QStringLiteral("<i>12.5</i>"));
    EXPECT_EQ(Text("ConnectedView", "BalanceValueLabel"), QStringLiteral("<i>12.5</i> rub."));
    EXPECT_EQ(Child<QLabel>(kDetailed, "ConnectedView", "BalanceValueLabel")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(Visible("ConnectedView", "BalanceIcon"));
    Set("Balance", QString());
    EXPECT_FALSE(Visible("ConnectedView", "BalanceIcon"));
    EXPECT_TRUE(Text("ConnectedView", "BalanceValueLabel").isEmpty());

    // Longer than its place: cut with an ellipsis, whole in the tooltip.
    const QString longName = QStringLiteral("Emulated Operator of the Northern Region");
    Set("NetworkName", longName);
    auto* title = Child<QLabel>(kDetailed, "ConnectedView", "TitleLabel");
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
    EXPECT_TRUE(longName.startsWith(title->text().chopped(1)));
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width());
    EXPECT_EQ(title->toolTip(), longName);
    Set("NetworkName", QStringLiteral("Lunetra"));
    EXPECT_EQ(title->text(), QStringLiteral("Lunetra"));
    EXPECT_TRUE(title->toolTip().isEmpty());
}

TEST_F(LntConnectionViewsTest, ButtonsRunTheirActionsAndTheWifiLinkOnlyWhenItIsOne)
{
    Child<Button>(kDetailed, "ReadyToConnectView", "ConnectButton")->click();
    Child<Button>(kCompact, "ConnectedView", "DisconnectButton")->click();
    Child<Button>(kDetailed, "WifiConnectedView", "WifiOffButton")->click();
    EXPECT_EQ(log_.Names(), QStringList({"Connect", "StartDisconnecting", "TurnOffWifiDevice"}));

    Set("IsNetworkNameHyperlinked", true);
    Child<Label>(kDetailed, "WifiReadyToConnectView", "TitleButton")->linkActivated(QStringLiteral("#"));
    Child<Label>(kDetailed, "WifiConnectedView", "TitleButton")->linkActivated(QStringLiteral("#"));
    EXPECT_EQ(log_.Names().mid(3), QStringList({"ShowAvailableNetworks", "ShowNetworkCenter"}));
}

TEST_F(LntConnectionViewsTest, WifiTitlesAsLinkOrPlainWithTheNameEscaped)
{
    Set("WifiNetworkName", QStringLiteral("home_net<script>"));
    EXPECT_EQ(
        Text("WifiReadyToConnectView", "TitleButton"), QStringLiteral("<font color=#585858>Networks found</font>"));
    EXPECT_EQ(
        Text("WifiConnectedView", "TitleButton"), QStringLiteral("<font color=#3e7a16>home_net&lt;script&gt;</font>"));

    Set("IsNetworkNameHyperlinked", true);
    EXPECT_EQ(Text("WifiConnectedView", "TitleButton"),
        QStringLiteral("<a href=\"#\"><span style=\" text-decoration: underline; color:#3e7a16;\">home "
                       "net&lt;script&gt;</span></a>"));
    // A name that looks like a place marker stays as it is.
    Set("WifiNetworkName", QStringLiteral("%3 %2"));
    EXPECT_TRUE(Text("WifiConnectedView", "TitleButton").contains(QStringLiteral(">%3 %2<")));
}

TEST_F(LntConnectionViewsTest, TurnOffFollowsSupportWithoutReactivation)
{
    EXPECT_FALSE(Visible("WifiReadyToConnectView", "WifiOffButton"));
    Set("IsWifiTurnOffSupported", true);
    EXPECT_TRUE(Visible("WifiReadyToConnectView", "WifiOffButton"));
    EXPECT_TRUE(Visible("WifiConnectedView", "WifiOffButton"));
    Set("IsWifiTurnOffSupported", false);
    EXPECT_FALSE(Visible("WifiConnectedView", "WifiOffButton"));
}

// A connected modem and Wi-Fi as the mirrors publish them, in both languages.
TEST_F(LntConnectionViewsTest, ScreenshotsInBothLanguages)
{
    // Names as long as real operators' and every optional button shown.
    Set("NetworkName", QStringLiteral("Lunetra Mobile Partner"));
    Set("IsWifiTurnOffSupported", true);
    Set("SignalLevel", 4);
    Set("CurrentIncomingSpeed", 7.25);
    Set("CurrentOutgoingSpeed", 0.5);
    Set("ConnectionMode", 5);
    Set("RegistrationStatus", 1);
    Set("Balance", QStringLiteral("152.40"));
    Set("WifiNetworkName", QStringLiteral("Home_WiFi"));
    Set("WifiSignalQualityPercent", 80);
    Set("IsWifiTurnOffSupported", true);
    Set("IsNetworkNameHyperlinked", true);
    const char* const views[] = {"ReadyToConnectView", "ConnectedView", "WifiReadyToConnectView", "WifiConnectedView"};
    for (const char* id : views)
        EXPECT_TRUE(Shot(kDetailed, id, QLatin1String(id) + QStringLiteral("_en")));
    EXPECT_TRUE(Child<Button>(kDetailed, "ReadyToConnectView", "ConnectButton")
                    ->findChild<QLabel*>(QStringLiteral("TextLabel"))
                    ->text()
                    .contains(QStringLiteral(">Connect<")));

    SwitchLanguage(Localization::LANGUAGE_Russian);
    EXPECT_EQ(Text("ConnectedView", "InformationalLabel"), QStringLiteral("7.25 Мбит/с"));
    EXPECT_TRUE(Text("ConnectedView", "BalanceValueLabel").startsWith(QStringLiteral("152.40 ")));
    EXPECT_NE(Text("ConnectedView", "BalanceValueLabel"), QStringLiteral("152.40 rub."));
    for (const char* id : views)
        EXPECT_TRUE(Shot(kDetailed, id, QLatin1String(id) + QStringLiteral("_ru")));
}

}

// A name that fits the room up to the signal bars is shown whole, in both windows; only a longer
// one ends in an ellipsis. (The connected view's larger name reaches the third bar sooner.)
TEST_F(LntConnectionViewsTest, AnOperatorsNameIsShownWholeWhereItFits)
{
    Set("NetworkName", QStringLiteral("Emulated Operator"));
    for (const char* window : {kDetailed, kCompact}) {
        for (const char* view : {"ReadyToConnectView", "WaitAutoconnectView"}) {
            auto* title = Child<QLabel>(window, view, "TitleLabel");
            ASSERT_NE(title, nullptr) << window << " " << view;
            EXPECT_EQ(title->text(), QStringLiteral("Emulated Operator")) << window << " " << view;
            EXPECT_TRUE(title->toolTip().isEmpty()) << window << " " << view;
        }
    }
}
