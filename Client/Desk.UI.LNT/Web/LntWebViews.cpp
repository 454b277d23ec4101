#include "Web/LntWebViews.h"

#include "GuiUnits/GuiScriptableUnit.h"
#include "LntOnDemandLibrary.h"
#include "System/Assert.h"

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
    LntOnDemandLibrary library{kEngineFileName, "web engine"};
    void (*start)(const QString&, bool) = nullptr;
    QWidget* (*createView)(GuiScriptableUnit*) = nullptr;
    void (*reload)(QWidget*) = nullptr;
    QString webStoragePath;
    bool enableDeveloperExtras = false;
};

Engine& TheEngine()
{
    static Engine engine;
    return engine;
}

bool LoadEngine()
{
    Engine& engine = TheEngine();
    if (engine.library.IsLoaded())
        return true;
    void* entries[3] = {};
    if (!engine.library.Load(kEntryNames, entries))
        return false;
    TakeEntry(engine.start, entries[0]);
    TakeEntry(engine.createView, entries[1]);
    TakeEntry(engine.reload, entries[2]);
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
