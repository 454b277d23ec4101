/*
 * Passes the id to the base and adds nothing else.
 */
#include "GuiUnits/EmptyWidgetableUnit.h"

namespace Tovik {
namespace GuiUnits {

EmptyWidgetableUnit::EmptyWidgetableUnit(const QString& id)
    : GuiUnitBase(id)
{
}

}
}
