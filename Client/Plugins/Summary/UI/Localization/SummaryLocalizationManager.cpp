/*
 * Keeps no catalogue of its own: both static calls go through ForwardToExtension to the operator
 * extension, so ResetInstance has to run there before GetInstance can return a catalogue.
 */
#include "Localization/SummaryLocalizationManager.h"

#include "SummaryExtensionsManager.h"

namespace Tovik {
namespace Localization {

SummaryLocalizationManager::SummaryLocalizationManager(LANGUAGE language)
    : LocalizationManagerBase(language)
{
}

SummaryLocalizationManager::~SummaryLocalizationManager() = default;

void SummaryLocalizationManager::ResetInstance(LANGUAGE language)
{
    ForwardToExtension(&SummaryExtensionsManager::ResetLocalizationManager, language);
}

SummaryLocalizationManager* SummaryLocalizationManager::GetInstance()
{
    return ForwardToExtension(&SummaryExtensionsManager::GetLocalizationManager);
}

}
}
