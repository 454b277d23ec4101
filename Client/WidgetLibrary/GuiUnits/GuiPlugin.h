#pragma once

#include "Localization/Language.h"

namespace Tovik {

// What every client plug-in core implements. The client calls Initialize right after the
// library's CreateGuiPlugin made the object, ChangeLanguage on every language change, and
// Deinitialize before the object goes back to the library's DisposeGuiPlugin.
class GuiPlugin
{
public:
    GuiPlugin() = default;
    GuiPlugin(const GuiPlugin&) { }
    GuiPlugin& operator=(const GuiPlugin&) { return *this; }
    virtual ~GuiPlugin();

    virtual void Initialize();
    virtual void Deinitialize();
    virtual void ChangeLanguage(Localization::LANGUAGE language);
};

}
