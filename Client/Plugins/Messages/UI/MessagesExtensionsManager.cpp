#include "MessagesExtensionsManager.h"

namespace Tovik {

TOVIK_PLUGIN_EXTENSION_INSTANCE(Messages)

}
