#include "Localization/ResourceManager.h"

#include "Localization/LocalizationManager.h"
#include "System/Lock.h"

// The icon lives in a static library: its resources are registered by hand.
static void InitFlasherResources() { Q_INIT_RESOURCE(FirmwareFlasherCore); }

namespace Tovik {
namespace Localization {

System::CriticalSection ResourceManager::instanceLock_;
QScopedPointer<ResourceManager> ResourceManager::instance_;

ResourceManager::ResourceManager(LANGUAGE language)
    : ResourceManagerBase(language)
{
    InitFlasherResources();
}

ResourceManager::~ResourceManager() = default;

ResourceManager* ResourceManager::GetInstance()
{
    System::Lock lock(instanceLock_);
    if (instance_.isNull())
        instance_.reset(new ResourceManager(GetLanguageSetting()));
    return instance_.data();
}

const QString& ResourceManager::ApplicationFontFamilyName() { return LazyInitString(applicationFontFamilyName_, ""); }

const QIcon& ResourceManager::MainIcon()
{
    return LazyInitIcon(mainIcon_, QStringLiteral(":/Resources/FirmwareFlasher.ico"));
}

}
}
