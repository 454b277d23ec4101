#pragma once

#include "GUI/UpdateController.h"
#include "GuiPluginModule.h"
#include "Localization/UpdateLocalizationManager.h"
#include "Localization/UpdateResourceManager.h"
#include "UpdateExtensionsManager.h"

// The update plug-in. Its window re-reads its own texts, so a language change stops at the
// catalogues.
TOVIK_GUI_PLUGIN_CLASS(Update, false)
