#include "Localization/RussianUpdateLocalizationManager.h"

namespace Tovik {
namespace Localization {

RussianUpdateLocalizationManager::RussianUpdateLocalizationManager()
    : UpdateLocalizationManager(LANGUAGE_Russian)
{
}

RussianUpdateLocalizationManager::~RussianUpdateLocalizationManager() = default;

}
}
