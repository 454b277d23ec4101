/*
 * Expands the plug-in export macro for UpdatePlugin; the class itself comes from the header.
 */
#include "UpdatePlugin.h"

TOVIK_GUI_PLUGIN_EXPORTS(Tovik::UpdatePlugin)
