#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class QScriptEngine;

namespace Tovik {

// Loads the client's JavaScript plug-ins into the scripting host: a plug-in is a folder of the
// content folder named "JsPlugins." and the plug-in's name, whose "entry.js" makes a global object
// of that name with the functions init and deinit. GUI thread only.
class PluginJsLoader : public QObject
{
    Q_OBJECT

public:
    explicit PluginJsLoader(QObject* parent);

    // The name becomes script text: only an identifier is accepted.
    static bool IsValidName(const QString& name);

    void loadPlugin(const QString& name, const QString& folderPath);
    // Runs deinit of every plug-in whose init succeeded, in load order.
    void deinitializePlugins();
    const QStringList& getLoadedPlugins() const { return loadedPlugins; }

private:
    // The client's enumeration types by name, and with an engine, their script conversions there.
    static void RegisterTypes(QScriptEngine* engine);

    QStringList loadedPlugins;
};

}
