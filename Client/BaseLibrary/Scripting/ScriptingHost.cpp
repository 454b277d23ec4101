/*
 * Gives scripts a browser-like window: the host itself is the global object of a script engine,
 * with location, document, storage, timers and messages around it. The engine is made when first
 * needed, and set-ups registered earlier wait for it. Programs enter through load and execute,
 * later code through timers and events, and uncaught errors go to the console through
 * tryProcessException. postMessage serves script listeners first and native handlers after them,
 * while changes in sessionStorage come back to scripts as storage events.
 */
#include "Scripting/ScriptingHost.h"

#include "Plugin/InterfaceProvider.h"
#include "Scripting/Private/JsConsole.h"
#include "Scripting/Private/JsDOMException.h"
#include "Scripting/Private/JsDocument.h"
#include "Scripting/Private/JsEvent.h"
#include "Scripting/Private/JsNode.h"
#include "Scripting/Private/JsStorage.h"
#include "Scripting/Private/JsXMLHttpRequest.h"
#include "System/Assert.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScriptContext>
#include <QScriptEngine>
#include <QScriptValueIterator>
#include <QStringList>
#include <QTimerEvent>

#include <utility>

namespace Tovik {
namespace Scripting {

using Private::JsConsole;
using Private::JsDocument;
using Private::JsDOMException;
using Private::JsEvent;
using Private::JsNode;
using Private::JsStorage;
using Private::JsXMLHttpRequest;

namespace {

// Listeners added to document land on window, so an event dispatched on either one reaches them.
// Needs window and document in place when it runs.
const char kBuiltInScript[] = "window.location.toString = function() { return window.location.href; };\n"
                              "document.addEventListener = function(type, listener, useCapture) { "
                              "window.addEventListener(type, listener, useCapture); };\n"
                              "document.removeEventListener = function(type, listener, useCapture) { "
                              "window.removeEventListener(type, listener, useCapture); };\n"
                              "document.dispatchEvent = function(event) { window.dispatchEvent(event); };\n";

JsEvent* CreateKeptEvent(QObject* owner, const QString& type)
{
    auto* event = new JsEvent();
    // The host is the parent and frees the event. The engine must not collect it, because the same
    // object serves every dispatch of its type.
    event->setParent(owner);
    event->setType(type);
    return event;
}

bool IsLocalScheme(const QUrl& url)
{
    // A URL without a scheme counts as local, and "FILE" does as well as "file".
    return url.scheme().isEmpty() || url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
}

}

ScriptingHost::ScriptingHost(QObject* parent)
    : Private::JsEventTarget(parent)
    , engine_(nullptr)
    , sessionStorage_(new JsStorage())
    , console_(new JsConsole())
    , location_(QUrl::fromLocalFile(QDir::currentPath()))
{
    // Connected before there is an engine; a change that comes that early makes one through the
    // slots.
    TOVIK_ALARM_IF(!connect(sessionStorage_, &JsStorage::itemAdded, this, &ScriptingHost::storage_itemAdded));
    TOVIK_ALARM_IF(!connect(sessionStorage_, &JsStorage::itemUpdated, this, &ScriptingHost::storage_itemUpdated));
    TOVIK_ALARM_IF(!connect(sessionStorage_, &JsStorage::itemRemoved, this, &ScriptingHost::storage_itemRemoved));
}

QScriptEngine* ScriptingHost::getEngine() const
{
    // const for the caller, yet the first call builds the engine and runs the waiting set-ups.
    if (engine_ == nullptr)
        const_cast<ScriptingHost*>(this)->makeEngine();
    return engine_;
}

bool ScriptingHost::hasEngine() const { return engine_ != nullptr; }

void ScriptingHost::whenEngineMade(const std::function<void(QScriptEngine*)>& setUp)
{
    if (engine_ != nullptr) {
        setUp(engine_);
        return;
    }
    engineSetUps_.push_back(setUp);
}

void ScriptingHost::callWhenEngineMade(void (*setUp)(QScriptEngine*)) { whenEngineMade(setUp); }

void ScriptingHost::makeEngine()
{
    // Assigned first, so a getEngine further down, such as the one in execute, finds it and does
    // not start a second one.
    engine_ = new QScriptEngine();
    QScriptValue location = engine_->newObject();
    location.setProperty(QStringLiteral("hash"), QScriptValue(engine_, QString("")));
    location.setProperty(QStringLiteral("search"), QScriptValue(engine_, QString("")));

    // With QtOwnership the engine does not delete the host, which itself owns the engine.
    QScriptValue window = engine_->newQObject(this, QScriptEngine::QtOwnership);
    window.setProperty(QStringLiteral("location"), location);

    QScriptValue document = JsDocument::fromXml(engine_, QByteArray("<html><head/><body/></html>"));
    document.setProperty(QStringLiteral("readyState"), QScriptValue(engine_, QStringLiteral("complete")));
    // The same object as window.location, so applyLocation updates both at once.
    document.setProperty(QStringLiteral("location"), location);

    QScriptValue navigator = engine_->newObject();
    navigator.setProperty(QStringLiteral("browserLanguage"), QScriptValue(engine_, QStringLiteral("en_US")));
    navigator.setProperty(QStringLiteral("systemLanguage"), QScriptValue(engine_, QStringLiteral("en_US")));
    navigator.setProperty(QStringLiteral("userAgent"), QScriptValue(engine_, QStringLiteral("TVK")));
    navigator.setProperty(QStringLiteral("userLanguage"), QScriptValue(engine_, QStringLiteral("en_US")));

    // A new global object would lack built-ins such as Object, Math and JSON, so they are copied
    // over with their flags. The window's own names are set afterwards and win over a copied one.
    QScriptValueIterator it(engine_->globalObject());
    while (it.hasNext()) {
        it.next();
        window.setProperty(it.scriptName(), it.value(), it.flags());
    }

    window.setProperty(QStringLiteral("self"), window);
    window.setProperty(QStringLiteral("window"), window);
    window.setProperty(QStringLiteral("top"), window);
    window.setProperty(QStringLiteral("parent"), engine_->nullValue());
    window.setProperty(QStringLiteral("frames"), engine_->newArray());
    window.setProperty(QStringLiteral("document"), document);
    window.setProperty(QStringLiteral("navigator"), navigator);
    window.setProperty(
        QStringLiteral("sessionStorage"), engine_->newQObject(sessionStorage_, QScriptEngine::QtOwnership));
    // Owned by the engine and gone with it. Its signals are not connected here, unlike those of
    // sessionStorage_.
    window.setProperty(
        QStringLiteral("localStorage"), engine_->newQObject(new JsStorage(), QScriptEngine::ScriptOwnership));
    window.setProperty(QStringLiteral("console"), engine_->newQObject(console_, QScriptEngine::QtOwnership));
    window.setProperty(QStringLiteral("Node"), engine_->newQMetaObject(&JsNode::staticMetaObject));
    window.setProperty(QStringLiteral("Event"), engine_->newQMetaObject(&JsEvent::staticMetaObject));
    window.setProperty(QStringLiteral("DOMException"), engine_->newQMetaObject(&JsDOMException::staticMetaObject));
    window.setProperty(QStringLiteral("XMLHttpRequest"),
        engine_->newQMetaObject(&JsXMLHttpRequest::staticMetaObject, engine_->newFunction(createXMLHttpRequest)));

    engine_->setGlobalObject(window);

    // Fetched before other programs run, so a script that later replaces window.dispatchEvent or
    // JSON does not change what the host calls.
    dispatchEventFunction_ = window.property(QStringLiteral("dispatchEvent"));
    const QScriptValue json = window.property(QStringLiteral("JSON"));
    jsonStringify_ = json.property(QStringLiteral("stringify"));
    jsonParse_ = json.property(QStringLiteral("parse"));

    storageEvent_ = engine_->newQObject(CreateKeptEvent(this, QStringLiteral("storage")), QScriptEngine::QtOwnership);
    messageEvent_ = engine_->newQObject(CreateKeptEvent(this, QStringLiteral("message")), QScriptEngine::QtOwnership);

    execute(QString::fromLatin1(kBuiltInScript), QString(), -1);

    // Fills in the location that was set while there was no engine.
    applyLocation();
    // Taken out first: a set-up that asks for the engine finds it made.
    const std::vector<std::function<void(QScriptEngine*)>> setUps = std::move(engineSetUps_);
    engineSetUps_.clear();
    // Comes last, so a set-up can run programs and register objects on a finished window.
    for (const auto& setUp : setUps)
        setUp(engine_);
}

ScriptingHost::~ScriptingHost()
{
    commonMessageEventHandlers_ = CommonMessageEventHandler();
    specificMessageEventHandlers_.clear();
    for (auto it = intervals_.cbegin(); it != intervals_.cend(); ++it)
        killTimer(it.key());
    for (auto it = timeouts_.cbegin(); it != timeouts_.cend(); ++it)
        killTimer(it.key());
    intervals_.clear();
    timeouts_.clear();
    // The storage signals must not reach a host whose engine is gone.
    disconnect(sessionStorage_, nullptr, this, nullptr);
    // The engine goes before console_ and sessionStorage_, which it wraps without owning.
    delete engine_;
    engine_ = nullptr;
    dispatchEventFunction_ = QScriptValue();
    jsonStringify_ = QScriptValue();
    jsonParse_ = QScriptValue();
    storageEvent_ = QScriptValue();
    messageEvent_ = QScriptValue();
    delete console_;
    delete sessionStorage_;
}

void ScriptingHost::registerObject(const QString& name, QObject* object)
{
    getEngine();
    // The engine will not delete the object, and a name already in use is overwritten.
    engine_->globalObject().setProperty(name, engine_->newQObject(object, QScriptEngine::QtOwnership));
}

void ScriptingHost::setLocation(const QUrl& location)
{
    location_ = location;
    // Without an engine the value waits in location_ until makeEngine applies it.
    if (engine_ != nullptr)
        applyLocation();
}

void ScriptingHost::applyLocation()
{
    const QUrl& location = location_;
    // Changed in place, since window and document both refer to this object.
    QScriptValue object = engine_->globalObject().property(QStringLiteral("location"));
    object.setProperty(QStringLiteral("host"), QScriptValue(engine_, location.authority()));
    object.setProperty(QStringLiteral("href"), QScriptValue(engine_, location.toString()));
    object.setProperty(QStringLiteral("hostname"), QScriptValue(engine_, location.host()));
    object.setProperty(QStringLiteral("path"), QScriptValue(engine_, location.path()));
    // For the authority "box:8080", host is "box:8080", hostname "box" and port "8080". QUrl gives
    // -1 when no port is named, which scripts see as an empty string.
    object.setProperty(QStringLiteral("port"),
        QScriptValue(engine_, location.port() == -1 ? QString("") : QString::number(location.port())));
    object.setProperty(QStringLiteral("protocol"), QScriptValue(engine_, location.scheme()));
}

bool ScriptingHost::load(const QString& scriptUrl)
{
    QUrl url(scriptUrl, QUrl::TolerantMode);
    if (url.isRelative()) {
        QString folder = location_.toLocalFile();
        const QFileInfo info(folder);
        // The location may be a folder or, while a loaded script runs, that script's file; then
        // the file's folder counts.
        if (info.isFile())
            folder = info.path();
        // The closing slash matters: "lib/a.js" against "/app/ui/" gives "/app/ui/lib/a.js", but
        // against "/app/ui" it would give "/app/lib/a.js".
        const QString base = QDir(QDir::current().absoluteFilePath(folder)).absolutePath() + QLatin1Char('/');
        url = QUrl::fromLocalFile(base).resolved(url);
    }
    QString text;
    // Read before the location changes, so a load that cannot read its file leaves it untouched.
    if (!tryReadLocalFile(url, &text))
        return false;
    const QUrl previous = location_;
    // While the program runs, its own file is the location, so a load inside it resolves next to
    // it. The previous location comes back even when the program throws.
    setLocation(url);
    const bool result = execute(text, QFileInfo(url.toLocalFile()).fileName(), 1);
    setLocation(previous);
    return result;
}

bool ScriptingHost::execute(const QString& program) { return execute(program, QString(), -1); }

bool ScriptingHost::execute(const QString& program, const QString& fileName, int lineNumber)
{
    getEngine();
    // A script that gets here through a native function has a separate context for that call.
    // Lending it the caller's activation object puts variables the program declares into the
    // caller's scope, instead of losing them when the call returns.
    QScriptContext* current = engine_->currentContext();
    if (current != nullptr && current->parentContext() != nullptr)
        current->setActivationObject(current->parentContext()->activationObject());
    engine_->evaluate(program + QStringLiteral(";null;"), fileName, lineNumber);
    // The exception is logged and cleared, so a calling script learns of the failure from the
    // result alone.
    return !tryProcessException(true);
}

bool ScriptingHost::tryReadLocalFile(const QUrl& url, QString* text)
{
    // Scripts come from local files alone: those are the ones the trust check covers.
    if (!IsLocalScheme(url))
        return false;
    QNetworkAccessManager* manager = Plugin::InterfaceProvider::GetInterface<QNetworkAccessManager>();
    if (manager == nullptr)
        return false;
    QNetworkReply* reply = manager->get(QNetworkRequest(url));
    QEventLoop loop;
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished would not signal again, and the loop would not end. While
    // it waits, other events are handled too, so timer code can run in the middle of a load.
    if (!reply->isFinished())
        loop.exec();
    const bool ok = reply->error() == QNetworkReply::NoError;
    if (ok && text != nullptr)
        *text = QString::fromUtf8(reply->readAll());
    reply->disconnect();
    reply->close();
    reply->deleteLater();
    return ok;
}

bool ScriptingHost::tryProcessException(bool clear)
{
    if (!engine_->hasUncaughtException())
        return false;
    // Logged before clearing, which drops the exception and its backtrace. engine_ must exist when
    // this is called.
    console_->error(engine_->uncaughtException().toString());
    for (const QString& line : engine_->uncaughtExceptionBacktrace())
        console_->error(QStringLiteral("        ") + line);
    if (clear)
        engine_->clearExceptions();
    return true;
}

void ScriptingHost::postMessage(const QString& str, const QString& targetOrigin)
{
    getEngine();
    Q_UNUSED(targetOrigin);
    const QScriptValue window = engine_->globalObject();
    // One event object carries each message in turn, so a listener has to copy the data it wants
    // to keep.
    messageEvent_.setProperty(QStringLiteral("data"), QScriptValue(engine_, str));
    messageEvent_.setProperty(QStringLiteral("origin"), QScriptValue(engine_, QStringLiteral("file://localhost")));
    messageEvent_.setProperty(QStringLiteral("source"), window);
    dispatchEventFunction_.call(window, QScriptValueList{messageEvent_});
    tryProcessException(true);

    // Reached even if a script listener threw, since the exception has been logged and cleared.
    if (!commonMessageEventHandlers_.IsEmpty())
        commonMessageEventHandlers_(str);

    bool ok = false;
    // Only an object with both "id" and "data" goes further: {"id":"a","data":5} calls the
    // handlers of "a" with 5. Plain text fails to parse and a bare 7 gives an empty map, so both
    // end here.
    const QVariant parsed = parseJson(str, &ok);
    if (!ok)
        return;
    const QVariantMap map = parsed.toMap();
    if (!map.contains(QStringLiteral("id")) || !map.contains(QStringLiteral("data")))
        return;
    const QString id = map.value(QStringLiteral("id")).toString();
    // constFind adds no entry for an unknown id. Unregistering leaves an empty entry behind, hence
    // the IsEmpty test.
    const auto it = specificMessageEventHandlers_.constFind(id);
    if (it != specificMessageEventHandlers_.cend() && !it.value().IsEmpty())
        it.value()(id, map.value(QStringLiteral("data")));
}

void ScriptingHost::registerCommonMessageEventHandler(const CommonMessageEventHandler& handler)
{
    commonMessageEventHandlers_ += handler;
}

void ScriptingHost::unregisterCommonMessageEventHandler(const CommonMessageEventHandler& handler)
{
    commonMessageEventHandlers_ -= handler;
}

void ScriptingHost::registerSpecificMessageEventHandler(const QString& id, const SpecificMessageEventHandler& handler)
{
    // A new id starts with an empty handler, and further handlers for the same id are added to it.
    specificMessageEventHandlers_[id] += handler;
}

void ScriptingHost::unregisterSpecificMessageEventHandler(const QString& id, const SpecificMessageEventHandler& handler)
{
    specificMessageEventHandlers_[id] -= handler;
}

QVariant ScriptingHost::parseJson(const QString& json, bool* ok)
{
    getEngine();
    // JSON.parse reports bad input by throwing. The exception is turned into a false ok and
    // cleared, so it does not reach the console; the result is then an invalid QVariant. ok may be
    // null.
    const QVariant result = jsonParse_.call(QScriptValue(), QScriptValueList{QScriptValue(engine_, json)}).toVariant();
    const bool parsed = !engine_->hasUncaughtException();
    if (ok != nullptr)
        *ok = parsed;
    engine_->clearExceptions();
    return parsed ? result : QVariant();
}

QString ScriptingHost::stringifyJson(const QVariant& value, bool* ok)
{
    getEngine();
    // An invalid QVariant is written as "null".
    const QScriptValue argument = value.isValid() ? engine_->toScriptValue(value) : engine_->nullValue();
    // If stringify throws, call returns the thrown value, so the string holds the error's text and
    // ok tells it from JSON.
    const QString result = jsonStringify_.call(QScriptValue(), QScriptValueList{argument}).toString();
    const bool done = !engine_->hasUncaughtException();
    if (ok != nullptr)
        *ok = done;
    engine_->clearExceptions();
    return result;
}

int ScriptingHost::startScriptTimer(const QScriptValue& expression, int delay, QHash<int, QScriptValue>& timers)
{
    // Other values start no timer and give -1, which the clear methods do not find.
    if (!expression.isString() && !expression.isFunction())
        return -1;
    // Qt gives each running timer of the object its own id, so intervals and timeouts do not
    // clash. The table that holds the id decides whether the code repeats.
    const int id = startTimer(delay);
    timers.insert(id, expression);
    return id;
}

int ScriptingHost::setInterval(const QScriptValue& expression, int delay)
{
    return startScriptTimer(expression, delay, intervals_);
}

void ScriptingHost::clearInterval(int timerId)
{
    // Kills just a timer found in this table, so an unknown id, or that of a timeout, has no
    // effect.
    if (intervals_.remove(timerId) > 0)
        killTimer(timerId);
}

int ScriptingHost::setTimeout(const QScriptValue& expression, int delay)
{
    return startScriptTimer(expression, delay, timeouts_);
}

void ScriptingHost::clearTimeout(int timerId)
{
    if (timeouts_.remove(timerId) > 0)
        killTimer(timerId);
}

void ScriptingHost::timerEvent(QTimerEvent* event)
{
    const int id = event->timerId();
    // A copy, so code that clears its own interval keeps the running function alive. An id not in
    // the table gives an invalid value, and the timeouts are tried next.
    QScriptValue code = intervals_.value(id);
    if (!code.isValid()) {
        // The entry is removed before the code runs, and the timer is killed because Qt timers
        // repeat; the code thus runs once and may set a new timeout.
        code = timeouts_.take(id);
        if (!code.isValid())
            return;
        killTimer(id);
    }
    if (code.isString())
        engine_->evaluate(code.toString(), QString(), 1);
    else if (code.isFunction())
        code.call(QScriptValue());
    tryProcessException(false);
}

void ScriptingHost::dispatchStorageEvent(const QString& key, const QScriptValue& oldValue, const QScriptValue& newValue)
{
    // The event, the function and the engine come from makeEngine, so the storage slots call
    // getEngine before they get here.
    storageEvent_.setProperty(QStringLiteral("key"), QScriptValue(engine_, key));
    storageEvent_.setProperty(QStringLiteral("oldValue"), oldValue);
    storageEvent_.setProperty(QStringLiteral("newValue"), newValue);
    dispatchEventFunction_.call(engine_->globalObject(), QScriptValueList{storageEvent_});
    tryProcessException(true);
}

void ScriptingHost::storage_itemAdded(const QString& key, const QString& newValue)
{
    getEngine();
    // null stands for no value: an added item has no old one, and a removed item has no new one.
    dispatchStorageEvent(key, engine_->nullValue(), QScriptValue(engine_, newValue));
}

void ScriptingHost::storage_itemUpdated(const QString& key, const QString& oldValue, const QString& newValue)
{
    getEngine();
    dispatchStorageEvent(key, QScriptValue(engine_, oldValue), QScriptValue(engine_, newValue));
}

void ScriptingHost::storage_itemRemoved(const QString& key, const QString& oldValue)
{
    getEngine();
    dispatchStorageEvent(key, QScriptValue(engine_, oldValue), engine_->nullValue());
}

QScriptValue ScriptingHost::createXMLHttpRequest(QScriptContext* context, QScriptEngine* engine)
{
    Q_UNUSED(context);
    // Works just for an engine whose global object is a ScriptingHost.
    if (qobject_cast<ScriptingHost*>(engine->globalObject().toQObject()) == nullptr)
        return QScriptValue();
    // May be null; StartRequest then ends the request as failed.
    QNetworkAccessManager* manager = Plugin::InterfaceProvider::GetInterface<QNetworkAccessManager>();
    // The script engine owns the object, whose scriptThis_ holds off collection while a request
    // runs.
    return engine->newQObject(new JsXMLHttpRequest(manager), QScriptEngine::ScriptOwnership);
}

}
}
