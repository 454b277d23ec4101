#include "Localization/Language.h"

#include "System/Assert.h"
#include "System/Lock.h"
#include "System/Settings.h"

namespace Tovik {
namespace Localization {

LANGUAGE LanguageHelper::GetDefaultLanguage() { return LANGUAGE_English; }

LANGUAGE LanguageHelper::GetProductLanguage()
{
    unsigned int value = 0;
    {
        System::Lock lock(System::Settings::SyncRoot);
        value = System::Settings::GetOverridableDword(QStringLiteral("Language"), 0);
    }
    return value == LANGUAGE_English ? LANGUAGE_English : LANGUAGE_Russian;
}

QString LanguageHelper::GetLanguageName(LANGUAGE language)
{
    switch (language) {
    case LANGUAGE_English:
        return QStringLiteral("en_US");
    case LANGUAGE_Russian:
        return QStringLiteral("ru_RU");
    }
    TOVIK_UNEXPECTED_SWITCH_VALUE(language);
    return QStringLiteral("ru_RU");
}

QLocale LanguageHelper::GetLocale(LANGUAGE language)
{
    return language == LANGUAGE_English ? QLocale(QLocale::English, QLocale::UnitedStates)
                                        : QLocale(QLocale::Russian, QLocale::Russia);
}

QString LanguageHelper::FormatNumber(double value, int decimals, LANGUAGE language)
{
    return GetLocale(language).toString(value, 'f', decimals);
}

}
}
