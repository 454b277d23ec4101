#pragma once

#include "GuiUnits/GuiFactoryUnit.h"
#include "Support/GuiUnits/SummaryState.h"
#include "Support/SummaryKind.h"

#include <QString>

namespace Tovik {
namespace Support {
namespace GuiUnits {

class SummaryViewUnit;

// The diagnostics-summary window at "App.SummaryForm", with its views under "Views". The operator
// skin gives it its widget; this base keeps the title's key and the current view ("CurrentView").
class SummaryFormUnit : public Tovik::GuiUnits::GuiFactoryUnit
{
public:
    explicit SummaryFormUnit(const QString& id);
    ~SummaryFormUnit() override;

    void Init() override;
    // Sets the title for the state and kind; takes every state.
    virtual bool SetSummaryState(SUMMARY_STATE state);
    virtual void SetTitle(const QString& title) = 0;

    void SetSummaryKind(SUMMARY_KIND kind) { kind_ = kind; }
    // Shows the view of that id and hides the one before; the empty id shows none.
    void SetCurrentView(const QString& id);
    const QString& GetCurrentView() const { return currentView_; }

protected:
    virtual void OnUnitActivating(SummaryViewUnit* view);
    virtual void OnUnitActivated(SummaryViewUnit* view);
    virtual void OnUnitDeactivating(SummaryViewUnit* view);
    virtual void OnUnitDeactivated(SummaryViewUnit* view);

private:
    QString currentView_;
    // The core sets the kind before the first state; a diagnostic report until then.
    SUMMARY_KIND kind_ = SUMMARY_KIND_DiagnosticReport;
};

}
}
}
