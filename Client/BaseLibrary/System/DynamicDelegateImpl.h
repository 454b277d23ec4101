#pragma once

#include "System/Assert.h"
#include "System/Delegate.h"
#include "System/DynamicDelegate.h"
#include "System/DynamicDelegateBase.h"

#include <QMetaType>
#include <QScriptEngine>
#include <QScriptValue>
#include <QVariant>

#include <tuple>
#include <type_traits>
#include <utility>

namespace Tovik {
namespace System {

// Conversions of loose values to parameter types. Everything that is not a built-in type goes
// through QVariant::convert, so a type becomes convertible by registering a QMetaType converter
// (for example from QVariantMap); enumerations travel as their integer value.
namespace DynamicConversion {

template <typename P> P FromVariant(const QVariant& value)
{
    if constexpr (std::is_same_v<P, QVariant>) {
        return value;
    } else if constexpr (std::is_enum_v<P>) {
        if constexpr (QMetaTypeId2<P>::Defined) {
            if (value.userType() == qMetaTypeId<P>())
                return value.value<P>();
        }
        return static_cast<P>(FromVariant<int>(value));
    } else {
        const int type = qMetaTypeId<P>();
        if (value.userType() == type)
            return value.value<P>();
        QVariant converted(value);
        if (converted.convert(type))
            return converted.value<P>();
        return P();
    }
}

template <typename P> P FromScriptValue(const QScriptValue& value)
{
    if constexpr (std::is_same_v<P, QScriptValue>) {
        return value;
    } else if constexpr (std::is_same_v<P, QVariant>) {
        return value.toVariant();
    } else if constexpr (std::is_enum_v<P>) {
        return static_cast<P>(FromScriptValue<int>(value));
    } else {
        // The engine's own conversion first (built-in and script-registered types), then the
        // variant form of the value (a script object becomes a QVariantMap).
        P result = P();
        if (qscriptvalue_cast_helper(value, qMetaTypeId<P>(), &result))
            return result;
        if (QMetaTypeId2<P>::IsBuiltIn)
            return P();
        return FromVariant<P>(value.toVariant());
    }
}

// The first count elements of an array-like script value (a missing one is undefined).
QList<QScriptValue> ArrayLikeValues(const QScriptValue& args, int count);

template <typename T> QVariant ToVariant(const T& value)
{
    if constexpr (std::is_same_v<T, QVariant>)
        return value;
    else if constexpr (std::is_enum_v<T>)
        return QVariant(static_cast<int>(value));
    else
        return QVariant::fromValue(value);
}

template <typename T> QScriptValue ToScriptValue(QScriptEngine* engine, const T& value)
{
    if constexpr (std::is_same_v<T, QScriptValue>)
        return value;
    else if constexpr (std::is_enum_v<T>)
        return QScriptValue(static_cast<int>(value));
    else
        return qScriptValueFromValue(engine, value);
}

}

template <typename TDelegate> class DynamicDelegateImpl;

// Adapts a Delegate to the dynamic call forms by converting every argument and the result.
template <typename R, typename... Args> class DynamicDelegateImpl<Delegate<R(Args...)>> : public DynamicDelegateBase
{
public:
    using DelegateType = Delegate<R(Args...)>;
    static constexpr int DELEGATE_NUM_ARGS = static_cast<int>(sizeof...(Args));

    explicit DynamicDelegateImpl(const DelegateType& delegate)
        : delegate_(delegate)
    {
    }

    QVariant InvokeVariant(const QList<QVariant>& args, bool isStrictArgsCount) override
    {
        if (TOVIK_ALARM_IF(isStrictArgsCount && args.length() != DELEGATE_NUM_ARGS))
            return QVariant();
        Values values = FromVariants(args, Indexes());
        if constexpr (std::is_void_v<R>) {
            std::apply(delegate_, values);
            return QVariant();
        } else {
            return DynamicConversion::ToVariant(std::apply(delegate_, values));
        }
    }

    QScriptValue InvokeScriptable(QScriptEngine* engine, const QScriptValue args) override
    {
        return InvokeScriptable(engine, DynamicConversion::ArrayLikeValues(args, DELEGATE_NUM_ARGS), false);
    }

    QScriptValue InvokeScriptable(
        QScriptEngine* engine, const QList<QScriptValue>& args, bool isStrictArgsCount) override
    {
        if (TOVIK_ALARM_IF(isStrictArgsCount && args.length() != DELEGATE_NUM_ARGS))
            return QScriptValue(QScriptValue::UndefinedValue);
        Values values = FromScriptValues(args, Indexes());
        return CallForScript(engine, values);
    }

private:
    using Values = typename DelegateType::ArgumentTuple;
    using Indexes = std::index_sequence_for<Args...>;

    template <std::size_t I> using ValueType = std::tuple_element_t<I, Values>;

    // A missing value gives the parameter type's default; surplus values are ignored.
    template <std::size_t... I> static Values FromVariants(const QList<QVariant>& args, std::index_sequence<I...>)
    {
        return Values((static_cast<int>(I) < args.size()
                ? DynamicConversion::FromVariant<ValueType<I>>(args.at(static_cast<int>(I)))
                : ValueType<I>())...);
    }

    template <std::size_t... I>
    static Values FromScriptValues(const QList<QScriptValue>& args, std::index_sequence<I...>)
    {
        return Values((static_cast<int>(I) < args.size()
                ? DynamicConversion::FromScriptValue<ValueType<I>>(args.at(static_cast<int>(I)))
                : ValueType<I>())...);
    }

    QScriptValue CallForScript(QScriptEngine* engine, Values& values)
    {
        if constexpr (std::is_void_v<R>) {
            std::apply(delegate_, values);
            return QScriptValue();
        } else {
            return DynamicConversion::ToScriptValue(engine, std::apply(delegate_, values));
        }
    }

    DelegateType delegate_;
};

template <typename R, typename... Args> DynamicDelegate MakeDynamicDelegate(const Delegate<R(Args...)>& delegate)
{
    return DynamicDelegate(new DynamicDelegateImpl<Delegate<R(Args...)>>(delegate));
}

}
}
