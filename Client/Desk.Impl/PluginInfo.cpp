#include "PluginInfo.h"

#include "System/ExtensionBinding.h"

namespace Tovik {

namespace {

const char* const kExports[] = {"CreateGuiPlugin", "DisposeGuiPlugin"};

}

PluginInfo::PluginInfo(const QString& path)
{
    void* entries[2] = {nullptr, nullptr};
    if (System::BindAllOrNone(library, path, kExports, entries)) {
        create = reinterpret_cast<CreateFunction*>(entries[0]);
        dispose = reinterpret_cast<DisposeFunction*>(entries[1]);
    }
}

}
