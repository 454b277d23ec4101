#include "Localization/UpdateResourceManager.h"

#include "Localization/ResourceManager.h"
#include "UpdateExtensionsManager.h"

namespace Tovik {
namespace Localization {

UpdateResourceManager::UpdateResourceManager(LANGUAGE language)
    : ResourceManagerBase(language)
{
}

UpdateResourceManager::~UpdateResourceManager() = default;

void UpdateResourceManager::CreateInstance(LANGUAGE language)
{
    ForwardToExtension(&UpdateExtensionsManager::CreateResourceManager, language);
}

UpdateResourceManager* UpdateResourceManager::GetInstance()
{
    return ForwardToExtension(&UpdateExtensionsManager::GetResourceManager);
}

// The window animates with the frames of the client's other forms; without the operator's client
// catalogue there are none.
int UpdateResourceManager::UpdateFormProgressAnimationPhasesCount() const
{
    ResourceManager* client = ResourceManager::GetInstance();
    return client != nullptr ? client->FormProgressAnimationPhasesCount() : 0;
}

const QPixmap& UpdateResourceManager::UpdateFormProgressAnimationBitmap(int phase)
{
    ResourceManager* client = ResourceManager::GetInstance();
    if (client == nullptr) {
        static const QPixmap none;
        return none;
    }
    return client->FormProgressAnimationBitmap(phase);
}

}
}
