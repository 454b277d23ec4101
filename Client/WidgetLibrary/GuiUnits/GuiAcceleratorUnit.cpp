#include "GuiUnits/GuiAcceleratorUnit.h"

#include "Acceleratorable.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"
#include "GuiUnits/Private/CallbackCalls.h"
#include "System/Assert.h"

namespace Tovik {
namespace GuiUnits {

GuiAcceleratorUnit::GuiAcceleratorUnit(const QString& id, AcceleratorTable::KEY_VIRTUAL_CODE virtualCode,
    Qt::KeyboardModifiers keyboardModifiers, const System::DynamicDelegate& callback)
    : GuiUnitBase(id)
    , virtualCode_(virtualCode)
    , keyboardModifiers_(keyboardModifiers)
    , callback_(callback)
{
}

GuiAcceleratorUnit::GuiAcceleratorUnit(const GuiUnitBase* owner, AcceleratorTable::KEY_VIRTUAL_CODE virtualCode,
    Qt::KeyboardModifiers keyboardModifiers, const System::DynamicDelegate& callback)
    : GuiAcceleratorUnit(IdFromOwner(owner), virtualCode, keyboardModifiers, callback)
{
}

QVariant GuiAcceleratorUnit::ExecuteVariant(const QList<QVariant>& args)
{
    return Private::CallVariant(callback_, args);
}

QScriptValue GuiAcceleratorUnit::ExecuteScriptable(const QScriptValue args)
{
    return Private::CallScriptable(callback_, args);
}

QScriptValue GuiAcceleratorUnit::ExecuteScriptable(const QList<QScriptValue>& args)
{
    return Private::CallScriptable(callback_, args);
}

void AddAccelerators(const QString& path, Acceleratorable* target)
{
    if (TOVIK_ALARM_IF(target == NULL))
        return;
    GuiUnitsTreeNode& node = GuiUnitsTree::Root()[path][QStringLiteral("Accelerators")];
    for (GuiUnitBase* unit : node.GetChildUnits()) {
        if (auto* accelerator = dynamic_cast<GuiAcceleratorUnit*>(unit))
            target->SetAccelerator(accelerator->GetVirtualCode(), accelerator->GetKeyboardModifiers(),
                accelerator->GetNode().GetNodePath());
    }
}

}
}
