#pragma once

#include "System/Assert.h"

namespace Tovik {
namespace GuiUnits {
namespace Private {

// True when the caller runs on a thread other than the one of the application object; the unit
// tree has no locks, so every entry point reports such a call (TOVIK_ALARM_IF_OFF_GUI_THREAD).
bool IsOffGuiThread();

}
}
}

#define TOVIK_ALARM_IF_OFF_GUI_THREAD()                                                                                \
    ::Tovik::System::Assert::AlarmIfHelperFunction(::Tovik::GuiUnits::Private::IsOffGuiThread(),                       \
        QStringLiteral("IsOffGuiThread()"), TOVIK_SOURCE_FILE_NAME, __LINE__)
