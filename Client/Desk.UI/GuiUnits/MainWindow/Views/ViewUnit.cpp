/*
 * Gives the four activation hooks empty bodies, so a derived view overrides just the ones it
 * needs.
 */
#include "GuiUnits/MainWindow/Views/ViewUnit.h"

namespace Tovik {
namespace GuiUnits {
namespace MainWindow {
namespace Views {

ViewUnit::ViewUnit(const QString& id)
    : GuiFactoryUnit(id)
{
}

void ViewUnit::OnActivating() { }
void ViewUnit::OnActivated() { }
void ViewUnit::OnDeactivating() { }
void ViewUnit::OnDeactivated() { }

}
}
}
}
