#include "GuiUnits/Private/GuiLocalizationUnitImpl.h"

#include "Localization/LocalizationManagerBase.h"

namespace Tovik {
namespace GuiUnits {
namespace Private {

GuiLocalizationUnitImplBase::~GuiLocalizationUnitImplBase() = default;

QString GuiLocalizationUnitImpl::GetText() const
{
    if (id_.isEmpty())
        return QString();
    return Localization::LocalizationManagerBase::LookupValue(id_);
}

QString GuiLocalizationUnitArgumentImpl::GetText() const
{
    if (id_.isEmpty())
        return QString();
    return Localization::LocalizationManagerBase::LookupValue(id_).arg(argument_);
}

}
}
}
