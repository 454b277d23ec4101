#pragma once

#include "Localization/UpdateLocalizationManager.h"

namespace Tovik {
namespace Localization {

// The update texts in Russian: the English entries first, then each translated key's text.
class RussianUpdateLocalizationManager : public UpdateLocalizationManager
{
public:
    RussianUpdateLocalizationManager();
    RussianUpdateLocalizationManager(const RussianUpdateLocalizationManager&) = default;
    RussianUpdateLocalizationManager& operator=(const RussianUpdateLocalizationManager&) = default;
    ~RussianUpdateLocalizationManager() override;

    TOVIK_UPDATE_RUSSIAN_TEXTS(TOVIK_REPLACED_TEXT)
};

}
}
