/*
 * Hands out the program's font name, icon and warning image from one shared manager, which
 * registers the compiled-in images in its constructor so that the ":/Resources" paths resolve when
 * a getter first needs them.
 */
#include "Localization/ResourceManager.h"

#include "System/CriticalSection.h"
#include "System/Lock.h"
#include "TroubleshooterApplication.h"

#include <memory>

// The images live in a static library: nothing registers them unless asked.
static void InitRepairToolResources() { Q_INIT_RESOURCE(RepairTool); }

namespace Tovik {
namespace Localization {

namespace {

System::CriticalSection instanceLock;
std::unique_ptr<ResourceManager> instance;

}

ResourceManager::ResourceManager(LANGUAGE language)
    : ResourceManagerBase(language)
{
    // The helper stands outside the namespaces because Q_INIT_RESOURCE declares a global function
    // and would not link from inside one.
    InitRepairToolResources();
}

ResourceManager* ResourceManager::GetInstance()
{
    System::Lock lock(instanceLock);
    // Without the lock two first callers could each make a manager, and one would be left with a
    // pointer to a deleted object.
    if (!instance)
        instance.reset(new ResourceManager(TroubleshooterApplication::GetLanguage()));
    return instance.get();
}

const QString& ResourceManager::GetFontFamily() { return LazyInitString(fontFamily_, "Verdana"); }

const QIcon& ResourceManager::GetApplicationIcon()
{
    return LazyInitIcon(applicationIcon_, QStringLiteral(":/Resources/ApplicationIcon.LNT.ico"));
}

const QPixmap& ResourceManager::GetWarningPixmap()
{
    return LazyInitPixmap(warningPixmap_, QStringLiteral(":/Resources/WarningIcon.png"));
}

}
}
