/*
 * Turns the application's state numbers into one main view and at most one Wi-Fi view, and keeps
 * the window's two areas showing them. ShowStateViews reads the states, ChooseStateViews maps them
 * to view ids, and ShowView swaps the view in each area; SwitchToViewGroup decides which area is
 * visible. The current view ids and group live in the window's Properties unit, not in this class.
 * View widgets for a hidden area are put off until that area is shown.
 */
#include "GuiUnits/MainWindow/LntStateViews.h"

#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/MainWindow/Views/ViewUnit.h"
#include "System/Assert.h"

#include <QApplication>
#include <QWidget>

namespace Tovik {
namespace GuiUnits {
namespace MainWindow {

namespace {

// These strings are at once the names of the nodes below the window and the values of
// CurrentViewGroup, so they must match the registered paths.
const QString kMainViews = QStringLiteral("MainViews");
const QString kWifiViews = QStringLiteral("WifiViews");

// A missing unit, a missing property or a value that is no number all read as 0. For AppState that
// means InitView, for WifiState no Wi-Fi view.
int AppProperty(const char* name)
{
    auto* properties = GuiUnitsTree::Root()[QStringLiteral("App.Properties")].GetUnitAs<GuiPropertiesUnit>();
    return properties != nullptr ? properties->GetPropertyVariant(QLatin1String(name)).toInt() : 0;
}

void SetIfChanged(GuiPropertiesUnit* properties, const QString& name, const QString& value)
{
    if (properties != nullptr && properties->GetPropertyVariant(name).toString() != value)
        properties->SetPropertyVariant(name, value);
}

// The view's first control that Tab reaches, in its focus order; else the area itself.
void FocusFirstControl(QWidget* view, QWidget* area)
{
    // The focus chain is a ring, so the walk ends when it leaves the view or comes back to it.
    // Visibility is judged relative to the view, so a window that is not on screen yet does not
    // rule its controls out.
    for (QWidget* next = view->nextInFocusChain(); next != view && view->isAncestorOf(next);
         next = next->nextInFocusChain()) {
        if ((next->focusPolicy() & Qt::TabFocus) != 0 && next->isEnabled() && next->isVisibleTo(view)) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    area->setFocus(Qt::OtherFocusReason);
}

}

// Main and Wi-Fi states count only when appState is 3. For example, states 3, 17, 3 with 2 tries
// left give CardUnlockCodeRequiredView and WifiConnectedView; with 0 tries the main view is
// SimNotSupportedView. An appState outside 0 to 3 yields no view at all and is not reported as
// bad.
StateViews ChooseStateViews(int appState, int mainState, int wifiState, int cardUnlockTriesRemained)
{
    StateViews views;
    switch (appState) {
    case 0:
        views.mainView = QStringLiteral("InitView");
        return views;
    case 1:
        views.mainView = QStringLiteral("ServiceStoppedView");
        return views;
    case 2:
        views.mainView = QStringLiteral("ApplicationCorruptedView");
        return views;
    case 3:
        break;
    default:
        return views;
    }
    static const char* const mainViews[] = {"DeviceAbsentView", "ScanningView", "ReadyToConnectView", "NoNetworkView",
        "ConnectingView", "ConnectionFailView", "ObtainingIpView", "ObtainingIpView", "ConnectedView",
        "DisconnectingView", "TurningOffView", "TurningOnView", "SoftwareOffView", "HardwareOffView", "SimAbsentView",
        "PasswordRequiredView", "PasswordResetRequiredView", nullptr, "WaitAutoconnectView", "PermissionDeniedView"};
    static const char* const wifiViews[] = {nullptr, "WifiReadyToConnectView", "WifiNoNetworkView", "WifiConnectedView",
        "WifiTurningOffView", "WifiTurningOnView", "WifiSoftwareOffView", "WifiHardwareOffView"};
    // A bad main state ends the choice with both views empty, so the Wi-Fi state is not looked at.
    // The limits must follow the tables above: 20 main entries, 8 Wi-Fi entries.
    if (mainState < 0 || mainState > 19) {
        views.valid = false;
        views.badValue = mainState;
        return views;
    }
    // State 17 is decided by the tries left; its table entry is a null placeholder that keeps the
    // later indexes in step.
    if (mainState == 17)
        views.mainView =
            QLatin1String(cardUnlockTriesRemained > 0 ? "CardUnlockCodeRequiredView" : "SimNotSupportedView");
    else
        views.mainView = QLatin1String(mainViews[mainState]);
    // The main view found above is kept, so a bad Wi-Fi state still leaves a main view to show.
    if (wifiState < 0 || wifiState > 7) {
        views.valid = false;
        views.badValue = wifiState;
        return views;
    }
    if (wifiState != 0)
        views.wifiView = QLatin1String(wifiViews[wifiState]);
    return views;
}

LntStateViews::LntStateViews(
    GuiUnitBase& window, std::function<QWidget*()> widget, bool lowerContentBackground, const QString& sourceName)
    : window_(window)
    , widget_(std::move(widget))
    , lowerContentBackground_(lowerContentBackground)
    , sourceName_(sourceName)
{
}

GuiPropertiesUnit* LntStateViews::WindowProperties() const
{
    // Before the unit joins the tree there are no properties; callers take null as "nothing
    // stored" and skip the write.
    if (!window_.HasNode())
        return nullptr;
    return const_cast<GuiUnitBase&>(window_).GetNode()[QStringLiteral("Properties")].GetUnitAs<GuiPropertiesUnit>();
}

// Finds a named child and remembers it. The memory is dropped when the window is a different one,
// and a single entry is searched again once its widget was deleted or moved out of the window. A
// name that was not found is searched on each call.
QWidget* LntStateViews::Child(const char* name) const
{
    QWidget* widget = widget_();
    if (widget == nullptr)
        return nullptr;
    if (childrenOf_.data() != widget) {
        children_.clear();
        childrenOf_ = widget;
    }
    const QLatin1String key(name);
    QPointer<QWidget>& known = children_[key];
    if (known.isNull() || !widget->isAncestorOf(known.data()))
        known = widget->findChild<QWidget*>(key);
    return known.data();
}

void LntStateViews::ShowStateViews()
{
    if (widget_() == nullptr)
        return;
    const StateViews views = ChooseStateViews(AppProperty("AppState"), AppProperty("MainState"),
        AppProperty("WifiState"), AppProperty("CardUnlockTriesRemained"));
    // The bad value is only reported; whatever part of the choice was made is still carried out
    // below.
    if (!views.valid)
        System::Assert::ReportUnexpectedSwitchValue(sourceName_, __LINE__, QString::number(views.badValue));
    if (!views.mainView.isEmpty())
        ShowView(kMainViews, views.mainView);
    if (views.valid && !views.wifiView.isEmpty()) {
        ShowView(kWifiViews, views.wifiView);
        SetViewGroupSwitchVisible(true);
        return;
    }
    // Without a Wi-Fi view the switch buttons disappear, so the window must first go back to the
    // main views; otherwise the user would be left in an area with no way out.
    SwitchToViewGroup(kMainViews);
    SetViewGroupSwitchVisible(false);
}

// Replaces the view of one group. The deactivation and activation hooks run even when viewId is
// already current, while hiding, showing and moving the focus are left out then, so the widget
// stays on screen undisturbed.
void LntStateViews::ShowView(const QString& group, const QString& viewId)
{
    if (System::Assert::AlarmIfHelperFunction(!window_.HasNode(), QStringLiteral("!HasNode()"), sourceName_, __LINE__))
        return;
    QString property;
    const char* placeholder = nullptr;
    if (group == kMainViews) {
        property = QStringLiteral("CurrentMainView");
        placeholder = "ViewPlaceholder";
    } else if (group == kWifiViews) {
        property = QStringLiteral("CurrentWifiView");
        placeholder = "WifiViewPlaceholder";
    } else {
        if (System::Assert::IsEnabled())
            System::Assert::ShowAssertMessage(
                QStringLiteral("%1(%2):\r\nUnsupported view group: %3").arg(sourceName_).arg(__LINE__).arg(group));
        return;
    }
    GuiPropertiesUnit* properties = WindowProperties();
    const QString current = properties != nullptr ? properties->GetPropertyVariant(property).toString() : QString();
    const bool same = current == viewId;
    GuiUnitsTreeNode& groupNode = window_.GetNode()[group];
    // A person who pressed the view's button with the keyboard (Connect, Disconnect) goes on in
    // the view that follows: the focus stays in the area instead of leaving with the old view.
    QWidget* area = Child(placeholder);
    QWidget* focus = QApplication::focusWidget();
    // Must be determined before the old view is hidden, because hiding a widget takes the focus
    // away from it.
    const bool focusInArea = area != nullptr && focus != nullptr && (focus == area || area->isAncestorOf(focus));

    if (!current.isEmpty()) {
        auto* old = groupNode[current].GetUnitAs<Views::ViewUnit>();
        if (System::Assert::AlarmIfHelperFunction(
                old == nullptr, QStringLiteral("unit == NULL"), sourceName_, __LINE__))
            return;
        old->OnDeactivating();
        if (!same && old->IsWidgetCreated())
            old->GetWidget()->hide();
        old->OnDeactivated();
    }
    // Written between the two views' hooks: the old view still finds its own id in the property
    // while it is deactivated, and the new view finds its id while it is activated.
    SetIfChanged(properties, property, viewId);
    if (viewId.isEmpty())
        return;
    auto* view = groupNode[viewId].GetUnitAs<Views::ViewUnit>();
    if (System::Assert::AlarmIfHelperFunction(view == nullptr, QStringLiteral("unit == NULL"), sourceName_, __LINE__))
        return;
    // A view of the area the user has switched away from is made when the area comes back
    // (SwitchToViewGroup), or when something asks for it: until then it costs nothing.
    view->PlaceNewWidgetIn(area);
    // isHidden tells whether the area itself was hidden, so an area in a window not yet on screen
    // still gets its view. If Wi-Fi becomes ready while the main views are up, CurrentWifiView
    // changes to WifiReadyToConnectView and the hooks run, but the widget stays null here.
    QWidget* widget = view->IsWidgetCreated() || area == nullptr || !area->isHidden() ? view->GetWidget() : nullptr;
    // A widget without a parent would open as a window of its own.
    if (widget != nullptr && widget->parentWidget() == nullptr && area != nullptr)
        widget->setParent(area);
    view->OnActivating();
    if (!same && widget != nullptr)
        widget->show();
    view->OnActivated();
    if (!same && focusInArea && widget != nullptr)
        FocusFirstControl(widget, area);
}

void LntStateViews::SwitchToViewGroup(const QString& group)
{
    // Stored even when the window does not exist, so that it opens with this group once it is
    // built.
    SetIfChanged(WindowProperties(), QStringLiteral("CurrentViewGroup"), group);
    if (widget_() == nullptr)
        return;
    const struct
    {
        const QString& group;
        const char* property;
        const char* placeholder;
        const char* button;
    } areas[] = {{kMainViews, "CurrentMainView", "ViewPlaceholder", "Switch2g3gButton"},
        {kWifiViews, "CurrentWifiView", "WifiViewPlaceholder", "SwitchWifiButton"}};
    for (const auto& area : areas) {
        const bool current = group == area.group;
        if (QWidget* placeholder = Child(area.placeholder)) {
            // The view is made before its area becomes visible, so the area does not appear empty
            // first.
            if (current)
                MakeCurrentView(area.group, area.property);
            placeholder->setVisible(current);
            if (current)
                placeholder->setFocus(Qt::OtherFocusReason);
        }
        if (QWidget* button = Child(area.button)) {
            // The current group's button cannot be pressed again, and mouse events over it go to
            // whatever lies beneath.
            button->setEnabled(!current);
            button->setAttribute(Qt::WA_TransparentForMouseEvents, current);
        }
    }
    if (lowerContentBackground_) {
        if (QWidget* background = Child("ContentBackground"))
            background->lower();
    }
}

void LntStateViews::MakeCurrentView(const QString& group, const char* property)
{
    GuiPropertiesUnit* properties = WindowProperties();
    const QString current =
        properties != nullptr ? properties->GetPropertyVariant(QLatin1String(property)).toString() : QString();
    if (current.isEmpty())
        return;
    // Makes up for the creation that ShowView put off. A view that already has its widget needs
    // nothing more.
    auto* view = window_.GetNode()[group][current].GetUnitAs<Views::ViewUnit>();
    if (view == nullptr || view->IsWidgetCreated())
        return;
    // Made in the area while it is still hidden, it is shown with it.
    QWidget* widget = view->GetWidget();
    // A widget that was hidden explicitly does not appear along with its parent, so it needs its
    // own show.
    if (widget != nullptr && widget->isHidden())
        widget->show();
}

void LntStateViews::SetViewGroupSwitchVisible(bool visible)
{
    // The filler goes with the two buttons; a window lacking any of the three is accepted.
    for (const char* name : {"Switch2g3gButton", "SwitchWifiButton", "filler_horiz"}) {
        if (QWidget* widget = Child(name))
            widget->setVisible(visible);
    }
}

}
}
}
