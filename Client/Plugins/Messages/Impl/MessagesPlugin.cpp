/*
 * Passes the plug-in class named in the header to the export macro.
 */
#include "MessagesPlugin.h"

TOVIK_GUI_PLUGIN_EXPORTS(Tovik::MessagesPlugin)
