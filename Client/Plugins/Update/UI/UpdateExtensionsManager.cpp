/*
 * Creates the Update plugin's extension instance and gives the path of its library.
 */
#include "UpdateExtensionsManager.h"

namespace Tovik {

QString GetUpdateExtensionPath(const QString& folder) { return UpdateExtension::Path(folder); }

TOVIK_PLUGIN_EXTENSION_INSTANCE(Update)

}
