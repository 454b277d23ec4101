#include "VozidApplication.h"

#include "UiBaseLink.h"
#include "VozidSettings.h"

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitBase.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/Menuable.h"
#include "GuiUnits/Widgetable.h"

#include <QMenu>
#include <QWidget>

namespace Tovik {

using GuiUnits::Executable;
using GuiUnits::GuiUnitsTree;

namespace {

// The unit at the path when the tree exists; the path's missing nodes are made, as every lookup does.
GuiUnits::GuiUnitBase* UnitAt(const QString& path)
{
    if (GuiUnitsTree::GetInstance() == nullptr)
        return nullptr;
    return GuiUnitsTree::Root()[path].GetUnit();
}

QString MainFormPath(bool detailed)
{
    return detailed ? QStringLiteral("App.DetailedForm") : QStringLiteral("App.CompactForm");
}

}

bool VozidApplication::isMainFormDetailed() { return getAppProperty(QStringLiteral("IsMainFormDetailed")).toBool(); }

void VozidApplication::setMainFormDetailed(bool value) { setAppProperty(QStringLiteral("IsMainFormDetailed"), value); }

bool VozidApplication::isMainFormOpen()
{
    auto* properties =
        dynamic_cast<GuiUnits::GuiPropertiesUnit*>(UnitAt(MainFormPath(isMainFormDetailed()) + ".Properties"));
    return properties != nullptr && properties->GetPropertyVariant(QStringLiteral("IsOpen")).toBool();
}

bool VozidApplication::showMainForm()
{
    if (GuiUnitsTree::GetInstance() == nullptr)
        return false;
    return Executable::TryExecute(MainFormPath(isMainFormDetailed()) + ".Actions.Show");
}

void VozidApplication::hideMainForm()
{
    if (GuiUnitsTree::GetInstance() != nullptr)
        Executable::TryExecute(MainFormPath(isMainFormDetailed()) + ".Actions.Hide");
}

GUI::VozidForm* VozidApplication::getMainForm()
{
    auto* widgetable = dynamic_cast<GuiUnits::Widgetable*>(UnitAt(MainFormPath(isMainFormDetailed())));
    return widgetable != nullptr ? UiBaseLink::AsVozidForm(widgetable->GetWidget()) : nullptr;
}

void VozidApplication::showDefaultForm()
{
    if (GuiUnitsTree::GetInstance() == nullptr)
        return;
    if (auto* flyout = dynamic_cast<GuiUnits::Widgetable*>(UnitAt(QStringLiteral("App.SystemTray.FlyoutForm")))) {
        QWidget* widget = flyout->GetWidget();
        if (widget == nullptr)
            return;
        setActiveWindow(widget);
        Executable::Execute(QStringLiteral("App.SystemTray.FlyoutForm.Actions.Show"));
        return;
    }
    if (showMainForm())
        return;
    if (auto* menu = dynamic_cast<GuiUnits::Menuable*>(UnitAt(QStringLiteral("App.SystemTray.Menu")))) {
        QMenu* trayMenu = menu->GetMenu();
        if (trayMenu == nullptr)
            return;
        if (QWidget* parent = trayMenu->parentWidget())
            setActiveWindow(parent);
        Executable::Execute(QStringLiteral("App.SystemTray.Menu.Actions.Show"));
    }
}

void VozidApplication::hideAllForms()
{
    if (GuiUnitsTree::GetInstance() != nullptr)
        Executable::ExecuteChildren(QStringLiteral("App.Events.HideAllFormsRaised"));
}

void VozidApplication::showTrayIcon(bool value)
{
    VozidSettings::SetShowTrayIcon(value);
    Executable::Execute(
        value ? QStringLiteral("App.SystemTray.Actions.Show") : QStringLiteral("App.SystemTray.Actions.Hide"));
    setAppProperty(QStringLiteral("IsTrayIconShown"), value);
}

}
