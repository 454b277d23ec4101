#pragma once

#include "AcceleratorTable.h"
#include "GuiUnits/Executable.h"
#include "GuiUnits/GuiUnitBase.h"
#include "System/DynamicDelegate.h"

namespace Tovik {

class Acceleratorable;

namespace GuiUnits {

// An action that carries a key combination; AddAccelerators binds it in windows.
class GuiAcceleratorUnit : public GuiUnitBase, public Executable
{
public:
    GuiAcceleratorUnit(const QString& id, AcceleratorTable::KEY_VIRTUAL_CODE virtualCode,
        Qt::KeyboardModifiers keyboardModifiers, const System::DynamicDelegate& callback);
    GuiAcceleratorUnit(const GuiUnitBase* owner, AcceleratorTable::KEY_VIRTUAL_CODE virtualCode,
        Qt::KeyboardModifiers keyboardModifiers, const System::DynamicDelegate& callback);

    const AcceleratorTable::KEY_VIRTUAL_CODE& GetVirtualCode() const { return virtualCode_; }
    const Qt::KeyboardModifiers& GetKeyboardModifiers() const { return keyboardModifiers_; }

    QVariant ExecuteVariant(const QList<QVariant>& args) override;
    QScriptValue ExecuteScriptable(const QScriptValue args) override;
    QScriptValue ExecuteScriptable(const QList<QScriptValue>& args) override;

private:
    AcceleratorTable::KEY_VIRTUAL_CODE virtualCode_;
    Qt::KeyboardModifiers keyboardModifiers_;
    System::DynamicDelegate callback_;
};

// Binds, in the target window, every accelerator unit under the node path + ".Accelerators" to
// its own node path; a later unit wins on an equal combination. Units placed later are not seen.
void AddAccelerators(const QString& path, Acceleratorable* target);

}
}
