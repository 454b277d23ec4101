#include "SummaryPlugin.h"

TOVIK_GUI_PLUGIN_EXPORTS(Tovik::SummaryPlugin)
