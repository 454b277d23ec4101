#pragma once

#include "GuiUnits/GuiUnitBase.h"
#include "GuiUnits/GuiUnitPointer.h"

#include <QList>
#include <QMap>
#include <QScriptValue>
#include <QString>
#include <QVariant>

class QScriptEngine;

namespace Tovik {
namespace GuiUnits {

// A named set of values ("App.Properties"). Every effective change runs the handler units under
// the node's "Events.PropertyChanged", those of the property's name first, then those of every
// property, with the arguments (name, value as passed). The handlers are collected once, at the
// first change: subscribers must be placed before it.
class GuiPropertiesUnit : public GuiUnitBase
{
public:
    using Items = QMap<QString, QVariant>;

    explicit GuiPropertiesUnit(const QString& id);

    // A null value removes the property; an equal value of the same type changes nothing and
    // runs nothing. Adding and removing (also of an absent name) run the handlers.
    void SetPropertyVariant(const QString& name, const QVariant& value);
    void SetPropertyScriptable(const QString& name, const QScriptValue& value);
    void RemoveProperty(const QString& name);

    // Invalid when absent.
    QVariant GetPropertyVariant(const QString& name) const;
    QScriptValue GetPropertyScriptable(QScriptEngine* engine, const QString& name) const;
    bool HasProperty(const QString& name) const;
    const Items& GetItems() const { return items_; }

protected:
    Scripting::JsGuiUnitBase* CreateScriptableUnit() override;

private:
    void BuildHandlersMap();
    void RunHandlers(const QString& key, const QList<QVariant>& args);

    Items items_;
    bool handlersBuilt_ = false;
    // Guarded: a handler unit destroyed meanwhile is skipped, never called.
    QMap<QString, QList<GuiUnitPointer>> handlers_;
};

}
}
