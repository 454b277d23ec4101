#pragma once

#include "GuiUnits/GuiUnitBase.h"

#include <memory>

namespace Tovik {
namespace GuiUnits {

// A non-owning pointer to a unit that reads null once the unit is destroyed.
class GuiUnitPointer
{
public:
    GuiUnitPointer() = default;
    GuiUnitPointer(GuiUnitBase* unit)
        : self_(unit ? std::weak_ptr<GuiUnitBase*>(unit->self_) : std::weak_ptr<GuiUnitBase*>())
    {
    }

    GuiUnitBase* Get() const
    {
        const std::shared_ptr<GuiUnitBase*> self = self_.lock();
        return self ? *self : nullptr;
    }
    bool IsNull() const { return self_.expired(); }

private:
    std::weak_ptr<GuiUnitBase*> self_;
};

}
}
