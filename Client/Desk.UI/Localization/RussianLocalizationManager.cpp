/*
 * Hands the base the Russian language; the texts come from the table expanded in the class body.
 */
#include "Localization/RussianLocalizationManager.h"

namespace Tovik {
namespace Localization {

RussianLocalizationManager::RussianLocalizationManager()
    : LocalizationManager(LANGUAGE_Russian)
{
}

RussianLocalizationManager::~RussianLocalizationManager() = default;

}
}
