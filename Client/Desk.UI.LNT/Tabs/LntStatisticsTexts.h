#pragma once

#include "Localization/Language.h"

#include <QDateTime>
#include <QString>
#include <QtGlobal>

namespace Tovik {
namespace Network {
namespace GUI {

// A byte count as the operator tabs show it: KB up to 999 KB (whole, truncated toward zero), then
// MB, GB, TB, PB with two decimals, each up to 999 of its unit, then EB. `formats` are the six
// "%1" texts from KB to EB; the figure is written as the texts' language writes numbers.
QString FormatLntBytes(qint64 bytes, const QString (&formats)[6], Localization::LANGUAGE language);
// With the statistics tab's texts of the current catalogue.
QString FormatLntStatisticsBytes(qint64 bytes);

// The statistics tab's period captions for the date of the traffic figures, in local time; an
// invalid date counts as the first day of year 1.
struct LntPeriodCaptions
{
    QString day;
    QString month;
    QString year;
};
LntPeriodCaptions MakeLntPeriodCaptions(const QDateTime& sampleDate);

}
}
}
