/*
 * Checks the options tab, its two sub-tabs and the speed graph through the unit tree: properties
 * are set, buttons clicked, and the resulting labels, series and plot curves read back. Time is
 * simulated, so after the first sample, taken when the statistics tab is shown, the graph gains
 * another only when Tick advances the clock and runs the due timers. A graph test therefore sets
 * its properties, calls ShowStatistics and then Tick. CurrentViewGroup decides which group's
 * figures and curves are shown, and the fixture starts it at MainViews.
 */
#include "GuiTest.h"
#include "LntFormTestSupport.h"
#include "Screenshot.h"

#include "GUI/Button.h"
#include "GUI/Label.h"
#include "GuiUnits/DetailedMainWindow/Tabs/DetailedTabUnit.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "Platform/Clock.h"
#include "Platform/Testing.h"
#include "Plugin/InterfaceContainer.h"
#include "System/SynchronizeInvoke.h"
#include "Tabs/LntNetworkTab.h"
#include "Tabs/LntOptionsTab.h"
#include "Tabs/LntSpeedGraph.h"
#include "Tabs/LntStatisticsTab.h"

#include <QApplication>
#include <QDateTime>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_engine.h>
#include <qwt_text.h>

#include <cmath>
#include <memory>

using namespace Tovik;
using namespace Tovik::GuiUnits;
using namespace Tovik::Localization;
using Tovik::GUI::DetailedMainWindow::Tabs::LntDetailedOptionsTab;
using Tovik::GUI::DetailedMainWindow::Tabs::LntDetailedStatisticsTab;
using Tovik::GUI::DetailedMainWindow::Tabs::LntSpeedSeries;
using Tovik::GuiUnits::DetailedMainWindow::Tabs::LntDetailedOptionsTabUnit;
using Tovik::GuiUnits::DetailedMainWindow::Tabs::LntDetailedStatisticsTabUnit;

namespace {

// The options tab with its two sub-tabs, the detailed window's properties and a GUI invoker on a
// simulated clock, which drives the speed graph's one-second timer.
class LntOptionsTabTest : public LntFormTest
{
protected:
    void SetUp() override
    {
        LntFormTest::SetUp();
        // The clock is switched before the invoker is created, and the invoker is registered
        // before the tab's unit exists, so timers started by the tab run on simulated time.
        Platform::Clock::UseSimulated(1000);
        gui_.reset(new System::SynchronizeInvoke());
        auto* container = new Plugin::InterfaceContainer();
        Plugin::InterfaceProvider::SetInstance(container);
        container->AddInterface<System::SynchronizeInvoke>(gui_.get());
        GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm")].AddChildUnit(
            detailedProperties_ = new GuiPropertiesUnit(QStringLiteral("Properties")));
        unit_ = new LntDetailedOptionsTabUnit(QStringLiteral("OptionsTab"));
        GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Tabs")].AddChildUnit(unit_);
        detailedProperties_->SetPropertyVariant(QStringLiteral("CurrentViewGroup"), QStringLiteral("MainViews"));
    }
    // The base TearDown comes first because it destroys the tree; the invoker must still be alive
    // for the ticks that follow.
    void TearDown() override
    {
        LntFormTest::TearDown();
        // The tree and its statistics tab are gone: a timer left behind would call into freed memory.
        Tick(3000);
        gui_.reset();
        Plugin::InterfaceProvider::instance_.reset();
        Platform::Clock::UseMachine();
        Platform::Testing::Reset();
    }
    // Moves on in whole seconds and runs the due timers after each, so Tick(5000) gives a
    // one-second timer five separate chances to run instead of one jump. A remainder is dropped:
    // 1500 advances the clock by 1000.
    void Tick(int ms)
    {
        for (int i = 0; i < ms / 1000; ++i) {
            Platform::Clock::Advance(1000);
            gui_->RunDueTimers();
        }
    }
    LntDetailedOptionsTab* Tab() { return qobject_cast<LntDetailedOptionsTab*>(unit_->GetWidget()); }
    LntDetailedStatisticsTabUnit* Statistics()
    {
        return GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Tabs.OptionsTab.Tabs.StatisticsTab")]
            .GetUnitAs<LntDetailedStatisticsTabUnit>();
    }
    QWidget* SubTab(const char* id)
    {
        return GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Tabs.OptionsTab.Tabs.") + id]
            .GetUnitAs<Widgetable>()
            ->GetWidget();
    }
    static void SwitchTo(const QString& id)
    {
        Executable::ExecuteVariant(QStringLiteral("App.DetailedForm.Tabs.OptionsTab.Actions.SwitchToTab"), {id});
    }
    void ShowStatistics()
    {
        ASSERT_NE(Tab(), nullptr);
        Tab()->StatisticsTabButton->click();
    }
    // The plot of the shown statistics tab, made by the graph library.
    QwtPlot* Plot()
    {
        auto* stats = qobject_cast<LntDetailedStatisticsTab*>(SubTab("StatisticsTab"));
        return stats != nullptr ? qobject_cast<QwtPlot*>(stats->Plot) : nullptr;
    }
    // 0 sent, 1 received.
    QwtPlotCurve* Curve(int index)
    {
        // Gives null unless the plot holds exactly two curves, so both 0 and 1 are valid indexes
        // below. The order of the item list is what tells sent from received.
        QwtPlot* plot = Plot();
        if (plot == nullptr)
            return nullptr;
        const QwtPlotItemList curves = plot->itemList(QwtPlotItem::Rtti_PlotCurve);
        return curves.size() == 2 ? static_cast<QwtPlotCurve*>(curves[index]) : nullptr;
    }
    // The last sample is the newest one, at time 0. The curve must have at least one sample, or
    // the index becomes -1.
    static double Last(const QwtPlotCurve* curve) { return curve->sample(int(curve->dataSize()) - 1).y(); }

    std::unique_ptr<System::SynchronizeInvoke> gui_;
    GuiPropertiesUnit* detailedProperties_ = nullptr;
    LntDetailedOptionsTabUnit* unit_ = nullptr;
};

TEST_F(LntOptionsTabTest, ButtonsSwitchBetweenTheSubTabs)
{
    SwitchTo(QStringLiteral("StatisticsTab"));
    EXPECT_EQ(Statistics()->IsWidgetCreated(), false) << "a switch before the widget exists is dropped";
    LntDetailedOptionsTab* tab = Tab();
    ASSERT_NE(tab, nullptr);
    QWidget* network = SubTab("NetworkTab");
    EXPECT_EQ(network->parentWidget(), tab->OptionsTabsPlaceholder);
    // The network tab is the one shown first. The button of the shown sub-tab is disabled, so the
    // two buttons swap after the click below.
    EXPECT_FALSE(tab->NetworkTabButton->isEnabled());
    EXPECT_TRUE(tab->StatisticsTabButton->isEnabled());
    EXPECT_FALSE(Statistics()->IsWidgetCreated());

    tab->show();
    tab->StatisticsTabButton->click();
    QWidget* statistics = SubTab("StatisticsTab");
    EXPECT_EQ(statistics->parentWidget(), tab->OptionsTabsPlaceholder);
    EXPECT_TRUE(statistics->isVisible());
    EXPECT_FALSE(network->isVisible());
    EXPECT_TRUE(tab->NetworkTabButton->isEnabled());
    EXPECT_FALSE(tab->StatisticsTabButton->isEnabled());

    // Ids must match exactly: another letter case, a trailing blank or an empty id leaves the
    // shown tab in place.
    for (const char* wrong : {"statisticstab", "NetworkTab ", ""}) {
        SwitchTo(QLatin1String(wrong));
        EXPECT_TRUE(statistics->isVisible()) << wrong;
    }
    // One assert for each of the three wrong ids; the early switch, made before the widget
    // existed, added none.
    EXPECT_EQ(asserts_.Take().size(), 3);
    SwitchTo(QStringLiteral("NetworkTab"));
    EXPECT_TRUE(network->isVisible());
    EXPECT_FALSE(statistics->isVisible());

    // The icons are written once; raising the event again changes nothing.
    GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Tabs.OptionsTab.Properties.Events.PropertyChanged")]
        .AddChildUnit(new GuiPropertyChangeUnit(QStringLiteral("Icons"), QString(), log_.Unit(QStringLiteral("Icon"))));
    Executable::ExecuteChildren(QStringLiteral("App.Events.Initialized"));
    Executable::ExecuteChildren(QStringLiteral("App.Events.Initialized"));
    // Two raises but four entries: the first raise changes four icon properties, and a second
    // round of changes would have made eight.
    EXPECT_EQ(log_.Names(), QStringList({"Icon", "Icon", "Icon", "Icon"}));
    auto* properties = GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Tabs.OptionsTab.Properties")]
                           .GetUnitAs<GuiPropertiesUnit>();
    ASSERT_NE(properties, nullptr);
    EXPECT_EQ(properties->GetPropertyVariant(QStringLiteral("IconUrlHover")).toString(),
        QStringLiteral(":/Resources/Options_Icon_Hover.png"));
}

TEST_F(LntOptionsTabTest, StatisticsFiguresFollowTheShownGroup)
{
    Set("AppState", 3);
    Set("MainState", 8);
    Set("WifiState", 1);
    Set("NetworkTechnology", 2);
    // The byte counts sit at the edges of the formatting. 1048576 is exactly 1 MB and shows as
    // 1.00 MB; 1023 is one byte short of 1 KB and shows as 0 KB; 1022977 is one byte over 999 KB
    // and already shows in megabytes, 1022977 / 1048576 = 0.976, rounded to 0.98.
    Set("TotalBytesReceived", qint64(1048576));
    Set("TotalBytesSent", qint64(1023));
    Set("TotalBytesReceivedToday", qint64(1022977));
    Set("WifiTotalBytesReceived", qint64(5 * 1024));
    Set("WifiTotalBytesReceivedToday", qint64(2048));
    Set("TrafficSampleDate", QDateTime(QDate(2013, 3, 5), QTime(12, 0)));
    ShowStatistics();
    auto* stats = qobject_cast<LntDetailedStatisticsTab*>(SubTab("StatisticsTab"));
    ASSERT_NE(stats, nullptr);
    auto figures = [&] {
        return QStringList({stats->TitleLabel->text(), stats->PerSessionReceivedValueLabel->text(),
            stats->PerSessionSentValueLabel->text(), stats->PerDayReceivedValueLabel->text()});
    };
    EXPECT_EQ(figures(), QStringList({"4G+ speed", "1.00 MB", "0 KB", "0.98 MB"}));
    EXPECT_EQ(stats->periods[1].caption->text(), QStringLiteral("Per day (03/05/2013):"));
    EXPECT_EQ(stats->periods[2].caption->text(), QStringLiteral("Per March:"));
    EXPECT_EQ(stats->periods[3].caption->text(), QStringLiteral("Per year 2013:"));

    // The Wi-Fi adapter is not connected: no session figures, but its day count.
    detailedProperties_->SetPropertyVariant(QStringLiteral("CurrentViewGroup"), QStringLiteral("WifiViews"));
    EXPECT_EQ(figures(), QStringList({"Wi-Fi speed", "0 KB", "0 KB", "2 KB"}));
    // With WifiState 3 the session total counts: 5 * 1024 bytes show as 5 KB. The day's 2 KB were
    // there before and do not move.
    Set("WifiState", 3);
    EXPECT_EQ(figures(), QStringList({"Wi-Fi speed", "5 KB", "0 KB", "2 KB"}));
    detailedProperties_->SetPropertyVariant(QStringLiteral("CurrentViewGroup"), QStringLiteral("MainViews"));
    Set("NetworkTechnology", 16);
    Set("MainState", 2);
    // In MainState 2 the session figures fall to zero although the byte totals are still set; the
    // day's figure stays.
    EXPECT_EQ(figures(), QStringList({"Speed", "0 KB", "0 KB", "0.98 MB"}));
    Set("AppState", 1);
    EXPECT_EQ(figures().value(0), QStringLiteral("Speed"));
}

TEST_F(LntOptionsTabTest, SpeedGraphKeepsTheLast121SecondsOfBothGroups)
{
    Set("AppState", 3);
    Set("MainState", 8);
    Set("WifiState", 3);
    Set("CurrentIncomingSpeed", 5.0);
    Set("CurrentOutgoingSpeed", 1.5);
    Set("WifiCurrentIncomingSpeed", 20.0);
    ShowStatistics();
    LntDetailedStatisticsTabUnit* unit = Statistics();
    const LntSpeedSeries& series = unit->Series();
    // SIZE is 121, one slot per second from -120 to 0, so slot i stands for second i - 120 and
    // slot 119 is one second ago.
    ASSERT_EQ(series.time.size(), size_t(LntSpeedSeries::SIZE));
    EXPECT_EQ(series.time.front(), -120);
    EXPECT_EQ(series.time.back(), 0);
    // The timer's immediate run took the first sample.
    EXPECT_EQ(series.mainReceived.back(), 5.0);
    EXPECT_EQ(series.mainReceived[119], 0.0);
    // Fetched once and used again after the group changes below, so the same curve objects must be
    // refilled, not replaced.
    QwtPlotCurve* sent = Curve(0);
    QwtPlotCurve* received = Curve(1);
    ASSERT_NE(sent, nullptr);
    ASSERT_NE(received, nullptr);
    EXPECT_EQ(Last(received), 5.0);
    EXPECT_EQ(Last(sent), 1.5);

    // With the first sample this makes 120, which fill slots 1 to 120 while slot 0 still holds its
    // initial zero. One more tick brings the 121st and fills it.
    Tick(119 * 1000);
    EXPECT_EQ(series.mainReceived[1], 5.0);
    EXPECT_EQ(series.mainReceived[0], 0.0);
    Tick(1000);
    EXPECT_EQ(series.mainReceived[0], 5.0) << "the constant speed reached the left edge";
    for (const std::vector<double>* values :
        {&series.mainSent, &series.mainReceived, &series.wifiSent, &series.wifiReceived})
        EXPECT_EQ(values->size(), size_t(LntSpeedSeries::SIZE));

    // The Wi-Fi history was kept while the main group was shown.
    detailedProperties_->SetPropertyVariant(QStringLiteral("CurrentViewGroup"), QStringLiteral("WifiViews"));
    EXPECT_EQ(received->sample(0).y(), 20.0);
    EXPECT_EQ(received->sample(0).x(), -120.0);

    // The speed properties keep their values, yet with AppState 1 the new sample is 0 in both
    // groups. Older samples move one slot left instead of being cleared, so slot 119 still has
    // 5.0.
    Set("AppState", 1);
    Tick(1000);
    EXPECT_EQ(series.wifiReceived.back(), 0.0);
    EXPECT_EQ(series.mainReceived.back(), 0.0);
    EXPECT_EQ(series.mainReceived[119], 5.0);
}

TEST_F(LntOptionsTabTest, ScreenshottingFreezesTheGraphAtZero)
{
    // Set before the tab is shown, so even the first sample is taken with it on; the speed of 5.0
    // must not reach the series.
    Set("IsScreenshotting", true);
    Set("AppState", 3);
    Set("MainState", 8);
    Set("CurrentIncomingSpeed", 5.0);
    ShowStatistics();
    Tick(5000);
    LntDetailedStatisticsTabUnit* unit = Statistics();
    EXPECT_EQ(unit->Series().mainReceived.back(), 0.0);
    QwtPlot* plot = Plot();
    ASSERT_NE(plot, nullptr);
    // Autoscaling is worked out during replot, so the axis is read only afterwards.
    plot->replot();
    EXPECT_GE(plot->axisScaleDiv(QwtPlot::yLeft).lowerBound(), 0.0) << "a flat graph starts at zero";
}

TEST_F(LntOptionsTabTest, TheSpeedAxisNeverScalesBelowZero)
{
    ShowStatistics();
    QwtPlot* plot = Plot();
    ASSERT_NE(plot, nullptr);
    const QwtScaleEngine* engine = plot->axisScaleEngine(QwtPlot::yLeft);
    ASSERT_NE(engine, nullptr);
    const struct
    {
        double x1, x2;
    } cases[] = {{0, 0}, {-5, 10}, {0, 7.3}, {-3, -1}, {2, 50}};
    for (const auto& c : cases) {
        // autoScale rewrites its arguments, so copies go in and the case's own bounds stay for the
        // comparison.
        double x1 = c.x1, x2 = c.x2, step = 0;
        engine->autoScale(8, x1, x2, step);
        EXPECT_GE(x1, 0.0) << c.x1 << ".." << c.x2;
        EXPECT_GE(x2, 0.0) << c.x1 << ".." << c.x2;
        // Together the checks pin the range: for -5..10 the lower bound must be exactly 0 and the
        // upper at least 10, while for 2..50 the lower may lie anywhere from 0 to 2.
        EXPECT_LE(x1, std::max(c.x1, 0.0));
        EXPECT_GE(x2, std::max(c.x2, 0.0));
    }
    // Only a number below zero is lifted; a bound that is not a number stays as it is.
    double lower = std::nan(""), upper = 1, step = 0;
    engine->autoScale(8, lower, upper, step);
    EXPECT_TRUE(std::isnan(lower));
}

// The speed axis groups thousands as the client's language does: a comma reads as a decimal point
// in Russian, which groups with a no-break space.
TEST_F(LntOptionsTabTest, TheSpeedAxisGroupsDigitsInTheClientsLanguage)
{
    ShowStatistics();
    QwtPlot* plot = Plot();
    ASSERT_NE(plot, nullptr);
    const struct
    {
        LANGUAGE language;
        // UTF-8 bytes, where C2 A0 is the no-break space. The literals below are split after it
        // because the hex escape would otherwise take in the digits 000 as well. Russian comes
        // twice so that the language changes in both directions.
        const char* shown;
    } cases[] = {{LANGUAGE_Russian, "100\xC2\xA0" "000"}, {LANGUAGE_English, "100,000"}, {LANGUAGE_Russian, "100\xC2\xA0" "000"}};
    for (const auto& c : cases) {
        LntLocalizationManager::ResetInstance(c.language);
        Statistics()->updateLocalization();
        for (int axis : {QwtPlot::yLeft, QwtPlot::xBottom})
            EXPECT_EQ(plot->axisScaleDraw(axis)->label(100000).text(), QString::fromUtf8(c.shown)) << c.language;
        EXPECT_EQ(plot->axisScaleDraw(QwtPlot::yLeft)->label(2.5).text(),
            c.language == LANGUAGE_English ? QStringLiteral("2.5") : QStringLiteral("2,5"));
    }
}

TEST_F(LntOptionsTabTest, ScreenshotsInEnglishAndRussian)
{
    for (LANGUAGE language : {LANGUAGE_English, LANGUAGE_Russian}) {
        LntLocalizationManager::ResetInstance(language);
        LntResourceManager::DeleteInstance();
        LntResourceManager::CreateInstance(language);
        Set("AppState", 3);
        Set("MainState", 8);
        Set("NetworkTechnology", 8);
        Set("TotalBytesReceived", qint64(734003200));
        Set("TotalBytesSent", qint64(52428800));
        Set("TotalBytesReceivedToday", qint64(1073741824));
        Set("TotalBytesSentToday", qint64(104857600));
        Set("TotalBytesReceivedThisMonth", qint64(21474836480));
        Set("TotalBytesSentThisMonth", qint64(2147483648));
        // The widest figures a year brings: three digits of gigabytes before the decimals.
        Set("TotalBytesReceivedThisYear", qint64(1073204953088));
        // This is 999 * 1024^3 bytes and the received figure above is 999.5 * 1024^3, so both stay
        // just under 1000 GB.
        Set("TotalBytesSentThisYear", qint64(1072668082176));
        Set("TrafficSampleDate", QDateTime(QDate(2013, 3, 5), QTime(12, 0)));
        // Both languages run on one fixture, so the second pass starts with the network tab that
        // the first one left open, and this switches back.
        ShowStatistics();
        // The sine and cosine keep the speeds within 91 to 99 and 0.3 to 1.3. Each pair is set
        // before its tick so that the sample picks it up.
        for (int i = 0; i < 30; ++i) {
            Set("CurrentIncomingSpeed", 95.0 + 4.0 * std::sin(i / 4.0));
            Set("CurrentOutgoingSpeed", 0.8 + 0.5 * std::cos(i / 3.0));
            Tick(1000);
        }
        unit_->updateLocalization();
        Statistics()->updateLocalization();
        GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Tabs.OptionsTab.Tabs.NetworkTab")]
            .GetUnitAs<DetailedMainWindow::Tabs::DetailedTabUnit>()
            ->updateLocalization();
        LntDetailedOptionsTab* tab = Tab();
        tab->show();
        QApplication::processEvents();
        const QString suffix = language == LANGUAGE_English ? QStringLiteral("_en") : QStringLiteral("_ru");
        EXPECT_FALSE(SaveScreenshot(tab, QStringLiteral("StatisticsTab") + suffix).isEmpty());
        tab->NetworkTabButton->click();
        QApplication::processEvents();
        EXPECT_FALSE(SaveScreenshot(tab, QStringLiteral("NetworkTab") + suffix).isEmpty());
        auto* stats = qobject_cast<LntDetailedStatisticsTab*>(SubTab("StatisticsTab"));
        // Comparing two truth values covers both passes: Cyrillic in Russian, not Cyrillic in
        // English. The title must not be empty, as at(0) reads its first character.
        EXPECT_EQ(stats->TitleLabel->text().at(0).script() == QChar::Script_Cyrillic, language == LANGUAGE_Russian);
    }
}

}
