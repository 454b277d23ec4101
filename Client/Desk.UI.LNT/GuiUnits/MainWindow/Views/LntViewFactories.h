#pragma once

#include <QString>

namespace Tovik {
namespace GuiUnits {
class GuiUnitBase;
namespace MainWindow {
namespace Views {

// The maker of the operator view with that id, or null while that view is not built.
GuiUnitBase* (*LntViewFactory(const QString& viewId))(const QString& id, bool detailedWindow);

}
}
}
}
