#include "LntOnDemandLibrary.h"

#include "System/Environment.h"
#include "System/ExtensionBinding.h"
#include "System/Logger.h"

#include <QString>

namespace Tovik {
namespace GuiUnits {

LntOnDemandLibrary::LntOnDemandLibrary(const char* fileName, const char* what)
    : fileName_(fileName)
    , what_(what)
{
}

bool LntOnDemandLibrary::Load(const char* const* names, void** entries, std::size_t count)
{
    if (failed_ || IsLoaded())
        return false;
    const QString path = System::Environment::GetBaseLibraryDirectory() + QLatin1Char('/') + QLatin1String(fileName_);
    if (!System::BindAllOrNone(library_, path, names, entries, count)) {
        failed_ = true;
        TOVIK_LOG_ERROR("Cannot load the " << what_ << " " << path);
        return false;
    }
    library_.SetAutoUnload(false);
    return true;
}

}
}
