#pragma once

#include "System/Delegate.h"
#include "System/DynamicDelegate.h"

#include <QSharedPointer>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <ostream>
#include <type_traits>
#include <vector>

// Records, in order, the calls of the delegates it hands out, each with a name and its arguments
// as variants (pointers as their numbers, see Pointer). The log must outlive whatever holds its
// typed delegates; unit delegates share the record and may outlive it.
class CallLog
{
public:
    struct Call
    {
        QString name;
        QVariantList args;

        bool operator==(const Call& other) const { return name == other.name && args == other.args; }
        friend void PrintTo(const Call& call, std::ostream* os);
    };
    // Runs after the call is recorded; its result is the call's result.
    using Action = std::function<QVariant(const QVariantList& args)>;

    CallLog();

    // For units: records every argument it is given (variant or script forms).
    Tovik::System::DynamicDelegate Unit(const QString& name, Action action = Action());
    // For adapters and other typed delegates.
    template <typename... A> Tovik::System::Delegate<void(A...)> Typed(const QString& name)
    {
        auto recorder = std::make_shared<TypedRecorder<A...>>(calls_, name);
        recorders_.push_back(recorder);
        return Tovik::System::Delegate<void(A...)>(recorder.get(), &TypedRecorder<A...>::Record);
    }

    QList<Call> Calls() const { return *calls_; }
    QStringList Names() const;
    void Clear() { calls_->clear(); }

    static QVariant Pointer(const void* pointer) { return QVariant::fromValue(reinterpret_cast<quintptr>(pointer)); }

private:
    using Calls_ = QSharedPointer<QList<Call>>;

    template <typename T> static QVariant ToVariant(const T& value)
    {
        if constexpr (std::is_pointer_v<T>)
            return Pointer(value);
        else
            return QVariant::fromValue(value);
    }

    template <typename... A> class TypedRecorder
    {
    public:
        TypedRecorder(const Calls_& calls, const QString& name)
            : calls_(calls)
            , name_(name)
        {
        }
        void Record(A... args) { calls_->append({name_, QVariantList{ToVariant(args)...}}); }

    private:
        Calls_ calls_;
        QString name_;
    };

    Calls_ calls_;
    std::vector<std::shared_ptr<void>> recorders_;
};
