#pragma once

namespace Tovik {
namespace GuiUnits {
namespace Private {

// True when the caller runs on a thread other than the one of the application object; the unit
// tree has no locks, so every entry point reports such a call (TOVIK_ALARM_IF_OFF_GUI_THREAD).
bool IsOffGuiThread();

}
}
}

#define TOVIK_ALARM_IF_OFF_GUI_THREAD() TOVIK_ALARM_IF(::Tovik::GuiUnits::Private::IsOffGuiThread())
