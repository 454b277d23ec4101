/*
 * Implements the behaviour both main windows share, from subscribing to events to wiring a freshly
 * built window. Init runs when the unit joins the tree and needs no widget; WireWindow runs on the
 * built form and brings it up to the state that the tree's properties hold by then. State changes
 * and group switches go to the LntStateViews member, which finds the widget through a callback.
 * Hiding depends on whether the desktop has a notification area, and so does the menu that a right
 * click opens.
 */
#include "GuiUnits/MainWindow/LntMainFormUnit.h"

#include "GUI/DockManager.h"
#include "GUI/Label.h"
#include "GUI/SmartButton.h"
#include "GUI/TrayIcon.h"
#include "GUI/VozidForm.h"
#include "GuiUnits/GuiAcceleratorUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/MainWindow/LntMainFormSupport.h"
#include "GuiUnits/Menuable.h"
#include "GuiUnits/SignalAdapters.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "System/Assert.h"
#include "System/DynamicDelegateImpl.h"
#include "System/Logger.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>

namespace Tovik {
namespace GuiUnits {
namespace MainWindow {

using System::Delegate;
using System::MakeDynamicDelegate;

namespace {

// Without a notification area the tray's menu, Exit with it, opens over the window itself (a right
// click or the menu key); with one the window has no menu of its own.
void OpenTrayMenu(QWidget* form, const QPoint& at)
{
    // Checked on each request, not once at start-up, so the answer follows the desktop's state at
    // that moment.
    if (GUI::TrayIcon::IsHostAvailable())
        return;
    auto* menuable = dynamic_cast<Menuable*>(GuiUnitsTree::Root()[QStringLiteral("App.SystemTray.Menu")].GetUnit());
    if (menuable == nullptr)
        return;
    QMenu* menu = menuable->GetMenu();
    // The tray may not have made its menu yet; it is then created here with a default action
    // factory.
    if (menu == nullptr)
        menu = menuable->CreateMenu(Menuable::ActionFactory());
    if (menu != nullptr)
        menu->popup(form->mapToGlobal(at));
}

// A request for a menu that no control of the window answers with one of its own (the logo, a
// button, the empty part of a table) opens the tray's menu as the window's own would: the request
// goes its usual way first, and only a menu shown on it settles it.
class TrayMenuFallback : public QObject
{
public:
    // The form is the parent, so the filter goes away with the window. It is installed on the
    // application because a request swallowed by a child control would not reach a filter on the
    // form.
    explicit TrayMenuFallback(QWidget* form)
        : QObject(form)
        , form_(form)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The repeated request passes through this same filter. The flag lets it through, which
        // prevents endless recursion, and meanwhile the filter only watches for a menu being
        // shown.
        if (delivering_) {
            if (event->type() == QEvent::Show && qobject_cast<QMenu*>(watched) != nullptr)
                menuShown_ = true;
            return false;
        }
        // A popup menu is a window of its own, so requests inside an open menu do not match the
        // form and are left alone.
        if (event->type() != QEvent::ContextMenu || !watched->isWidgetType()
            || static_cast<QWidget*>(watched)->window() != form_ || GUI::TrayIcon::IsHostAvailable())
            return false;
        auto* request = static_cast<QContextMenuEvent*>(event);
        // A copy is sent, so that the original stays untouched until the outcome is known.
        QContextMenuEvent again(request->reason(), request->pos(), request->globalPos(), request->modifiers());
        delivering_ = true;
        menuShown_ = false;
        QCoreApplication::sendEvent(watched, &again);
        delivering_ = false;
        // When the repeated request climbs to the form, the form's own handler opens the tray menu
        // and menuShown_ is set, so the menu does not open twice.
        if (!menuShown_)
            OpenTrayMenu(form_, form_->mapFromGlobal(request->globalPos()));
        // The request has already had its full round; returning true keeps Qt from delivering it a
        // second time.
        request->accept();
        return true;
    }

private:
    QWidget* form_;
    bool delivering_ = false;
    bool menuShown_ = false;
};

}

// The callback returns null until the window exists, so asking the views for their widget does not
// build the window. The compact window also has its content background lowered on each group
// switch.
LntMainFormUnit::LntMainFormUnit(const QString& id, bool compact, const QString& otherWindow)
    : GuiFormUnit(id)
    , otherWindow_(otherWindow)
    , views_(
          *this, [this] { return IsWidgetCreated() ? GetWidget() : nullptr; }, compact,
          compact ? QStringLiteral("LntCompactMainFormUnit") : QStringLiteral("LntDetailedMainFormUnit"))
{
}

void LntMainFormUnit::Init()
{
    GuiFormUnit::Init();
    // Subscribing takes the unit's path from its node, so the unit has to be in the tree by now.
    SubscribeMainForm(*this,
        {MakeDynamicDelegate(Delegate<void(bool)>(this, &LntMainFormUnit::App_LockRaised)),
            MakeDynamicDelegate(Delegate<void()>(this, &LntMainFormUnit::HideWindow)),
            MakeDynamicDelegate(Delegate<void()>(this, &LntMainFormUnit::App_Initialized)),
            MakeDynamicDelegate(Delegate<void(QString, QVariant)>(this, &LntMainFormUnit::OnStateChanged))});
    AddWindowActions();
    AddFormNodes(false);
}

void LntMainFormUnit::Close() { QCoreApplication::quit(); }

QString LntMainFormUnit::OwnPropertiesPath() { return GetNode().GetNodePath(QStringLiteral("Properties")); }

void LntMainFormUnit::updateLocalization()
{
    if (!IsWidgetCreated())
        return;
    auto* texts = Localization::LntLocalizationManager::GetInstance();
    auto* skin = Localization::LntResourceManager::GetInstance();
    if (texts == nullptr || skin == nullptr)
        return;
    QWidget* form = GetWidget();
    // The form must contain a child of this name; the lookup's result is used without a test, as
    // it is for the buttons in DressFrame and WireWindow.
    Child<QWidget>(form, "CloseButton")->setToolTip(texts->MainWindow_CloseButtonToolTip());
    LocalizeWindow(form, *texts, *skin);
}

void LntMainFormUnit::DressFrame(GUI::VozidForm* form)
{
    using Skin = Localization::LntResourceManager;
    auto* skin = Localization::LntResourceManager::GetInstance();
    if (skin == nullptr)
        return;
    form->setTiledBackground(skin->DefaultWindowPixmap(), QMargins(5, 44, 5, 5));
    Child<GUI::SmartButton>(form, "MinimizeButton")
        ->setRightIcon(GUI::FromCatalogue(&Skin::MinimizeButtonPixmap_Normal, &Skin::MinimizeButtonPixmap_Hover,
            &Skin::MinimizeButtonPixmap_Pressed));
    Child<GUI::SmartButton>(form, "CloseButton")
        ->setLeftIcon(GUI::FromCatalogue(
            &Skin::CloseButtonPixmap_Normal, &Skin::CloseButtonPixmap_Hover, &Skin::CloseButtonPixmap_Pressed));
}

// Called once for each newly built form, since every call adds another set of click adapters and
// another menu filter.
void LntMainFormUnit::WireWindow(QWidget* form, const std::vector<Click>& ownClicks)
{
    using Run = Delegate<void()>;
    std::vector<Click> clicks{{"MinimizeButton", Run(this, &LntMainFormUnit::MinimizeWindow)},
        {"CloseButton", Run(this, &LntMainFormUnit::CloseToTray)},
        {"Switch2g3gButton", Run(this, &LntMainFormUnit::ShowMainViews)},
        {"SwitchWifiButton", Run(this, &LntMainFormUnit::ShowWifiViews)}};
    clicks.insert(clicks.end(), ownClicks.begin(), ownClicks.end());
    // The group's area first: a view of the other group's hidden area is made only when the user
    // switches to it.
    SwitchToViewGroup(ReadProperty(OwnPropertiesPath(), QStringLiteral("CurrentViewGroup")).toString());
    // Comes after the group switch and may overrule it: when the current state has no Wi-Fi view,
    // it goes back to the main views.
    ShowStateViews();
    updateLocalization();
    for (const Click& click : clicks)
        Child<QWidget>(form, click.first)->setCursor(Qt::PointingHandCursor);
    auto* logo = Child<GUI::Label>(form, "UrlLabel");
    // Mouse events and menu requests stop at the logo instead of climbing to the form. A right
    // click on it is therefore answered by TrayMenuFallback, not by the form's handler.
    logo->setAttribute(Qt::WA_NoMousePropagation);
    logo->setToolTip(OperatorHomePage());
    // The steps below need the node's path or act on the tree; the texts, views and cursors above
    // are already in place.
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    auto* accelerators = dynamic_cast<GUI::Form*>(form);
    AddAccelerators(QStringLiteral("App"), accelerators);
    AddAccelerators(GetNode().GetNodePath(), accelerators);
    for (const Click& click : clicks)
        new ClickedSignalAdapterDelegate(Child<QWidget>(form, click.first), click.second);
    new LinkActivatedSignalAdapterDelegate(
        logo, LinkActivatedSignalAdapterDelegate::Handler(this, &LntMainFormUnit::OpenHomePage));
    SetMainFormTitle(form);
    form->setContextMenuPolicy(Qt::CustomContextMenu);
    // The form is also the context object, so the connection ends with it and the captured pointer
    // is not used afterwards.
    QObject::connect(form, &QWidget::customContextMenuRequested, form, [form](const QPoint& at) { OpenTrayMenu(form, at); });
    new TrayMenuFallback(form);
}

void LntMainFormUnit::Hide()
{
    if (GUI::TrayIcon::IsHostAvailable()) {
        GuiFormUnit::Hide();
        return;
    }
    // Shared by both main windows, so the message is logged once per run of the program.
    static bool told = false;
    if (!told) {
        told = true;
        TOVIK_LOG_INFO("The desktop has no notification area: the window is minimised instead of hidden");
    }
    Minimize();
}

// The name and value are ignored: the views are chosen from several properties together, and
// ShowStateViews reads them all again.
void LntMainFormUnit::OnStateChanged(QString, QVariant) { ShowStateViews(); }

void LntMainFormUnit::App_LockRaised(bool locked)
{
    if (IsWidgetCreated()) {
        if (auto* form = GetWidgetAs<GUI::VozidForm>())
            form->lock(locked);
    }
    // Withdraw skips this class's Hide, so a locked window is really hidden and not just
    // minimised, even without a notification area. Unlocking only lifts the form's lock; it does
    // not show the window here.
    if (locked)
        Withdraw();
}

void LntMainFormUnit::App_Initialized()
{
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    // Only the property is set. A window built later picks the group up in WireWindow.
    WriteProperty(OwnPropertiesPath(), QStringLiteral("CurrentViewGroup"), QStringLiteral("MainViews"));
}

// Whatever the link says, the logo leads to the operator's home page.
void LntMainFormUnit::OpenHomePage(const QString&)
{
    RunAction(QStringLiteral("App.Actions.OpenUrl"), {OperatorHomePage()});
}

void LntMainFormUnit::SwitchGroupInBoth(const QString& group)
{
    SwitchToViewGroup(group);
    // The other window is reached through its action, so it need not be built. With
    // "App.CompactForm" in otherWindow_, the path is "App.CompactForm.Actions.SwitchToViewGroup".
    RunAction(otherWindow_ + QStringLiteral(".Actions.SwitchToViewGroup"), {group});
}

}
}
}
