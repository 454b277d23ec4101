/*
 * The shared macro, given Summary, provides the SummaryExtensionsManager that the localization
 * classes forward to.
 */
#pragma once

#include "PluginExtensionsManager.h"

namespace Tovik {

TOVIK_PLUGIN_EXTENSION(Summary)

}
