/*
 * Gives the state views their common path from a state to a visible text. ShowStateText finds the
 * state's row, sets the label's key, passes the localized text to the caller's setter and has the
 * form switch to this view. The form is looked up in the tree at each switch, so no pointer to it
 * is kept.
 */
#include "Support/GuiUnits/SummaryViewUnit.h"

#include "PluginUnitHelpers.h"
#include "Support/GuiUnits/SummaryFormUnit.h"

#include "GuiUnits/GuiUnitsTree.h"

namespace Tovik {
namespace Support {
namespace GuiUnits {

using namespace Tovik::GuiUnits;

SummaryViewUnit::SummaryViewUnit(const QString& id)
    : GuiFactoryUnit(id)
{
}

SummaryViewUnit::~SummaryViewUnit() = default;

bool SummaryViewUnit::SetSummaryState(SUMMARY_STATE state) { return false; }
void SummaryViewUnit::OnActivated() { }
void SummaryViewUnit::OnDeactivated() { }
void SummaryViewUnit::OnActivating() { }
void SummaryViewUnit::OnDeactivating() { }

bool SummaryViewUnit::ShowStateText(
    SUMMARY_STATE state, const StateText* table, std::size_t count, const std::function<void(const QString&)>& setText)
{
    if (TOVIK_ALARM_IF(!HasNode()))
        return false;
    const StateText* row = nullptr;
    // The first matching row wins, as the loop ends once row is set.
    for (std::size_t i = 0; i < count && row == nullptr; ++i) {
        if (table[i].state == state)
            row = &table[i];
    }
    if (row == nullptr)
        return false;
    GuiLocalizationUnit* text = PluginUnits::TextUnit(*this, QStringLiteral("Controls.TextLabel"));
    if (text != nullptr) {
        text->SetId(QLatin1String(row->key));
        setText(text->GetText());
    }
    // Comes after the text, so the view is not switched to with the previous state's wording.
    ShowInForm();
    return true;
}

void SummaryViewUnit::ShowInForm()
{
    if (SummaryFormUnit* form = FindSummaryForm())
        form->SetCurrentView(GetId());
}

SummaryFormUnit* FindSummaryForm()
{
    SummaryFormUnit* form = GuiUnitsTree::Root()[QStringLiteral("App.SummaryForm")].GetUnitAs<SummaryFormUnit>();
    TOVIK_ALARM_IF(form == NULL);
    return form;
}

}
}
}
