#pragma once

#include "Localization/LocalizationManager.h"
#include "Localization/RussianLocalizationManagerTexts.h"

namespace Tovik {
namespace Localization {

// The client catalogue built for Russian: the English entries are registered first, then each
// translated key gets its Russian text, in table order. Adds no key; the texts live only in the
// shared entries, so every reader of a key sees them. GUI thread only.
class RussianLocalizationManager : public LocalizationManager
{
public:
    RussianLocalizationManager();
    // Copies share the texts and replace nothing.
    RussianLocalizationManager(const RussianLocalizationManager&) = default;
    RussianLocalizationManager& operator=(const RussianLocalizationManager&) = default;
    ~RussianLocalizationManager() override;

    TOVIK_CLIENT_RUSSIAN_TEXTS(TOVIK_REPLACED_TEXT)
};

}
}
