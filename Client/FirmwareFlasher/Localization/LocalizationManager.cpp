#include "Localization/LocalizationManager.h"

#include "System/Lock.h"

namespace Tovik {
namespace Localization {

System::CriticalSection LocalizationManager::instanceLock_;
QScopedPointer<LocalizationManager> LocalizationManager::instance_;

LANGUAGE GetLanguageSetting() { return LanguageHelper::GetProductLanguage(); }

LocalizationManager::LocalizationManager(LANGUAGE language)
    : LocalizationManagerBase(language)
{
#define TOVIK_FLASHER_REGISTER(key, english, russian) RegisterText(key##_, QStringLiteral(#key), english);
    TOVIK_FLASHER_TEXTS(TOVIK_FLASHER_REGISTER)
#undef TOVIK_FLASHER_REGISTER
}

LocalizationManager::~LocalizationManager() = default;

LocalizationManager* LocalizationManager::GetInstance()
{
    System::Lock lock(instanceLock_);
    if (!instance_.isNull())
        return instance_.data();
    if (GetLanguageSetting() == LANGUAGE_Russian)
        instance_.reset(new RussianLocalizationManager());
    else
        instance_.reset(new LocalizationManager(LANGUAGE_English));
    return instance_.data();
}

void LocalizationManager::DeleteInstance()
{
    System::Lock lock(instanceLock_);
    instance_.reset();
}

RussianLocalizationManager::RussianLocalizationManager()
    : LocalizationManager(LANGUAGE_Russian)
{
#define TOVIK_FLASHER_REPLACE(key, english, russian)                                                                   \
    if (const char* text = russian)                                                                                    \
        ReplaceText(QStringLiteral(#key), text);
    TOVIK_FLASHER_TEXTS(TOVIK_FLASHER_REPLACE)
#undef TOVIK_FLASHER_REPLACE
}

}
}
