#pragma once

#include "Localization/SummaryTexts.h"
#include "Localization/TextMembers.h"

namespace Tovik {
namespace Localization {

// The diagnostics-summary window's texts (English defaults). The live catalogue is the operator extension's,
// built on this one. GUI thread only.
class SummaryLocalizationManager : public LocalizationManagerBase
{
public:
    explicit SummaryLocalizationManager(LANGUAGE language);
    SummaryLocalizationManager(const SummaryLocalizationManager&) = default;
    SummaryLocalizationManager& operator=(const SummaryLocalizationManager&) = default;
    ~SummaryLocalizationManager() override;

    // Through the operator extension: the catalogue for the language replaces the live one.
    static void ResetInstance(LANGUAGE language);
    // The live catalogue; null without one or without a bound extension.
    static SummaryLocalizationManager* GetInstance();

    TOVIK_TEXT_HELPERS
    TOVIK_SUMMARY_TEXTS(TOVIK_TEXT)
};

}
}
