#pragma once

#include "GUI/UpdateController.h"
#include "GuiPluginModule.h"
#include "Localization/UpdateLocalizationManager.h"
#include "Localization/UpdateResourceManager.h"
#include "UpdateExtensionsManager.h"

namespace Tovik {

struct UpdatePluginParts
{
    using ExtensionsManager = UpdateExtensionsManager;
    using ResourceManager = Localization::UpdateResourceManager;
    using LocalizationManager = Localization::UpdateLocalizationManager;
    using Controller = GUI::UpdateController;
    // The update window re-reads its own texts.
    static constexpr bool LanguageReachesController = false;
};

// The update plug-in.
class UpdatePlugin : public GuiPluginModule<UpdatePlugin, UpdatePluginParts>
{
public:
    GUI::UpdateController* GetUpdateController() const { return GetController(); }
};

}
