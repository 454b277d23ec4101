#pragma once

#include "PluginExtensionsManager.h"

namespace Tovik {

TOVIK_PLUGIN_EXTENSION(Update)

// The folder followed by "/Desk.Update.UI.LNT.dll", as given (a trailing "/" gives two).
QString GetUpdateExtensionPath(const QString& folder);

}
