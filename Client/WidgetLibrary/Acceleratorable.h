#pragma once

#include "AcceleratorTable.h"

#include <QString>

class QKeyEvent;

namespace Tovik {

// The accelerator table of a window, with the two texts every handler it runs receives (the
// client's dialogs give their form unit's node path and an empty text).
class Acceleratorable
{
public:
    Acceleratorable(const QString& first, const QString& second);
    Acceleratorable(const Acceleratorable&) = default;
    Acceleratorable& operator=(const Acceleratorable&) = default;
    virtual ~Acceleratorable();

    void SetAccelerator(
        AcceleratorTable::KEY_VIRTUAL_CODE virtualKey, Qt::KeyboardModifiers modifiers, const QString& handlerPath);
    void RemoveAccelerator(AcceleratorTable::KEY_VIRTUAL_CODE virtualKey, Qt::KeyboardModifiers modifiers);

protected:
    // For the window's key events: runs the bound handler, true when there is one. The event is
    // neither accepted nor ignored here.
    bool ProcessAccelerator(QKeyEvent* event);

private:
    AcceleratorTable table_;
    QString first_;
    QString second_;
};

}
