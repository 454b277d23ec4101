/*
 * Turns byte counts and the traffic sample date into the localized texts of the statistics tab.
 * The texts and the language come from the same localization manager, so units, numbers and dates
 * match.
 */
#include "Tabs/LntStatisticsTexts.h"

#include "Localization/LntLocalizationManager.h"

#include <cmath>

namespace Tovik {
namespace Network {
namespace GUI {

QString FormatLntBytes(qint64 bytes, const QString (&formats)[6], Localization::LANGUAGE language)
{
    using Localization::LanguageHelper;
    const qint64 kilo = 1024;
    // Integer division drops the remainder: 1535 bytes give 1, anything below 1024 gives 0.
    if (bytes <= 999 * kilo)
        return formats[0].arg(LanguageHelper::FormatNumber(double(bytes / kilo), 0, language));
    // 999 of a unit is the limit, so a figure never shows more than 999.00.
    qint64 limit = 999 * kilo * kilo;
    // Unit 1 is MB, and its shift of 10 * (1 + 1) = 20 bits divides by 1024 * 1024. One byte above
    // 999 KB, 1,022,977 bytes, lands here as 0.98.
    for (int unit = 1; unit < 5; ++unit) {
        if (bytes <= limit)
            return formats[unit].arg(
                LanguageHelper::FormatNumber(std::ldexp(double(bytes), -10 * (unit + 1)), 2, language));
        // The last limit (999 PB) is the largest that fits; one more step would overflow.
        if (unit < 4)
            limit *= kilo;
    }
    return formats[5].arg(LanguageHelper::FormatNumber(std::ldexp(double(bytes), -60), 2, language));
}

QString FormatLntStatisticsBytes(qint64 bytes)
{
    const Localization::LntLocalizationManager& texts = *Localization::LntLocalizationManager::GetInstance();
    const QString formats[6] = {texts.StatisticsTab_KilobytesFormatText(), texts.StatisticsTab_MegabytesFormatText(),
        texts.StatisticsTab_GigabytesFormatText(), texts.StatisticsTab_TerabyteFormatText(),
        texts.StatisticsTab_PetabyteFormatText(), texts.StatisticsTab_ExabyteFormatText()};
    return FormatLntBytes(bytes, formats, texts.GetLanguage());
}

LntPeriodCaptions MakeLntPeriodCaptions(const QDateTime& sampleDate)
{
    // The change to local time comes before the date is taken: 23:30 UTC on 31 January is already
    // February one hour further east.
    const QDate date = sampleDate.isValid() ? sampleDate.toLocalTime().date() : QDate(1, 1, 1);
    const Localization::LntLocalizationManager& texts = *Localization::LntLocalizationManager::GetInstance();
    // Padded to four digits, so the fallback date reads "0001".
    const QString year = QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
    LntPeriodCaptions captions;
    captions.day =
        texts.StatisticsTab_PerDayFormat().arg(Localization::LanguageHelper::FormatDate(date, texts.GetLanguage()));
    captions.month = texts.StatisticsTab_PerMonthFormat().arg(texts.GetMonthName(date.month()));
    captions.year = texts.StatisticsTab_PerYearFormat().arg(year);
    return captions;
}

}
}
}
