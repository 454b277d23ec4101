#pragma once

#include "Localization/Language.h"
#include "System/DynamicLibrary.h"

#include <QScopedPointer>
#include <QString>

namespace Tovik {
namespace Localization {
class ResourceManager;
class LocalizationManager;
}

// Keeps the operator GUI library loaded and its six entry points in a table: either all of them or,
// when the library is missing or lacks one, none. The catalogues and units that library makes live
// in its code, so the library stays loaded while the unit tree exists. GUI thread only.
class GuiExtensionsManager
{
public:
    using CreateVozidResourceManagerFunction = void(Localization::LANGUAGE);
    using GetVozidResourceManagerFunction = Localization::ResourceManager*();
    using ResetVozidLocalizationManagerFunction = void(Localization::LANGUAGE);
    using GetVozidLocalizationManagerFunction = Localization::LocalizationManager*();
    using InitializeVozidExtensionFunction = void(const QString& webStoragePath, bool developerExtrasEnabled);
    using DeinitializeVozidExtensionFunction = void();

    // The operator library: this name in the program's folder.
    static const char* const kLibraryFileName;

    // Loads the library (a file name in the program's folder) and makes the new manager the
    // instance; a previous one is reported and deleted. An incomplete library leaves every entry null.
    static void CreateInstance(const QString& fileName = QLatin1String(kLibraryFileName));
    // Null (reported) before CreateInstance.
    static GuiExtensionsManager* GetInstance();
    static void DeleteInstance();

    // The entry of the instance's table, or null when there is no instance or no such entry; a
    // null result is logged and reported, so callers skip the call instead of calling through it.
    template <typename Function> static Function* Entry(Function* GuiExtensionsManager::*entry)
    {
        GuiExtensionsManager* manager = instance_.data();
        Function* function = manager != nullptr ? manager->*entry : nullptr;
        if (function == nullptr)
            ReportMissingEntry();
        return function;
    }

    ~GuiExtensionsManager();
    GuiExtensionsManager(const GuiExtensionsManager&) = delete;
    GuiExtensionsManager& operator=(const GuiExtensionsManager&) = delete;

    CreateVozidResourceManagerFunction* CreateVozidResourceManager = nullptr;
    GetVozidResourceManagerFunction* GetVozidResourceManager = nullptr;
    ResetVozidLocalizationManagerFunction* ResetVozidLocalizationManager = nullptr;
    GetVozidLocalizationManagerFunction* GetVozidLocalizationManager = nullptr;
    InitializeVozidExtensionFunction* InitializeVozidExtension = nullptr;
    DeinitializeVozidExtensionFunction* DeinitializeVozidExtension = nullptr;

    // Whether every entry is there.
    bool IsLoaded() const { return library_.IsLoaded(); }

private:
    explicit GuiExtensionsManager(const QString& path);
    static void ReportMissingEntry();

    System::DynamicLibrary library_;

    static QScopedPointer<GuiExtensionsManager> instance_;
};

}
