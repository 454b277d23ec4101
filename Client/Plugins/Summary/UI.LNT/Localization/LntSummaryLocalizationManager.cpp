#include "Localization/LntSummaryLocalizationManager.h"

namespace Tovik {
namespace Localization {

LntSummaryLocalizationManager::LntSummaryLocalizationManager(LANGUAGE language)
    : SummaryLocalizationManager(language)
{
}

LntSummaryLocalizationManager::~LntSummaryLocalizationManager() = default;

LntRussianSummaryLocalizationManager::LntRussianSummaryLocalizationManager()
    : LntSummaryLocalizationManager(LANGUAGE_Russian)
{
}

LntRussianSummaryLocalizationManager::~LntRussianSummaryLocalizationManager() = default;

}
}
