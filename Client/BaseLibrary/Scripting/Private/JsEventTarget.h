#pragma once

#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>

namespace Tovik {
namespace Scripting {
namespace Private {

// addEventListener, removeEventListener and dispatchEvent for scripts. The listeners live in the
// calling script object's "on"+type property as a chain of small script objects, newest first.
class JsEventTarget : public QObject, protected QScriptable
{
    Q_OBJECT
public:
    explicit JsEventTarget(QObject* parent = nullptr);
    ~JsEventTarget() override;

    Q_INVOKABLE void addEventListener(const QString& type, const QScriptValue& listener, bool useCapture = false);
    Q_INVOKABLE void removeEventListener(const QString& type, const QScriptValue& listener, bool useCapture = false);
    Q_INVOKABLE void dispatchEvent(const QScriptValue& evt);

private:
    // The calling script's this object, or an invalid value after logging why there is none.
    QScriptValue TakeThis(const char* method);
};

}
}
}
