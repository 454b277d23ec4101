#include "Localization/LntMessagesResourceManager.h"

#include "System/Assert.h"

#include <memory>

namespace Tovik {
namespace Localization {

namespace {
std::unique_ptr<LntMessagesResourceManager> instance_;
}

LntMessagesResourceManager::LntMessagesResourceManager(LANGUAGE language)
    : MessagesResourceManager(language)
{
}

LntMessagesResourceManager::~LntMessagesResourceManager() = default;

void LntMessagesResourceManager::CreateInstance(LANGUAGE language)
{
    TOVIK_ALARM_IF(instance_ != nullptr);
    instance_ = std::make_unique<LntMessagesResourceManager>(language);
}

LntMessagesResourceManager* LntMessagesResourceManager::GetInstance()
{
    TOVIK_ALARM_IF(instance_ == nullptr);
    return instance_.get();
}

void LntMessagesResourceManager::DeleteInstance() { instance_.reset(); }

#define TOVIK_LNT_PIXMAP_DEFINITION(Name, File)                                                                        \
    const QPixmap& LntMessagesResourceManager::Name()                                                                  \
    {                                                                                                                  \
        return LazyInitPixmap(Name##_, QStringLiteral(":/Resources/" File));                                           \
    }
TOVIK_LNT_MESSAGES_PIXMAPS(TOVIK_LNT_PIXMAP_DEFINITION)
#undef TOVIK_LNT_PIXMAP_DEFINITION

}
}
