/*
 * Draws the page with one column for the modem and one for Wi-Fi, and keeps it in step with the
 * "App.Properties" values. The widget class builds twelve rows with sample texts; the unit class
 * then replaces them. Init ties a long list of properties to UpdateAll, which rereads its values
 * from the property store instead of using the changed one. While the application runs, UpdateAll
 * fills both columns; otherwise it empties them once and remembers that in cleared_. A language
 * change passes through updateLocalization, which resets that memory and ends in UpdateAll.
 */
#include "Tabs/LntNetworkTab.h"

#include "Forms/LntFormSupport.h"
#include "GUI/Label.h"
#include "GuiUnits/GuiLocalizationUnit.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "Localization/ResourceManagerBase.h"
#include "Network/NetworkTechnology.h"
#include "System/Assert.h"
#include "System/Delegate.h"
#include "System/DynamicDelegateImpl.h"
#include "Tabs/LntStatisticsTexts.h"

#include <QLabel>

#include <algorithm>

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Tabs {

namespace {

const GuiUnits::DetailedMainWindow::Tabs::LntTextStyle TITLE_STYLE = {qRgb(0, 0, 0), 24};
const GuiUnits::DetailedMainWindow::Tabs::LntTextStyle VALUE_STYLE = {qRgb(0, 0, 0), 21};
// The three arrays share one row order, and the accessors of the tab class rely on it. A row moved
// here must move in all three, in those accessors and in updateLocalization.
const char* const ROW_NAMES[6] = {
    "MaxSessionSpeed", "CurrentSpeed", "DataReceivedSent", "Signal", "IpAddress", "NetworkName"};
const char* const CAPTIONS[6] = {"Max session speed:", "Current speed:", "Data Received/Sent:", "Signal (CINR/RSSI):",
    "IP address:", "Network name:"};
const char* const SAMPLES[6] = {"0.7 Mbps", "0.00/0.00 Mbps", "1.2 MB/0.6 MB", "2 dB/-89dBm", "10.0.0.1", "Team_0"};

Label* Title(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* label = new Label(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    GuiUnits::DetailedMainWindow::Tabs::SetLntTextStyle(label, TITLE_STYLE);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

// Both icons share the same height and size, so the caller gives just the horizontal position.
QLabel* Icon(QWidget* parent, const char* name, int x, const char* picture)
{
    auto* icon = new QLabel(parent);
    icon->setObjectName(QLatin1String(name));
    icon->setGeometry(x, 94, 71, 71);
    icon->setPixmap(Localization::ResourceManagerBase::ReadPixmap(QLatin1String(picture)));
    return icon;
}

}

LntDetailedNetworkTab::LntDetailedNetworkTab(QWidget* parent)
    : QFrame(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("DetailedNetworkTabClass"));
    resize(1000, 481);
    setWindowTitle(QStringLiteral("DetailedNetworkTabClass"));
    TitleLabel = Title(this, "TitleLabel", QRect(110, 117, 365, 29));
    MainConnectionIcon = Icon(this, "MainConnectionIcon", 28, ":/Resources/ConnectionLarge3.png");
    WifiConnectionIcon = Icon(this, "WifiConnectionIcon", 521, ":/Resources/Wifi_ConnectionLarge3.png");
    WifiTitleLabel = Title(this, "WifiTitleLabel", QRect(602, 117, 349, 29));
    // Indexes 0 to 5 are the main column, 6 to 11 the Wi-Fi one. For i = 9 the remainder is 3, so
    // the row is named "WifiSignal" and sits at x 522, y 170 + 47 * 3 = 311.
    for (int i = 0; i < 12; ++i) {
        const bool wifi = i >= 6;
        const QString name = (wifi ? QStringLiteral("Wifi") : QString()) + QLatin1String(ROW_NAMES[i % 6]);
        rows[i] = GuiUnits::DetailedMainWindow::Tabs::MakeLntValueRow(
            this, name, i + 1, QRect(wifi ? 522 : 30, 170 + 47 * (i % 6), 452, 31), VALUE_STYLE);
        // Captions and samples are fill-in texts. The unit overwrites them when it sets up the
        // widget, the signal caption included, which UpdateMainColumn, UpdateWifiColumn or
        // ClearAll chooses.
        rows[i].caption->setText(QLatin1String(CAPTIONS[i % 6]));
        rows[i].value->setText(QLatin1String(SAMPLES[i % 6]));
    }
    TitleLabel->setText(QStringLiteral("2G/3G"));
    WifiTitleLabel->setText(QStringLiteral("Wi-Fi"));
}

}
}
}

namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

using Localization::LntLocalizationManager;
using Localization::LntResourceManager;
using Network::GuiUnits::LntProperty;
using Tovik::GUI::DetailedMainWindow::Tabs::LntDetailedNetworkTab;

namespace {

const QString SOURCE = TOVIK_SOURCE_FILE_NAME;

// An unset property gives an invalid QVariant, which converts to 0. State 0 and "not reported"
// therefore look alike here; use Has where the difference matters.
int Int(const char* name) { return LntProperty(QLatin1String(name)).toInt(); }
qint64 Bytes(const QString& name) { return LntProperty(name).toLongLong(); }
double Speed(const QString& name) { return LntProperty(name).toDouble(); }
QString Text(const char* name) { return LntProperty(QLatin1String(name)).toString(); }
// The language is read on each call, so a text made earlier keeps its old number style until the
// page is redrawn.
QString Fixed(double value)
{
    return Localization::LanguageHelper::FormatNumber(
        value, 2, LntLocalizationManager::GetInstance()->GetLanguage());
}
// Tells a reported 0 from a value that was not reported, which Int can't do. The signal texts need
// this to choose between a figure and the invalid sign.
bool Has(const char* name) { return LntProperty(QLatin1String(name)).isValid(); }

// Lists the main states in which the signal level counts. State 5 is left out on purpose of the
// icon choice: UpdateMainColumn gives it the failure picture, yet still lets it show signal
// details.
bool SignalState(int mainState)
{
    for (int state : {2, 4, 6, 7, 8, 18})
        if (mainState == state)
            return true;
    return false;
}

}

LntDetailedNetworkTabUnit::LntDetailedNetworkTabUnit(const QString& id)
    : DetailedTabUnit(id)
{
}

QString LntDetailedNetworkTabUnit::FormatBytes(qint64 bytes)
{
    const LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    // The formats go from the smallest unit to the largest. FormatLntBytes receives them as a bare
    // array without names, so the order carries the meaning.
    const QString formats[6] = {texts.InformationalWindow_NetworkTab_DataKilobytesFormatText(),
        texts.InformationalWindow_NetworkTab_DataMegabytesFormatText(),
        texts.InformationalWindow_NetworkTab_DataGigabytesFormatText(),
        texts.InformationalWindow_NetworkTab_DataTerabyteFormatText(),
        texts.InformationalWindow_NetworkTab_DataPetabyteFormatText(),
        texts.InformationalWindow_NetworkTab_DataExabyteFormatText()};
    return Network::GUI::FormatLntBytes(bytes, formats, texts.GetLanguage());
}

// The base call comes first because the unit's own node is used at the end. Property changes can
// arrive long before the page is opened; UpdateAll then finds no widget and returns.
void LntDetailedNetworkTabUnit::Init()
{
    GuiUnitBase::Init();
    const auto all = System::MakeDynamicDelegate(System::Delegate<void()>(this, &LntDetailedNetworkTabUnit::UpdateAll));
    // This property lives under the detailed form's node and not under "App.Properties" like those
    // below, so it is hooked up separately.
    GuiUnitsTree::Root()[QStringLiteral("App.DetailedForm.Properties.Events.PropertyChanged")].AddChildUnit(
        new GuiPropertyChangeUnit(this, QStringLiteral("CurrentViewGroup"), all));
    GuiUnitsTreeNode& changes = GuiUnitsTree::Root()[QStringLiteral("App.Properties.Events.PropertyChanged")];
    // All these names share one handler that redraws the whole page. A new figure on the page
    // needs its property name here too, or it will change only when some other property does.
    for (const char* name : {"AppState", "MainState", "WifiState", "NetworkTechnology", "TotalBytesReceived",
             "TotalBytesSent", "MaxIncomingSpeed", "MaxOutgoingSpeed", "CurrentIncomingSpeed", "CurrentOutgoingSpeed",
             "SignalQuality", "SignalStrength", "SignalLevel", "NetworkName", "IpAddress", "BaseStationId",
             "WifiTotalBytesReceived", "WifiTotalBytesSent", "WifiMaxIncomingSpeed", "WifiMaxOutgoingSpeed",
             "WifiCurrentIncomingSpeed", "WifiCurrentOutgoingSpeed", "WifiSignalStrength", "WifiSignalQualityPercent",
             "WifiNetworkName", "WifiIpAddress", "WifiBaseStationId"})
        changes.AddChildUnit(new GuiPropertyChangeUnit(this, QLatin1String(name), all));
    // The localized tab name hangs on the unit's own node, so without a node there is nothing to
    // attach it to. The watchers above stay registered in that case.
    if (System::Assert::AlarmIfHelperFunction(!HasNode(), QStringLiteral("!HasNode()"), SOURCE, __LINE__))
        return;
    GetNode().AddChildUnit(new GuiLocalizationUnit(QStringLiteral("TabName"), QStringLiteral("Form_NetworkTabText")));
}

// Asks IsWidgetCreated before GetWidget, so a mere property change does not reach for a page that
// isn't there. Returns null then, and callers that can run at any time must check for it.
LntDetailedNetworkTab* LntDetailedNetworkTabUnit::Existing()
{
    return IsWidgetCreated() ? qobject_cast<LntDetailedNetworkTab*>(GetWidget()) : nullptr;
}

QWidget* LntDetailedNetworkTabUnit::CreateWidget() { return new LntDetailedNetworkTab(NewWidgetParent()); }

// One call is enough, since updateLocalization ends in UpdateAll and so fills the captions and the
// values.
void LntDetailedNetworkTabUnit::InitWidget() { updateLocalization(); }

void LntDetailedNetworkTabUnit::updateLocalization()
{
    LntDetailedNetworkTab* tab = Existing();
    if (tab == nullptr)
        return;
    const LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    // The offset is 0 for the main column and 6 for Wi-Fi. Row offset 3, the signal, is skipped
    // because its caption depends on the technology or connection state.
    for (int column = 0; column < 12; column += 6) {
        tab->rows[column + 0].caption->setText(texts.InformationalWindow_NetworkTab_MaxSessionSpeedText());
        tab->rows[column + 1].caption->setText(texts.InformationalWindow_NetworkTab_CurrentSpeedText());
        tab->rows[column + 2].caption->setText(texts.InformationalWindow_NetworkTab_DataReceivedSentText());
        tab->rows[column + 4].caption->setText(texts.InformationalWindow_NetworkTab_IpAddressText());
        tab->rows[column + 5].caption->setText(texts.NetworkTab_NetworkNameText());
    }
    // Without this reset, UpdateAll would return early on a page already cleared, and the title
    // and signal captions would stay in the previous language.
    cleared_ = false;
    UpdateAll();
}

void LntDetailedNetworkTabUnit::UpdateAll()
{
    if (Existing() == nullptr)
        return;
    const bool running = Int("AppState") == 3;
    // Skips repeated clearing. With AppState 1 the first call clears the page and sets cleared_;
    // later calls stop here until AppState becomes 3, which sets cleared_ back to false.
    if (!running && cleared_)
        return;
    cleared_ = !running;
    if (running) {
        UpdateMainColumn();
        UpdateWifiColumn();
    } else {
        ClearAll();
    }
    // Done last, once the texts of either branch are final, so that the rows are fitted to what
    // they really show.
    for (const LntValueRow& row : Existing()->rows)
        FitLntValueRow(row);
}

// Expects an existing widget; UpdateAll has checked that before calling.
void LntDetailedNetworkTabUnit::ClearAll()
{
    LntDetailedNetworkTab* tab = Existing();
    const LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    tab->TitleLabel->setText(texts.NetworkTab_DefaultTitleText());
    for (int i = 0; i < 12; ++i)
        tab->rows[i].value->clear();
    // The signal captions are reset here because updateLocalization leaves them alone. Otherwise
    // the last technology's caption would remain after the application stops running.
    for (bool wifi : {false, true})
        tab->SignalLabel(wifi)->setText(texts.InformationalWindow_NetworkTab_SignalEmptyText());
    tab->MainConnectionIcon->hide();
    tab->WifiConnectionIcon->hide();
}

// Serves both columns: the prefix turns "MaxIncomingSpeed" into "WifiMaxIncomingSpeed", and the
// same flag picks the matching labels. This works only while the two property families differ by
// that prefix alone.
void LntDetailedNetworkTabUnit::ShowTraffic(bool wifi)
{
    LntDetailedNetworkTab* tab = Existing();
    const LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    const QString prefix = wifi ? QStringLiteral("Wifi") : QString();
    // One figure stands for both directions, the larger of the two. With 7.2 incoming and 5.76
    // outgoing, the text is built from 7.2.
    tab->MaxSessionSpeedValueLabel(wifi)->setText(
        texts.InformationalWindow_NetworkTab_MaxSessionSpeedFormatText().arg(Fixed(std::max(
            Speed(prefix + QStringLiteral("MaxIncomingSpeed")), Speed(prefix + QStringLiteral("MaxOutgoingSpeed"))))));
    // Each arg call fills the lowest numbered marker still left, so incoming must come before
    // outgoing.
    tab->CurrentSpeedValueLabel(wifi)->setText(texts.InformationalWindow_NetworkTab_CurrentSpeedFormatText()
                                                   .arg(Fixed(Speed(prefix + QStringLiteral("CurrentIncomingSpeed"))))
                                                   .arg(Fixed(Speed(prefix + QStringLiteral("CurrentOutgoingSpeed")))));
    tab->DataReceivedSentValueLabel(wifi)->setText(FormatBytes(Bytes(prefix + QStringLiteral("TotalBytesReceived")))
        + QLatin1Char('/') + FormatBytes(Bytes(prefix + QStringLiteral("TotalBytesSent"))));
}

void LntDetailedNetworkTabUnit::UpdateMainColumn()
{
    LntDetailedNetworkTab* tab = Existing();
    const LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    LntResourceManager& rm = *LntResourceManager::GetInstance();
    const int mainState = Int("MainState");
    tab->MainConnectionIcon->show();
    // State 5 gets the failure picture whatever the signal level. For other states outside
    // SignalState the level is forced to 0, so an old SignalLevel value can't show as live bars.
    if (mainState == 5)
        tab->MainConnectionIcon->setPixmap(rm.ConnectionFailLargePixmap());
    else
        tab->MainConnectionIcon->setPixmap(
            rm.ConnectionLargePixmap(Network::SIGNAL_LEVEL(SignalState(mainState) ? Int("SignalLevel") : 0)));
    // Traffic figures are shown in state 8 alone; in other states the labels are emptied so that
    // the last session's figures don't linger.
    if (mainState == 8) {
        ShowTraffic(false);
    } else {
        tab->MaxSessionSpeedValueLabel(false)->clear();
        tab->CurrentSpeedValueLabel(false)->clear();
        tab->DataReceivedSentValueLabel(false)->clear();
    }
    const int technology = Int("NetworkTechnology");
    // Sets the title and signal caption together, so they can't disagree. Any other value,
    // including 0 for an unset property, gets the default title and the empty signal caption.
    switch (technology) {
    case 1:
        tab->TitleLabel->setText(texts.NetworkTab_WimaxTitleText());
        tab->SignalLabel(false)->setText(texts.InformationalWindow_NetworkTab_SignalWimaxText());
        break;
    case 2:
        tab->TitleLabel->setText(texts.NetworkTab_LteTitleText());
        tab->SignalLabel(false)->setText(texts.InformationalWindow_NetworkTab_SignalLteText());
        break;
    case 4:
        tab->TitleLabel->setText(texts.NetworkTab_2gTitleText());
        tab->SignalLabel(false)->setText(texts.InformationalWindow_NetworkTab_Signal2gText());
        break;
    case 8:
        tab->TitleLabel->setText(texts.NetworkTab_3gTitleText());
        tab->SignalLabel(false)->setText(texts.InformationalWindow_NetworkTab_Signal3gText());
        break;
    default:
        tab->TitleLabel->setText(texts.NetworkTab_DefaultTitleText());
        tab->SignalLabel(false)->setText(texts.InformationalWindow_NetworkTab_SignalEmptyText());
    }
    // Signal details need a known technology, a suitable state and a non-zero level. State 5 is
    // admitted here: with technology 2 and level 3 the icon shows failure while the signal and
    // network name are still given.
    if (technology != 0 && (SignalState(mainState) || mainState == 5) && Int("SignalLevel") != 0) {
        const QString invalid = LntLocalizationManager::GetInstance()->GetInvalidSignText();
        const QString quality = Has("SignalQuality")
            ? texts.InformationalWindow_NetworkTab_SignalQualityFormatText().arg(Int("SignalQuality"))
            : texts.InformationalWindow_NetworkTab_InvalidSignalQualityFormatText().arg(invalid);
        // Takes the property name because technologies 1 and 2 report strength under different
        // names. A value that was not reported gives the invalid sign instead of a misleading 0.
        auto strength = [&](const char* name) {
            return Has(name) ? texts.InformationalWindow_NetworkTab_SignalStrengthFormatText().arg(Int(name))
                             : texts.InformationalWindow_NetworkTab_InvalidSignalStrengthFormatText().arg(invalid);
        };
        QString signal;
        // Technologies 1 and 2 show quality and strength together, the others strength alone. The
        // two-string arg replaces both markers in one pass, so text inside quality is not taken
        // for a marker.
        if (technology == 1)
            signal = texts.InformationalWindow_NetworkTab_SignalFormatText().arg(quality, strength("SignalStrength"));
        else if (technology == 2)
            signal = texts.InformationalWindow_NetworkTab_SignalFormatText().arg(
                quality, strength("ReferenceSignalStrength"));
        else
            signal = Has("SignalStrength")
                ? texts.InformationalWindow_NetworkTab_Signal3gFormatText().arg(Int("SignalStrength"))
                : texts.InformationalWindow_NetworkTab_InvalidSignal3gFormatText().arg(invalid);
        tab->SignalValueLabel(false)->setText(signal);
        tab->NetworkNameValueLabel(false)->setText(Text("NetworkName"));
    } else {
        tab->SignalValueLabel(false)->clear();
        tab->NetworkNameValueLabel(false)->clear();
    }
    // Set in every main state, unlike the values above; an unset property leaves the label empty.
    tab->IpAddressValueLabel(false)->setText(Text("IpAddress"));
}

// State 3 fills the whole column, state 1 the signal row alone, and the other states leave just
// the title and a level 0 icon. Like the main column, it relies on UpdateAll having checked the
// widget.
void LntDetailedNetworkTabUnit::UpdateWifiColumn()
{
    LntDetailedNetworkTab* tab = Existing();
    const LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    LntResourceManager& rm = *LntResourceManager::GetInstance();
    const int wifiState = Int("WifiState");
    tab->WifiTitleLabel->setText(texts.NetworkTab_WifiTitleText());
    tab->WifiConnectionIcon->show();
    tab->WifiConnectionIcon->setPixmap(wifiState == 1 || wifiState == 3
            ? rm.WifiConnectionLargePixmapLevel(Int("WifiSignalQualityPercent"))
            : rm.WifiConnectionLargePixmapLevel0());
    if (wifiState == 3) {
        ShowTraffic(true);
        tab->NetworkNameValueLabel(true)->setText(Text("WifiNetworkName"));
        tab->IpAddressValueLabel(true)->setText(Text("WifiIpAddress"));
    } else {
        for (Tovik::GUI::Label* label : {tab->MaxSessionSpeedValueLabel(true), tab->CurrentSpeedValueLabel(true),
                 tab->DataReceivedSentValueLabel(true), tab->NetworkNameValueLabel(true),
                 tab->IpAddressValueLabel(true)})
            label->clear();
        // State 1 has no traffic, name or address but still has a signal, so it goes on to the
        // lines below together with state 3.
        if (wifiState != 1) {
            tab->SignalLabel(true)->setText(texts.InformationalWindow_NetworkTab_SignalEmptyText());
            tab->SignalValueLabel(true)->clear();
            return;
        }
    }
    tab->SignalLabel(true)->setText(texts.InformationalWindow_NetworkTab_SignalWifiText());
    tab->SignalValueLabel(true)->setText(
        texts.InformationalWindow_NetworkTab_SignalWifiFormatText().arg(Int("WifiSignalStrength")));
}

}
}
}
}
