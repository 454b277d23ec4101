/*
 * Gives scripts live views of tree nodes and of a properties unit's items through two script
 * classes. Each view object carries a Qt wrapper as its data; a read tries the wrapper's own
 * members first, and then the child nodes or the stored properties. ForEngine keeps one instance
 * of each class per engine. Iteration over children or items runs on a list of names copied when
 * the iterator is made.
 */
#include "Scripting/Private/JsGuiScriptClasses.h"

#include "GuiUnits/GuiActionUnit.h"
#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Scripting/JsGuiUnitsTreeNode.h"

#include <QScriptContext>
#include <QScriptEngine>

namespace Tovik {
namespace Scripting {
namespace Private {

namespace {

// True for a name such as "7", false for "a7". Both classes refuse index names, which leaves them
// to the engine's ordinary handling of the object.
bool IsArrayIndex(const QScriptString& name)
{
    bool ok = false;
    name.toArrayIndex(&ok);
    return ok;
}

QScriptValue WrapperOf(const QScriptValue& object) { return object.data(); }

// Null on the first use in an engine. ForEngine then makes the class with the engine as its
// QObject parent, which is what lets the next search find it.
template <typename TClass> TClass* ClassForEngine(QScriptEngine* engine)
{
    // Per engine: a class made for one engine cannot serve another, and goes with its engine.
    if (auto* existing = engine->findChild<TClass*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return nullptr;
}

}

JsGuiActionUnit::JsGuiActionUnit(GuiUnits::GuiActionUnit* unit)
    : JsGuiUnitBase(unit)
{
}

// Made on the first read from a script and kept, so later reads give the same function. A first
// read from C++ has no engine and gives an invalid value.
QScriptValue JsGuiActionUnit::callback()
{
    if (!callback_.isValid() && engine() != nullptr)
        callback_ = engine()->newFunction(&JsGuiActionUnit::Call);
    return callback_;
}

// One native function serves every action unit and finds its unit through "this". It must be
// called as unit.callback(): after "var f = unit.callback", a bare f() has another "this" and
// returns undefined.
QScriptValue JsGuiActionUnit::Call(QScriptContext* context, QScriptEngine* engine)
{
    auto* self = qobject_cast<JsGuiActionUnit*>(context->thisObject().toQObject());
    if (self == nullptr)
        return engine->undefinedValue();
    auto* executable = dynamic_cast<GuiUnits::Executable*>(self->GetUnit());
    // The script's arguments object is passed on whole, so any number of arguments gets through.
    return executable->ExecuteScriptable(context->argumentsObject());
}

JsGuiPropertiesUnit::JsGuiPropertiesUnit(GuiUnits::GuiPropertiesUnit* unit)
    : JsGuiUnitBase(unit)
{
}

GuiUnits::GuiPropertiesUnit* JsGuiPropertiesUnit::GetPropertiesUnit() const
{
    // The cast holds because the constructor accepts nothing but a properties unit.
    return static_cast<GuiUnits::GuiPropertiesUnit*>(GetUnit());
}

// Unlike node objects, the items object is made once and kept, so repeated reads give the same
// one. Its data leads back to this wrapper, which is how the items class finds the unit.
QScriptValue JsGuiPropertiesUnit::items()
{
    if (!items_.isValid() && engine() != nullptr) {
        const QScriptValue data = engine()->newQObject(
            this, QScriptEngine::QtOwnership, QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeDeleteLater);
        items_ = engine()->newObject(JsGuiPropertiesUnitItemsClass::ForEngine(engine()), data);
    }
    return items_;
}

JsGuiUnitsTreeNodeClass::JsGuiUnitsTreeNodeClass(QScriptEngine* engine)
    : QObject(engine)
    , QScriptClass(engine)
{
}

JsGuiUnitsTreeNodeClass* JsGuiUnitsTreeNodeClass::ForEngine(QScriptEngine* engine)
{
    if (auto* existing = ClassForEngine<JsGuiUnitsTreeNodeClass>(engine))
        return existing;
    return new JsGuiUnitsTreeNodeClass(engine);
}

// Claims reads of every name but an index, even one with no child yet, because the read itself
// makes the child. Writes are not claimed and never reach the node.
QScriptClass::QueryFlags JsGuiUnitsTreeNodeClass::queryProperty(
    const QScriptValue& object, const QScriptString& name, QueryFlags flags, uint* id)
{
    Q_UNUSED(object);
    Q_UNUSED(id);
    if (IsArrayIndex(name))
        return QueryFlags();
    return flags & HandlesReadAccess;
}

QScriptValue JsGuiUnitsTreeNodeClass::property(const QScriptValue& object, const QScriptString& name, uint id)
{
    Q_UNUSED(id);
    const QScriptValue wrapper = WrapperOf(object);
    // The wrapper's members win: a child named "id" or "merge" cannot be reached by a property
    // read, only through a path given to addChildUnit or merge.
    const QScriptValue member = wrapper.property(name);
    if (member.isValid())
        return member;
    auto* node = qobject_cast<JsGuiUnitsTreeNode*>(wrapper.toQObject());
    if (node == nullptr)
        return QScriptValue();
    // The name may be a dotted path, so node["a.b"] gives the node b below a in one read.
    GuiUnits::GuiUnitsTreeNode* child =
        node->GetNode().Reach(name.toString(), GuiUnits::GuiUnitsTreeNode::ScriptDepthLimit);
    if (child == nullptr)
        return JsGuiUnitsTreeNode::ThrowTooDeep(engine());
    return JsGuiUnitsTreeNode::NewNodeObject(engine(), *child);
}

// Asking for the flags makes no node, unlike reading the property.
QScriptValue::PropertyFlags JsGuiUnitsTreeNodeClass::propertyFlags(
    const QScriptValue& object, const QScriptString& name, uint id)
{
    Q_UNUSED(id);
    const QScriptValue wrapper = WrapperOf(object);
    if (wrapper.property(name).isValid())
        return wrapper.propertyFlags(name);
    return QScriptValue::ReadOnly | QScriptValue::Undeletable;
}

QScriptClassPropertyIterator* JsGuiUnitsTreeNodeClass::newIterator(const QScriptValue& object)
{
    return new JsGuiUnitsTreeNodePropertyIterator(object);
}

QString JsGuiUnitsTreeNodeClass::name() const { return QStringLiteral("JsGuiUnitsTreeNode"); }

JsGuiUnitsTreeNodePropertyIterator::JsGuiUnitsTreeNodePropertyIterator(const QScriptValue& object)
    : QScriptClassPropertyIterator(object)
    , members_(WrapperOf(object))
{
    // The keys are copied, so child nodes made by the loop's own reads neither disturb the
    // iteration nor appear in it.
    if (auto* node = qobject_cast<JsGuiUnitsTreeNode*>(WrapperOf(object).toQObject()))
        children_ = node->GetNode().GetChildNodes().keys();
}

// current_ is the index of the child last given, -1 before the first. With two children it allows
// steps from -1 and 0 and stops at 1.
bool JsGuiUnitsTreeNodePropertyIterator::hasNext() const
{
    return (inMembers_ && members_.hasNext()) || current_ + 1 < children_.size();
}

// Goes through the wrapper's members first and then the children; once the members run out,
// inMembers_ turns false and name() switches to the child list.
void JsGuiUnitsTreeNodePropertyIterator::next()
{
    if (inMembers_ && members_.hasNext()) {
        members_.next();
        memberName_ = members_.scriptName();
        return;
    }
    inMembers_ = false;
    ++current_;
}

void JsGuiUnitsTreeNodePropertyIterator::toFront()
{
    members_.toFront();
    inMembers_ = true;
    current_ = -1;
}

void JsGuiUnitsTreeNodePropertyIterator::toBack()
{
    members_.toBack();
    inMembers_ = false;
    // One past the last child, so hasNext() is false.
    current_ = children_.size();
}

QScriptString JsGuiUnitsTreeNodePropertyIterator::name() const
{
    if (inMembers_)
        return memberName_;
    // value() gives an empty name for an index outside the list, where at() would assert.
    return object().engine()->toStringHandle(children_.value(current_));
}

JsGuiPropertiesUnitItemsClass::JsGuiPropertiesUnitItemsClass(QScriptEngine* engine)
    : QObject(engine)
    , QScriptClass(engine)
{
}

JsGuiPropertiesUnitItemsClass* JsGuiPropertiesUnitItemsClass::ForEngine(QScriptEngine* engine)
{
    if (auto* existing = ClassForEngine<JsGuiPropertiesUnitItemsClass>(engine))
        return existing;
    return new JsGuiPropertiesUnitItemsClass(engine);
}

// Returns the flags as asked, so both reads and assignments of items come to this class.
QScriptClass::QueryFlags JsGuiPropertiesUnitItemsClass::queryProperty(
    const QScriptValue& object, const QScriptString& name, QueryFlags flags, uint* id)
{
    Q_UNUSED(object);
    Q_UNUSED(id);
    if (IsArrayIndex(name))
        return QueryFlags();
    return flags;
}

QScriptValue JsGuiPropertiesUnitItemsClass::property(const QScriptValue& object, const QScriptString& name, uint id)
{
    Q_UNUSED(id);
    const QScriptValue wrapper = WrapperOf(object);
    const QScriptValue member = wrapper.property(name);
    if (member.isValid())
        return member;
    auto* unit = qobject_cast<JsGuiPropertiesUnit*>(wrapper.toQObject());
    if (unit == nullptr)
        return QScriptValue();
    return unit->GetPropertiesUnit()->GetPropertyScriptable(engine(), name.toString());
}

// An assignment goes to the unit itself and leaves no copy in the script object, so C++ and
// scripts work on the same properties.
void JsGuiPropertiesUnitItemsClass::setProperty(
    QScriptValue& object, const QScriptString& name, uint id, const QScriptValue& value)
{
    Q_UNUSED(id);
    if (auto* unit = qobject_cast<JsGuiPropertiesUnit*>(WrapperOf(object).toQObject()))
        unit->GetPropertiesUnit()->SetPropertyScriptable(name.toString(), value);
}

QScriptValue::PropertyFlags JsGuiPropertiesUnitItemsClass::propertyFlags(
    const QScriptValue& object, const QScriptString& name, uint id)
{
    Q_UNUSED(id);
    const QScriptValue wrapper = WrapperOf(object);
    if (wrapper.property(name).isValid())
        return wrapper.propertyFlags(name);
    // Not read-only, as setProperty takes writes; deleting an item from a script is ruled out.
    return QScriptValue::Undeletable;
}

// Lists the unit's items only, without the wrapper's members that the node iterator gives first.
// An object with no properties unit behind it gives an empty list.
QScriptClassPropertyIterator* JsGuiPropertiesUnitItemsClass::newIterator(const QScriptValue& object)
{
    QStringList names;
    if (auto* unit = qobject_cast<JsGuiPropertiesUnit*>(WrapperOf(object).toQObject()))
        names = unit->GetPropertiesUnit()->GetItems().keys();
    return new JsGuiPropertiesUnitItemsIterator(object, names);
}

QString JsGuiPropertiesUnitItemsClass::name() const { return QStringLiteral("JsGuiPropertiesUnitItems"); }

JsGuiPropertiesUnitItemsIterator::JsGuiPropertiesUnitItemsIterator(const QScriptValue& object, const QStringList& names)
    : QScriptClassPropertyIterator(object)
    , names_(names)
{
}

QScriptString JsGuiPropertiesUnitItemsIterator::name() const
{
    return object().engine()->toStringHandle(names_.value(current_));
}

}
}
}
