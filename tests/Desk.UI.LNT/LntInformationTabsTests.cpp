/*
 * Checks the network and about tabs by publishing values in "App.Properties" and reading back the
 * texts, icons and geometry of the widgets. The fixture puts both tab units into the unit tree
 * first; the cases then publish values through ConnectedModem, DeviceIdentity or single Set calls
 * and reach the widgets through Network() and About(). A property change shows in the widget
 * without a further call, whereas a language change takes a reset of the localization manager
 * followed by updateLocalization() on the unit. The cases that compare row edges on a tab also
 * show it and process events before measuring.
 */
#include "GuiTest.h"
#include "LntFormTestSupport.h"
#include "Screenshot.h"

#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "Network/NetworkTechnology.h"
#include "Tabs/LntAboutTab.h"
#include "Tabs/LntNetworkTab.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>

using namespace Tovik::GuiUnits;
using namespace Tovik::Localization;
using Tovik::GUI::DetailedMainWindow::Tabs::LntDetailedAboutTab;
using Tovik::GUI::DetailedMainWindow::Tabs::LntDetailedNetworkTab;
using Tovik::GuiUnits::DetailedMainWindow::Tabs::LntDetailedAboutTabUnit;
using Tovik::GuiUnits::DetailedMainWindow::Tabs::LntDetailedNetworkTabUnit;
using Tovik::GuiUnits::DetailedMainWindow::Tabs::LntValueRow;

// Lets QVariant carry the set of technologies as its own type. The macro specialises a Qt
// template, so it stands at global scope, ahead of the unnamed namespace.
Q_DECLARE_METATYPE(Tovik::Network::NetworkTechnologies)

namespace {

// The network and about tabs: read-only pages over "App.Properties".
class LntInformationTabsTest : public LntFormTest
{
protected:
    // Both tab units are in the tree before a case sets its first property; one added after that
    // set would come too late for the collecting of handlers.
    void SetUp() override
    {
        LntFormTest::SetUp();
        // Hangs below the host window's node, so the base SetUp, which adds that window, has to
        // run first.
        GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm")].AddChildUnit(
            detailedProperties_ = new GuiPropertiesUnit(QStringLiteral("Properties")));
        network_ = new LntDetailedNetworkTabUnit(QStringLiteral("NetworkTab"));
        GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Tabs.OptionsTab.Tabs")].AddChildUnit(network_);
        about_ = new LntDetailedAboutTabUnit(QStringLiteral("AboutTab"));
        GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Tabs")].AddChildUnit(about_);
    }
    // Null when the unit's widget is of another class, so the cases assert on the result before
    // they use it.
    LntDetailedNetworkTab* Network() { return qobject_cast<LntDetailedNetworkTab*>(network_->GetWidget()); }
    LntDetailedAboutTab* About() { return qobject_cast<LntDetailedAboutTab*>(about_->GetWidget()); }
    // The client core drops these while the service reports them as unknown.
    void Remove(const char* name) { properties_->RemoveProperty(QLatin1String(name)); }
    // Publishes a connected modem, AppState 3 with MainState 8, using figures that reveal their
    // source: the two speeds of each pair differ, and so do the two signal strengths. The
    // technology decides the title and the form of the signal row. Wi-Fi properties are left
    // alone, so a case that needs the second column sets them itself.
    void ConnectedModem(int technology)
    {
        Set("AppState", 3);
        Set("MainState", 8);
        Set("NetworkTechnology", technology);
        Set("SignalLevel", 4);
        Set("SignalQuality", 2);
        Set("SignalStrength", -89);
        // Differs from SignalStrength so that the row shows which of the two was read: -89 for
        // technology 1, -101 for technology 2.
        Set("ReferenceSignalStrength", -101);
        Set("MaxIncomingSpeed", 2.5);
        Set("MaxOutgoingSpeed", 7.25);
        Set("CurrentIncomingSpeed", 0.5);
        Set("CurrentOutgoingSpeed", 1.234);
        Set("TotalBytesReceived", qint64(1048576));
        // Zero is a published value, not a gap, and has to appear as "0 KB".
        Set("TotalBytesSent", qint64(0));
        Set("NetworkName", QStringLiteral("Lunetra"));
        Set("IpAddress", QStringLiteral("10.1.2.3"));
    }
    // Every figure of the about page, the device id from the ICCID.
    void DeviceIdentity()
    {
        Set("DriverVersion", QStringLiteral("3.1.7"));
        Set("ModelName", QStringLiteral("LNT-M100"));
        Set("FirmwareVersion", QStringLiteral("11.608"));
        Set("PhoneNumber", QStringLiteral("+79990001122"));
        Set("Iccid", QStringLiteral("89701002233445566"));
        // 12 is 8 | 4, and the 8 is what selects the ICCID as the device id. The figures show only
        // at AppState 3, which this helper does not set, so ConnectedModem goes with it.
        properties_->SetPropertyVariant(QStringLiteral("SupportedNetworkTechnologies"),
            QVariant::fromValue(Tovik::Network::NetworkTechnologies(12)));
    }
    // Gives one column as "caption=value" strings in row order: rows 0 to 5 are the modem's, 6 to
    // 11 the Wi-Fi ones. A row without a value ends in "=", which is how the cases recognise an
    // empty one.
    static QStringList Values(const LntDetailedNetworkTab* tab, bool wifi)
    {
        QStringList values;
        for (int i = wifi ? 6 : 0; i < (wifi ? 12 : 6); ++i)
            values << tab->rows[i].caption->text() + QLatin1Char('=') + tab->rows[i].value->text();
        return values;
    }

    GuiPropertiesUnit* detailedProperties_ = nullptr;
    LntDetailedNetworkTabUnit* network_ = nullptr;
    LntDetailedAboutTabUnit* about_ = nullptr;
};

// Russian writes the decimal sign as a comma, as its speed axis groups thousands with a space.
TEST_F(LntInformationTabsTest, NetworkTabByteCountsTable)
{
    // The unit changes above 999, not at 1024: 1022976 is 999 x 1024 and stays in KB, one byte
    // more gives 0.98 MB. KB are whole numbers cut towards zero, so 1023 is 0, while larger units
    // are rounded to two places: 2308544020 bytes are just under 2.15 GB and still read 2,15. The
    // E of the largest unit is the Cyrillic letter, so a Latin one would fail the comparison.
    const struct
    {
        LANGUAGE language;
        qint64 bytes;
        const char* text;
    } cases[] = {{LANGUAGE_English, 0, "0 KB"}, {LANGUAGE_English, 1023, "0 KB"}, {LANGUAGE_English, -2048, "-2 KB"},
        {LANGUAGE_English, 1022976, "999 KB"}, {LANGUAGE_English, 1022977, "0.98 MB"},
        {LANGUAGE_English, 1048576, "1.00 MB"}, {LANGUAGE_English, 1047527424, "999.00 MB"},
        {LANGUAGE_English, 1047527425, "0.98 GB"}, {LANGUAGE_English, Q_INT64_C(1124774006935781377), "0.98 \u0415B"},
        {LANGUAGE_Russian, 1022976, "999 КБ"}, {LANGUAGE_Russian, 1022977, "0,98 МБ"},
        {LANGUAGE_Russian, 2308544020, "2,15 ГБ"}};
    for (const auto& c : cases) {
        // FormatBytes is static and gets its unit names and decimal sign from the current manager,
        // so the language has to be in place before the call.
        LntLocalizationManager::ResetInstance(c.language);
        EXPECT_EQ(LntDetailedNetworkTabUnit::FormatBytes(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
    }
}

// Takes one widget through a chain of property changes. Each check builds on what the earlier ones
// left behind, so moving or dropping a Set changes the later expectations.
TEST_F(LntInformationTabsTest, NetworkTabMainColumnFollowsStateAndTechnology)
{
    ConnectedModem(1);
    LntDetailedNetworkTab* tab = Network();
    ASSERT_NE(tab, nullptr);
    // The session speed is the larger of the two maxima, 7.25 over 2.5. The pairs put incoming
    // before outgoing, and 1.234 is rounded to 1.23.
    EXPECT_EQ(Values(tab, false),
        QStringList(
            {"Max. session speed:=7.25 Mbps", "Current speed:=0.50/1.23 Mbps", "Data Received/Sent:=1.00 MB/0 KB",
                "Signal (CINR/RSSI):=2 dB/-89 dBm", "IP address:=10.1.2.3", "Network name:=Lunetra"}));
    EXPECT_EQ(tab->TitleLabel->text(), QStringLiteral("WiMAX"));
    LntLocalizationManager::ResetInstance(LANGUAGE_Russian);
    // Rewrites the figures as well as the captions, since the decimal sign and the unit names
    // change with the language.
    network_->updateLocalization();
    EXPECT_EQ(tab->rows[0].value->text() + QLatin1Char(' ') + tab->rows[1].value->text() + QLatin1Char(' ')
            + tab->rows[2].value->text(),
        QStringLiteral("7,25 Мбит/с 0,50/1,23 Мбит/с 1,00 МБ/0 КБ"));
    LntLocalizationManager::ResetInstance(LANGUAGE_English);
    network_->updateLocalization();

    // A missing strength turns into a dash in its own half of the row; the quality beside it
    // stays.
    Remove("SignalStrength");
    EXPECT_EQ(tab->SignalValueLabel(false)->text(), QStringLiteral("2 dB/\u2014"));
    Set("NetworkTechnology", 2);
    EXPECT_EQ(tab->SignalValueLabel(false)->text(), QStringLiteral("2 dB/-101 dBm")) << "LTE uses the reference signal";
    // Technology 16 shows strength alone: the quality of 2 dB is still published but left out, and
    // with SignalStrength removed above a single dash remains.
    Set("NetworkTechnology", 16);
    EXPECT_EQ(tab->TitleLabel->text(), QStringLiteral("Session"));
    EXPECT_EQ(tab->SignalLabel(false)->text(), QStringLiteral("Signal:"));
    EXPECT_EQ(tab->SignalValueLabel(false)->text(), QStringLiteral("\u2014"));
    Set("SignalStrength", -70);
    EXPECT_EQ(tab->SignalValueLabel(false)->text(), QStringLiteral("-70 dBm"));

    // A failed connection keeps the signal but not the traffic; no signal level hides the name.
    Set("MainState", 5);
    EXPECT_TRUE(tab->DataReceivedSentValueLabel(false)->text().isEmpty());
    EXPECT_EQ(tab->NetworkNameValueLabel(false)->text(), QStringLiteral("Lunetra"));
    Set("MainState", 8);
    // The level decides here, not the strength: -70 is still published, yet the signal and the
    // name go blank. The IP address does not depend on the level.
    Set("SignalLevel", 0);
    EXPECT_TRUE(tab->SignalValueLabel(false)->text().isEmpty());
    EXPECT_TRUE(tab->NetworkNameValueLabel(false)->text().isEmpty());
    EXPECT_EQ(tab->IpAddressValueLabel(false)->text(), QStringLiteral("10.1.2.3"));

    // AppState outranks the rest: MainState is still 8 and the modem's figures are still
    // published, but no row may keep a value.
    Set("AppState", 1);
    for (bool wifi : {false, true}) {
        for (const QString& row : Values(tab, wifi))
            EXPECT_TRUE(row.endsWith(QLatin1Char('='))) << qPrintable(row);
    }
    EXPECT_EQ(tab->TitleLabel->text(), QStringLiteral("Session"));
    // The page is not shown in this case, so isVisible() would be false whatever the tab did;
    // isHidden() tells whether the icon itself was hidden.
    EXPECT_TRUE(tab->MainConnectionIcon->isHidden());
    EXPECT_TRUE(tab->WifiConnectionIcon->isHidden());
}

// Only AppState and Wi-Fi properties are set, so the second column has to fill without any modem
// state. Figures never published count as zero here: the current speeds read 0.00/0.00 and the
// bytes sent 0 KB.
TEST_F(LntInformationTabsTest, NetworkTabWifiColumnAndLevels)
{
    Set("AppState", 3);
    Set("WifiState", 3);
    Set("WifiMaxIncomingSpeed", 54.0);
    Set("WifiTotalBytesReceived", qint64(2048));
    Set("WifiNetworkName", QStringLiteral("HomeNet"));
    Set("WifiIpAddress", QStringLiteral("192.168.0.5"));
    Set("WifiSignalStrength", -60);
    LntDetailedNetworkTab* tab = Network();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(Values(tab, true),
        QStringList({"Max. session speed:=54.00 Mbps", "Current speed:=0.00/0.00 Mbps", "Data Received/Sent:=2 KB/0 KB",
            "Signal (RSSI):=-60 dBm", "IP address:=192.168.0.5", "Network name:=HomeNet"}));
    // The Wi-Fi figures are all still published; leaving state 3 blanks everything but the signal,
    // which needs no connection.
    Set("WifiState", 1);
    EXPECT_EQ(Values(tab, true),
        QStringList({"Max. session speed:=", "Current speed:=", "Data Received/Sent:=", "Signal (RSSI):=-60 dBm",
            "IP address:=", "Network name:="}));
    LntResourceManager& rm = *LntResourceManager::GetInstance();
    // Zero has a level of its own and the rest goes by quarters, the upper end belonging to the
    // lower level: 25 gives level 1, 26 gives level 2.
    const struct
    {
        int percent, level;
    } levels[] = {{0, 0}, {1, 1}, {25, 1}, {26, 2}, {50, 2}, {51, 3}, {75, 3}, {76, 4}};
    // Indexed by level, so the order matters. The pointers refer to pictures held by the resource
    // manager and must not outlive that instance.
    const QPixmap* pictures[] = {&rm.WifiConnectionLargePixmapLevel0(), &rm.WifiConnectionLargePixmapLevel1(),
        &rm.WifiConnectionLargePixmapLevel2(), &rm.WifiConnectionLargePixmapLevel3(),
        &rm.WifiConnectionLargePixmapLevel4()};
    for (const auto& l : levels) {
        Set("WifiSignalQualityPercent", l.percent);
        // Copies of a pixmap share its cache key, so equal keys mean the very same picture without
        // comparing pixels.
        EXPECT_EQ(tab->WifiConnectionIcon->pixmap(Qt::ReturnByValue).cacheKey(), pictures[l.level]->cacheKey())
            << l.percent;
    }
    // The percentage is still 76 from the last row of the table, so the lowest picture now comes
    // from the state alone. The published -60 is dropped in the same way.
    Set("WifiState", 0);
    EXPECT_EQ(tab->WifiConnectionIcon->pixmap(Qt::ReturnByValue).cacheKey(), pictures[0]->cacheKey());
    EXPECT_EQ(tab->SignalLabel(true)->text(), QStringLiteral("Signal:"));
    EXPECT_TRUE(tab->SignalValueLabel(true)->text().isEmpty());
}

// The phone number and both identifiers are published while AppState is 0, so what appears later
// is due to the state change and not to the arrival of a value.
TEST_F(LntInformationTabsTest, AboutTabShowsDeviceValuesOnlyWhileConnected)
{
    Set("AppState", 0);
    Set("PhoneNumber", QStringLiteral("+79990001122"));
    Set("Iccid", QStringLiteral("8970100"));
    Set("MacAddress", QStringLiteral("00:11:22:33:44:55"));
    // Run before this case first asks for the widget: the button must be showing on it all the
    // same, while the summary button waits for its own action.
    Executable::ExecuteVariant(QStringLiteral("App.DetailedForm.Tabs.AboutTab.Actions.ShowUpdateButton"), {true});
    LntDetailedAboutTab* tab = About();
    ASSERT_NE(tab, nullptr);
    // The client's own version is no device value: no property is set for it and it shows at
    // AppState 0.
    EXPECT_EQ(tab->version.value->text(), QStringLiteral("LNT2.3.5"));
    EXPECT_EQ(tab->version.caption->text(), QStringLiteral("Lunetra Internet version:"));
    EXPECT_TRUE(tab->phoneNumber.value->text().isEmpty());
    EXPECT_EQ(tab->deviceId.caption->text(), QStringLiteral("Identifier:"));
    EXPECT_FALSE(tab->UpdateButton->isHidden());
    EXPECT_TRUE(tab->SummaryButton->isHidden());

    Set("AppState", 3);
    EXPECT_EQ(tab->phoneNumber.value->text(), QStringLiteral("+79990001122"));
    // The set 3, which is 1 | 2, leads to the MAC address and 8 to the ICCID, while 32 selects
    // neither and leaves a neutral caption with no value. The last row holds a plain integer
    // instead of the set type and has to count as no technology, although 1 is part of the set in
    // the first row.
    const struct
    {
        QVariant technologies;
        const char* caption;
        const char* value;
    } ids[] = {
        {QVariant::fromValue(Tovik::Network::NetworkTechnologies(3)), "MAC-address:", "00:11:22:33:44:55"},
        {QVariant::fromValue(Tovik::Network::NetworkTechnologies(8)), "ICCID:", "8970100"},
        {QVariant::fromValue(Tovik::Network::NetworkTechnologies(32)), "Identifier:", ""},
        {QVariant(1), "Identifier:", ""},
    };
    for (const auto& id : ids) {
        properties_->SetPropertyVariant(QStringLiteral("SupportedNetworkTechnologies"), id.technologies);
        EXPECT_EQ(tab->deviceId.caption->text(), QLatin1String(id.caption));
        EXPECT_EQ(tab->deviceId.value->text(), QLatin1String(id.value));
    }
    // Leaving state 3 blanks the number again, and a new one that arrives meanwhile must not bring
    // it back.
    Set("AppState", 1);
    Set("PhoneNumber", QStringLiteral("+70000000000"));
    EXPECT_TRUE(tab->phoneNumber.value->text().isEmpty());

    Executable::ExecuteVariant(QStringLiteral("App.DetailedForm.Tabs.AboutTab.Actions.ShowSummaryButton"), {true});
    // Executing an event runs the units below its node, so a recording action hung there before
    // the click proves that the button reaches it.
    GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Tabs.AboutTab.Controls.SummaryButton.Events.Clicked")]
        .AddChildUnit(new GuiActionUnit(QStringLiteral("Summary"), log_.Unit(QStringLiteral("Summary"))));
    tab->SummaryButton->click();
    EXPECT_EQ(log_.Names(), QStringList({"Summary"}));
}

// Each column reads as one block: every leader runs up to its value, and the values, or the
// leader of a row without one, all end on the column's right edge, whatever the language.
TEST_F(LntInformationTabsTest, NetworkTabRowsEndOnOneEdgePerColumn)
{
    for (LANGUAGE language : {LANGUAGE_English, LANGUAGE_Russian}) {
        LntLocalizationManager::ResetInstance(language);
        ConnectedModem(2);
        // Wi-Fi seen but not joined: the signal is the column's only value.
        Set("WifiState", 1);
        Set("WifiSignalStrength", -55);
        // The second pass can meet a widget already filled in English, so its texts are renewed
        // before anything is measured.
        network_->updateLocalization();
        LntDetailedNetworkTab* tab = Network();
        ASSERT_NE(tab, nullptr);
        tab->show();
        // Positions are settled by the layouts in the event loop; read earlier, they could be
        // stale.
        QApplication::processEvents();
        // Edges are compared in the tab's coordinates, since a widget's own position is relative
        // to its parent. The result is one past the last pixel, which equals the left edge of a
        // neighbour that touches it.
        auto right = [tab](QWidget* w) { return w->mapTo(tab, QPoint(w->width(), 0)).x(); };
        // Steps from row 0 to row 6, the first row of each column.
        for (int column = 0; column < 12; column += 6) {
            SCOPED_TRACE(std::string(language == LANGUAGE_English ? "en" : "ru") + (column ? " Wi-Fi" : " modem"));
            const LntValueRow& first = tab->rows[column];
            const int edge = right(first.placeholder);
            for (int i = column; i < column + 6; ++i) {
                const LntValueRow& row = tab->rows[i];
                SCOPED_TRACE(row.caption->text().toStdString());
                EXPECT_EQ(right(row.placeholder), edge);
                EXPECT_EQ(right(row.spacer), row.value->mapTo(tab, QPoint(0, 0)).x());
                // An empty label marks no visible end, so the leader is measured in its place. The
                // cast gives both branches a common type.
                EXPECT_EQ(right(row.value->text().isEmpty() ? static_cast<QWidget*>(row.spacer) : row.value), edge);
            }
        }
        // Makes sure the Wi-Fi column really holds both kinds of row, one with a value and one
        // without, so that both branches above were taken.
        EXPECT_FALSE(tab->SignalValueLabel(true)->text().isEmpty());
        EXPECT_TRUE(tab->IpAddressValueLabel(true)->text().isEmpty());
    }
}

// Every row of the about page runs caption, leader and value with nothing between them.
TEST_F(LntInformationTabsTest, AboutTabLeadersJoinTheirCaptionsAndValues)
{
    for (LANGUAGE language : {LANGUAGE_English, LANGUAGE_Russian}) {
        LntLocalizationManager::ResetInstance(language);
        // Also brings AppState to 3; without it the device rows would be empty and the assertion
        // below would end the case.
        ConnectedModem(8);
        DeviceIdentity();
        about_->updateLocalization();
        LntDetailedAboutTab* tab = About();
        ASSERT_NE(tab, nullptr);
        tab->show();
        QApplication::processEvents();
        auto left = [tab](QWidget* w) { return w->mapTo(tab, QPoint(0, 0)).x(); };
        auto right = [tab](QWidget* w) { return w->mapTo(tab, QPoint(w->width(), 0)).x(); };
        for (const LntValueRow* row : {&tab->version, &tab->driverVersion, &tab->modelName, &tab->firmwareVersion,
                 &tab->phoneNumber, &tab->deviceId}) {
            SCOPED_TRACE(row->caption->text().toStdString());
            // Next to an empty value the edges would prove little about how a row looks, so each
            // of the six rows must have its text.
            ASSERT_FALSE(row->value->text().isEmpty());
            EXPECT_EQ(right(row->caption), left(row->spacer));
            EXPECT_EQ(right(row->spacer), left(row->value));
        }
    }
}

// A row's leader shows the dots picture along its bottom edge, repeated across its whole width,
// also in a row lower than the picture (its top is cut) and in one taller (clear above it).
TEST_F(LntInformationTabsTest, LeadersShowTheDotsAlongTheirBottomEdge)
{
    // The same format as the image drawn below, so that pixels can be compared as plain numbers.
    const QImage dots = QImage(QStringLiteral(":/Resources/Dot_filler.png")).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(dots.isNull());
    QWidget page;
    page.resize(500, 100);
    // Two pixels lower than the picture, exactly as high, and four pixels taller: cut, fitting and
    // padded.
    for (int height : {dots.height() - 2, dots.height(), dots.height() + 4}) {
        SCOPED_TRACE(height);
        const LntValueRow row = Tovik::GuiUnits::DetailedMainWindow::Tabs::MakeLntValueRow(
            &page, QStringLiteral("Row%1").arg(height), height, QRect(0, 0, 452, height), {qRgb(0, 0, 0), 21});
        // The page is never shown in this case, so the layout is applied by hand to give the
        // leader its width.
        row.layout->activate();
        // More than two pictures wide, otherwise the repetition would not be put to the test.
        ASSERT_GT(row.spacer->width(), 2 * dots.width());
        QImage drawn(row.spacer->size(), QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        // Empty flags leave out the window background and the children that render() draws by
        // default, so only the leader's own painting lands on the clear image.
        row.spacer->render(&drawn, QPoint(), QRegion(), QWidget::RenderFlags());
        // Lines up the bottom edges. For a row 4 taller it is 4, and rows 0 to 3 must be clear;
        // for one 2 lower it is -2, and row 0 is compared with row 2 of the picture.
        const int shift = height - dots.height();
        // Counted and checked once, so a wrong picture gives one failure rather than one for each
        // pixel.
        int differences = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb expected = y < shift ? 0u : dots.pixel(x % dots.width(), y - shift);
                // Where nothing should be drawn only the alpha counts, because the colour of a
                // fully transparent pixel has no meaning.
                if (qAlpha(expected) == 0 ? qAlpha(drawn.pixel(x, y)) != 0 : drawn.pixel(x, y) != expected)
                    ++differences;
            }
        }
        EXPECT_EQ(differences, 0);
    }
}

// Made where the window puts it, under its styled tab placeholder, the Help tab's buttons keep the
// 18 px captions of the other tabs' buttons.
TEST_F(LntInformationTabsTest, AboutTabButtonsKeepTheirCaptionFontUnderTheStyledWindow)
{
    QWidget placeholder;
    placeholder.setObjectName(QStringLiteral("TabsPlaceholder"));
    placeholder.setStyleSheet(QStringLiteral("#TabsPlaceholder { background: rgb(243, 243, 243); }"));
    // The case's first request for the widget names its parent, so the tab is made below the style
    // sheet instead of being moved there later.
    auto* tab = qobject_cast<LntDetailedAboutTab*>(about_->GetWidgetIn(&placeholder));
    ASSERT_NE(tab, nullptr);
    Executable::ExecuteVariant(QStringLiteral("App.DetailedForm.Tabs.AboutTab.Actions.ShowUpdateButton"), {true});
    Executable::ExecuteVariant(QStringLiteral("App.DetailedForm.Tabs.AboutTab.Actions.ShowSummaryButton"), {true});
    placeholder.show();
    for (QWidget* button : {static_cast<QWidget*>(tab->SummaryButton), static_cast<QWidget*>(tab->UpdateButton)}) {
        auto* caption = button->findChild<QLabel*>(QStringLiteral("TextLabel"));
        ASSERT_NE(caption, nullptr);
        // QFontInfo reports the font really in use, whereas the label's QFont holds only what was
        // asked for.
        EXPECT_EQ(18, QFontInfo(caption->font()).pixelSize()) << qPrintable(button->objectName());
    }
}

TEST_F(LntInformationTabsTest, ScreenshotsInEnglishAndRussian)
{
    for (LANGUAGE language : {LANGUAGE_English, LANGUAGE_Russian}) {
        LntLocalizationManager::ResetInstance(language);
        // The pictures are chosen by language when the resource manager is created, so it is made
        // anew for each pass.
        LntResourceManager::DeleteInstance();
        LntResourceManager::CreateInstance(language);
        ConnectedModem(8);
        Set("WifiState", 3);
        Set("WifiSignalQualityPercent", 60);
        Set("WifiSignalStrength", -55);
        Set("WifiNetworkName", QStringLiteral("HomeNet"));
        DeviceIdentity();
        Executable::ExecuteVariant(QStringLiteral("App.DetailedForm.Tabs.AboutTab.Actions.ShowUpdateButton"), {true});
        Executable::ExecuteVariant(QStringLiteral("App.DetailedForm.Tabs.AboutTab.Actions.ShowSummaryButton"), {true});
        const QString suffix = language == LANGUAGE_English ? QStringLiteral("_en") : QStringLiteral("_ru");
        for (QWidget* page : {static_cast<QWidget*>(Network()), static_cast<QWidget*>(About())}) {
            ASSERT_NE(page, nullptr);
            network_->updateLocalization();
            about_->updateLocalization();
            page->show();
            // Layouts settle in the event loop, which a grab does not run.
            QApplication::processEvents();
            // An empty result means that no picture was saved, so it counts as a failure.
            EXPECT_FALSE(SaveScreenshot(page, page->objectName() + suffix).isEmpty());
        }
        // Guards against pictures saved in the wrong language: the title must begin with a
        // Cyrillic letter in the Russian pass and must not in the English one.
        EXPECT_EQ(About()->TitleLabel->text().at(0).script() == QChar::Script_Cyrillic, language == LANGUAGE_Russian);
    }
}

}
