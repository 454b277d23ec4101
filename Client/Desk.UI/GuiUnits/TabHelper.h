#pragma once

#include <QString>

namespace Tovik {
namespace GuiUnits {

// Switches the current tab of a window that keeps its tabs in the unit tree: below the window's
// path W, "Properties" holds the string "CurrentTab", "Tabs.<id>" the tab units, and the events
// "Events.TabUnitDeactivating", "...Deactivated", "...Activating", "...Activated" get the tab
// unit's node path.
class TabHelper
{
public:
    // The old tab (if any) is deactivated even when it is the new one; an empty id only deactivates.
    // A window without properties unit, or a tab id without unit, is reported and the switch stops there.
    static void SetCurrentTab(const QString& windowPath, const QString& tabId);

private:
    TabHelper() = delete;
    ~TabHelper() = delete;
};

}
}
