#pragma once

#include "System/DynamicLibrary.h"

#include <QString>

namespace Tovik {

class GuiPlugin;

// One loaded plug-in library: its two exports and the plug-in object the first made. Destroying
// the record frees the library.
class PluginInfo
{
public:
    using CreateFunction = GuiPlugin*();
    using DisposeFunction = void();

    // Loads the library and binds both exports, or keeps nothing loaded.
    explicit PluginInfo(const QString& path);
    PluginInfo(const PluginInfo&) = delete;
    PluginInfo& operator=(const PluginInfo&) = delete;

    bool IsBound() const { return create != nullptr && dispose != nullptr; }

    GuiPlugin* plugin = nullptr;
    System::DynamicLibrary library;
    CreateFunction* create = nullptr;
    DisposeFunction* dispose = nullptr;
};

}
