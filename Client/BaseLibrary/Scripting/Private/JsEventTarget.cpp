/*
 * Registers, removes and calls script listeners by editing properties on the calling script
 * object, so this class holds no listener state itself. Each registration adds a link object with
 * the listener under kCallback and the older property value under kNext. The public methods first
 * get the script's this object from TakeThis and give up if it is invalid. A function assigned
 * straight to the property, such as onclick, has no kCallback, and that is how removeEventListener
 * and dispatchEvent tell it from a chain.
 */
#include "Scripting/Private/JsEventTarget.h"

#include "Scripting/Private/JsEvent.h"
#include "System/Logger.h"
#include "System/Type.h"

#include <QScriptContext>
#include <QScriptEngine>

namespace Tovik {
namespace Scripting {
namespace Private {

namespace {
const char kCallback[] = "EventListener_Callback";
const char kNext[] = "EventListener_Next";
}

JsEventTarget::JsEventTarget(QObject* parent)
    : QObject(parent)
{
}

JsEventTarget::~JsEventTarget() = default;

QScriptValue JsEventTarget::TakeThis(const char* method)
{
    // context() is null when C++ calls the method directly rather than through a script.
    if (context() == nullptr) {
        TOVIK_LOG_ERROR(
            System::Type::GetShortName(*this) << ": Method " << method << "() is called outside of scripting context");
        return QScriptValue();
    }
    QScriptValue self = context()->thisObject();
    if (!self.isValid())
        TOVIK_LOG_ERROR(System::Type::GetShortName(*this) << ": Method " << method << "() is called for null object");
    return self;
}

void JsEventTarget::addEventListener(const QString& type, const QScriptValue& listener, bool useCapture)
{
    Q_UNUSED(useCapture);
    QScriptValue self = TakeThis("addEventListener");
    if (!self.isValid())
        return;
    const QString name = QStringLiteral("on") + type;
    const QScriptValue old = self.property(name);
    QScriptValue link = engine()->newObject();
    // With no earlier value the link gets no kNext, which ends the walk. Adding a and then b for
    // type click leaves onclick as b, then a.
    if (old.isValid())
        link.setProperty(QLatin1String(kNext), old, QScriptValue::KeepExistingFlags);
    link.setProperty(QLatin1String(kCallback), listener, QScriptValue::KeepExistingFlags);
    self.setProperty(name, link, QScriptValue::KeepExistingFlags);
}

void JsEventTarget::removeEventListener(const QString& type, const QScriptValue& listener, bool useCapture)
{
    Q_UNUSED(useCapture);
    QScriptValue self = TakeThis("removeEventListener");
    if (!self.isValid())
        return;
    const QString name = QStringLiteral("on") + type;
    QScriptValue current = self.property(name);
    if (!current.isValid())
        return;
    // A directly assigned handler is replaced by null, since there is no chain to relink.
    if (!current.property(QLatin1String(kCallback)).isValid() && current.equals(listener)) {
        self.setProperty(name, engine()->nullValue(), QScriptValue::KeepExistingFlags);
        return;
    }
    QScriptValue previous;
    while (current.isValid()) {
        if (current.property(QLatin1String(kCallback)).equals(listener)) {
            // For the last link next is invalid, and setting an invalid value deletes the
            // property. With b then a, removing a drops kNext from b; removing b after that
            // deletes onclick itself.
            const QScriptValue next = current.property(QLatin1String(kNext));
            if (previous.isValid())
                previous.setProperty(QLatin1String(kNext), next, QScriptValue::KeepExistingFlags);
            else
                self.setProperty(name, next, QScriptValue::KeepExistingFlags);
            // One link goes per call, the newest match, so a listener added twice needs two
            // removals.
            return;
        }
        previous = current;
        current = current.property(QLatin1String(kNext));
    }
}

void JsEventTarget::dispatchEvent(const QScriptValue& evt)
{
    QScriptValue self = TakeThis("dispatchEvent");
    if (!self.isValid())
        return;
    JsEvent* event = qobject_cast<JsEvent*>(evt.toQObject());
    if (event == nullptr || event->getType().isEmpty())
        return;
    event->setTarget(self);
    event->setCurrentTarget(self);
    event->setAtTarget();
    QScriptValue handler = self.property(QStringLiteral("on") + event->getType());
    if (!handler.isValid())
        return;
    const QScriptValueList arguments{evt};
    if (!handler.property(QLatin1String(kCallback)).isValid()) {
        if (handler.isFunction())
            handler.call(handler, arguments);
        return;
    }
    // A listener that throws leaves its exception pending and the walk goes on.
    while (handler.isValid()) {
        QScriptValue callback = handler.property(QLatin1String(kCallback));
        if (callback.isFunction())
            callback.call(callback, arguments);
        // The next link is read after the callback returns, so a later link it removes is skipped;
        // a listener it adds goes in front of the chain and waits for the next dispatch.
        handler = handler.property(QLatin1String(kNext));
    }
}

}
}
}
