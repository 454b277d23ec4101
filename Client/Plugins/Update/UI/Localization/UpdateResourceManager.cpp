#include "Localization/UpdateResourceManager.h"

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

// The frames are the client resource manager's, which Desk.UI does not carry yet: until it does,
// the window has no animation frames.
int UpdateResourceManager::UpdateFormProgressAnimationPhasesCount() const { return 0; }

const QPixmap& UpdateResourceManager::UpdateFormProgressAnimationBitmap(int phase)
{
    static const QPixmap none;
    return none;
}

}
}
