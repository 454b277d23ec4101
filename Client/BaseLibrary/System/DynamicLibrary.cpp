#include "System/DynamicLibrary.h"

#include "System/Environment.h"
#include "System/Logger.h"

#include <QFile>
#include <QFileInfo>

#include <dlfcn.h>

namespace Tovik {
namespace System {

DynamicLibrary::DynamicLibrary()
    : autoUnload(true)
    , module(nullptr)
{
}

DynamicLibrary::DynamicLibrary(const QString& path)
    : DynamicLibrary()
{
    Load(path);
}

DynamicLibrary::~DynamicLibrary()
{
    if (autoUnload && module)
        ::dlclose(module);
}

QString DynamicLibrary::MapPath(const QString& path)
{
    QString mapped = path;
    mapped.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (mapped.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive))
        mapped = mapped.left(mapped.size() - 4) + QStringLiteral(".so");
    if (mapped.isEmpty() || mapped.startsWith(QLatin1Char('/')))
        return mapped;
    const QString inProgramFolder = Environment::GetCurrentApplicationDirectory() + QLatin1Char('/') + mapped;
    // A bare name not in the program's folder is left to the system's library search, which never
    // looks in the current folder; a relative path always means the program's folder.
    if (!mapped.contains(QLatin1Char('/')) && !QFileInfo::exists(inProgramFolder))
        return mapped;
    return inProgramFolder;
}

bool DynamicLibrary::Load(const QString& path)
{
    if (autoUnload && module) {
        ::dlclose(module);
        module = nullptr;
    }
    const QString mapped = MapPath(path);
    module = mapped.isEmpty() ? nullptr : ::dlopen(QFile::encodeName(mapped).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        TOVIK_LOG_ERROR("Failed to load: " << path);
    return module != nullptr;
}

void DynamicLibrary::Unload()
{
    if (module)
        ::dlclose(module);
    module = nullptr;
}

void* DynamicLibrary::GetFunctionAddress(const char* name) const
{
    if (!module || !name)
        return nullptr;
    return ::dlsym(module, name);
}

}
}
