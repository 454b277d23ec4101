#pragma once

#include <QString>

namespace Platform {

// Shared libraries loaded at run time. A handle is what Open returned; null stands for none.
class Library
{
public:
    Library() = delete;

    // Resolved at once and kept to itself: its names never satisfy another library's needs.
    // Null when the file cannot be loaded (see LastError).
    static void* Open(const QString& path);
    static void* Symbol(void* handle, const char* name);
    static void Close(void* handle);
    // Why the last Open or Symbol of this thread failed.
    static QString LastError();
    // The file of the loaded library or program that holds address; empty when unknown.
    static QString PathOf(const void* address);
};

}
