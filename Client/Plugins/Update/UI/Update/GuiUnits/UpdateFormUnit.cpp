#include "Update/GuiUnits/UpdateFormUnit.h"

#include "PluginUnitHelpers.h"
#include "Update/GuiUnits/UpdateViewUnit.h"

namespace Tovik {
namespace Update {
namespace GuiUnits {

using namespace Tovik::GuiUnits;

UpdateFormUnit::UpdateFormUnit(const QString& id)
    : GuiFactoryUnit(id)
{
}

UpdateFormUnit::~UpdateFormUnit() = default;

void UpdateFormUnit::Init()
{
    GuiFactoryUnit::Init();
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    GuiUnitsTreeNode& node = GetNode();
    PluginUnits::AddChild(node, new GuiPropertiesUnit(QStringLiteral("Properties")));
    const QString closeKey = PluginUnits::CloseButtonKey();
    PluginUnits::AddTextUnits(node,
        {{"Controls.CloseButton", "Text", "UpdateWindow_CloseButtonText"},
            {"Controls.CloseButton", "ToolTip", closeKey}, {"Controls.TitleLabel", "Text", {}}});
}

bool UpdateFormUnit::SetUpdateResult(UPDATE_RESULT result)
{
    if (TOVIK_ALARM_IF(!HasNode()))
        return false;
    if (GuiLocalizationUnit* title = PluginUnits::TextUnit(*this, QStringLiteral("Controls.TitleLabel"))) {
        if (IsFirmwareUpdateResult(result))
            title->SetId(QStringLiteral("UpdateWindow_FirmwareUpdateTitleText"));
        else
            title->SetId(QStringLiteral("UpdateWindow_UpdateTitleText"), QLatin1String(ProductName));
    }
    return true;
}

void UpdateFormUnit::SetCurrentView(const QString& name)
{
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    PluginUnits::SwitchView<UpdateFormUnit, UpdateViewUnit>(*this, currentView_, name,
        {&UpdateFormUnit::OnUnitActivating, &UpdateFormUnit::OnUnitActivated, &UpdateFormUnit::OnUnitDeactivating,
            &UpdateFormUnit::OnUnitDeactivated});
}

void UpdateFormUnit::OnUnitActivating(UpdateViewUnit* view) { }
void UpdateFormUnit::OnUnitActivated(UpdateViewUnit* view) { }
void UpdateFormUnit::OnUnitDeactivating(UpdateViewUnit* view) { }
void UpdateFormUnit::OnUnitDeactivated(UpdateViewUnit* view) { }

}
}
}
