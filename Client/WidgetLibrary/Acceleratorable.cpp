#include "Acceleratorable.h"

#include <QKeyEvent>

namespace Tovik {

Acceleratorable::Acceleratorable(const QString& first, const QString& second)
    : first_(first)
    , second_(second)
{
}

Acceleratorable::~Acceleratorable() = default;

void Acceleratorable::SetAccelerator(
    AcceleratorTable::KEY_VIRTUAL_CODE virtualKey, Qt::KeyboardModifiers modifiers, const QString& handlerPath)
{
    table_.setHandler(virtualKey, modifiers, handlerPath);
}

void Acceleratorable::RemoveAccelerator(AcceleratorTable::KEY_VIRTUAL_CODE virtualKey, Qt::KeyboardModifiers modifiers)
{
    table_.removeHandler(virtualKey, modifiers);
}

bool Acceleratorable::ProcessAccelerator(QKeyEvent* event)
{
    return table_.invokeHandler(AcceleratorTable::GetVirtualCode(event), event->modifiers(), first_, second_);
}

}
