#pragma once

#include "Localization/Language.h"

#include <QString>
#include <QStringList>

class QIcon;
class QWidget;

namespace Tovik {

namespace GUI {
class VozidForm;
}
namespace Localization {
class LocalizationManager;
}

// The application object's calls into the client's UI base (the operator library's table, its
// catalogues, the usage counters and the base form), in one place.
class UiBaseLink
{
public:
    // Loads the operator library; false when its table is not whole.
    static bool LoadExtension();
    static bool IsExtensionLoaded();
    static void CreateCatalogues(Localization::LANGUAGE language);
    static void InitializeExtension(const QString& storageDirectory, bool developerExtras);
    static void DeinitializeExtension();

    static void ResetTexts(Localization::LANGUAGE language);
    // The client's text catalogue; null while the operator library is not loaded.
    static Localization::LocalizationManager* Texts();
    static Localization::LANGUAGE TextsLanguage();
    static void SetResourceLanguage(Localization::LANGUAGE language);
    static QIcon MainIcon();
    static QString ApplicationFontFamilyName();
    static QString StyleSheet();
    // Required, download progress, download complete, download error; empty without a catalogue.
    static QStringList FlashHtmlPages();

    static void CreateStatistics(bool enabled);
    static bool IsStatisticsEnabled();
    static void StartStatistics(const QString& userInstallationId);
    static void StopStatistics();
    static void CountOpenFromShortcut();

    static void SetActiveFormHighlighted(bool value);
    static GUI::VozidForm* AsVozidForm(QWidget* widget);
};

}
