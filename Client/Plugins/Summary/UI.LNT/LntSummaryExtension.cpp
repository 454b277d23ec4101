// The six entry points through which Desk.Summary.UI reaches the operator's summary window.

#include "LntSummaryExtension.h"

#include "LntPluginSkin.h"
#include "Localization/LntSummaryLocalizationManager.h"
#include "Localization/LntSummaryResourceManager.h"
#include "Localization/RussianSummaryLocalizationManager.h"
#include "Support/GuiUnits/LntSummaryUnits.h"

using Tovik::Localization::LANGUAGE;
using Tovik::Localization::LntSummaryLocalizationManager;
using Tovik::Localization::LntSummaryResourceManager;

namespace {

// Deleted when the library unloads, should the plug-in not have deinitialised it.
QScopedPointer<LntSummaryResourceManager> resourceManager;
QScopedPointer<LntSummaryLocalizationManager> catalogue;

}

namespace Tovik {

LntSummaryResourceManager* LiveSummaryResources() { return resourceManager.data(); }

}

extern "C" {

Q_DECL_EXPORT void CreateSummaryResourceManager(LANGUAGE language)
{
    Tovik::LntPluginSkin::CreateLive(resourceManager, language);
}

Q_DECL_EXPORT Tovik::Localization::SummaryResourceManager* GetSummaryResourceManager()
{
    return Tovik::LntPluginSkin::GetLive(resourceManager);
}

Q_DECL_EXPORT void ResetSummaryLocalizationManager(LANGUAGE language)
{
    using namespace Tovik::Localization;
    Tovik::LntPluginSkin::ResetCatalogue<SummaryLocalizationManager, RussianSummaryLocalizationManager,
        LntSummaryLocalizationManager, LntRussianSummaryLocalizationManager>(catalogue, language);
}

Q_DECL_EXPORT Tovik::Localization::SummaryLocalizationManager* GetSummaryLocalizationManager()
{
    return Tovik::LntPluginSkin::GetLive(catalogue);
}

Q_DECL_EXPORT void InitializeSummaryExtension() { Tovik::Support::GuiUnits::RegisterLntSummaryUnits(); }

// The units stay: they belong to the tree.
Q_DECL_EXPORT void DeinitializeSummaryExtension()
{
    resourceManager.reset();
    catalogue.reset();
}
}
