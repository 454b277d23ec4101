#include "GuiUnits/MainWindow/Views/LntViewFactories.h"

namespace Tovik {
namespace GuiUnits {
namespace MainWindow {
namespace Views {

GuiUnitBase* (*LntViewFactory(const QString& viewId))(const QString& id, bool detailedWindow)
{
    Q_UNUSED(viewId);
    return nullptr;
}

}
}
}
}
