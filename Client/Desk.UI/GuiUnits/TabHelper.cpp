/*
 * Moves a window from its current tab to another by running one routine, SwitchTab, twice: first
 * to deactivate the tab named in the window's CurrentTab property, then to activate the new one.
 * The property is rewritten between the halves and is the only state kept from one call to the
 * next.
 */
#include "GuiUnits/TabHelper.h"

#include "GuiUnits/DetailedMainWindow/Tabs/DetailedTabUnit.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "System/Assert.h"

namespace Tovik {
namespace GuiUnits {

using DetailedMainWindow::Tabs::DetailedTabUnit;

namespace {

const QString kCurrentTab = QStringLiteral("CurrentTab");

enum class Switch
{
    Deactivate,
    Activate,
};

// Runs one half of a switch for the tab; false when the tab has no unit (reported).
bool SwitchTab(GuiUnitsTreeNode& window, const QString& tabId, Switch direction)
{
    GuiUnitBase* unit = window[QStringLiteral("Tabs")][tabId].GetUnit();
    if (TOVIK_ALARM_IF(unit == NULL))
        return false;
    const bool activate = direction == Switch::Activate;
    // Built once, so the event before the hooks and the event after them carry the same path.
    const QList<QVariant> args{unit->GetNode().GetNodePath()};
    const QString events = window.GetNodePath(QStringLiteral("Events"));
    Executable::ExecuteChildrenVariant(
        events + (activate ? QStringLiteral(".TabUnitActivating") : QStringLiteral(".TabUnitDeactivating")), args);
    // A tab unit of another type still gets both events; it just has no hooks to call.
    if (auto* tab = dynamic_cast<DetailedTabUnit*>(unit)) {
        if (activate) {
            tab->OnActivating();
            tab->OnActivated();
        } else {
            tab->OnDeactivating();
            tab->OnDeactivated();
        }
    }
    Executable::ExecuteChildrenVariant(
        events + (activate ? QStringLiteral(".TabUnitActivated") : QStringLiteral(".TabUnitDeactivated")), args);
    return true;
}

}

void TabHelper::SetCurrentTab(const QString& windowPath, const QString& tabId)
{
    GuiUnitsTreeNode& window = GuiUnitsTree::Root()[windowPath];
    auto* properties = dynamic_cast<GuiPropertiesUnit*>(window[QStringLiteral("Properties")].GetUnit());
    if (TOVIK_ALARM_IF(properties == NULL))
        return;
    const QString oldTabId = properties->GetPropertyVariant(kCurrentTab).toString();
    // Stopping here leaves CurrentTab on the old id, since the property is written further down.
    if (!oldTabId.isEmpty() && !SwitchTab(window, oldTabId, Switch::Deactivate))
        return;
    // Written after the old tab's hooks and before the new tab's, so a hook that reads CurrentTab
    // finds its own tab's id in either half.
    properties->SetPropertyVariant(kCurrentTab, tabId);
    if (!tabId.isEmpty())
        SwitchTab(window, tabId, Switch::Activate);
}

}
}
