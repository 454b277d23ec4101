#include "Web/LntWebViews.h"

#include "GuiUnits/GuiScriptableUnit.h"
#include "System/Assert.h"
#include "System/Environment.h"
#include "System/ExtensionBinding.h"
#include "System/Logger.h"

#include <QWidget>

namespace Tovik {
namespace GuiUnits {
namespace Web {

namespace {

const char* const kEngineFileName = "Desk.UI.LNT.Web.dll";

const char* const kEntryNames[] = {
    "StartLntWebEngine",
    "CreateLntWebView",
    "ReloadLntWebView",
};

struct Engine
{
    System::DynamicLibrary library;
    void (*start)(const QString&, bool) = nullptr;
    QWidget* (*createView)(GuiScriptableUnit*) = nullptr;
    void (*reload)(QWidget*) = nullptr;
    bool failed = false;
    QString webStoragePath;
    bool enableDeveloperExtras = false;
};

Engine& TheEngine()
{
    static Engine engine;
    return engine;
}

template <typename Function> void Take(Function*& entry, void* address)
{
    entry = reinterpret_cast<Function*>(address);
}

bool LoadEngine()
{
    Engine& engine = TheEngine();
    if (engine.library.IsLoaded())
        return true;
    if (engine.failed)
        return false;
    const QString path =
        System::Environment::GetBaseLibraryDirectory() + QLatin1Char('/') + QLatin1String(kEngineFileName);
    void* entries[3] = {};
    if (!System::BindAllOrNone(engine.library, path, kEntryNames, entries)) {
        // Once: every later view would fail the same way.
        engine.failed = true;
        TOVIK_LOG_ERROR("Cannot load the web engine " << path);
        return false;
    }
    // Views and the engine's own globals live until the process ends.
    engine.library.SetAutoUnload(false);
    Take(engine.start, entries[0]);
    Take(engine.createView, entries[1]);
    Take(engine.reload, entries[2]);
    engine.start(engine.webStoragePath, engine.enableDeveloperExtras);
    return true;
}

}

void ConfigureWebEngine(const QString& webStoragePath, bool enableDeveloperExtras)
{
    Engine& engine = TheEngine();
    engine.webStoragePath = webStoragePath;
    engine.enableDeveloperExtras = enableDeveloperExtras;
    if (engine.library.IsLoaded())
        engine.start(webStoragePath, enableDeveloperExtras);
}

QWidget* CreateWebView(GuiScriptableUnit* unit)
{
    if (TOVIK_ALARM_IF(unit == NULL) || !LoadEngine())
        return nullptr;
    return TheEngine().createView(unit);
}

void ReloadWebView(QWidget* widget)
{
    if (widget != nullptr && IsWebEngineLoaded())
        TheEngine().reload(widget);
}

bool IsWebEngineLoaded() { return TheEngine().library.IsLoaded(); }

}
}
}
