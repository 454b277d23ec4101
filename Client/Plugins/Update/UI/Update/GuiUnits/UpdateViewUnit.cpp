/*
 * Turns an update result into texts and brings the right view forward. ShowResult calls
 * TakeResult, which finds the table row and sets the keys on the tree's text units, then hands the
 * resolved texts to the derived view and asks the form to switch. A result meant for another view
 * is refused without a change, so one result can be offered to several views in turn.
 */
#include "Update/GuiUnits/UpdateViewUnit.h"

#include "PluginUnitHelpers.h"
#include "Update/GuiUnits/UpdateFormUnit.h"
#include "Update/GuiUnits/UpdateResultTexts.h"

#include "GuiUnits/GuiUnitsTree.h"

namespace Tovik {
namespace Update {
namespace GuiUnits {

using namespace Tovik::GuiUnits;

const char* const ProductName = "Lunetra Internet";

UpdateViewUnit::UpdateViewUnit(const QString& id)
    : GuiFactoryUnit(id)
{
}

UpdateViewUnit::~UpdateViewUnit() = default;

bool UpdateViewUnit::SetUpdateResult(UPDATE_RESULT result) { return false; }
void UpdateViewUnit::OnActivating() { }
void UpdateViewUnit::OnActivated() { }
void UpdateViewUnit::OnDeactivating() { }
void UpdateViewUnit::OnDeactivated() { }

bool UpdateViewUnit::TakeResult(UPDATE_RESULT result, QString& text, QString& additionalText)
{
    if (TOVIK_ALARM_IF(!HasNode()))
        return false;
    const UpdateResultTexts* row = FindUpdateResultTexts(result);
    // A QuestionView offered NoUpdate does find a row, but it names InformationalView, so the
    // answer is false.
    if (row == nullptr || GetId() != QLatin1String(row->view))
        return false;
    GuiLocalizationUnit* main = PluginUnits::TextUnit(*this, QStringLiteral("Controls.TextLabel"));
    GuiLocalizationUnit* additional = PluginUnits::TextUnit(*this, QStringLiteral("Controls.AdditionalTextLabel"));
    // A missing text unit is no failure: its string stays as passed in, and the result still
    // counts as taken.
    if (main != nullptr) {
        if (row->namesProduct)
            main->SetId(QLatin1String(row->textKey), QLatin1String(ProductName));
        else
            main->SetId(QLatin1String(row->textKey));
        text = main->GetText();
    }
    if (additional != nullptr) {
        additional->SetId(QLatin1String(row->additionalTextKey));
        additionalText = additional->GetText();
    }
    return true;
}

bool UpdateViewUnit::ShowResult(
    UPDATE_RESULT result, const std::function<void(const QString&, const QString&)>& setTexts)
{
    QString text;
    QString additionalText;
    if (!TakeResult(result, text, additionalText))
        return false;
    // Texts go first, so the view does not come up with the previous result's words.
    setTexts(text, additionalText);
    ShowInForm();
    return true;
}

void UpdateViewUnit::ShowInForm()
{
    if (UpdateFormUnit* form = FindUpdateForm())
        form->SetCurrentView(GetId());
}

UpdateFormUnit* FindUpdateForm()
{
    UpdateFormUnit* form = GuiUnitsTree::Root()[QStringLiteral("App.UpdateForm")].GetUnitAs<UpdateFormUnit>();
    TOVIK_ALARM_IF(form == NULL);
    return form;
}

}
}
}
