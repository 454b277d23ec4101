#pragma once

#include "GuiUnits/GuiFactoryUnit.h"

namespace Tovik {
namespace GuiUnits {
namespace MainWindow {
namespace Views {

// The base of the units that supply one state view of a main window. The window calls the hooks
// in the order Activating, Activated when the view becomes current (its widget shown between the
// two) and Deactivating, Deactivated when it leaves it (its widget hidden between the two).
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
