/*
 * Shows the collecting or sending text and offers the animation as two tree actions. Init adds the
 * label and button texts, then the actions, whose delegates point at this unit. SetSummaryState
 * hands a two-row table to ShowStateText, which sets the text and makes the view current.
 */
#include "Support/GuiUnits/SummaryProgressViewUnit.h"

#include "GuiUnits/GuiActionUnit.h"
#include "PluginUnitHelpers.h"
#include "System/DynamicDelegateImpl.h"

namespace Tovik {
namespace Support {
namespace GuiUnits {

using namespace Tovik::GuiUnits;
using System::Delegate;
using System::MakeDynamicDelegate;

SummaryProgressViewUnit::SummaryProgressViewUnit(const QString& id)
    : SummaryViewUnit(id)
{
}

SummaryProgressViewUnit::~SummaryProgressViewUnit() = default;

void SummaryProgressViewUnit::Init()
{
    SummaryViewUnit::Init();
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    GuiUnitsTreeNode& node = GetNode();
    PluginUnits::AddTextUnits(node,
        {{"Controls.TextLabel", "Text", {}}, {"Controls.CancelButton", "Text", "SummaryWindow_CancelButtonText"}});
    // Delegates on the virtuals, so the skin's animation runs.
    PluginUnits::AddChild(node[QStringLiteral("Actions")],
        new GuiActionUnit(QStringLiteral("OnProgress"),
            MakeDynamicDelegate(Delegate<void()>(this, &SummaryProgressViewUnit::IncrementProgress))));
    PluginUnits::AddChild(node[QStringLiteral("Actions")],
        new GuiActionUnit(QStringLiteral("ResetProgress"),
            MakeDynamicDelegate(Delegate<void()>(this, &SummaryProgressViewUnit::ResetProgress))));
}

bool SummaryProgressViewUnit::SetSummaryState(SUMMARY_STATE state)
{
    // Sending matches the second row, so the label reads "Sending data..." in English;
    // SendingFailed matches none, so the call returns false and the view stays as it was.
    static const StateText texts[] = {{SUMMARY_STATE_Collecting, "SummaryWindow_CollectingDataText"},
        {SUMMARY_STATE_Sending, "SummaryWindow_SendingDataText"}};
    return ShowStateText(state, texts, [this](const QString& text) { SetText(text); });
}

}
}
}
