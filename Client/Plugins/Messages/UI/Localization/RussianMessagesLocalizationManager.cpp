#include "Localization/RussianMessagesLocalizationManager.h"

namespace Tovik {
namespace Localization {

RussianMessagesLocalizationManager::RussianMessagesLocalizationManager()
    : MessagesLocalizationManager(LANGUAGE_Russian)
{
}

RussianMessagesLocalizationManager::~RussianMessagesLocalizationManager() = default;

}
}
