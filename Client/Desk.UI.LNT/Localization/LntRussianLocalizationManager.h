#pragma once

#include "Localization/LntLocalizationManager.h"
#include "Localization/LntRussianLocalizationManagerTexts.h"

namespace Tovik {
namespace Localization {

// The operator catalogue for Russian: the English operator catalogue, then each row of the
// Russian table replaces its key's text in table order. Adds no key. GUI thread only.
class LntRussianLocalizationManager : public LntLocalizationManager
{
public:
    LntRussianLocalizationManager();
    ~LntRussianLocalizationManager() override;

private:
    Q_DISABLE_COPY(LntRussianLocalizationManager)

#define TOVIK_LNT_RUSSIAN_TEXT_MEMBERS(K, T)                                                                           \
    static const char* Get##K##Value() { return T; }                                                                   \
    LocalizationPropertyReplacer K##Replacer_{Get##K##Key(), Get##K##Value()};

    TOVIK_LNT_RUSSIAN_TEXTS(TOVIK_LNT_RUSSIAN_TEXT_MEMBERS)
#undef TOVIK_LNT_RUSSIAN_TEXT_MEMBERS
};

}
}
