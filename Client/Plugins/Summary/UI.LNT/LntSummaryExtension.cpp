// The six entry points through which Desk.Summary.UI reaches the operator's summary window.

#include "LntSummaryExtension.h"

#include "LntPluginExtension.h"
#include "Localization/LntSummaryLocalizationManager.h"
#include "Localization/LntSummaryResourceManager.h"
#include "Localization/RussianSummaryLocalizationManager.h"
#include "Support/GuiUnits/LntSummaryUnits.h"

TOVIK_LNT_PLUGIN_EXTENSION(Summary, Tovik::Support::GuiUnits::RegisterLntSummaryUnits)
