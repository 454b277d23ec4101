// The six entry points through which Desk.Update.UI reaches the operator's update window.

#include "LntUpdateExtension.h"

#include "LntPluginSkin.h"
#include "Localization/LntUpdateLocalizationManager.h"
#include "Localization/LntUpdateResourceManager.h"
#include "Localization/RussianUpdateLocalizationManager.h"
#include "Update/GuiUnits/LntUpdateUnits.h"

using Tovik::Localization::LANGUAGE;
using Tovik::Localization::LntUpdateLocalizationManager;
using Tovik::Localization::LntUpdateResourceManager;

namespace {

// Deleted when the library unloads, should the plug-in not have deinitialised it.
QScopedPointer<LntUpdateResourceManager> resourceManager;
QScopedPointer<LntUpdateLocalizationManager> catalogue;

}

namespace Tovik {

LntUpdateResourceManager* LiveUpdateResources() { return resourceManager.data(); }

}

extern "C" {

Q_DECL_EXPORT void CreateUpdateResourceManager(LANGUAGE language)
{
    Tovik::LntPluginSkin::CreateLive(resourceManager, language);
}

Q_DECL_EXPORT Tovik::Localization::UpdateResourceManager* GetUpdateResourceManager()
{
    return Tovik::LntPluginSkin::GetLive(resourceManager);
}

Q_DECL_EXPORT void ResetUpdateLocalizationManager(LANGUAGE language)
{
    using namespace Tovik::Localization;
    Tovik::LntPluginSkin::ResetCatalogue<UpdateLocalizationManager, RussianUpdateLocalizationManager,
        LntUpdateLocalizationManager, LntRussianUpdateLocalizationManager>(catalogue, language);
}

Q_DECL_EXPORT Tovik::Localization::UpdateLocalizationManager* GetUpdateLocalizationManager()
{
    return Tovik::LntPluginSkin::GetLive(catalogue);
}

Q_DECL_EXPORT void InitializeUpdateExtension() { Tovik::Update::GuiUnits::RegisterLntUpdateUnits(); }

// The units stay: they belong to the tree.
Q_DECL_EXPORT void DeinitializeUpdateExtension()
{
    resourceManager.reset();
    catalogue.reset();
}
}
