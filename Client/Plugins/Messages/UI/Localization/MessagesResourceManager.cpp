#include "Localization/MessagesResourceManager.h"

#include "MessagesExtensionsManager.h"

namespace Tovik {
namespace Localization {

MessagesResourceManager::MessagesResourceManager(LANGUAGE language)
    : ResourceManagerBase(language)
{
}

MessagesResourceManager::~MessagesResourceManager() = default;

void MessagesResourceManager::CreateInstance(LANGUAGE language)
{
    ForwardToExtension(&MessagesExtensionsManager::CreateResourceManager, language);
}

MessagesResourceManager* MessagesResourceManager::GetInstance()
{
    return ForwardToExtension(&MessagesExtensionsManager::GetResourceManager);
}

}
}
