/*
 * Checks how the modem and Wi-Fi connection views turn published values into text, pictures and
 * button states, in the detailed and compact windows and in English and Russian. A test sets
 * values by name, then reads the widgets back, so what is verified is the path from a changed
 * value to the visible result. Clicks and links end in logging units that SetUp registers under
 * App.Actions. A refused operation arrives the other way, as an event raised through Executable.
 * Texts that come from outside get special attention: markup, length, decimal sign and restoring
 * the view's own line.
 */
#include "LntViewFixture.h"

#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/ResourceManager.h"

#include <QImage>
#include <QLabel>
#include <QTextDocument>

using namespace Tovik;
using namespace Tovik::GuiUnits;
using Tovik::GUI::Button;
using Tovik::GUI::Label;

namespace {

// Adds the actions these views run, and two shortcuts that look at the detailed window; tests of
// the compact window call Child themselves.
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
    // Returns the label's raw text, so for a rich text label the markup is part of the result. The
    // child is dereferenced unchecked: id and label must name an existing widget.
    static QString Text(const char* id, const char* label) { return Child<QLabel>(kDetailed, id, label)->text(); }
    // Means "not explicitly hidden": a child of a view that is itself off screen still counts as
    // visible, which lets the tests ask about views that are not being shown.
    static bool Visible(const char* id, const char* child) { return !Child<QWidget>(kDetailed, id, child)->isHidden(); }
};

TEST_F(LntConnectionViewsTest, ConnectedShowsTheFasterDirectionWithTwoDecimals)
{
    // The larger of the two speeds is expected, whichever direction it belongs to: 1.5 in and 0.25
    // out give 1.50, 0.1 in and 3 out give 3.00. Two idle directions still show 0.00 rather than
    // an empty line. 1907.35 adds the thousands separator, a comma in English and a no-break space
    // in Russian.
    struct Case
    {
        Localization::LANGUAGE language;
        double incoming, outgoing;
        const char* shown;
    };
    // Numbers as the language of the window writes them, as on its speed axis.
    const Case cases[] = {{Localization::LANGUAGE_English, 1.5, 0.25, "1.50 Mbps"},
        {Localization::LANGUAGE_English, 0.1, 3, "3.00 Mbps"}, {Localization::LANGUAGE_English, 2, 2, "2.00 Mbps"},
        {Localization::LANGUAGE_English, 0, 0, "0.00 Mbps"}, {Localization::LANGUAGE_English, 1907.35, 1, "1,907.35 Mbps"},
        {Localization::LANGUAGE_Russian, 1.5, 0.25, "1,50 Мбит/с"},
        {Localization::LANGUAGE_Russian, 1907.35, 1, "1\u00a0907,35 Мбит/с"}};
    for (const Case& c : cases) {
        SwitchLanguage(c.language);
        // The two speeds arrive one after the other, so the label must follow both: in the second
        // case it is the outgoing value, set last, that decides.
        Set("CurrentIncomingSpeed", c.incoming);
        Set("CurrentOutgoingSpeed", c.outgoing);
        EXPECT_EQ(Text("ConnectedView", "InformationalLabel"), QString::fromUtf8(c.shown));
    }
}

TEST_F(LntConnectionViewsTest, ConnectedSwapsTheTechnologyPictureInRoaming)
{
    // Converted to QImage because that type compares pixel contents, while QPixmap has no equality
    // operator.
    auto picture = [](const char* label) {
        return Child<QLabel>(kDetailed, "ConnectedView", label)->pixmap(Qt::ReturnByValue).toImage();
    };
    Set("ConnectionMode", 11); // LTE
    // Status 1 selects the ordinary picture and status 5 the roaming one; they are two separate
    // labels, and one is hidden while the other shows.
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

    // The mode changes while the ordinary label is hidden, so that label may keep its LTE picture
    // for now, but the roaming one must change at once.
    Set("ConnectionMode", 7); // HSDPA, changed while roaming
    EXPECT_EQ(picture("ConnectionModeLabel"), home4g);
    EXPECT_NE(picture("ConnectionModeRoamingLabel"), roaming4g);
    Set("RegistrationStatus", 1);
    EXPECT_TRUE(Visible("ConnectedView", "ConnectionModeLabel"));
    // Back from roaming, the ordinary label has to catch up with the mode set meanwhile; showing
    // it again without refreshing would leave the old LTE picture.
    EXPECT_NE(picture("ConnectionModeLabel"), home4g);
}

// Network name and balance come from outside: markup in them is shown as the characters it is.
TEST_F(LntConnectionViewsTest, ConnectedShowsOutsideTextsPlainAndTheBalanceWithItsCurrency)
{
    const QString name = QStringLiteral("<i>N</i>&");
    Set("NetworkName", name);
    EXPECT_EQ(Text("ConnectedView", "TitleLabel"), name);
    // The text alone does not prove the point: with automatic format detection the same string
    // would be rendered as italics.
    EXPECT_EQ(Child<QLabel>(kDetailed, "ConnectedView", "TitleLabel")->textFormat(), Qt::PlainText);
    // With no balance set, the icon and the value are both absent, so no currency stands alone.
    EXPECT_FALSE(Visible("ConnectedView", "BalanceIcon"));
    EXPECT_TRUE(Text("ConnectedView", "BalanceValueLabel").isEmpty());

    Set("Balance", QStringLiteral("<i>12.5</i>"));
    EXPECT_EQ(Text("ConnectedView", "BalanceValueLabel"), QStringLiteral("<i>12.5</i> rub."));
    EXPECT_EQ(Child<QLabel>(kDetailed, "ConnectedView", "BalanceValueLabel")->textFormat(), Qt::PlainText);
    EXPECT_TRUE(Visible("ConnectedView", "BalanceIcon"));
    // An emptied balance must return to the same state as one that was never set.
    Set("Balance", QString());
    EXPECT_FALSE(Visible("ConnectedView", "BalanceIcon"));
    EXPECT_TRUE(Text("ConnectedView", "BalanceValueLabel").isEmpty());

    // Longer than its place: cut with an ellipsis, whole in the tooltip.
    const QString longName = QStringLiteral("Emulated Operator of the Northern Region");
    Set("NetworkName", longName);
    auto* title = Child<QLabel>(kDetailed, "ConnectedView", "TitleLabel");
    EXPECT_TRUE(title->text().endsWith(QChar(0x2026))) << title->text().toStdString();
    // chopped(1) drops the ellipsis; what remains must be an unchanged beginning of the name.
    EXPECT_TRUE(longName.startsWith(title->text().chopped(1)));
    // Measured with the label's own font, so the cut text is known to fit and is not clipped a
    // second time by the widget.
    EXPECT_LE(title->fontMetrics().horizontalAdvance(title->text()), title->contentsRect().width());
    EXPECT_EQ(title->toolTip(), longName);
    // A short name after a long one must also clear the tooltip, or the old name would linger
    // there.
    Set("NetworkName", QStringLiteral("Lunetra"));
    EXPECT_EQ(title->text(), QStringLiteral("Lunetra"));
    EXPECT_TRUE(title->toolTip().isEmpty());
}

TEST_F(LntConnectionViewsTest, ButtonsRunTheirActionsAndTheWifiLinkOnlyWhenItIsOne)
{
    Child<Button>(kDetailed, "ReadyToConnectView", "ConnectButton")->click();
    Child<Button>(kCompact, "ConnectedView", "DisconnectButton")->click();
    Child<Button>(kDetailed, "WifiConnectedView", "WifiOffButton")->click();
    // One log serves both windows, so the names come in the order of the clicks.
    EXPECT_EQ(log_.Names(), QStringList({"Connect", "StartDisconnecting", "TurnOffWifiDevice"}));

    Set("IsNetworkNameHyperlinked", true);
    // The two titles lead to different places: the ready view opens the list of networks, the
    // connected view the network center.
    Child<Label>(kDetailed, "WifiReadyToConnectView", "TitleButton")->linkActivated(QStringLiteral("#"));
    Child<Label>(kDetailed, "WifiConnectedView", "TitleButton")->linkActivated(QStringLiteral("#"));
    // mid(3) skips the three button actions already checked above.
    EXPECT_EQ(log_.Names().mid(3), QStringList({"ShowAvailableNetworks", "ShowNetworkCenter"}));
}

TEST_F(LntConnectionViewsTest, WifiTitlesAsLinkOrPlainWithTheNameEscaped)
{
    // The name holds an underscore and angle brackets. The brackets must come out as &lt; and &gt;
    // in both forms; the underscore stays in the plain form and becomes a blank in the underlined
    // link.
    Set("WifiNetworkName", QStringLiteral("ho_n<s>"));
    EXPECT_EQ(
        Text("WifiReadyToConnectView", "TitleButton"), QStringLiteral("<font color=#585858>Networks found</font>"));
    EXPECT_EQ(
        Text("WifiConnectedView", "TitleButton"), QStringLiteral("<font color=#3e7a16>ho_n&lt;s&gt;</font>"));

    Set("IsNetworkNameHyperlinked", true);
    EXPECT_EQ(Text("WifiConnectedView", "TitleButton"),
        QStringLiteral("<a href=\"#\"><span style=\" text-decoration: underline; color:#3e7a16;\">ho "
                       "n&lt;s&gt;</span></a>"));
    // A name that looks like a place marker stays as it is.
    Set("WifiNetworkName", QStringLiteral("%3 %2"));
    EXPECT_TRUE(Text("WifiConnectedView", "TitleButton").contains(QStringLiteral(">%3 %2<")));
}

// A network name longer than the room before the signal bars ends in an ellipsis, whole in the
// tooltip, as a link or plain, in both windows and both languages; one that fits is shown whole.
TEST_F(LntConnectionViewsTest, ALongWifiNameIsElidedWithItsTooltip)
{
    // The title's text is markup, so it is parsed and read back as the user sees it: tags vanish
    // and &lt; counts as one character.
    auto plain = [](const QLabel* label) {
        QTextDocument document;
        document.setHtml(label->text());
        return document.toPlainText();
    };
    // The third name guards the order of cutting and escaping: were the escaped text cut, an
    // entity such as &amp; could be split and the visible part would no longer be a beginning of
    // the name.
    const QString names[] = {QStringLiteral("Lunetra-Guest-Network-5GHz-0042"),
        QString::fromUtf8("Домашняя сеть Иванова Петра"), QStringLiteral("<Lunetra & Guest & Network & 5GHz>")};
    Set("IsWifiTurnOffSupported", true);
    for (const auto language : {Localization::LANGUAGE_English, Localization::LANGUAGE_Russian}) {
        SwitchLanguage(language);
        for (const bool link : {false, true}) {
            // Set in each pass because the previous language leaves the flag at true.
            Set("IsNetworkNameHyperlinked", link);
            for (const char* window : {kDetailed, kCompact}) {
                auto* title = Child<Label>(window, "WifiConnectedView", "TitleButton");
                ASSERT_NE(title, nullptr) << window;
                // The limit is the width inside the parent, since the title's own width may differ
                // from the room it is given.
                const int room = title->parentWidget()->contentsRect().width();
                for (const QString& name : names) {
                    SCOPED_TRACE(name.toStdString() + " " + window + (link ? " link" : " plain"));
                    Set("WifiNetworkName", name);
                    const QString shown = plain(title);
                    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
                    EXPECT_TRUE(name.startsWith(shown.chopped(1))) << shown.toStdString();
                    EXPECT_LE(title->fontMetrics().horizontalAdvance(shown), room);
                    EXPECT_EQ(title->toolTip(), name);
                }
                // Follows three elided names, so a cut text or tooltip left behind would show up
                // here.
                Set("WifiNetworkName", QStringLiteral("Home"));
                EXPECT_EQ(plain(title), QStringLiteral("Home"));
                EXPECT_TRUE(title->toolTip().isEmpty());
            }
        }
        // The link flag is still true from the last pass, so the pictures show the Cyrillic name
        // as a link.
        Set("WifiNetworkName", names[1]);
        const QString suffix = language == Localization::LANGUAGE_English ? QStringLiteral("_en") : QStringLiteral("_ru");
        for (const char* window : {kDetailed, kCompact})
            EXPECT_TRUE(Shot(window, "WifiConnectedView", QLatin1String(window) + QStringLiteral("_LongWifiName") + suffix));
    }
}

TEST_F(LntConnectionViewsTest, TurnOffFollowsSupportWithoutReactivation)
{
    // Support is off until set, and the button starts hidden. The test itself activates nothing
    // between the changes, so the views must follow the value on their own.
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
    // The caption sits inside markup; the surrounding angle brackets make sure the whole caption
    // is Connect and not part of a longer text.
    EXPECT_TRUE(Child<Button>(kDetailed, "ReadyToConnectView", "ConnectButton")
                    ->findChild<QLabel*>(QStringLiteral("TextLabel"))
                    ->text()
                    .contains(QStringLiteral(">Connect<")));

    // No value is set again after the switch, so the texts checked next must be rebuilt from what
    // the views already hold: 7.25 becomes 7,25.
    SwitchLanguage(Localization::LANGUAGE_Russian);
    EXPECT_EQ(Text("ConnectedView", "InformationalLabel"), QStringLiteral("7,25 Мбит/с"));
    EXPECT_TRUE(Text("ConnectedView", "BalanceValueLabel").startsWith(QStringLiteral("152,40 ")));
    // The currency word has to be translated too, not just the decimal sign.
    EXPECT_NE(Text("ConnectedView", "BalanceValueLabel"), QStringLiteral("152,40 rub."));
    for (const char* id : views)
        EXPECT_TRUE(Shot(kDetailed, id, QLatin1String(id) + QStringLiteral("_ru")));
}

}

// The balance as the service keeps it (a decimal point, and what the operator's pattern puts around
// it) is shown with the product language's decimal sign, as the speed beside it; a text without
// such an amount stays as it came.
TEST_F(LntConnectionViewsTest, TheBalanceTakesTheLanguagesDecimalSign)
{
    // An amount is a number with exactly two decimals, and the first one is converted: in
    // 7.05/01.02 the part after the slash keeps its point. 1.234 has three decimals and n/a has
    // none, so both stay as they are.
    const struct
    {
        const char* stored;
        const char* english;
        const char* russian;
    } cases[] = {{"152.40", "152.40", "152,40"}, {"-12.50", "-12.50", "-12,50"},
        {"7.05/01.02", "7.05/01.02", "7,05/01.02"},
        {"1.234", "1.234", "1.234"}, {"n/a", "n/a", "n/a"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        for (const auto language : {Localization::LANGUAGE_English, Localization::LANGUAGE_Russian}) {
            SwitchLanguage(language);
            Set("Balance", QString::fromUtf8(c.stored));
            const QString shown = Text("ConnectedView", "BalanceValueLabel");
            const QString amount = QString::fromUtf8(language == Localization::LANGUAGE_English ? c.english : c.russian);
            // The blank after the amount, which separates it from the currency, also proves that
            // nothing was added or dropped at the amount's end.
            EXPECT_TRUE(shown.startsWith(amount + QLatin1Char(' '))) << shown.toStdString();
        }
    }
}

// A name that fits the room up to the signal bars is shown whole, in both windows; only a longer
// one ends in an ellipsis. (The connected view's larger name reaches the third bar sooner.)
TEST_F(LntConnectionViewsTest, AnOperatorsNameIsShownWholeWhereItFits)
{
    // Short enough for both windows; the empty tooltip confirms that the name was not treated as
    // cut.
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

// The service's refusal of Connect (this login may not change the connection) takes the place of
// the view's line in both windows, in the window's language; a refusal of another operation leaves
// it alone, and the next Connect, or the view's going, brings the view's own line back.
TEST_F(LntConnectionViewsTest, ARefusedConnectSaysWhyUntilTheNextConnect)
{
    struct Case
    {
        Localization::LANGUAGE language;
        const char* refused;
        const char* suffix;
    };
    const Case cases[] = {
        {Localization::LANGUAGE_English, "This login may not change the connection", "en"},
        {Localization::LANGUAGE_Russian, "Этому входу нельзя менять подключение", "ru"},
    };
    // Raises the refusal event with the operation's name as its one argument; the units below that
    // event receive it.
    const auto refuse = [](const char* operation) {
        Executable::ExecuteChildrenVariant(
            QStringLiteral("App.Events.OperationRefused"), {QVariant(QLatin1String(operation))});
    };
    Set("NetworkName", QStringLiteral("Emulated Operator"));
    for (const Case& c : cases) {
        SwitchLanguage(c.language);
        for (const char* view : {"ReadyToConnectView", "WaitAutoconnectView"}) {
            SCOPED_TRACE(view);
            // Keyed by pointer, not by the characters: lookups work because the same kDetailed and
            // kCompact constants are used throughout.
            QMap<const char*, QString> own;
            for (const char* window : {kDetailed, kCompact}) {
                Activate(window, view);
                own[window] = Child<QLabel>(window, view, "AdditionalTextLabel")->text();
                // An empty line of its own would make the later checks for its return meaningless.
                ASSERT_FALSE(own[window].isEmpty());
            }
            // The unrelated refusal comes first, while the view's own line is still in place to be
            // disturbed.
            refuse("SendNetworkMessage");
            for (const char* window : {kDetailed, kCompact})
                EXPECT_EQ(Child<QLabel>(window, view, "AdditionalTextLabel")->text(), own[window]) << window;
            // The service names the operation StartConnecting, while the button's action is called
            // Connect; the view must react to the former.
            refuse("StartConnecting");
            for (const char* window : {kDetailed, kCompact})
                EXPECT_EQ(Child<QLabel>(window, view, "AdditionalTextLabel")->text(), QString::fromUtf8(c.refused))
                    << window;
            for (const char* window : {kDetailed, kCompact})
                EXPECT_TRUE(Shot(window, view,
                    QStringLiteral("%1_%2_refused_%3").arg(QLatin1String(view), QLatin1String(window),
                        QLatin1String(c.suffix))));

            // The detailed window tests the reset by a new Connect, the compact one the reset by
            // deactivation. No further refusal is raised after the click, so the view's own line
            // must stay.
            Child<Button>(kDetailed, view, "ConnectButton")->click();
            EXPECT_EQ(Child<QLabel>(kDetailed, view, "AdditionalTextLabel")->text(), own[kDetailed]);
            Deactivate(kCompact, view);
            EXPECT_EQ(Child<QLabel>(kCompact, view, "AdditionalTextLabel")->text(), own[kCompact]);
            // Leaves both windows without this view before the next view or language starts.
            Deactivate(kDetailed, view);
        }
    }
}
