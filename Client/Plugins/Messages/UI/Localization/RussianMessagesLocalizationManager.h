#pragma once

#include "Localization/MessagesLocalizationManager.h"

namespace Tovik {
namespace Localization {

// The messages base texts in Russian: the English entries first, then each key's Russian text.
class RussianMessagesLocalizationManager : public MessagesLocalizationManager
{
public:
    RussianMessagesLocalizationManager();
    ~RussianMessagesLocalizationManager() override;

    TOVIK_MESSAGES_RUSSIAN_TEXTS(TOVIK_REPLACED_TEXT)
};

}
}
