#include "System/DynamicLibrary.h"

#include "System/Environment.h"
#include "System/Logger.h"

#include "Platform/Library.h"

#include <QFileInfo>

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
        Platform::Library::Close(module);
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
        Platform::Library::Close(module);
        module = nullptr;
    }
    const QString mapped = MapPath(path);
    module = Platform::Library::Open(mapped);
    if (!module)
        // The file actually tried and the loader's reason: the name asked for may be another's.
        TOVIK_LOG_ERROR("Failed to load: " << mapped << " (" << Platform::Library::LastError() << ")");
    return module != nullptr;
}

void DynamicLibrary::Unload()
{
    if (module)
        Platform::Library::Close(module);
    module = nullptr;
}

void* DynamicLibrary::GetFunctionAddress(const char* name) const
{
    if (!module || !name)
        return nullptr;
    return Platform::Library::Symbol(module, name);
}

}
}
