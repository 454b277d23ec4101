// The six entry points through which the client's extension loader reaches the operator library.

#include "GuiUnits/LntUnitRegistration.h"
#include "Localization/LntLocalizationManager.h"
#include "Localization/LntResourceManager.h"
#include "Web/LntWebViews.h"

using Tovik::Localization::LANGUAGE;
using Tovik::Localization::LntLocalizationManager;
using Tovik::Localization::LntResourceManager;

extern "C" {

Q_DECL_EXPORT void CreateVozidResourceManager(LANGUAGE language) { LntResourceManager::CreateInstance(language); }

Q_DECL_EXPORT Tovik::Localization::ResourceManager* GetVozidResourceManager()
{
    return LntResourceManager::GetInstance();
}

Q_DECL_EXPORT void ResetVozidLocalizationManager(LANGUAGE language) { LntLocalizationManager::ResetInstance(language); }

Q_DECL_EXPORT Tovik::Localization::LocalizationManager* GetVozidLocalizationManager()
{
    return LntLocalizationManager::GetInstance();
}

Q_DECL_EXPORT void InitializeVozidExtension(const QString& webStoragePath, bool enableDeveloperExtras)
{
    Tovik::GuiUnits::Web::ConfigureWebEngine(webStoragePath, enableDeveloperExtras);
    Tovik::GuiUnits::RegisterLntUnits();
}

// The units stay: they belong to the tree, which the client deletes before it unloads this library.
Q_DECL_EXPORT void DeinitializeVozidExtension()
{
    LntResourceManager::DeleteInstance();
    LntLocalizationManager::DeleteInstance();
}
}
