/*
 * Holds the parts of the text catalogue that need code: access to the live instance through the
 * operator library's entry points, and the choice of a text by month number or signal level. The
 * choosing methods call the per-key getters, so they return whatever text the catalogue has for
 * that key at the time.
 */
#include "Localization/LocalizationManager.h"

#include "GuiExtensionsManager.h"
#include "System/Assert.h"

namespace Tovik {
namespace Localization {

LocalizationManager::LocalizationManager(LANGUAGE language)
    : LocalizationManagerBase(language)
{
}

LocalizationManager::~LocalizationManager() = default;

void LocalizationManager::ResetInstance(LANGUAGE language)
{
    // The entry is looked up on each call and not kept, so a call depends only on what is
    // available at that moment.
    if (auto reset = GuiExtensionsManager::Entry(&GuiExtensionsManager::ResetVozidLocalizationManager))
        reset(language);
}

LocalizationManager* LocalizationManager::GetInstance()
{
    auto get = GuiExtensionsManager::Entry(&GuiExtensionsManager::GetVozidLocalizationManager);
    return get ? get() : nullptr;
}

const QString& LocalizationManager::GetMonthName(int month) const
{
    switch (month) {
    case 1:
        return MonthNames_January();
    case 2:
        return MonthNames_February();
    case 3:
        return MonthNames_March();
    case 4:
        return MonthNames_April();
    case 5:
        return MonthNames_May();
    case 6:
        return MonthNames_June();
    case 7:
        return MonthNames_July();
    case 8:
        return MonthNames_August();
    case 9:
        return MonthNames_September();
    case 10:
        return MonthNames_October();
    case 11:
        return MonthNames_November();
    case 12:
        return MonthNames_December();
    default:
        // The method returns a reference, so this has to be an object that outlives the call; a
        // QString made here would leave the caller with a dangling reference. Months count from 1,
        // so 0 and 13 both end here.
        return EMPTY_STRING;
    }
}

QString LocalizationManager::GetInvalidSignText() { return QString(QChar(0x2014)); }

const QString& LocalizationManager::StatusTooltip_SignalQualityText(Network::SIGNAL_LEVEL level) const
{
    // Without a default label the compiler can warn when a new level is added and not handled
    // here.
    switch (level) {
    case Network::SIGNAL_LEVEL_0:
    case Network::SIGNAL_LEVEL_1:
        return StatusTooltip_SignalQualityText_1();
    case Network::SIGNAL_LEVEL_2:
        return StatusTooltip_SignalQualityText_2();
    case Network::SIGNAL_LEVEL_3:
        return StatusTooltip_SignalQualityText_3();
    case Network::SIGNAL_LEVEL_4:
        return StatusTooltip_SignalQualityText_4();
    case Network::SIGNAL_LEVEL_5:
        return StatusTooltip_SignalQualityText_5();
    }
    TOVIK_UNEXPECTED_SWITCH_VALUE(level);
    return EMPTY_STRING;
}

}
}
