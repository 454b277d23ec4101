/*
 * Gives the plug-in hooks empty bodies, so a plug-in overrides only those it needs.
 */
#include "GuiUnits/GuiPlugin.h"

namespace Tovik {

GuiPlugin::~GuiPlugin() = default;

void GuiPlugin::Initialize() { }

void GuiPlugin::Deinitialize() { }

void GuiPlugin::ChangeLanguage(Localization::LANGUAGE language) { Q_UNUSED(language); }

}
