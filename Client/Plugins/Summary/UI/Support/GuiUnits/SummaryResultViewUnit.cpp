/*
 * Shows that the report was accepted, with its code if there is one. SetSummaryState only brings
 * the view forward for SendingSucceeded; the wording comes separately from SetResultCode, which
 * sets the label's key and stores the code as a property.
 */
#include "Support/GuiUnits/SummaryResultViewUnit.h"

#include "PluginUnitHelpers.h"

namespace Tovik {
namespace Support {
namespace GuiUnits {

using namespace Tovik::GuiUnits;

SummaryResultViewUnit::SummaryResultViewUnit(const QString& id)
    : SummaryViewUnit(id)
{
}

SummaryResultViewUnit::~SummaryResultViewUnit() = default;

void SummaryResultViewUnit::Init()
{
    SummaryViewUnit::Init();
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    PluginUnits::AddChild(GetNode(), new GuiPropertiesUnit(QStringLiteral("Properties")));
    PluginUnits::AddTextUnits(GetNode(), {{"Controls.TextLabel", "Text", {}}});
}

bool SummaryResultViewUnit::SetSummaryState(SUMMARY_STATE state)
{
    if (state != SUMMARY_STATE_SendingSucceeded)
        return false;
    ShowInForm();
    return true;
}

void SummaryResultViewUnit::SetResultCode(const QString& code)
{
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    if (GuiLocalizationUnit* text = PluginUnits::TextUnit(*this, QStringLiteral("Controls.TextLabel"))) {
        // A code such as 42 goes along as the format's argument and gives "Summary code: 42" in
        // English.
        if (code.isEmpty())
            text->SetId(QStringLiteral("SummaryWindow_SendingSucceededText"));
        else
            text->SetId(QStringLiteral("SummaryWindow_SummaryCodeFormat"), code);
    }
    // Written for an empty code too, so an earlier code does not linger.
    PluginUnits::SetProperty(*this, QString(), QStringLiteral("Result"), code);
}

}
}
}
