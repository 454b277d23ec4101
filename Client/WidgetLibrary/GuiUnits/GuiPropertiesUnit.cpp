/*
 * Stores named values and tells the handler units of each effective change. Setting and removing,
 * from C++ or from script, all go through SetPropertyVariant, which updates items_ before it runs
 * a handler, so a handler that reads the property back sees the new state. The handler lists are
 * keyed by property name, with the empty key for handlers of every property, and are filled from
 * the node's children at the first set after placing.
 */
#include "GuiUnits/GuiPropertiesUnit.h"

#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiPropertyChangeUnit.h"
#include "GuiUnits/GuiScriptableUnit.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Scripting/Private/JsGuiScriptClasses.h"

#include <QScriptEngine>

namespace Tovik {
namespace GuiUnits {

namespace {

// The property a handler unit watches (empty: every property); false for units that are no
// handlers.
bool HandlerKeyOf(GuiUnitBase* unit, QString* key)
{
    if (auto* change = dynamic_cast<GuiPropertyChangeUnit*>(unit)) {
        *key = change->GetPropertyName();
        return true;
    }
    // A script handler's "propertyName" is read once, while the lists are built; changing the key
    // later does not move the handler. A missing key gives the empty name and so watches every
    // property.
    if (auto* scriptable = dynamic_cast<GuiScriptableUnit*>(unit)) {
        *key = scriptable->GetProperty<QString>(QStringLiteral("propertyName"), QString());
        return true;
    }
    return false;
}

}

GuiPropertiesUnit::GuiPropertiesUnit(const QString& id)
    : GuiUnitBase(id)
{
}

void GuiPropertiesUnit::SetPropertyVariant(const QString& name, const QVariant& value)
{
    // Collected from the node: a unit set before it is placed collects at its first set in place.
    if (!handlersBuilt_ && HasNode()) {
        BuildHandlersMap();
        handlersBuilt_ = true;
    }
    const Items::iterator it = items_.find(name);
    if (it == items_.end()) {
        if (!value.isNull())
            items_.insert(name, value);
    } else if (value.isNull()) {
        items_.erase(it);
    } else {
        // The types are compared too because QVariant converts before comparing: the integer 1 and
        // the string "1" count as equal, yet replacing one by the other must run the handlers. The
        // comparison has to come before the assignment, which overwrites the old value.
        const bool changed = it.value().userType() != value.userType() || it.value() != value;
        it.value() = value;
        if (!changed)
            return;
    }
    // After a removal the second argument is the null value that was passed in, which is how a
    // handler can tell it from a set.
    const QList<QVariant> args{QVariant(name), value};
    RunHandlers(name, args);
    RunHandlers(QString(), args);
}

void GuiPropertiesUnit::RunHandlers(const QString& key, const QList<QVariant>& args)
{
    // A copy: a handler may set another property, which collects nothing but walks these lists.
    const QList<GuiUnitPointer> handlers = handlers_.value(key);
    for (const GuiUnitPointer& handler : handlers)
        Executable::TryExecuteVariant(handler.Get(), args);
}

void GuiPropertiesUnit::BuildHandlersMap()
{
    GuiUnitsTreeNode& events = GetNode()[QStringLiteral("Events")][QStringLiteral("PropertyChanged")];
    const GuiUnitsTreeNode::ChildUnits units = events.GetChildUnits();
    // Several units may watch the same key; they run in the order in which GetChildUnits lists
    // them.
    for (GuiUnitBase* unit : units) {
        QString key;
        if (HandlerKeyOf(unit, &key))
            handlers_[key].append(GuiUnitPointer(unit));
    }
}

void GuiPropertiesUnit::SetPropertyScriptable(const QString& name, const QScriptValue& value)
{
    // Script undefined becomes an invalid variant, so assigning it removes the property.
    SetPropertyVariant(name, value.toVariant());
}

void GuiPropertiesUnit::RemoveProperty(const QString& name) { SetPropertyVariant(name, QVariant()); }

QVariant GuiPropertiesUnit::GetPropertyVariant(const QString& name) const { return items_.value(name); }

QScriptValue GuiPropertiesUnit::GetPropertyScriptable(QScriptEngine* engine, const QString& name) const
{
    const Items::const_iterator it = items_.constFind(name);
    if (it == items_.constEnd())
        return QScriptValue();
    if (it.value().isNull())
        return engine->nullValue();
    return engine->toScriptValue(it.value());
}

bool GuiPropertiesUnit::HasProperty(const QString& name) const { return items_.contains(name); }
Scripting::JsGuiUnitBase* GuiPropertiesUnit::CreateScriptableUnit()
{
    return new Scripting::Private::JsGuiPropertiesUnit(this);
}

}
}
