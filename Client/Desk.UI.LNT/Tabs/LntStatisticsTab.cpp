/*
 * Builds the statistics tab's fixed-position widgets and keeps them in step with the application's
 * properties. Init subscribes the unit to property changes, whose handlers write the labels, while
 * a one-second timer reads the speeds, pushes them into series_ and hands the curves of the shown
 * group to the plot. A change can arrive while there is no widget, so the handlers ask Existing
 * first and do nothing without one; InitWidget later fills in whatever was missed.
 * CurrentViewGroup decides whether the main device's or the Wi-Fi adapter's figures appear.
 */
#include "Tabs/LntStatisticsTab.h"

#include "Forms/LntFormSupport.h"
#include "GUI/Label.h"
#include "GuiUnits/GuiLocalizationUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LntLocalizationManager.h"
#include "Plugin/InterfaceProvider.h"
#include "System/Assert.h"
#include "System/Delegate.h"
#include "System/DynamicDelegateImpl.h"
#include "System/SynchronizeInvoke.h"
#include "Tabs/LntStatisticsTexts.h"

#include <QGridLayout>
#include <QLabel>

#include <algorithm>

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Tabs {

namespace {

// The rules select by object name, so the names given in the constructor must match them exactly;
// a renamed label would lose its font, a renamed curve bar its colour. A style sheet set on a
// label itself wins over these rules: TransferredDataLabel is drawn at the 24 px of HEADING_STYLE,
// not at the 19 px given here.
const char* const FORM_STYLE =
    "#TransferredDataLabel { background: none; color: rgb(0,0,0); font: 19px \"SkinNormal\"; "
    "border: none; }\n"
    "#PlotYAxisTitleLabel { background: none; color: rgb(0,0,0); font: 13px \"SkinNormal\"; "
    "border: none; }\n"
    "#PlotReceivedCurveBarLabel { background: rgb(59, 0, 131); border: none; }\n"
    "#PlotReceivedCurveTitleLabel { background: none; color: rgb(0,0,0); "
    "font: 13px \"SkinNormal\"; }\n"
    "#PlotSentCurveBarLabel { background: rgb(63, 156, 53); border: none; }\n"
    "#PlotSentCurveTitleLabel { background: none; color: rgb(0,0,0); "
    "font: 13px \"SkinNormal\"; }\n";
const char* const HEADING_STYLE = "background: none; color: rgb(0,0,0); font: 24px \"SkinNormal\";";
const char* const VALUE_STYLE = "background: none; color: rgb(32, 32, 32); font: 21px \"SkinNormal\"; border: none;";
const GuiUnits::DetailedMainWindow::Tabs::LntTextStyle ROW_VALUE_STYLE = {qRgb(32, 32, 32), 21};

// A null style leaves the label to the rule for its name in FORM_STYLE. Text sits on the bottom
// edge, so labels of different heights share a line when their rectangles end at the same y.
Label* MakeLabel(QWidget* parent, const char* name, const char* style)
{
    auto* label = new Label(parent);
    label->setObjectName(QLatin1String(name));
    if (style != nullptr)
        label->setStyleSheet(QLatin1String(style));
    label->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    return label;
}

// No style is set here: the font or colour comes from the FORM_STYLE rule for the name.
QLabel* MakePlain(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
}

}

// The child widgets have this frame or one of its children as parent, so Qt deletes them with the
// tab and the public pointers own nothing. The texts set here stand only until the unit's
// updateLocalization replaces them.
LntDetailedStatisticsTab::LntDetailedStatisticsTab(QWidget* parent)
    : QFrame(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LntDetailedStatisticsTabClass"));
    resize(1000, 481);
    setStyleSheet(QLatin1String(FORM_STYLE));
    // A plot library that cannot be loaded still yields an empty frame, so Plot is named and
    // placed without a null test and the rest of the tab keeps working.
    Plot = CreateLntSpeedPlot(this);
    Plot->setObjectName(QStringLiteral("Plot"));
    Plot->setGeometry(28, 145, 493, 270);
    TransferredDataLabel = MakeLabel(this, "TransferredDataLabel", HEADING_STYLE);
    TransferredDataLabel->setGeometry(541, 88, 430, 30);
    ValuesPlaceholder = new QWidget(this);
    ValuesPlaceholder->setObjectName(QStringLiteral("ValuesPlaceholder"));
    // Wider than drawn, with a gap between the columns: "100.00 GB" at 21 px would not fit.
    ValuesPlaceholder->setGeometry(752, 114, 240, 188);
    gridLayout = new QGridLayout(ValuesPlaceholder);
    gridLayout->setSpacing(0);
    gridLayout->setHorizontalSpacing(6);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    // Row and column place a label, not its position in this list; column 0 is received, column 1
    // sent. Rows 2 and 3 hold nothing and take no height, which leaves four rows of 188 / 4 = 47
    // pixels: the second ends at 114 + 94 = 208, level with the PerDay caption row at 179 + 29.
    // The two sets of geometry must change together, or figures and captions drift apart.
    const struct
    {
        Label** label;
        const char* name;
        int row, column;
    } values[] = {{&PerSessionReceivedValueLabel, "PerSessionReceivedValueLabel", 0, 0},
        {&PerSessionSentValueLabel, "PerSessionSentValueLabel", 0, 1},
        {&PerDayReceivedValueLabel, "PerDayReceivedValueLabel", 1, 0},
        {&PerYearReceivedValueLabel, "PerYearReceivedValueLabel", 5, 0},
        {&PerYearSentValueLabel, "PerYearSentValueLabel", 5, 1},
        {&PerMonthReceivedValueLabel, "PerMonthReceivedValueLabel", 4, 0},
        {&PerMonthSentValueLabel, "PerMonthSentValueLabel", 4, 1},
        {&PerDaySentValueLabel, "PerDaySentValueLabel", 1, 1}};
    for (const auto& value : values) {
        *value.label = MakeLabel(ValuesPlaceholder, value.name, VALUE_STYLE);
        (*value.label)->setText(QStringLiteral("value"));
        gridLayout->addWidget(*value.label, value.row, value.column);
    }
    TitleLabel = MakeLabel(this, "TitleLabel", HEADING_STYLE);
    TitleLabel->setGeometry(28, 88, 452, 30);
    // The order fixes the indexes the unit relies on when it writes captions: 0 is the session, 1
    // the day, 2 the month, 3 the year.
    const struct
    {
        const char* name;
        QRect geometry;
    } periodRows[] = {{"PerSession", QRect(542, 129, 210, 31)}, {"PerDay", QRect(542, 179, 210, 29)},
        {"PerMonth", QRect(542, 224, 210, 31)}, {"PerYear", QRect(542, 267, 210, 35)}};
    for (int i = 0; i < 4; ++i) {
        periods[i] = GuiUnits::DetailedMainWindow::Tabs::MakeLntValueRow(
            this, QLatin1String(periodRows[i].name), i + 1, periodRows[i].geometry, ROW_VALUE_STYLE);
        periods[i].placeholder->setObjectName(QLatin1String(periodRows[i].name) + QStringLiteral("LabelPlaceholder"));
        // The figures sit in the grid to the right; the row keeps only caption and leader.
        periods[i].layout->removeWidget(periods[i].value);
        delete periods[i].value;
        // FitLntValueRow reads the value label without a null test, so these rows must not be
        // passed to it.
        periods[i].value = nullptr;
    }
    PlotYAxisTitleLabel = MakeLabel(this, "PlotYAxisTitleLabel", nullptr);
    PlotYAxisTitleLabel->setGeometry(28, 120, 92, 24);
    // The bars have no text, only the background from FORM_STYLE. updateLocalization repeats the
    // 418 and 186 used here when it moves the sent entry, so both places must agree.
    PlotReceivedCurveBarLabel = MakePlain(this, "PlotReceivedCurveBarLabel", QRect(70, 418, 16, 16));
    PlotReceivedCurveTitleLabel = MakePlain(this, "PlotReceivedCurveTitleLabel", QRect(90, 418, 91, 16));
    PlotSentCurveBarLabel = MakePlain(this, "PlotSentCurveBarLabel", QRect(186, 418, 16, 16));
    PlotSentCurveTitleLabel = MakePlain(this, "PlotSentCurveTitleLabel", QRect(206, 418, 111, 16));
    setWindowTitle(QStringLiteral("LntDetailedStatisticsTabClass"));
    TitleLabel->setText(QStringLiteral("Speed"));
    TransferredDataLabel->setText(QStringLiteral("Download/Upload"));
}

}
}
}

namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

using Localization::LntLocalizationManager;
using Network::GuiUnits::LntProperty;
using System::Delegate;
using System::MakeDynamicDelegate;
using Tovik::GUI::DetailedMainWindow::Tabs::LntDetailedStatisticsTab;

namespace {

const QString SOURCE = TOVIK_SOURCE_FILE_NAME;

// A property that is missing or not a number reads as 0, which matches none of the state values
// tested below, so it counts as not connected.
int Int(const char* name) { return LntProperty(QLatin1String(name)).toInt(); }
// Traffic counters need 64 bits: an int ends at 2,147,483,647, just under 2 GB.
qint64 Bytes(const char* name) { return LntProperty(QLatin1String(name)).toLongLong(); }
double Speed(const char* name) { return LntProperty(QLatin1String(name)).toDouble(); }
// Empty when the detailed form has no properties unit; the curves and period totals then fall back
// to the main device.
QString ViewGroup() { return LntDetailedFormProperty(QStringLiteral("CurrentViewGroup")).toString(); }

}

LntDetailedStatisticsTabUnit::LntDetailedStatisticsTabUnit(const QString& id)
    : DetailedTabUnit(id)
{
}

LntDetailedStatisticsTabUnit::~LntDetailedStatisticsTabUnit()
{
    // The QPointer is null when the invoker was destroyed first, and then there is nothing to give
    // back. Otherwise the timer has to go here, since its delegate points at this unit.
    if (invoker_ && timerId_ != 0)
        invoker_->DisposeTimer(timerId_);
}

QString LntDetailedStatisticsTabUnit::FormatBytes(qint64 bytes)
{
    return Network::GUI::FormatLntStatisticsBytes(bytes);
}

// Makes the subscriptions for the unit, whether or not its widget exists. The view group belongs
// to the detailed form's properties, the states and counters to the application's, hence two
// different event nodes.
void LntDetailedStatisticsTabUnit::Init()
{
    GuiUnitBase::Init();
    using Self = LntDetailedStatisticsTabUnit;
    using Handler = Delegate<void()>;
    GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Properties.Events.PropertyChanged")].AddChildUnit(
        new GuiPropertyChangeUnit(
            this, QStringLiteral("CurrentViewGroup"), MakeDynamicDelegate(Handler(this, &Self::UpdateAll))));
    GuiUnitsTreeNode& changes = GuiUnitsTree::Root()[QStringLiteral("App.Properties.Events.PropertyChanged")];
    auto watch = [&](const QString& name, const System::DynamicDelegate& handler) {
        changes.AddChildUnit(new GuiPropertyChangeUnit(this, name, handler));
    };
    // These change which figures are valid or how the title reads, so everything is refreshed
    // rather than a single row.
    for (const char* name : {"AppState", "MainState", "WifiState", "NetworkTechnology"})
        watch(QLatin1String(name), MakeDynamicDelegate(Handler(this, &Self::UpdateAll)));
    watch(QStringLiteral("TrafficSampleDate"),
        MakeDynamicDelegate(Delegate<void(QString, QVariant)>(this, &Self::UpdateSampleDate)));
    // Handlers and suffixes are paired by index: i = 2 joins "ThisMonth" with UpdateMonthTraffic.
    // Keep both arrays in the same order.
    const Handler periods[] = {Handler(this, &Self::UpdateSessionTraffic), Handler(this, &Self::UpdateTodayTraffic),
        Handler(this, &Self::UpdateMonthTraffic), Handler(this, &Self::UpdateYearTraffic)};
    const char* const suffixes[] = {"", "Today", "ThisMonth", "ThisYear"};
    // Four prefixes by four suffixes give 16 watched counters. Both groups are watched whichever
    // is shown; a change in the hidden group merely rewrites the same figures.
    for (const char* prefix : {"TotalBytesReceived", "TotalBytesSent", "WifiTotalBytesReceived", "WifiTotalBytesSent"})
        for (int i = 0; i < 4; ++i)
            watch(QLatin1String(prefix) + QLatin1String(suffixes[i]), MakeDynamicDelegate(periods[i]));
    // The subscriptions above are already in place here, so a unit without a node loses its tab
    // name but still updates.
    if (System::Assert::AlarmIfHelperFunction(!HasNode(), QStringLiteral("!HasNode()"), SOURCE, __LINE__))
        return;
    GetNode().AddChildUnit(
        new GuiLocalizationUnit(QStringLiteral("TabName"), QStringLiteral("Form_StatisticsTabText")));
}

// GetWidget is asked only after IsWidgetCreated, so an update on its own does not touch a widget
// that is not there yet. Null also covers a widget of another type; callers must test for it.
LntDetailedStatisticsTab* LntDetailedStatisticsTabUnit::Existing()
{
    return IsWidgetCreated() ? qobject_cast<LntDetailedStatisticsTab*>(GetWidget()) : nullptr;
}

QWidget* LntDetailedStatisticsTabUnit::CreateWidget() { return new LntDetailedStatisticsTab(NewWidgetParent()); }

// Sampling starts first because it resets series_: the refresh at the end of updateLocalization
// then draws a full time axis with zeros instead of empty vectors. That refresh goes through
// Existing, so IsWidgetCreated must already be true at this point.
void LntDetailedStatisticsTabUnit::InitWidget()
{
    StartSampling();
    updateLocalization();
}

void LntDetailedStatisticsTabUnit::StartSampling()
{
    LntDetailedStatisticsTab* tab = GetWidgetAs<LntDetailedStatisticsTab>();
    if (tab == nullptr)
        return;
    // Reset comes before the screenshot test, so a screenshot shows flat curves that no timer
    // moves.
    series_.Reset();
    if (LntProperty(QStringLiteral("IsScreenshotting")).toBool())
        return;
    // A second widget would start a second timer: the first one is given back.
    if (invoker_ && timerId_ != 0)
        invoker_->DisposeTimer(timerId_);
    // The old timer is disposed of before this assignment because its id belongs to the old
    // invoker. Without an invoker the tab still shows traffic, but its curves stay at zero.
    invoker_ = Plugin::InterfaceProvider::GetInterface<System::SynchronizeInvoke>();
    if (!invoker_)
        return;
    timerId_ = invoker_->CreateTimer();
    // The interval must stay at 1000 ms to fit the time axis: 121 samples one second apart span
    // 120 seconds.
    invoker_->StartTimer(timerId_, Delegate<void()>(this, &LntDetailedStatisticsTabUnit::SampleSpeeds), 1000, true);
}

// Takes a sample for both groups on every tick, whichever is shown, so switching the view group
// brings up that group's full history at once. A device that is not connected adds zeros, which
// keeps the curves moving and the two histories aligned: with MainState at 5 and WifiState at 3,
// the main pair gets 0 and the Wi-Fi pair its real speeds.
void LntDetailedStatisticsTabUnit::SampleSpeeds()
{
    double mainSent = 0.0, mainReceived = 0.0, wifiSent = 0.0, wifiReceived = 0.0;
    if (Int("AppState") == 3) {
        if (Int("MainState") == 8) {
            mainSent = Speed("CurrentOutgoingSpeed");
            mainReceived = Speed("CurrentIncomingSpeed");
        }
        if (Int("WifiState") == 3) {
            wifiSent = Speed("WifiCurrentOutgoingSpeed");
            wifiReceived = Speed("WifiCurrentIncomingSpeed");
        }
    }
    series_.Push(mainSent, mainReceived, wifiSent, wifiReceived);
    UpdateCurves();
}

void LntDetailedStatisticsTabUnit::UpdateCurves()
{
    LntDetailedStatisticsTab* tab = Existing();
    if (tab == nullptr)
        return;
    // Any group other than "WifiViews", an empty one included, shows the main device.
    const bool wifi = ViewGroup() == QLatin1String("WifiViews");
    Tovik::GUI::DetailedMainWindow::Tabs::SetLntSpeedPlotData(tab->Plot, series_.time,
        wifi ? series_.wifiSent : series_.mainSent, wifi ? series_.wifiReceived : series_.mainReceived);
}

// Rewrites every text in the current language and lays out the legend again; it serves both the
// first fill and later language changes.
void LntDetailedStatisticsTabUnit::updateLocalization()
{
    LntDetailedStatisticsTab* tab = Existing();
    if (tab == nullptr)
        return;
    const LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    tab->PlotSentCurveTitleLabel->setText(texts.StatisticsTab_SentText());
    tab->PlotReceivedCurveTitleLabel->setText(texts.StatisticsTab_ReceivedText());
    tab->PlotYAxisTitleLabel->setText(texts.StatisticsTab_MbpsText());
    // The legend texts keep their whole width; the sent entry follows the received one.
    for (QLabel* legend : {tab->PlotReceivedCurveTitleLabel, tab->PlotSentCurveTitleLabel}) {
        // The font comes from the style sheet, and before polishing the size hint would be
        // measured with another one.
        legend->ensurePolished();
        legend->resize(std::max(legend->width(), legend->sizeHint().width()), legend->height());
    }
    // A received text within its drawn 91 pixels ends at x = 180, and 180 + 5 is below 186, so the
    // sent bar keeps its place. At 120 pixels it ends at 209 and the bar moves to 214, its text to
    // 234.
    const int sentBar = std::max(186, tab->PlotReceivedCurveTitleLabel->geometry().right() + 5);
    tab->PlotSentCurveBarLabel->move(sentBar, 418);
    tab->PlotSentCurveTitleLabel->move(sentBar + 20, 418);
    tab->Plot->setLocale(Localization::LanguageHelper::GetLocale(texts.GetLanguage()));
    Tovik::GUI::DetailedMainWindow::Tabs::SetLntSpeedPlotTimeTitle(tab->Plot, texts.StatisticsTab_SecText());
    tab->TransferredDataLabel->setText(texts.StatisticsTab_TransferredDataText());
    tab->periods[0].caption->setText(texts.StatisticsTab_PerSessionText());
    // Called by hand because a new language does not change the date: without this the day, month
    // and year captions would stay in the old language until the next sample date.
    UpdateSampleDate(QStringLiteral("TrafficSampleDate"), LntProperty(QStringLiteral("TrafficSampleDate")));
    UpdateAll();
}

// The period captions are not part of this; they depend on the sample date and the language, not
// on the states or the view group.
void LntDetailedStatisticsTabUnit::UpdateAll()
{
    if (Existing() == nullptr)
        return;
    UpdateCurves();
    UpdateTitle();
    UpdateSessionTraffic();
    UpdateTodayTraffic();
    UpdateMonthTraffic();
    UpdateYearTraffic();
}

// The default title stands while AppState is not 3, for an unknown view group, and for a
// NetworkTechnology that is not exactly one of the four values: 2 gives the LTE title, 3 the
// default.
void LntDetailedStatisticsTabUnit::UpdateTitle()
{
    LntDetailedStatisticsTab* tab = Existing();
    if (tab == nullptr)
        return;
    const LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    QString title = texts.StatisticsTab_DefaultTitleText();
    if (Int("AppState") == 3) {
        const QString group = ViewGroup();
        if (group == QLatin1String("WifiViews")) {
            title = texts.StatisticsTab_WifiTitleText();
        } else if (group == QLatin1String("MainViews")) {
            switch (Int("NetworkTechnology")) {
            case 1:
                title = texts.StatisticsTab_WimaxTitleText();
                break;
            case 2:
                title = texts.StatisticsTab_LteTitleText();
                break;
            case 4:
                title = texts.StatisticsTab_2gTitleText();
                break;
            case 8:
                title = texts.StatisticsTab_3gTitleText();
                break;
            default:
                break;
            }
        }
    }
    tab->TitleLabel->setText(title);
}

// Session figures count only while the shown device is connected; otherwise both labels go back to
// zero, even if the counters still hold the last session's values.
void LntDetailedStatisticsTabUnit::UpdateSessionTraffic()
{
    LntDetailedStatisticsTab* tab = Existing();
    if (tab == nullptr)
        return;
    qint64 received = 0, sent = 0;
    if (Int("AppState") == 3) {
        const QString group = ViewGroup();
        if (group == QLatin1String("MainViews") && Int("MainState") == 8) {
            received = Bytes("TotalBytesReceived");
            sent = Bytes("TotalBytesSent");
        } else if (group == QLatin1String("WifiViews") && Int("WifiState") == 3) {
            received = Bytes("WifiTotalBytesReceived");
            sent = Bytes("WifiTotalBytesSent");
        }
    }
    tab->PerSessionReceivedValueLabel->setText(FormatBytes(received));
    tab->PerSessionSentValueLabel->setText(FormatBytes(sent));
}

// Unlike the session row, these totals are shown whatever the connection state. In the Wi-Fi view
// "TotalBytesSentToday" becomes "WifiTotalBytesSentToday"; the resulting names must be among those
// watched in Init, or the label would not follow its counter. The labels must not be null, which
// the callers ensure by testing the tab first.
void LntDetailedStatisticsTabUnit::UpdatePeriod(
    const char* received, const char* sent, Tovik::GUI::Label* receivedLabel, Tovik::GUI::Label* sentLabel)
{
    const QString prefix = ViewGroup() == QLatin1String("WifiViews") ? QStringLiteral("Wifi") : QString();
    receivedLabel->setText(FormatBytes(LntProperty(prefix + QLatin1String(received)).toLongLong()));
    sentLabel->setText(FormatBytes(LntProperty(prefix + QLatin1String(sent)).toLongLong()));
}

void LntDetailedStatisticsTabUnit::UpdateTodayTraffic()
{
    if (LntDetailedStatisticsTab* tab = Existing())
        UpdatePeriod(
            "TotalBytesReceivedToday", "TotalBytesSentToday", tab->PerDayReceivedValueLabel, tab->PerDaySentValueLabel);
}

void LntDetailedStatisticsTabUnit::UpdateMonthTraffic()
{
    if (LntDetailedStatisticsTab* tab = Existing())
        UpdatePeriod("TotalBytesReceivedThisMonth", "TotalBytesSentThisMonth", tab->PerMonthReceivedValueLabel,
            tab->PerMonthSentValueLabel);
}

void LntDetailedStatisticsTabUnit::UpdateYearTraffic()
{
    if (LntDetailedStatisticsTab* tab = Existing())
        UpdatePeriod("TotalBytesReceivedThisYear", "TotalBytesSentThisYear", tab->PerYearReceivedValueLabel,
            tab->PerYearSentValueLabel);
}

// The parameters follow the change event's signature, and only the value is used. A value that is
// no date converts to an invalid QDateTime, which MakeLntPeriodCaptions turns into captions for
// year 1. The session caption at index 0 has no date and is left alone.
void LntDetailedStatisticsTabUnit::UpdateSampleDate(QString, QVariant value)
{
    LntDetailedStatisticsTab* tab = Existing();
    if (tab == nullptr)
        return;
    const Network::GUI::LntPeriodCaptions captions = Network::GUI::MakeLntPeriodCaptions(value.toDateTime());
    tab->periods[1].caption->setText(captions.day);
    tab->periods[2].caption->setText(captions.month);
    tab->periods[3].caption->setText(captions.year);
}

}
}
}
}
