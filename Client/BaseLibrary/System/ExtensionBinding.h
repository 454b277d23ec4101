#pragma once

#include "System/DynamicLibrary.h"

#include <QString>

#include <cstddef>

namespace Tovik {
namespace System {

// Loads an extension library and looks up a fixed list of exports: either every name is found and
// the library stays loaded in `library`, or every entry is null and nothing stays loaded, so a
// caller never holds half a table. Returns whether the table is whole.
bool BindAllOrNone(
    DynamicLibrary& library, const QString& path, const char* const* names, void** entries, std::size_t count);

template <std::size_t N>
bool BindAllOrNone(DynamicLibrary& library, const QString& path, const char* const (&names)[N], void* (&entries)[N])
{
    return BindAllOrNone(library, path, names, entries, N);
}

}
}
