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
    PluginUnits::AddTextUnits(GetNode(),
        {{"Controls.OkButton", "Text", "UpdateWindow_OkButtonText"}, {"Controls.TextLabel", "Text", {}},
            {"Controls.AdditionalTextLabel", "Text", {}}});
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
