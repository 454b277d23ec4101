/*
 * Passes loads, symbol look-ups and unloads to the system's dynamic loader, turning away null
 * handles, null names and empty paths first.
 */
#include "Platform/Library.h"

#include <QFile>

#include <dlfcn.h>

namespace Platform {

void* Library::Open(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    return ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
}

void* Library::Symbol(void* handle, const char* name)
{
    if (!handle || !name)
        return nullptr;
    return ::dlsym(handle, name);
}

void Library::Close(void* handle)
{
    if (handle)
        ::dlclose(handle);
}

QString Library::LastError()
{
    // dlerror clears the message as it gives it, so a second call in a row answers empty.
    const char* error = ::dlerror();
    return error ? QString::fromLocal8Bit(error) : QString();
}

QString Library::PathOf(const void* address)
{
    Dl_info info;
    if (::dladdr(address, &info) == 0 || !info.dli_fname)
        return QString();
    return QFile::decodeName(info.dli_fname);
}

}
