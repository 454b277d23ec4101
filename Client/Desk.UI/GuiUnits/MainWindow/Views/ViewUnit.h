#pragma once

#include "GuiUnits/GuiFactoryUnit.h"

namespace Tovik {
namespace GuiUnits {
namespace MainWindow {
namespace Views {

// The base of the units that supply one state view of a main window. The window calls the hooks
// in the order Activating, Activated when the view becomes current (its widget shown between the
// two) and Deactivating, Deactivated when it leaves it (its widget hidden between the two). A view
// that becomes current in the hidden area of the other group may have no widget until the area
// is shown.
class ViewUnit : public GuiFactoryUnit
{
public:
    explicit ViewUnit(const QString& id);

    virtual void OnActivating();
    virtual void OnActivated();
    virtual void OnDeactivating();
    virtual void OnDeactivated();
};

}
}
}
}
