#pragma once

#include "GuiUnits/GuiFactoryUnit.h"
#include "Support/GuiUnits/SummaryState.h"

#include <QString>

#include <functional>

namespace Tovik {
namespace Support {
namespace GuiUnits {

class SummaryFormUnit;

// A state view of the diagnostics-summary window ("App.SummaryForm.Views.<id>"): the operator
// skin gives it its widget; this base keeps the text keys in the tree and switches views.
class SummaryViewUnit : public Tovik::GuiUnits::GuiFactoryUnit
{
public:
    explicit SummaryViewUnit(const QString& id);
    ~SummaryViewUnit() override;

    // Whether the view took the state; the base takes none.
    virtual bool SetSummaryState(SUMMARY_STATE state);
    virtual void OnActivated();
    virtual void OnDeactivated();
    virtual void OnActivating();
    virtual void OnDeactivating();

protected:
    struct StateText
    {
        SUMMARY_STATE state;
        const char* key;
    };
    // For a state of the table: the key of "Controls.TextLabel", its text handed to setText and the
    // view made current. False, and nothing changed, for another state or an unplaced view.
    template <std::size_t N>
    bool ShowStateText(
        SUMMARY_STATE state, const StateText (&table)[N], const std::function<void(const QString&)>& setText)
    {
        return ShowStateText(state, table, N, setText);
    }
    bool ShowStateText(SUMMARY_STATE state, const StateText* table, std::size_t count,
        const std::function<void(const QString&)>& setText);
    // Makes this view the form's current one; a missing form is reported and nothing changes.
    void ShowInForm();
};

// The form's unit at "App.SummaryForm", or null (reported).
SummaryFormUnit* FindSummaryForm();

}
}
}
