#pragma once

#include "GuiUnits/GuiPropertiesUnit.h"
#include "GuiUnits/GuiUnitsTree.h"
#include "GuiUnits/GuiUnitsTreeNode.h"

namespace Tovik {
namespace Communication {

// The properties unit the mirrors write to. Null before the tree exists or when the node holds
// another kind of unit: nothing is written then.
inline GuiUnits::GuiPropertiesUnit* PropertiesAt(const char* path)
{
    if (GuiUnits::GuiUnitsTree::GetInstance() == nullptr)
        return nullptr;
    return GuiUnits::GuiUnitsTree::Root()[QLatin1String(path)].GetUnitAs<GuiUnits::GuiPropertiesUnit>();
}

}
}
