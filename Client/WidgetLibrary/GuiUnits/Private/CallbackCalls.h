#pragma once

#include "System/DynamicDelegate.h"

#include <QList>
#include <QScriptValue>
#include <QVariant>

namespace Tovik {
namespace GuiUnits {
namespace Private {

// How the callback units run their callback: surplus arguments are ignored, script forms run in
// the engine of the registered scripting host (none registered: undefined, nothing called).
QVariant CallVariant(const System::DynamicDelegate& callback, const QList<QVariant>& args);
QScriptValue CallScriptable(const System::DynamicDelegate& callback, const QScriptValue& args);
QScriptValue CallScriptable(const System::DynamicDelegate& callback, const QList<QScriptValue>& args);

}
}
}
