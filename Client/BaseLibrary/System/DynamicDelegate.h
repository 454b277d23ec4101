#pragma once

#include "System/DynamicDelegateBase.h"

#include <QSharedPointer>

namespace Tovik {
namespace System {

// A copyable handle sharing one DynamicDelegateBase; an empty handle calls nothing.
class DynamicDelegate
{
public:
    DynamicDelegate() = default;
    // Takes ownership of the implementation.
    explicit DynamicDelegate(DynamicDelegateBase* impl);
    DynamicDelegate(const DynamicDelegate& other) = default;
    DynamicDelegate& operator=(const DynamicDelegate& other) = default;
    ~DynamicDelegate() = default;

    bool IsEmpty() const { return impl_.isNull(); }

    QVariant InvokeVariant(const QList<QVariant>& args, bool isStrictArgsCount) const;
    QScriptValue InvokeScriptable(QScriptEngine* engine, const QList<QScriptValue>& args, bool isStrictArgsCount) const;
    QScriptValue InvokeScriptable(QScriptEngine* engine, const QScriptValue args) const;

private:
    QSharedPointer<DynamicDelegateBase> impl_;
};

}
}
