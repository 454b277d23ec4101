#include "System/DynamicDelegate.h"

#include "System/DynamicDelegateImpl.h"

namespace Tovik {
namespace System {

QList<QScriptValue> DynamicConversion::ArrayLikeValues(const QScriptValue& args, int count)
{
    QList<QScriptValue> values;
    values.reserve(count);
    for (int i = 0; i < count; ++i)
        values.append(args.property(static_cast<quint32>(i)));
    return values;
}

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
