#include "System/DynamicDelegate.h"

namespace Tovik {
namespace System {

DynamicDelegate::DynamicDelegate(DynamicDelegateBase* impl)
    : impl_(impl)
{
}

QVariant DynamicDelegate::InvokeVariant(const QList<QVariant>& args, bool isStrictArgsCount) const
{
    if (!impl_)
        return QVariant();
    return impl_->InvokeVariant(args, isStrictArgsCount);
}

QScriptValue DynamicDelegate::InvokeScriptable(
    QScriptEngine* engine, const QList<QScriptValue>& args, bool isStrictArgsCount) const
{
    if (!impl_)
        return QScriptValue(QScriptValue::UndefinedValue);
    return impl_->InvokeScriptable(engine, args, isStrictArgsCount);
}

QScriptValue DynamicDelegate::InvokeScriptable(QScriptEngine* engine, const QScriptValue args) const
{
    if (!impl_)
        return QScriptValue(QScriptValue::UndefinedValue);
    return impl_->InvokeScriptable(engine, args);
}

}
}
