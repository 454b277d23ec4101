#include "GuiUnits/Private/CallbackCalls.h"

#include "Plugin/InterfaceProvider.h"
#include "Scripting/ScriptingHost.h"

namespace Tovik {
namespace GuiUnits {
namespace Private {

namespace {

QScriptEngine* HostEngine()
{
    Scripting::ScriptingHost* host = Plugin::InterfaceProvider::GetInterface<Scripting::ScriptingHost>();
    return host != nullptr ? host->getEngine() : nullptr;
}

}

QVariant CallVariant(const System::DynamicDelegate& callback, const QList<QVariant>& args)
{
    return callback.InvokeVariant(args, false);
}

QScriptValue CallScriptable(const System::DynamicDelegate& callback, const QScriptValue& args)
{
    QScriptEngine* engine = HostEngine();
    if (engine == nullptr)
        return QScriptValue(QScriptValue::UndefinedValue);
    return callback.InvokeScriptable(engine, args);
}

QScriptValue CallScriptable(const System::DynamicDelegate& callback, const QList<QScriptValue>& args)
{
    QScriptEngine* engine = HostEngine();
    if (engine == nullptr)
        return QScriptValue(QScriptValue::UndefinedValue);
    return callback.InvokeScriptable(engine, args, false);
}

}
}
}
