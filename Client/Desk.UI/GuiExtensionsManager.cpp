#include "GuiExtensionsManager.h"

#include "GuiUnits/GuiUnitsTree.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/ExtensionBinding.h"
#include "System/Logger.h"
#include "System/StringBuilder.h"

namespace Tovik {

const char* const GuiExtensionsManager::kLibraryFileName = "Desk.UI.LNT.dll";

QScopedPointer<GuiExtensionsManager> GuiExtensionsManager::instance_;

namespace {

const char* const kEntryNames[] = {
    "CreateVozidResourceManager",
    "GetVozidResourceManager",
    "ResetVozidLocalizationManager",
    "GetVozidLocalizationManager",
    "InitializeVozidExtension",
    "DeinitializeVozidExtension",
};

template <typename Function> void Take(Function*& entry, void* address)
{
    entry = reinterpret_cast<Function*>(address);
}

}

GuiExtensionsManager::GuiExtensionsManager(const QString& path)
{
    void* entries[6] = {};
    if (System::BindAllOrNone(library_, path, kEntryNames, entries)) {
        Take(CreateVozidResourceManager, entries[0]);
        Take(GetVozidResourceManager, entries[1]);
        Take(ResetVozidLocalizationManager, entries[2]);
        Take(GetVozidLocalizationManager, entries[3]);
        Take(InitializeVozidExtension, entries[4]);
        Take(DeinitializeVozidExtension, entries[5]);
        return;
    }
    TOVIK_LOG_ERROR("Cannot load Desk.UI extension " << path);
    if (System::Assert::IsEnabled()) {
        System::StringBuilder text;
        text << TOVIK_SOURCE_FILE_NAME << "(" << __LINE__ << "):";
        text.WriteLine();
        text << "Cannot load Desk.UI extension";
        System::Assert::ShowAssertMessage(text);
    }
}

GuiExtensionsManager::~GuiExtensionsManager()
{
    // Units and catalogues of the library may still be in the tree: their code must stay mapped
    // until the tree is gone, so the library is then left loaded for the rest of the process.
    if (library_.IsLoaded() && TOVIK_ALARM_IF(GuiUnits::GuiUnitsTree::GetInstance() != nullptr))
        library_.SetAutoUnload(false);
}

void GuiExtensionsManager::CreateInstance(const QString& fileName)
{
    TOVIK_ALARM_IF_NOT_EQUAL(instance_.isNull(), true);
    const QString path = System::Environment::GetBaseLibraryDirectory() + QLatin1Char('/') + fileName;
    instance_.reset(new GuiExtensionsManager(path));
}

GuiExtensionsManager* GuiExtensionsManager::GetInstance()
{
    TOVIK_ALARM_IF_NOT_EQUAL(!instance_.isNull(), true);
    return instance_.data();
}

void GuiExtensionsManager::DeleteInstance()
{
    // The static pointer is cleared first: a forwarder called while the manager goes finds none.
    GuiExtensionsManager* manager = instance_.take();
    delete manager;
}

void GuiExtensionsManager::ReportMissingEntry()
{
    if (instance_.isNull()) {
        TOVIK_LOG_ERROR("No operator GUI library: the extension manager does not exist");
        TOVIK_ALARM_IF(instance_.isNull());
        return;
    }
    TOVIK_LOG_ERROR("No operator GUI library: its entry table is empty");
    const bool emptyEntryTable = true;
    TOVIK_ALARM_IF(emptyEntryTable);
}

}
