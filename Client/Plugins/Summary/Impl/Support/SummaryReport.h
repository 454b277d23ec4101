#pragma once

#include "System/DateTime.h"
#include "System/StringBuilder.h"
#include "System/TimeSpan.h"

#include <QMap>
#include <QString>
#include <QVariant>

namespace Tovik {
namespace Support {

// What one report is written from. Taken on the GUI thread, where "App.Properties" changes, so a
// run's worker reads a consistent copy instead of a unit that is being updated.
struct SummarySnapshot
{
    QMap<QString, QVariant> properties;
    System::DateTime now;
    // The operating system's version text, with the service-pack suffix when there is one.
    QString osVersion;
};

// The client's "App.Properties", the clock and the operating-system version, now (GUI thread).
SummarySnapshot TakeSummarySnapshot();
// The operating system's version, followed by " " and "CSDVersion" of the machine's version key
// when that value is set.
QString OperatingSystemVersionText();

// The numbered plain-text report; every line ends with CR LF.
void WriteSummary(System::StringBuilder& builder, const SummarySnapshot& snapshot);

// The text with the user information of every URL ("scheme://user:password@") and of every proxy
// variable ("..._proxy=user:password@") replaced by "***", so no credential leaves in a report.
QString HideCredentials(const QString& text);

// "hh:mm:ss" (at least two digits each, hours unbounded), "-" first for a negative span.
QString FormatDuration(const System::TimeSpan& span);
// Thousands groups separated by one space; a negative value is written plain, without groups.
QString FormatGroupedNumber(qint64 value);

}
}
