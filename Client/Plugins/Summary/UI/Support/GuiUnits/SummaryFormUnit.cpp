/*
 * Keeps the summary window's title and current view in step with the summary state. Init hangs the
 * properties and text units under the form's node; SetSummaryState then gives the title unit a new
 * key and hands the resulting text to the skin's SetTitle. SetCurrentView is called by the views
 * with their own id, and passes the four activation hooks, empty here, to the switch.
 */
#include "Support/GuiUnits/SummaryFormUnit.h"

#include "PluginUnitHelpers.h"
#include "Support/GuiUnits/SummaryViewUnit.h"

namespace Tovik {
namespace Support {
namespace GuiUnits {

using namespace Tovik::GuiUnits;

SummaryFormUnit::SummaryFormUnit(const QString& id)
    : GuiFactoryUnit(id)
{
}

SummaryFormUnit::~SummaryFormUnit() = default;

void SummaryFormUnit::Init()
{
    GuiFactoryUnit::Init();
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    GuiUnitsTreeNode& node = GetNode();
    PluginUnits::AddChild(node, new GuiPropertiesUnit(QStringLiteral("Properties")));
    // The close button's caption is its tooltip's text.
    const QString closeKey = PluginUnits::CloseButtonKey();
    // The title's key starts empty, since SetSummaryState picks it.
    PluginUnits::AddTextUnits(node,
        {{"Controls.CloseButton", "ToolTip", closeKey}, {"Controls.TitleLabel", "Text", {}},
            {"Controls.CloseButton", "Text", closeKey}});
}

bool SummaryFormUnit::SetSummaryState(SUMMARY_STATE state)
{
    if (TOVIK_ALARM_IF(!HasNode()))
        return false;
    // Both conditions are needed for the plain title: kind Notepad at Collecting shows "Summary"
    // in English, but the same kind at Sending shows "Diagnostic Summary".
    const QString key = state == SUMMARY_STATE_Collecting && kind_ != SUMMARY_KIND_DiagnosticReport
        ? QStringLiteral("SummaryWindow_SummaryTitleText")
        : QStringLiteral("SummaryWindow_DiagnosticSummaryTitleText");
    if (GuiLocalizationUnit* title = PluginUnits::TextUnit(*this, QStringLiteral("Controls.TitleLabel"))) {
        title->SetId(key);
        SetTitle(title->GetText());
    }
    return true;
}

void SummaryFormUnit::SetCurrentView(const QString& id)
{
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    PluginUnits::SwitchView<SummaryFormUnit, SummaryViewUnit>(*this, currentView_, id,
        {&SummaryFormUnit::OnUnitActivating, &SummaryFormUnit::OnUnitActivated, &SummaryFormUnit::OnUnitDeactivating,
            &SummaryFormUnit::OnUnitDeactivated});
}

void SummaryFormUnit::OnUnitActivating(SummaryViewUnit* view) { }
void SummaryFormUnit::OnUnitActivated(SummaryViewUnit* view) { }
void SummaryFormUnit::OnUnitDeactivating(SummaryViewUnit* view) { }
void SummaryFormUnit::OnUnitDeactivated(SummaryViewUnit* view) { }

}
}
}
