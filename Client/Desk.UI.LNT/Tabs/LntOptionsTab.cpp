/*
 * Builds a page that holds two sub-tabs, network and statistics, and switches between them. Init
 * registers both sub-tab units under this unit's "Tabs" node, and ShowSubTab later finds them
 * there by id. Button clicks and the "SwitchToTab" action both go through the two Select methods,
 * which set the button states and then call ShowSubTab. The widget last shown is kept in shown_ so
 * that it can be hidden at the next switch.
 */
#include "Tabs/LntOptionsTab.h"

#include "GUI/Button.h"
#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiFactoryUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/SignalAdapters.h"
#include "GuiUnits/Widgetable.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "System/Assert.h"
#include "System/Delegate.h"
#include "System/DynamicDelegateImpl.h"
#include "Tabs/LntNetworkTab.h"
#include "Tabs/LntStatisticsTab.h"
#include "Tabs/LntTabSupport.h"

#include <QLabel>

#include <algorithm>

namespace Tovik {
namespace GUI {
namespace DetailedMainWindow {
namespace Tabs {

LntDetailedOptionsTab::LntDetailedOptionsTab(QWidget* parent)
    : QFrame(parent)
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("LntDetailedOptionsTabClass"));
    resize(1000, 481);
    setStyleSheet(QString());
    TabHeaderPlaceholder = new QFrame(this);
    TabHeaderPlaceholder->setObjectName(QStringLiteral("TabHeaderPlaceholder"));
    TabHeaderPlaceholder->setGeometry(29, 25, 254, 37);
    TabHeaderPlaceholder->setFrameShape(QFrame::NoFrame);
    TabHeaderPlaceholder->setFrameShadow(QFrame::Plain);
    TabHeaderPlaceholder->setLineWidth(0);
    // Set on the strip, the sheet reaches both buttons inside it. Style sheets write the "::" of a
    // namespaced class name as "--", so this selects Tovik::GUI::Button.
    TabHeaderPlaceholder->setStyleSheet(QStringLiteral(
        "Tovik--GUI--Button #TextLabel { font-size: 18px; font-family: \"SkinNormal\"; border: none; }"));
    // The buttons are children of the strip, so their positions count from its corner and not from
    // the page's.
    auto button = [&](const char* name, const QRect& geometry) {
        auto* b = new Button(TabHeaderPlaceholder);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(geometry);
        b->setFrameShape(QFrame::NoFrame);
        b->setFrameShadow(QFrame::Plain);
        b->setLineWidth(0);
        return b;
    };
    // The drawn widths fill the strip exactly: 59 + 195 = 254. updateLocalization uses the same
    // two numbers as its least widths, so change them together.
    NetworkTabButton = button("NetworkTabButton", QRect(0, 0, 59, 37));
    StatisticsTabButton = button("StatisticsTabButton", QRect(59, 0, 195, 37));
    OptionsTabsPlaceholder = new QWidget(this);
    OptionsTabsPlaceholder->setObjectName(QStringLiteral("OptionsTabsPlaceholder"));
    // The content area covers the whole page, the strip included. The strip is raised after it and
    // stays on top; in the reverse order the area would cover the buttons and take their clicks.
    OptionsTabsPlaceholder->setGeometry(0, 0, 1000, 481);
    OptionsTabsPlaceholder->raise();
    TabHeaderPlaceholder->raise();
    setWindowTitle(QStringLiteral("LntDetailedOptionsTabClass"));
}

}
}
}

namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

using Localization::LntLocalizationManager;
using Localization::LntResourceManager;
using System::Delegate;
using System::MakeDynamicDelegate;
using Tovik::GUI::Button;
using Tovik::GUI::DetailedMainWindow::Tabs::LntDetailedOptionsTab;

namespace {

const QString SOURCE = TOVIK_SOURCE_FILE_NAME;
// These ids name the sub-tab units in the tree, serve as lookup keys in ShowSubTab and are the
// arguments that "SwitchToTab" accepts.
const QString NETWORK_TAB = QStringLiteral("NetworkTab");
const QString STATISTICS_TAB = QStringLiteral("StatisticsTab");

}

LntDetailedOptionsTabUnit::LntDetailedOptionsTabUnit(const QString& id)
    : DetailedTabUnit(id)
{
}

void LntDetailedOptionsTabUnit::Init()
{
    GuiUnitBase::Init();
    using Self = LntDetailedOptionsTabUnit;
    // The tab icons wait for this event instead of being set here.
    GuiUnitsTree::Root()[QStringLiteral("App.Events.Initialized")].AddChildUnit(
        new GuiActionUnit(this, MakeDynamicDelegate(Delegate<void()>(this, &Self::OnApplicationInitialized))));
    GuiUnitsTreeNode& tabs = GetNode()[QStringLiteral("Tabs")];
    tabs.AddChildUnit(new LntDetailedNetworkTabUnit(NETWORK_TAB));
    tabs.AddChildUnit(new LntDetailedStatisticsTabUnit(STATISTICS_TAB));
    // Lets other parts of the program choose a sub-tab by id through the tree, without knowing
    // this class.
    GetNode()[QStringLiteral("Actions")].AddChildUnit(new GuiActionUnit(
        QStringLiteral("SwitchToTab"), MakeDynamicDelegate(Delegate<void(QString)>(this, &Self::OnSwitchToTab))));
    AddLntTabNodes(*this, QStringLiteral("Form_OptionsTabText"));
}

QWidget* LntDetailedOptionsTabUnit::CreateWidget() { return new LntDetailedOptionsTab(NewWidgetParent()); }

void LntDetailedOptionsTabUnit::OnApplicationInitialized()
{
    if (System::Assert::AlarmIfHelperFunction(!HasNode(), QStringLiteral("!HasNode()"), SOURCE, __LINE__))
        return;
    LntResourceManager& rm = *LntResourceManager::GetInstance();
    SetLntTabIcons(*this, rm.OptionsTab_Icon_Url_Normal(), rm.OptionsTab_Icon_Url_Hover(),
        rm.OptionsTab_Icon_Url_Pressed(), rm.OptionsTab_Icon_Url_Disabled());
}

// The sequence ends with SelectNetworkTab, which needs the buttons and the content area to be
// there, so a newly opened page shows a sub-tab at once.
void LntDetailedOptionsTabUnit::InitWidget()
{
    LntDetailedOptionsTab* tab = GetWidgetAs<LntDetailedOptionsTab>();
    if (tab == nullptr)
        return;
    tab->NetworkTabButton->setBorders(4, 4, 4, 4);
    tab->NetworkTabButton->setImage(GUI::FromCatalogue(&LntResourceManager::OptionsTab_NetworkButtonPixmap_Normal,
        &LntResourceManager::OptionsTab_NetworkButtonPixmap_Hover,
        &LntResourceManager::OptionsTab_NetworkButtonPixmap_Pressed,
        &LntResourceManager::OptionsTab_NetworkButtonPixmap_Disabled));
    tab->StatisticsTabButton->setBorders(4, 4, 4, 4);
    tab->StatisticsTabButton->setImage(GUI::FromCatalogue(&LntResourceManager::OptionsTab_StatisticsButtonPixmap_Normal,
        &LntResourceManager::OptionsTab_StatisticsButtonPixmap_Hover,
        &LntResourceManager::OptionsTab_StatisticsButtonPixmap_Pressed,
        &LntResourceManager::OptionsTab_StatisticsButtonPixmap_Disabled));
    updateLocalization();
    tab->NetworkTabButton->setCursor(Qt::PointingHandCursor);
    tab->StatisticsTabButton->setCursor(Qt::PointingHandCursor);
    new ClickedSignalAdapterDelegate(
        tab->NetworkTabButton, Delegate<void()>(this, &LntDetailedOptionsTabUnit::SelectNetworkTab));
    new ClickedSignalAdapterDelegate(
        tab->StatisticsTabButton, Delegate<void()>(this, &LntDetailedOptionsTabUnit::SelectStatisticsTab));
    SelectNetworkTab();
}

// Can be called before the page is opened; it then does nothing, and InitWidget calls it again
// once the widget exists.
void LntDetailedOptionsTabUnit::updateLocalization()
{
    if (!IsWidgetCreated())
        return;
    auto* tab = qobject_cast<LntDetailedOptionsTab*>(GetWidget());
    if (tab == nullptr)
        return;
    const LntLocalizationManager& texts = *LntLocalizationManager::GetInstance();
    LntResourceManager& rm = *LntResourceManager::GetInstance();
    const std::pair<Button*, QString> buttons[] = {{tab->NetworkTabButton, texts.OptionsTab_NetworkTabButtonText()},
        {tab->StatisticsTabButton, texts.OptionsTab_StatisticsTabButtonText()}};
    // Running left edge of the next button, and at the end the width of the strip. With drawn
    // widths it goes 0, 59, 254; if the first caption needs 80, the second button starts at 80 and
    // the strip becomes 275 wide.
    int x = 0;
    for (const auto& button : buttons) {
        button.first->setText(button.second, QColor::fromRgba(rm.GrayButtonTextColor1_Normal()),
            QColor::fromRgba(rm.GrayButtonTextColor1_Hover()), QColor::fromRgba(rm.GrayButtonTextColor1_Pressed()),
            QColor::fromRgba(rm.GrayButtonTextColor1_Pressed()));
        // A translated caption wider than the drawn button widens it; the strip grows along.
        const int width = LntCaptionWidth(button.first, button.first == tab->NetworkTabButton ? 59 : 195);
        button.first->setGeometry(x, 0, width, 37);
        x += width;
    }
    tab->TabHeaderPlaceholder->resize(x, 37);
}

// The button of the sub-tab on show is disabled, which marks it and keeps a second click from
// showing the same page again. SelectStatisticsTab mirrors this, and exactly one button is enabled
// after either call.
void LntDetailedOptionsTabUnit::SelectNetworkTab()
{
    LntDetailedOptionsTab* tab = GetWidgetAs<LntDetailedOptionsTab>();
    if (tab == nullptr)
        return;
    tab->NetworkTabButton->setEnabled(false);
    tab->StatisticsTabButton->setEnabled(true);
    ShowSubTab(NETWORK_TAB);
}

void LntDetailedOptionsTabUnit::SelectStatisticsTab()
{
    LntDetailedOptionsTab* tab = GetWidgetAs<LntDetailedOptionsTab>();
    if (tab == nullptr)
        return;
    tab->NetworkTabButton->setEnabled(true);
    tab->StatisticsTabButton->setEnabled(false);
    ShowSubTab(STATISTICS_TAB);
}

void LntDetailedOptionsTabUnit::ShowSubTab(const QString& tabId)
{
    if (!IsWidgetCreated())
        return;
    auto* tab = qobject_cast<LntDetailedOptionsTab*>(GetWidget());
    // shown_ is a QPointer, so it turns null by itself if the sub-tab widget has been destroyed,
    // and this test then skips it.
    if (shown_)
        shown_->hide();
    GuiUnitBase* unit = GetNode()[QStringLiteral("Tabs")][tabId].GetUnit();
    auto* sub = dynamic_cast<Widgetable*>(unit);
    if (sub == nullptr || tab == nullptr)
        return;
    auto* factory = dynamic_cast<GuiFactoryUnit*>(unit);
    // A factory unit is told which parent to use. Any other unit hands over its widget as it is,
    // and the parent is set below if it has none.
    QWidget* widget = factory != nullptr ? factory->GetWidgetIn(tab->OptionsTabsPlaceholder) : sub->GetWidget();
    if (widget == nullptr)
        return;
    // Without a parent the widget would open as a window of its own. setParent also hides a
    // widget, so show() has to come after it.
    if (widget->parentWidget() == nullptr)
        widget->setParent(tab->OptionsTabsPlaceholder);
    widget->show();
    widget->setFocus(Qt::OtherFocusReason);
    shown_ = widget;
}

// A request that comes before the page is opened is dropped, not remembered; the page will open on
// the network sub-tab.
void LntDetailedOptionsTabUnit::OnSwitchToTab(QString tabId)
{
    if (!IsWidgetCreated())
        return;
    if (tabId == NETWORK_TAB) {
        SelectNetworkTab();
    } else if (tabId == STATISTICS_TAB) {
        // An unknown id leaves the current sub-tab as it is, and is reported only when assertions
        // are enabled.
        SelectStatisticsTab();
    } else if (System::Assert::IsEnabled()) {
        System::Assert::ShowAssertMessage(SOURCE + QStringLiteral("(") + QString::number(__LINE__)
            + QStringLiteral("):\n") + QStringLiteral("Unknown tabId: ") + tabId);
    }
}

}
}
}
}
