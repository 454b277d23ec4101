/*
 * Reads the product's language and writes names, numbers and dates in it. The methods share one
 * rule: a value other than LANGUAGE_English is treated as Russian, and only GetLanguageName
 * reports an unknown one. UseQtTranslation alone keeps state, the translator it installed last, in
 * qtTranslation.
 */
#include "Localization/Language.h"

#include "System/Assert.h"
#include "System/Lock.h"
#include "System/Logger.h"
#include "System/Settings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QStringList>
#include <QTranslator>

namespace Tovik {
namespace Localization {

namespace {

// Qt's catalogue now installed in the application, if any (it goes with the application).
QPointer<QTranslator> qtTranslation;

}

// Differs from GetProductLanguage, which gives Russian when nothing is stored.
LANGUAGE LanguageHelper::GetDefaultLanguage() { return LANGUAGE_English; }

LANGUAGE LanguageHelper::GetProductLanguage()
{
    unsigned int value = 0;
    {
        System::Lock lock(System::Settings::SyncRoot);
        value = System::Settings::GetOverridableDword(QStringLiteral("Language"), 0);
    }
    // The fallback 0 is no enumerator, so it ends as Russian, as would a stored 7.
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

const char* LanguageHelper::DatePattern(LANGUAGE language)
{
    return language == LANGUAGE_English ? "%m/%d/%Y" : "%d.%m.%Y";
}

QString LanguageHelper::FormatDate(const QDate& date, LANGUAGE language)
{
    // Padding keeps the width fixed: 5 March 2026 gives "03/05/2026" in English and "05.03.2026"
    // in Russian.
    const QString day = QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0'));
    const QString month = QStringLiteral("%1").arg(date.month(), 2, 10, QLatin1Char('0'));
    const QString year = QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    return language == LANGUAGE_English ? QStringList{month, day, year}.join(QLatin1Char('/'))
                                        : QStringList{day, month, year}.join(QLatin1Char('.'));
}

bool LanguageHelper::UseQtTranslation(LANGUAGE language)
{
    // Deleting a translator takes it out of the application.
    delete qtTranslation.data();
    QCoreApplication* application = QCoreApplication::instance();
    if (application == nullptr)
        return false;
    // Qt's built-in texts are English, so removing the old translator is all that is needed.
    if (language == LANGUAGE_English)
        return true;
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(application);
    // The search goes from the full locale name to the shorter one: qtbase_ru_RU.qm, then
    // qtbase_ru.qm.
    if (!translator->load(GetLocale(language), QStringLiteral("qtbase"), QStringLiteral("_"), folder)) {
        TOVIK_LOG_WARN("LanguageHelper: no qtbase catalogue for " << GetLanguageName(language) << " in " << folder
                                                                  << "; Qt's own texts stay English");
        // The earlier translator is already gone, so a failure does not bring back the previous
        // language.
        delete translator;
        return false;
    }
    application->installTranslator(translator);
    qtTranslation = translator;
    return true;
}

}
}
