/*
 * Expands the shared plug-in macro that pairs with the header's declaration.
 */
#include "SummaryExtensionsManager.h"

namespace Tovik {

TOVIK_PLUGIN_EXTENSION_INSTANCE(Summary)

}
