#pragma once

#include "GuiUnits/GuiFactoryUnit.h"
#include "Update/UpdateResult.h"

#include <QString>

namespace Tovik {
namespace Update {
namespace GuiUnits {

class UpdateViewUnit;

// The update window at "App.UpdateForm", with its views under "Views". The operator extension
// gives it its widget; this base keeps the title's key and the current view ("CurrentView").
class UpdateFormUnit : public Tovik::GuiUnits::GuiFactoryUnit
{
public:
    explicit UpdateFormUnit(const QString& id);
    ~UpdateFormUnit() override;

    void Init() override;
    virtual void SetCloseButtonVisible(bool visible) = 0;
    // Sets the title for the result (firmware or application update); takes every result.
    virtual bool SetUpdateResult(UPDATE_RESULT result);

    // Shows the view of that name and hides the one before; the empty name shows none.
    void SetCurrentView(const QString& name);
    const QString& GetCurrentView() const { return currentView_; }

protected:
    virtual void OnUnitActivating(UpdateViewUnit* view);
    virtual void OnUnitActivated(UpdateViewUnit* view);
    virtual void OnUnitDeactivating(UpdateViewUnit* view);
    virtual void OnUnitDeactivated(UpdateViewUnit* view);

private:
    QString currentView_;
};

}
}
}
