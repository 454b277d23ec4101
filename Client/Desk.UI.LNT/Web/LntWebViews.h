#pragma once

#include <QString>

class QWidget;

namespace Tovik {
namespace GuiUnits {
class GuiScriptableUnit;
namespace Web {

// The web engine lives in a library of its own ("Desk.UI.LNT.Web.dll" in the program's folder),
// loaded when the first web view is made and kept for the rest of the process: its mapping and
// relocation are the largest part of a start otherwise.

// The engine's settings: kept until it loads, applied at once when it is loaded already.
void ConfigureWebEngine(const QString& webStoragePath, bool enableDeveloperExtras);

// Makes the unit's web view on the engine (CreateWidgetableData<QWebView>), loading the engine
// first if need be. Null when the engine cannot be loaded, which is logged once.
QWidget* CreateWebView(GuiScriptableUnit* unit);

// Reloads the page of a web view; anything else, and any widget while no engine is loaded, is left
// alone.
void ReloadWebView(QWidget* widget);

bool IsWebEngineLoaded();

}
}
}
