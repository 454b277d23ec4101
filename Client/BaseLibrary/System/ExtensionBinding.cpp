#include "System/ExtensionBinding.h"

#include "System/Logger.h"

namespace Tovik {
namespace System {

bool BindAllOrNone(
    DynamicLibrary& library, const QString& path, const char* const* names, void** entries, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        entries[i] = nullptr;
    library.Unload();
    if (!library.Load(path))
        return false;
    for (std::size_t i = 0; i < count; ++i) {
        void* entry = nullptr;
        if (!library.TryGetFunction(names[i], entry)) {
            TOVIK_LOG_ERROR("Extension " << path << " lacks " << names[i]);
            for (std::size_t j = 0; j < count; ++j)
                entries[j] = nullptr;
            library.Unload();
            return false;
        }
        entries[i] = entry;
    }
    return true;
}

}
}
