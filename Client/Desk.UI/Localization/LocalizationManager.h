#pragma once

#include "Localization/LocalizationManagerBase.h"
#include "Localization/LocalizationManagerTexts.h"
#include "Localization/LocalizationProperty.h"
#include "Localization/TextMembers.h"
#include "Network/NetworkTechnology.h"

#include <QString>

namespace Tovik {
namespace Localization {

// The client's texts. Each key K of the table has a LocalizationProperty entry registered right
// after it is constructed, the static GetKKey (protected) and GetKValue (private, the English
// default), the current text K() and the key as the registry holds it, GetId_K(). A language's
// catalogue derives from this one and replaces texts with a LocalizationPropertyReplacer per key.
// GUI thread only.
class LocalizationManager : public LocalizationManagerBase
{
public:
    explicit LocalizationManager(LANGUAGE language);
    // Copies share the source's texts entry by entry and register nothing.
    LocalizationManager(const LocalizationManager&) = default;
    LocalizationManager& operator=(const LocalizationManager&) = default;
    ~LocalizationManager() override;

    // Forwarders into the operator library, which owns the live catalogue: nothing happens (and
    // null comes back) when it is not loaded.
    static void ResetInstance(LANGUAGE language);
    static LocalizationManager* GetInstance();

    // The text of MonthNames_January to MonthNames_December for 1 to 12; empty for any other month.
    virtual const QString& GetMonthName(int month) const;
    virtual QString GetInvalidSignText();
    // Levels 0 and 1 share the first text; another level is reported and gives the empty text.
    virtual const QString& StatusTooltip_SignalQualityText(Network::SIGNAL_LEVEL level) const;

    TOVIK_TEXT_HELPERS
    TOVIK_CLIENT_TEXTS(TOVIK_TEXT)
};

}
}
