#include "Localization/MessagesLocalizationManager.h"

#include "MessagesExtensionsManager.h"

namespace Tovik {
namespace Localization {

MessagesLocalizationManager::MessagesLocalizationManager(LANGUAGE language)
    : LocalizationManagerBase(language)
{
}

MessagesLocalizationManager::~MessagesLocalizationManager() = default;

void MessagesLocalizationManager::ResetInstance(LANGUAGE language)
{
    ForwardToExtension(&MessagesExtensionsManager::ResetLocalizationManager, language);
}

MessagesLocalizationManager* MessagesLocalizationManager::GetInstance()
{
    return ForwardToExtension(&MessagesExtensionsManager::GetLocalizationManager);
}

}
}
