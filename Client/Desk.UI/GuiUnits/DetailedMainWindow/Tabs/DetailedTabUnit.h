#pragma once

#include "GuiUnits/GuiFactoryUnit.h"

namespace Tovik {
namespace GuiUnits {
namespace DetailedMainWindow {
namespace Tabs {

// The base of the units that supply one tab of the detailed main window; TabHelper::SetCurrentTab
// runs the hooks (Deactivating, Deactivated of the old tab, then Activating, Activated of the new).
class DetailedTabUnit : public GuiFactoryUnit
{
public:
    explicit DetailedTabUnit(const QString& id);

    void updateLocalization() override;

    virtual void OnActivating();
    virtual void OnActivated();
    virtual void OnDeactivating();
    virtual void OnDeactivated();
};

}
}
}
}
