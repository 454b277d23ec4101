/*
 * Builds the Russian operator catalogue: the base constructor runs first, then the member
 * replacers.
 */
#include "Localization/LntRussianLocalizationManager.h"

namespace Tovik {
namespace Localization {

LntRussianLocalizationManager::LntRussianLocalizationManager()
    : LntLocalizationManager(LANGUAGE_Russian)
{
}

LntRussianLocalizationManager::~LntRussianLocalizationManager() = default;

}
}
