/*
 * Binds a stored callback to one property name. The name serves twice: it becomes part of the
 * unit's id, and the properties unit reads it to decide which changes run this handler. The
 * Execute calls pass their arguments on without checking the name again, so the filtering is left
 * to the caller.
 */
#include "GuiUnits/GuiPropertyChangeUnit.h"

#include "GuiUnits/Private/CallbackCalls.h"

namespace Tovik {
namespace GuiUnits {

GuiPropertyChangeUnit::GuiPropertyChangeUnit(
    const QString& id, const QString& propertyName, const System::DynamicDelegate& callback)
    : GuiUnitBase(MakeId(id, propertyName))
    , propertyName_(propertyName)
    , callback_(callback)
{
}

GuiPropertyChangeUnit::GuiPropertyChangeUnit(
    const GuiUnitBase* owner, const QString& propertyName, const System::DynamicDelegate& callback)
    : GuiPropertyChangeUnit(IdFromOwner(owner), propertyName, callback)
{
}

QString GuiPropertyChangeUnit::MakeId(const QString& id, const QString& propertyName)
{
    // The suffix lets one owner watch several properties without its handlers' ids clashing:
    // "Watch" with "AppState" gives Watch_AppState, and with an empty name stays Watch.
    return propertyName.isEmpty() ? id : id + QLatin1Char('_') + propertyName;
}

QVariant GuiPropertyChangeUnit::ExecuteVariant(const QList<QVariant>& args)
{
    return Private::CallVariant(callback_, args);
}

QScriptValue GuiPropertyChangeUnit::ExecuteScriptable(const QScriptValue args)
{
    return Private::CallScriptable(callback_, args);
}

QScriptValue GuiPropertyChangeUnit::ExecuteScriptable(const QList<QScriptValue>& args)
{
    return Private::CallScriptable(callback_, args);
}

}
}
