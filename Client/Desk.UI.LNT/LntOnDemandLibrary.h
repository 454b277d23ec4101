#pragma once

#include "System/DynamicLibrary.h"

#include <cstddef>

namespace Tovik {
namespace GuiUnits {

// A library of this one's that is loaded by name from the program's folder on its first use, not
// with the client: its entries are bound all or none, and once loaded it stays for the rest of the
// process (what it made and its own globals live that long). A failed load is logged once and not
// tried again, since every later use would fail the same way.
class LntOnDemandLibrary
{
public:
    // The Windows file name ("X.dll"), and what it is, for the log.
    LntOnDemandLibrary(const char* fileName, const char* what);

    // Loads the library and fills the entries, while it is not loaded yet; false when it cannot be
    // loaded (the entries are then null) or was loaded already.
    template <std::size_t N> bool Load(const char* const (&names)[N], void* (&entries)[N])
    {
        return Load(names, entries, N);
    }
    bool IsLoaded() const { return library_.IsLoaded(); }

private:
    bool Load(const char* const* names, void** entries, std::size_t count);

    System::DynamicLibrary library_;
    const char* fileName_;
    const char* what_;
    bool failed_ = false;
};

template <typename Function> void TakeEntry(Function*& entry, void* address)
{
    entry = reinterpret_cast<Function*>(address);
}

}
}
