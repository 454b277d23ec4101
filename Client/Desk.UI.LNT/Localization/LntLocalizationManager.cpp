#include "Localization/LntLocalizationManager.h"

#include "Localization/LntRussianLocalizationManager.h"
#include "Localization/RussianLocalizationManager.h"
#include "System/Assert.h"

namespace Tovik {
namespace Localization {

QScopedPointer<LntLocalizationManager> LntLocalizationManager::instance_;

LntLocalizationManager::LntLocalizationManager(LANGUAGE language)
    : LocalizationManager(language)
{
}

LntLocalizationManager::~LntLocalizationManager() { baseLocalizationManager_.reset(); }

LntLocalizationManager* LntLocalizationManager::GetInstance()
{
    if (instance_.isNull())
        TOVIK_ALARM_IF_NOT_EQUAL(!instance_.isNull(), true);
    return instance_.data();
}

void LntLocalizationManager::ResetInstance(LANGUAGE language)
{
    // The old catalogue goes first, so the new one registers fresh text entries; while it goes,
    // GetInstance already finds none.
    delete instance_.take();

    QScopedPointer<LocalizationManager> base;
    LntLocalizationManager* catalogue = nullptr;
    switch (language) {
    case LANGUAGE_English:
        base.reset(new LocalizationManager(LANGUAGE_English));
        catalogue = new LntLocalizationManager(LANGUAGE_English);
        break;
    default:
        TOVIK_UNEXPECTED_SWITCH_VALUE(language);
        Q_FALLTHROUGH();
    case LANGUAGE_Russian:
        base.reset(new RussianLocalizationManager());
        catalogue = new LntRussianLocalizationManager();
        break;
    }
    instance_.reset(catalogue);
    catalogue->baseLocalizationManager_.reset(base.take());
    LoadFromFile(LanguageHelper::GetLanguageName(language) + QStringLiteral(".ini"));
}

void LntLocalizationManager::DeleteInstance() { delete instance_.take(); }

}
}
