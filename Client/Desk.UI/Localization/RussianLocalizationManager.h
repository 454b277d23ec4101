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

private:
#define TOVIK_CLIENT_RUSSIAN_TEXT_MEMBERS(K, T)                                                                        \
    static const char* Get##K##Value() { return T; }                                                                   \
    LocalizationPropertyReplacer K##Replacer_{Get##K##Key(), Get##K##Value()};

    TOVIK_CLIENT_RUSSIAN_TEXTS(TOVIK_CLIENT_RUSSIAN_TEXT_MEMBERS)
#undef TOVIK_CLIENT_RUSSIAN_TEXT_MEMBERS
};

}
}
