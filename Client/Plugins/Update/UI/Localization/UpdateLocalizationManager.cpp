#include "Localization/UpdateLocalizationManager.h"

#include "UpdateExtensionsManager.h"

namespace Tovik {
namespace Localization {

UpdateLocalizationManager::UpdateLocalizationManager(LANGUAGE language)
    : LocalizationManagerBase(language)
{
}

UpdateLocalizationManager::~UpdateLocalizationManager() = default;

void UpdateLocalizationManager::ResetInstance(LANGUAGE language)
{
    ForwardToExtension(&UpdateExtensionsManager::ResetLocalizationManager, language);
}

UpdateLocalizationManager* UpdateLocalizationManager::GetInstance()
{
    return ForwardToExtension(&UpdateExtensionsManager::GetLocalizationManager);
}

}
}
