#include "Localization/LntMessagesLocalizationManager.h"

#include "Localization/Language.h"
#include "Localization/RussianMessagesLocalizationManager.h"
#include "System/Assert.h"

namespace Tovik {
namespace Localization {

namespace {
std::unique_ptr<LntMessagesLocalizationManager> instance_;
}

LntMessagesLocalizationManager::LntMessagesLocalizationManager(LANGUAGE language)
    : MessagesLocalizationManager(language)
{
}

// The plain catalogue, the last member, goes first.
LntMessagesLocalizationManager::~LntMessagesLocalizationManager() = default;

void LntMessagesLocalizationManager::ResetInstance(LANGUAGE language)
{
    instance_.reset();
    std::unique_ptr<MessagesLocalizationManager> plain;
    std::unique_ptr<LntMessagesLocalizationManager> catalogue;
    if (language == LANGUAGE_English) {
        plain = std::make_unique<MessagesLocalizationManager>(language);
        catalogue = std::make_unique<LntMessagesLocalizationManager>(language);
    } else {
        if (language != LANGUAGE_Russian)
            TOVIK_UNEXPECTED_SWITCH_VALUE(language);
        plain = std::make_unique<RussianMessagesLocalizationManager>();
        catalogue = std::make_unique<LntRussianMessagesLocalizationManager>();
    }
    catalogue->plain_ = std::move(plain);
    instance_ = std::move(catalogue);
    LoadFromFile(LanguageHelper::GetLanguageName(language) + QStringLiteral(".ini"));
}

LntMessagesLocalizationManager* LntMessagesLocalizationManager::GetInstance()
{
    TOVIK_ALARM_IF(!instance_);
    return instance_.get();
}

void LntMessagesLocalizationManager::DeleteInstance() { instance_.reset(); }

LntRussianMessagesLocalizationManager::LntRussianMessagesLocalizationManager()
    : LntMessagesLocalizationManager(LANGUAGE_Russian)
{
}

LntRussianMessagesLocalizationManager::~LntRussianMessagesLocalizationManager() = default;

}
}
