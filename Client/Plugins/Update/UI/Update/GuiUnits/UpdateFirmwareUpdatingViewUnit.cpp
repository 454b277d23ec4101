#include "Update/GuiUnits/UpdateFirmwareUpdatingViewUnit.h"

#include "GuiUnits/GuiActionUnit.h"
#include "PluginUnitHelpers.h"
#include "System/DynamicDelegateImpl.h"

namespace Tovik {
namespace Update {
namespace GuiUnits {

using namespace Tovik::GuiUnits;
using System::Delegate;
using System::MakeDynamicDelegate;

UpdateFirmwareUpdatingViewUnit::UpdateFirmwareUpdatingViewUnit(const QString& id)
    : UpdateViewUnit(id)
{
}

UpdateFirmwareUpdatingViewUnit::~UpdateFirmwareUpdatingViewUnit() = default;

void UpdateFirmwareUpdatingViewUnit::Init()
{
    UpdateViewUnit::Init();
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    PluginUnits::AddChild(GetNode()[QStringLiteral("Actions")],
        new GuiActionUnit(QStringLiteral("OnProgress"),
            MakeDynamicDelegate(Delegate<void()>(this, &UpdateFirmwareUpdatingViewUnit::IncrementProgress))));
    PluginUnits::AddTextUnits(
        GetNode(), {{"Controls.TextLabel", "Text", {}}, {"Controls.AdditionalTextLabel", "Text", {}}});
}

bool UpdateFirmwareUpdatingViewUnit::SetUpdateResult(UPDATE_RESULT result)
{
    return ShowResult(result, [this](const QString& text, const QString& additional) { SetTexts(text, additional); });
}

}
}
}
