/*
 * Shows the failed or cancelled text together with a button for the collected data. Init adds the
 * text units with the label's key left empty; SetSummaryState supplies the keys for its two states
 * and leaves the rest to ShowStateText, which refuses every other state.
 */
#include "Support/GuiUnits/SummaryInformationalViewUnit.h"

#include "PluginUnitHelpers.h"

namespace Tovik {
namespace Support {
namespace GuiUnits {

using namespace Tovik::GuiUnits;

SummaryInformationalViewUnit::SummaryInformationalViewUnit(const QString& id)
    : SummaryViewUnit(id)
{
}

SummaryInformationalViewUnit::~SummaryInformationalViewUnit() = default;

void SummaryInformationalViewUnit::Init()
{
    SummaryViewUnit::Init();
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    // The skin raises the button's clicks under "Controls.ShowSummaryButton"; its text sits here.
    PluginUnits::AddTextUnits(GetNode(),
        {{"Controls.TextLabel", "Text", {}},
            {"Controls.SummaryButton", "Text", "SummaryWindow_ShowSummaryButtonText"}});
}

bool SummaryInformationalViewUnit::SetSummaryState(SUMMARY_STATE state)
{
    // The table's length is deduced by the ShowStateText template, so a new row needs no count.
    static const StateText texts[] = {{SUMMARY_STATE_SendingFailed, "SummaryWindow_SendingFailedText"},
        {SUMMARY_STATE_SendingCanceled, "SummaryWindow_SendingCanceledText"}};
    return ShowStateText(state, texts, [this](const QString& text) { SetText(text); });
}

}
}
}
