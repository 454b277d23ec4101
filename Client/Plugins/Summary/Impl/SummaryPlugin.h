#pragma once

#include "GUI/SummaryController.h"
#include "GuiPluginModule.h"
#include "Localization/SummaryLocalizationManager.h"
#include "Localization/SummaryResourceManager.h"
#include "SummaryExtensionsManager.h"

namespace Tovik {

struct SummaryPluginParts
{
    using ExtensionsManager = SummaryExtensionsManager;
    using ResourceManager = Localization::SummaryResourceManager;
    using LocalizationManager = Localization::SummaryLocalizationManager;
    using Controller = GUI::SummaryController;
    static constexpr bool LanguageReachesController = true;
};

// The diagnostics-summary plug-in.
class SummaryPlugin : public GuiPluginModule<SummaryPlugin, SummaryPluginParts>
{
public:
    GUI::SummaryController* GetSummaryController() const { return GetController(); }
};

}
