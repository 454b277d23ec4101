#pragma once

#include "Localization/UpdateLocalizationManager.h"

#include <memory>

namespace Tovik {
namespace Localization {

// The operator's update texts: the generic catalogue's, with ten replaced. It owns the generic
// catalogue of its language, which registered the texts first and leaves with it.
class LntUpdateLocalizationManager : public UpdateLocalizationManager
{
public:
    explicit LntUpdateLocalizationManager(LANGUAGE language);
    ~LntUpdateLocalizationManager() override;

    void AdoptGeneric(std::unique_ptr<UpdateLocalizationManager> generic) { generic_ = std::move(generic); }

    // clang-format off
    TOVIK_REPLACED_TEXT(UpdateWindow_NoUpdateText, "You have the latest version of<br>%1.")
    TOVIK_REPLACED_TEXT(UpdateWindow_NoUpdateAdditionalText, "")
    TOVIK_REPLACED_TEXT(UpdateWindow_NoSilentUpdateText, "You have the latest version of<br>%1.")
    TOVIK_REPLACED_TEXT(UpdateWindow_NoSilentUpdateAdditionalText, "")
    TOVIK_REPLACED_TEXT(UpdateWindow_InstallInProgressText, "Update process has been already launched in another user session.")
    TOVIK_REPLACED_TEXT(UpdateWindow_InstallInProgressAdditionalText, "Please switch to this session and complete the update.")
    TOVIK_REPLACED_TEXT(UpdateWindow_SetupCorruptedText, "Update failed due to the invalid downloaded setup package.")
    TOVIK_REPLACED_TEXT(UpdateWindow_SetupCorruptedAdditionalText, "Please try to update again.")
    TOVIK_REPLACED_TEXT(UpdateWindow_AccessDeniedText, "You need the administrator rights to proceed with the update.")
    TOVIK_REPLACED_TEXT(UpdateWindow_AccessDeniedAdditionalText, "")
    // clang-format on

private:
    // Last, so it goes before the replacements and the base.
    std::unique_ptr<UpdateLocalizationManager> generic_;
};

// The operator's Russian update texts, over the English replacements.
class LntRussianUpdateLocalizationManager : public LntUpdateLocalizationManager
{
public:
    LntRussianUpdateLocalizationManager();
    ~LntRussianUpdateLocalizationManager() override;

    // clang-format off
    TOVIK_REPLACED_TEXT(UpdateWindow_NoUpdateText, "У Вас установлена последняя версия<br>%1.")
    TOVIK_REPLACED_TEXT(UpdateWindow_NoSilentUpdateText, "У Вас установлена последняя версия<br>%1.")
    TOVIK_REPLACED_TEXT(UpdateWindow_InstallInProgressText, "Ошибка. Процесс обновления уже запущен<br>другим пользователем.")
    TOVIK_REPLACED_TEXT(UpdateWindow_InstallInProgressAdditionalText, "Переключитесь в его учетную запись и завершите обновление.")
    TOVIK_REPLACED_TEXT(UpdateWindow_SetupCorruptedText, "Обновление прервано, установочный пакет содержит ошибки.")
    TOVIK_REPLACED_TEXT(UpdateWindow_SetupCorruptedAdditionalText, "Попробуйте запустить обновление еще раз.")
    TOVIK_REPLACED_TEXT(UpdateWindow_AccessDeniedText, "Вам нужны права администратора, чтобы запустить обновление.")
    // clang-format on
};

}
}
