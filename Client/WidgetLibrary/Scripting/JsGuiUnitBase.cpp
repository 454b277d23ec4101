/*
 * Passes a script's reads of the unit's id and order hints, and its setOrder call, straight to the
 * unit; nothing is copied here, so scripts get current values.
 */
#include "Scripting/JsGuiUnitBase.h"

#include "GuiUnits/GuiUnitBase.h"

namespace Tovik {
namespace Scripting {

JsGuiUnitBase::JsGuiUnitBase(GuiUnits::GuiUnitBase* unit)
    : unit_(unit)
{
}

JsGuiUnitBase::~JsGuiUnitBase() = default;

QString JsGuiUnitBase::id() const { return unit_->GetId(); }

QString JsGuiUnitBase::insertBefore() const { return unit_->GetInsertBefore(); }

QString JsGuiUnitBase::insertAfter() const { return unit_->GetInsertAfter(); }

void JsGuiUnitBase::setOrder(const QString& insertAfter, const QString& insertBefore)
{
    unit_->SetOrder(insertAfter, insertBefore);
}

}
}
