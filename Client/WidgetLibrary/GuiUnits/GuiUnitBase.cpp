/*
 * Holds what units share: the id, the ordering wishes, the link to the tree node and the script
 * wrapper. The node pointer is set from outside through SetNode and is not owned, while the
 * wrapper is owned and made at the first script access.
 */
#include "GuiUnits/GuiUnitBase.h"

#include "GuiUnits/GuiUnitsTreeNode.h"
#include "Scripting/JsGuiUnitBase.h"
#include "System/Assert.h"

#include <QScriptEngine>

namespace Tovik {
namespace GuiUnits {

GuiUnitBase::GuiUnitBase(const QString& id)
    : id_(id)
    , self_(std::make_shared<GuiUnitBase*>(this))
{
    TOVIK_ALARM_IF_NOT_EQUAL(!id_.isEmpty(), true);
}

GuiUnitBase::~GuiUnitBase()
{
    // Guards have to see the unit as gone before the node is told, as the derived parts are
    // already destroyed by now.
    self_.reset();
    if (node_ != nullptr)
        node_->ForgetUnit(this);
}

void GuiUnitBase::Init() { }

QScriptValue GuiUnitBase::GetScriptable(QScriptEngine* engine)
{
    // Made on demand and not in the constructor, where the virtual call would not reach a derived
    // class's CreateScriptableUnit.
    if (!scriptable_)
        scriptable_.reset(CreateScriptableUnit());
    return engine->newQObject(scriptable_.get(), QScriptEngine::QtOwnership,
        QScriptEngine::ExcludeChildObjects | QScriptEngine::ExcludeDeleteLater);
}

Scripting::JsGuiUnitBase* GuiUnitBase::CreateScriptableUnit() { return new Scripting::JsGuiUnitBase(this); }

void GuiUnitBase::SetOrder(const QString& insertAfter, const QString& insertBefore)
{
    insertAfter_ = insertAfter;
    insertBefore_ = insertBefore;
}

void GuiUnitBase::SetNode(GuiUnitsTreeNode* node) { node_ = node; }

QString GuiUnitBase::IdFromOwner(const GuiUnitBase* owner)
{
    if (owner == nullptr || !owner->HasNode())
        return QString();
    return owner->GetNode().GetNodePath().replace(QLatin1Char('.'), QLatin1Char('_'));
}

}
}
