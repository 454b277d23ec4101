#include "GuiUnits/DetailedMainWindow/Tabs/DetailedTabUnit.h"

namespace Tovik {
namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

DetailedTabUnit::DetailedTabUnit(const QString& id)
    : GuiFactoryUnit(id)
{
}

void DetailedTabUnit::updateLocalization() { }

void DetailedTabUnit::OnActivating() { }
void DetailedTabUnit::OnActivated() { }
void DetailedTabUnit::OnDeactivating() { }
void DetailedTabUnit::OnDeactivated() { }

}
}
}
}
