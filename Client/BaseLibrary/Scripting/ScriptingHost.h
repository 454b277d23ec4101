#pragma once

#include "Scripting/Private/JsEventTarget.h"
#include "System/Delegate.h"

#include <QHash>
#include <QMap>
#include <QScriptValue>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <functional>
#include <vector>

class QScriptContext;
class QScriptEngine;

namespace Tovik {
namespace Scripting {

namespace Private {
class JsConsole;
class JsStorage;
class JsXMLHttpRequest;
}

// One script engine with a browser-like environment: the host itself is the scripts' window.
// Native code loads and runs scripts, exchanges messages with them, reads their session storage and
// exposes its own objects. Everything happens on the thread that created the host.
// The engine and its window are made on their first use, not with the host: a client that runs no
// script at start does not pay for them.
class ScriptingHost : public Private::JsEventTarget
{
    Q_OBJECT
public:
    typedef System::Delegate<void(const QString&)> CommonMessageEventHandler;
    typedef System::Delegate<void(const QString&, const QVariant&)> SpecificMessageEventHandler;

    explicit ScriptingHost(QObject* parent = nullptr);
    ~ScriptingHost() override;

    // Makes the engine if need be.
    QScriptEngine* getEngine() const;
    bool hasEngine() const;
    // Runs on the engine once it is made (at once if it is made already), before any script.
    void whenEngineMade(const std::function<void(QScriptEngine*)>& setUp);
    // The same for a plug-in's function: the host keeps only the pointer, so a plug-in library
    // unloaded before the host leaves none of its code to run when the host is destroyed.
    void callWhenEngineMade(void (*setUp)(QScriptEngine*));
    Private::JsStorage* getSessionStorage() { return sessionStorage_; }

    // Sets the object as the global of that name; the caller keeps it.
    void registerObject(const QString& name, QObject* object);
    void setLocation(const QUrl& location);

    // Reads the script through the network access manager and runs it; a relative URL is taken
    // from the current location. Only local files are loaded.
    Q_INVOKABLE bool load(const QString& scriptUrl);
    bool execute(const QString& program);
    bool execute(const QString& program, const QString& fileName, int lineNumber);

    Q_INVOKABLE void postMessage(const QString& str, const QString& targetOrigin = QString());

    void registerCommonMessageEventHandler(const CommonMessageEventHandler& handler);
    void unregisterCommonMessageEventHandler(const CommonMessageEventHandler& handler);
    void registerSpecificMessageEventHandler(const QString& id, const SpecificMessageEventHandler& handler);
    void unregisterSpecificMessageEventHandler(const QString& id, const SpecificMessageEventHandler& handler);

    QVariant parseJson(const QString& json, bool* ok = nullptr);
    QString stringifyJson(const QVariant& value, bool* ok = nullptr);

public slots:
    int setInterval(const QScriptValue& expression, int delay);
    void clearInterval(int timerId);
    int setTimeout(const QScriptValue& expression, int delay);
    void clearTimeout(int timerId);

protected:
    void timerEvent(QTimerEvent* event) override;

private slots:
    void storage_itemAdded(const QString& key, const QString& newValue);
    void storage_itemUpdated(const QString& key, const QString& oldValue, const QString& newValue);
    void storage_itemRemoved(const QString& key, const QString& oldValue);

private:
    friend class Private::JsXMLHttpRequest;

    void makeEngine();
    void applyLocation();
    bool tryReadLocalFile(const QUrl& url, QString* text = nullptr);
    bool tryProcessException(bool clear);
    int startScriptTimer(const QScriptValue& expression, int delay, QHash<int, QScriptValue>& timers);
    void dispatchStorageEvent(const QString& key, const QScriptValue& oldValue, const QScriptValue& newValue);
    static QScriptValue createXMLHttpRequest(QScriptContext* context, QScriptEngine* engine);

    QScriptEngine* engine_;
    std::vector<std::function<void(QScriptEngine*)>> engineSetUps_;
    QHash<int, QScriptValue> intervals_;
    QHash<int, QScriptValue> timeouts_;
    CommonMessageEventHandler commonMessageEventHandlers_;
    QMap<QString, SpecificMessageEventHandler> specificMessageEventHandlers_;
    Private::JsStorage* sessionStorage_;
    Private::JsConsole* console_;
    QUrl location_;
    QScriptValue dispatchEventFunction_;
    QScriptValue jsonStringify_;
    QScriptValue jsonParse_;
    QScriptValue storageEvent_;
    QScriptValue messageEvent_;
};

}
}
