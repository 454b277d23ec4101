#include "CallLog.h"

#include "System/DynamicDelegateBase.h"

#include <QDebug>
#include <QScriptEngine>

namespace {

class UnitRecorder : public Tovik::System::DynamicDelegateBase
{
public:
    UnitRecorder(const QSharedPointer<QList<CallLog::Call>>& calls, const QString& name, const CallLog::Action& action)
        : calls_(calls)
        , name_(name)
        , action_(action)
    {
    }

    QVariant InvokeVariant(const QList<QVariant>& args, bool) override { return Record(args); }

    QScriptValue InvokeScriptable(QScriptEngine* engine, const QScriptValue args) override
    {
        QVariantList values;
        const quint32 length = args.property(QStringLiteral("length")).toUInt32();
        for (quint32 i = 0; i < length; ++i)
            values.append(args.property(i).toVariant());
        return engine->toScriptValue(Record(values));
    }

    QScriptValue InvokeScriptable(QScriptEngine* engine, const QList<QScriptValue>& args, bool) override
    {
        QVariantList values;
        for (const QScriptValue& arg : args)
            values.append(arg.toVariant());
        return engine->toScriptValue(Record(values));
    }

private:
    QVariant Record(const QVariantList& args)
    {
        calls_->append({name_, args});
        return action_ ? action_(args) : QVariant();
    }

    QSharedPointer<QList<CallLog::Call>> calls_;
    QString name_;
    CallLog::Action action_;
};

}

CallLog::CallLog()
    : calls_(QSharedPointer<QList<Call>>::create())
{
}

Tovik::System::DynamicDelegate CallLog::Unit(const QString& name, Action action)
{
    return Tovik::System::DynamicDelegate(new UnitRecorder(calls_, name, action));
}

void PrintTo(const CallLog::Call& call, std::ostream* os)
{
    QString args;
    QDebug(&args).nospace() << call.args;
    *os << call.name.toStdString() << args.toStdString();
}

QStringList CallLog::Names() const
{
    QStringList names;
    for (const Call& call : *calls_)
        names.append(call.name);
    return names;
}
