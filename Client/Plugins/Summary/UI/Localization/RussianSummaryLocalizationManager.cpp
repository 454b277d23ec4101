/*
 * Builds the Russian catalogue by passing the Russian language identifier to the shared summary
 * catalogue's constructor.
 */
#include "Localization/RussianSummaryLocalizationManager.h"

namespace Tovik {
namespace Localization {

RussianSummaryLocalizationManager::RussianSummaryLocalizationManager()
    : SummaryLocalizationManager(LANGUAGE_Russian)
{
}

RussianSummaryLocalizationManager::~RussianSummaryLocalizationManager() = default;

}
}
