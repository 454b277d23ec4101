#pragma once

#include "Localization/SummaryLocalizationManager.h"

namespace Tovik {
namespace Localization {

// The summary texts in Russian: the English entries first, then each translated key's text.
class RussianSummaryLocalizationManager : public SummaryLocalizationManager
{
public:
    RussianSummaryLocalizationManager();
    RussianSummaryLocalizationManager(const RussianSummaryLocalizationManager&) = default;
    RussianSummaryLocalizationManager& operator=(const RussianSummaryLocalizationManager&) = default;
    ~RussianSummaryLocalizationManager() override;

    TOVIK_SUMMARY_RUSSIAN_TEXTS(TOVIK_REPLACED_TEXT)
};

}
}
