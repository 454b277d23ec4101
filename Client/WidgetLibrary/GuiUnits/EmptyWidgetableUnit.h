#pragma once

#include "GuiUnits/GuiUnitBase.h"
#include "GuiUnits/Widgetable.h"

namespace Tovik {
namespace GuiUnits {

// A unit that is Widgetable but has no widget.
class EmptyWidgetableUnit : public GuiUnitBase, public Widgetable
{
public:
    explicit EmptyWidgetableUnit(const QString& id);
};

}
}
