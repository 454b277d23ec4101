#include "GuiUnits/GuiActionUnit.h"
#include "Scripting/Private/JsGuiScriptClasses.h"

#include "GuiUnits/Private/CallbackCalls.h"

namespace Tovik {
namespace GuiUnits {

GuiActionUnit::GuiActionUnit(const QString& id, const System::DynamicDelegate& callback)
    : GuiUnitBase(id)
    , callback_(callback)
{
}

GuiActionUnit::GuiActionUnit(const GuiUnitBase* owner, const System::DynamicDelegate& callback)
    : GuiActionUnit(IdFromOwner(owner), callback)
{
}

QVariant GuiActionUnit::ExecuteVariant(const QList<QVariant>& args) { return Private::CallVariant(callback_, args); }

QScriptValue GuiActionUnit::ExecuteScriptable(const QScriptValue args)
{
    return Private::CallScriptable(callback_, args);
}

QScriptValue GuiActionUnit::ExecuteScriptable(const QList<QScriptValue>& args)
{
    return Private::CallScriptable(callback_, args);
}
Scripting::JsGuiUnitBase* GuiActionUnit::CreateScriptableUnit()
{
    return new Scripting::Private::JsGuiActionUnit(this);
}

}
}
