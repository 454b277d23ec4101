#pragma once

#include "AcceleratorTable.h"

class QKeyEvent;

// The Windows virtual-key code of a key event, as the accelerator tables compare it (the native
// key of these window systems is not one: under offscreen it is 0).
inline Tovik::AcceleratorTable::KEY_VIRTUAL_CODE VirtualKeyOf(const QKeyEvent* event)
{
    return Tovik::AcceleratorTable::GetVirtualCode(event);
}
