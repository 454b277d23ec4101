// The six entry points through which Desk.Update.UI reaches the operator's update window.

#include "LntUpdateExtension.h"

#include "LntPluginExtension.h"
#include "Localization/LntUpdateLocalizationManager.h"
#include "Localization/LntUpdateResourceManager.h"
#include "Localization/RussianUpdateLocalizationManager.h"
#include "Update/GuiUnits/LntUpdateUnits.h"

TOVIK_LNT_PLUGIN_EXTENSION(Update, Tovik::Update::GuiUnits::RegisterLntUpdateUnits)
