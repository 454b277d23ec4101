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
    PluginUnits::AddChild(GetNode()[QStringLiteral("Controls.NoButton")],
        new GuiLocalizationUnit(QStringLiteral("Text"), QStringLiteral("UpdateWindow_NoButtonText")));
    PluginUnits::AddChild(GetNode()[QStringLiteral("Controls.YesButton")],
        new GuiLocalizationUnit(QStringLiteral("Text"), QStringLiteral("UpdateWindow_YesButtonText")));
    AddTextLabels();
}

bool UpdateQuestionViewUnit::SetUpdateResult(UPDATE_RESULT result)
{
    return ShowResult(result, [this](const QString& text, const QString& additional) { SetTexts(text, additional); });
}

}
}
}
