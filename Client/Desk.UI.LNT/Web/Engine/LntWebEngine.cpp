// The operator library's web engine, a library of its own: the client loads it when it makes its
// first web view (LntWebViews.h), so that a start without web content never maps the engine.

#include "GuiUnits/GuiScriptableUnit.h"
#include "GuiUnits/WebViewAdapterImpl.h"

#include <QWebSettings>
#include <QWebView>

extern "C" {

Q_DECL_EXPORT void StartLntWebEngine(const QString& webStoragePath, bool enableDeveloperExtras)
{
    QWebSettings::enablePersistentStorage(webStoragePath);
    if (enableDeveloperExtras)
        QWebSettings::globalSettings()->setAttribute(QWebSettings::DeveloperExtrasEnabled, true);
}

Q_DECL_EXPORT QWidget* CreateLntWebView(Tovik::GuiUnits::GuiScriptableUnit* unit)
{
    return unit->CreateWidgetableData<QWebView>();
}

Q_DECL_EXPORT void ReloadLntWebView(QWidget* widget)
{
    if (auto* view = qobject_cast<QWebView*>(widget))
        view->page()->triggerAction(QWebPage::Reload);
}
}
