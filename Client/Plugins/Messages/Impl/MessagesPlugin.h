#pragma once

#include "GUI/MessagesController.h"
#include "GuiPluginModule.h"
#include "Localization/MessagesLocalizationManager.h"
#include "Localization/MessagesResourceManager.h"
#include "MessagesExtensionsManager.h"

namespace Tovik {

struct MessagesPluginParts
{
    using ExtensionsManager = MessagesExtensionsManager;
    using ResourceManager = Localization::MessagesResourceManager;
    using LocalizationManager = Localization::MessagesLocalizationManager;
    using Controller = GUI::MessagesController;
    static constexpr bool LanguageReachesController = true;
};

// The SMS and USSD plug-in.
class MessagesPlugin : public GuiPluginModule<MessagesPlugin, MessagesPluginParts>
{
public:
    GUI::MessagesController* GetMessagesController() const { return GetController(); }
};

}
