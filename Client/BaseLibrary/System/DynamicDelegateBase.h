#pragma once

#include <QList>
#include <QScriptValue>
#include <QVariant>

class QScriptEngine;

namespace Tovik {
namespace System {

// A typed delegate seen through loosely typed values: variants or script values.
class DynamicDelegateBase
{
public:
    DynamicDelegateBase() = default;
    DynamicDelegateBase(const DynamicDelegateBase&) = default;
    DynamicDelegateBase& operator=(const DynamicDelegateBase&) = default;
    virtual ~DynamicDelegateBase() = default;

    virtual QVariant InvokeVariant(const QList<QVariant>& args, bool isStrictArgsCount) = 0;
    // The value holds the arguments as an array-like object (a script function's arguments).
    virtual QScriptValue InvokeScriptable(QScriptEngine* engine, const QScriptValue args) = 0;
    virtual QScriptValue InvokeScriptable(
        QScriptEngine* engine, const QList<QScriptValue>& args, bool isStrictArgsCount) = 0;
};

}
}
