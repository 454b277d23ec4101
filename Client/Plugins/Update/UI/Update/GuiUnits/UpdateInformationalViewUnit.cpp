#include "Update/GuiUnits/UpdateInformationalViewUnit.h"

#include "PluginUnitHelpers.h"

namespace Tovik {
namespace Update {
namespace GuiUnits {

using namespace Tovik::GuiUnits;

UpdateInformationalViewUnit::UpdateInformationalViewUnit(const QString& id)
    : UpdateViewUnit(id)
{
}

UpdateInformationalViewUnit::~UpdateInformationalViewUnit() = default;

void UpdateInformationalViewUnit::Init()
{
    UpdateViewUnit::Init();
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    PluginUnits::AddChild(GetNode()[QStringLiteral("Controls.OkButton")],
        new GuiLocalizationUnit(QStringLiteral("Text"), QStringLiteral("UpdateWindow_OkButtonText")));
    AddTextLabels();
}

bool UpdateInformationalViewUnit::SetUpdateResult(UPDATE_RESULT result)
{
    if (!ShowResult(result, [this](const QString& text, const QString& additional) { SetTexts(text, additional); }))
        return false;
    SetSucceeded(result == UPDATE_RESULT_FirmwareUpdateSucceeded);
    return true;
}

void UpdateInformationalViewUnit::OnActivated() { SetSucceeded(true); }

}
}
}
