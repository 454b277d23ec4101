/*
 * Defines the constructors and out-of-line destructors of the operator's two text catalogues; the
 * Russian one fixes its language and hands it down through the English replacements to the generic
 * base.
 */
#include "Localization/LntUpdateLocalizationManager.h"

namespace Tovik {
namespace Localization {

LntUpdateLocalizationManager::LntUpdateLocalizationManager(LANGUAGE language)
    : UpdateLocalizationManager(language)
{
}

LntUpdateLocalizationManager::~LntUpdateLocalizationManager() = default;

LntRussianUpdateLocalizationManager::LntRussianUpdateLocalizationManager()
    : LntUpdateLocalizationManager(LANGUAGE_Russian)
{
}

LntRussianUpdateLocalizationManager::~LntRussianUpdateLocalizationManager() = default;

}
}
