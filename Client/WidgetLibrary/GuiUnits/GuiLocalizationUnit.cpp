#include "GuiUnits/GuiLocalizationUnit.h"

#include "GuiUnits/Private/GuiLocalizationUnitImpl.h"
#include "System/Assert.h"

namespace Tovik {
namespace GuiUnits {

GuiLocalizationUnit::GuiLocalizationUnit(const QString& id, const QString& textId)
    : GuiUnitBase(id)
{
    SetId(textId);
}

GuiLocalizationUnit::~GuiLocalizationUnit() = default;

void GuiLocalizationUnit::SetId(const QString& textId)
{
    unitImpl_.reset(new Private::GuiLocalizationUnitImpl(textId));
}

void GuiLocalizationUnit::SetId(const QString& textId, const QString& argument)
{
    unitImpl_.reset(new Private::GuiLocalizationUnitArgumentImpl(textId, argument));
}

void GuiLocalizationUnit::SetId(const QString& textId, int argument) { SetId(textId, QString::number(argument)); }

QString GuiLocalizationUnit::GetText() const
{
    if (TOVIK_ALARM_IF(unitImpl_.isNull()))
        return QString();
    return unitImpl_->GetText();
}

}
}
