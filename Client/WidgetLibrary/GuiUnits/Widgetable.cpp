/*
 * Supplies the default GetWidget: null, unless a derived class overrides it.
 */
#include "GuiUnits/Widgetable.h"

namespace Tovik {
namespace GuiUnits {

QWidget* Widgetable::GetWidget() { return nullptr; }

}
}
