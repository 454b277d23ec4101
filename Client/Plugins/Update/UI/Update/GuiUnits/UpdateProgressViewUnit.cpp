/*
 * Shows a running download as a percentage, both as the progress bar's value and inside a
 * localized text. SetUpdateResult accepts the two downloading results and starts the view at 0;
 * later figures arrive through SetProgress, called directly or through the tree action that Init
 * adds. Init needs a placed node and must come first, because SetProgress looks up the child units
 * made there.
 */
#include "Update/GuiUnits/UpdateProgressViewUnit.h"

#include "GuiUnits/GuiActionUnit.h"
#include "PluginUnitHelpers.h"
#include "System/DynamicDelegateImpl.h"

namespace Tovik {
namespace Update {
namespace GuiUnits {

using namespace Tovik::GuiUnits;
using System::Delegate;
using System::MakeDynamicDelegate;

UpdateProgressViewUnit::UpdateProgressViewUnit(const QString& id)
    : UpdateViewUnit(id)
{
}

UpdateProgressViewUnit::~UpdateProgressViewUnit() = default;

void UpdateProgressViewUnit::Init()
{
    UpdateViewUnit::Init();
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    GuiUnitsTreeNode& node = GetNode();
    PluginUnits::AddTextUnits(
        node, {{"Controls.CancelButton", "Text", "UpdateWindow_CancelButtonText"}, {"Controls.TextLabel", "Text", {}}});
    PluginUnits::AddChild(
        node[QStringLiteral("Controls.ProgressBar")], new GuiPropertiesUnit(QStringLiteral("Properties")));
    PluginUnits::AddChild(node[QStringLiteral("Actions")],
        new GuiActionUnit(QStringLiteral("SetProgress"),
            MakeDynamicDelegate(Delegate<void(int)>(this, &UpdateProgressViewUnit::SetProgress))));
}

bool UpdateProgressViewUnit::SetUpdateResult(UPDATE_RESULT result)
{
    if (result != UPDATE_RESULT_UpdateDownloading && result != UPDATE_RESULT_FirmwareDownloading)
        return false;
    // Reset before the view is shown, so a new download does not appear with the figure of an
    // earlier one, such as 100.
    SetProgress(0);
    ShowInForm();
    SetCancelButtonVisible(result == UPDATE_RESULT_UpdateDownloading);
    return true;
}

void UpdateProgressViewUnit::SetProgress(int percent)
{
    if (TOVIK_ALARM_IF(!HasNode()))
        return;
    // Stored only after the node check, so GetProgress keeps its old figure while the unit is not
    // placed.
    progress_ = percent;
    PluginUnits::SetProperty(*this, QStringLiteral("Controls.ProgressBar"), QStringLiteral("Value"), percent);
    if (GuiLocalizationUnit* text = PluginUnits::TextUnit(*this, QStringLiteral("Controls.TextLabel")))
        text->SetId(QStringLiteral("UpdateWindow_DownloadingFormat"), percent);
}

}
}
}
