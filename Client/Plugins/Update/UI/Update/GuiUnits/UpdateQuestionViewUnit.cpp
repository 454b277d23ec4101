/*
 * Offers an update with Yes and No: Init gives the buttons fixed text keys and leaves both labels
 * with an empty one, to be filled by the base class from the result's table row.
 */
#include "Update/GuiUnits/UpdateQuestionViewUnit.h"

#include "PluginUnitHelpers.h"

namespace Tovik {
namespace Update {
namespace GuiUnits {

using namespace Tovik::GuiUnits;

UpdateQuestionViewUnit::UpdateQuestionViewUnit(const QString& id)
    : UpdateViewUnit(id)
{
}

UpdateQuestionViewUnit::~UpdateQuestionViewUnit() = default;

void UpdateQuestionViewUnit::Init()
{
    UpdateViewUnit::Init();
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    PluginUnits::AddTextUnits(GetNode(),
        {{"Controls.NoButton", "Text", "UpdateWindow_NoButtonText"},
            {"Controls.YesButton", "Text", "UpdateWindow_YesButtonText"}, {"Controls.TextLabel", "Text", {}},
            {"Controls.AdditionalTextLabel", "Text", {}}});
}

bool UpdateQuestionViewUnit::SetUpdateResult(UPDATE_RESULT result)
{
    // ShowResult calls the lambda before it returns, so the captured pointer is not kept.
    return ShowResult(result, [this](const QString& text, const QString& additional) { SetTexts(text, additional); });
}

}
}
}
