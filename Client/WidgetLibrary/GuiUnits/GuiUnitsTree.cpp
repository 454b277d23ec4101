#include "GuiUnits/GuiUnitsTree.h"

#include "GuiUnits/GuiUnitBase.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/Private/GuiThread.h"
#include "Scripting/JsGuiUnitsTreeNode.h"
#include "System/Assert.h"

#include <QScriptEngine>

namespace Tovik {
namespace GuiUnits {

GuiUnitsTree* GuiUnitsTree::instance_ = nullptr;
bool GuiUnitsTree::isDisposing_ = false;

GuiUnitsTree::GuiUnitsTree()
    : root_(new GuiUnitsTreeNode(nullptr, nullptr, QString()))
{
}

GuiUnitsTree::~GuiUnitsTree() = default;

void GuiUnitsTree::CreateInstance()
{
    TOVIK_ALARM_IF_OFF_GUI_THREAD();
    if (TOVIK_ALARM_IF(instance_ != NULL))
        return;
    instance_ = new GuiUnitsTree();
    isDisposing_ = false;
}

GuiUnitsTreeNode& GuiUnitsTree::Root() { return *instance_->root_; }

void GuiUnitsTree::DeleteInstance()
{
    TOVIK_ALARM_IF_OFF_GUI_THREAD();
    isDisposing_ = true;
    GuiUnitsTree* tree = instance_;
    delete tree;
    instance_ = nullptr;
}

void GuiUnitsTree::RegisterForScripting(const QString& name, QScriptEngine* engine)
{
    TOVIK_ALARM_IF_OFF_GUI_THREAD();
    engine->globalObject().setProperty(
        name, Scripting::JsGuiUnitsTreeNode::NewNodeObject(engine, *root_), QScriptValue::KeepExistingFlags);
}

void GuiUnitsTree::updateLocalization() { TryLocalizeNode(root_.data()); }

void GuiUnitsTree::TryLocalizeNode(GuiUnitsTreeNode* node)
{
    if (TOVIK_ALARM_IF(node == NULL))
        return;
    if (auto* localizable = dynamic_cast<Localization::Localizable*>(node->GetUnit()))
        localizable->updateLocalization();
    // A copy: a unit that looks a path up while it localizes may add nodes.
    const GuiUnitsTreeNode::ChildNodes children = node->GetChildNodes();
    for (const QSharedPointer<GuiUnitsTreeNode>& child : children)
        TryLocalizeNode(child.data());
}

}
}
