#pragma once

#include "GUI/SummaryController.h"
#include "GuiPluginModule.h"
#include "Localization/SummaryLocalizationManager.h"
#include "Localization/SummaryResourceManager.h"
#include "SummaryExtensionsManager.h"

// The diagnostics-summary plug-in.
TOVIK_GUI_PLUGIN_CLASS(Summary, true)
