#pragma once

#include "Localization/LocalizationManagerBase.h"
#include "Localization/LocalizationProperty.h"

namespace Tovik {
namespace Localization {

// The program's texts in English; RussianLocalizationManager replaces what it translates.
class LocalizationManager : public LocalizationManagerBase
{
public:
    LocalizationManager();
    ~LocalizationManager() override;

    // Made on first call for the program's language and kept for the life of the process.
    static LocalizationManager* GetInstance();
    // Drops the catalogue, so the next GetInstance reads the language again (tests).
    static void DeleteInstance();

    LocalizationProperty TroubleshootForm_TitleText;
    LocalizationProperty LaunchButtonText;
    LocalizationProperty MainWindow_CloseButtonToolTip;
    LocalizationProperty MainWindow_TitileText;
    LocalizationProperty MainWindow_MessageText;
    LocalizationProperty MainWindow_NotTrustedText;
    LocalizationProperty MainWindow_NoActionsText;
    LocalizationProperty Elevation_DoneText;
    LocalizationProperty Elevation_RefusedText;
    LocalizationProperty Elevation_UnavailableText;
    LocalizationProperty Elevation_MissingText;
    LocalizationProperty Elevation_FailedText;

protected:
    explicit LocalizationManager(LANGUAGE language);
};

class RussianLocalizationManager : public LocalizationManager
{
public:
    RussianLocalizationManager();
};

}
}
