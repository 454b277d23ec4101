#pragma once

#include "GUI/MessagesController.h"
#include "GuiPluginModule.h"
#include "Localization/MessagesLocalizationManager.h"
#include "Localization/MessagesResourceManager.h"
#include "MessagesExtensionsManager.h"

// The SMS and USSD plug-in.
TOVIK_GUI_PLUGIN_CLASS(Messages, true)
