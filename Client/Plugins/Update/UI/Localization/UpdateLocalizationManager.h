#pragma once

#include "Localization/TextMembers.h"
#include "Localization/UpdateTexts.h"

namespace Tovik {
namespace Localization {

// The update window's texts (English defaults). The live catalogue is the operator extension's,
// built on this one. GUI thread only.
class UpdateLocalizationManager : public LocalizationManagerBase
{
public:
    explicit UpdateLocalizationManager(LANGUAGE language);
    UpdateLocalizationManager(const UpdateLocalizationManager&) = default;
    UpdateLocalizationManager& operator=(const UpdateLocalizationManager&) = default;
    ~UpdateLocalizationManager() override;

    // Through the operator extension: the catalogue for the language replaces the live one.
    static void ResetInstance(LANGUAGE language);
    // The live catalogue; null without one or without a bound extension.
    static UpdateLocalizationManager* GetInstance();

    TOVIK_TEXT_HELPERS
    TOVIK_UPDATE_TEXTS(TOVIK_TEXT)
};

}
}
