#pragma once

#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Scripting/JsGuiUnitBase.h"

#include <QObject>
#include <QScriptClass>
#include <QScriptClassPropertyIterator>
#include <QScriptString>
#include <QScriptValue>
#include <QScriptValueIterator>
#include <QStringList>

namespace Tovik {
namespace GuiUnits {
class GuiActionUnit;
class GuiPropertiesUnit;
}
namespace Scripting {
namespace Private {

// An action unit: adds "callback", which runs the action when called as the unit object's method.
class JsGuiActionUnit : public JsGuiUnitBase
{
    Q_OBJECT
    Q_PROPERTY(QScriptValue callback READ callback)
public:
    explicit JsGuiActionUnit(GuiUnits::GuiActionUnit* unit);
    QScriptValue callback();

private:
    static QScriptValue Call(QScriptContext* context, QScriptEngine* engine);
    QScriptValue callback_;
};

// A properties unit: adds "items", whose properties are the unit's values (read and written).
class JsGuiPropertiesUnit : public JsGuiUnitBase
{
    Q_OBJECT
    Q_PROPERTY(QScriptValue items READ items)
public:
    explicit JsGuiPropertiesUnit(GuiUnits::GuiPropertiesUnit* unit);
    QScriptValue items();
    GuiUnits::GuiPropertiesUnit* GetPropertiesUnit() const;

private:
    QScriptValue items_;
};

// The script class of node objects; one per engine, owned by it.
class JsGuiUnitsTreeNodeClass : public QObject, public QScriptClass
{
    Q_OBJECT
public:
    static JsGuiUnitsTreeNodeClass* ForEngine(QScriptEngine* engine);

    QueryFlags queryProperty(
        const QScriptValue& object, const QScriptString& name, QueryFlags flags, uint* id) override;
    QScriptValue property(const QScriptValue& object, const QScriptString& name, uint id) override;
    QScriptValue::PropertyFlags propertyFlags(const QScriptValue& object, const QScriptString& name, uint id) override;
    QScriptClassPropertyIterator* newIterator(const QScriptValue& object) override;
    QString name() const override;

private:
    explicit JsGuiUnitsTreeNodeClass(QScriptEngine* engine);
};

// Members of the node's wrapper first, then the child ids as they were when it started; forwards only.
class JsGuiUnitsTreeNodePropertyIterator : public QScriptClassPropertyIterator
{
public:
    explicit JsGuiUnitsTreeNodePropertyIterator(const QScriptValue& object);
    bool hasNext() const override;
    void next() override;
    bool hasPrevious() const override { return false; }
    void previous() override { }
    void toFront() override;
    void toBack() override;
    QScriptString name() const override;

private:
    bool inMembers_ = true;
    QScriptValueIterator members_;
    QStringList children_;
    int current_ = -1;
    QScriptString memberName_;
};

// The script class of "items" objects; one per engine, owned by it.
class JsGuiPropertiesUnitItemsClass : public QObject, public QScriptClass
{
    Q_OBJECT
public:
    static JsGuiPropertiesUnitItemsClass* ForEngine(QScriptEngine* engine);

    QueryFlags queryProperty(
        const QScriptValue& object, const QScriptString& name, QueryFlags flags, uint* id) override;
    QScriptValue property(const QScriptValue& object, const QScriptString& name, uint id) override;
    void setProperty(QScriptValue& object, const QScriptString& name, uint id, const QScriptValue& value) override;
    QScriptValue::PropertyFlags propertyFlags(const QScriptValue& object, const QScriptString& name, uint id) override;
    QScriptClassPropertyIterator* newIterator(const QScriptValue& object) override;
    QString name() const override;

private:
    explicit JsGuiPropertiesUnitItemsClass(QScriptEngine* engine);
};

// The item names in ascending order, as they were when it started; both directions.
class JsGuiPropertiesUnitItemsIterator : public QScriptClassPropertyIterator
{
public:
    JsGuiPropertiesUnitItemsIterator(const QScriptValue& object, const QStringList& names);
    bool hasNext() const override { return current_ + 1 < names_.size(); }
    void next() override { ++current_; }
    bool hasPrevious() const override { return current_ > 0; }
    void previous() override { --current_; }
    void toFront() override { current_ = -1; }
    void toBack() override { current_ = names_.size(); }
    QScriptString name() const override;

private:
    QStringList names_;
    int current_ = -1;
};

}
}
}
