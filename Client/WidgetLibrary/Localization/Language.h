#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

namespace Tovik {
namespace Localization {

// Passed between the client's libraries as a 32-bit integer.
enum LANGUAGE : int
{
    LANGUAGE_English = 1,
    LANGUAGE_Russian = 2,
};

class LanguageHelper
{
public:
    static LANGUAGE GetDefaultLanguage();
    // The language of the whole product, the client and its helper programs alike: the stored
    // "Language" setting (the user's over the machine's), and Russian, which the client starts in,
    // while no choice is stored.
    static LANGUAGE GetProductLanguage();
    // "en_US", "ru_RU"; an unknown value is reported and gives "ru_RU".
    static QString GetLanguageName(LANGUAGE language);
    // Numbers as the language writes them ("100 000" in Russian, "100,000" in English).
    static QLocale GetLocale(LANGUAGE language);
    // A number shown to the user, with that many decimals, as the language writes it ("1 907,35"
    // in Russian, "1,907.35" in English). Numbers stored or sent keep the C form.
    static QString FormatNumber(double value, int decimals, LANGUAGE language);
    // A day as the language writes it: "31.12.2026" in Russian, "12/31/2026" in English. The
    // pattern is System::DateTime::Format's (strftime's).
    static const char* DatePattern(LANGUAGE language);
    static QString FormatDate(const QDate& date, LANGUAGE language);
    // Qt's own texts (a line edit's context menu, standard buttons) in the language, from Qt's
    // catalogue (qtbase_ru.qm of Debian's qttranslations5-l10n), in place of the one used before.
    // False when the catalogue is missing: those texts then stay English, as Qt writes them.
    static bool UseQtTranslation(LANGUAGE language);
};

}
}
