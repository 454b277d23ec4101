#include "System/DateTime.h"

#include "Communication/ProtocolMessage.h"
#include "System/Assert.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <mutex>
#include <string>

namespace Tovik {
namespace System {

namespace {
// Variant-based callers (scripts, dynamic delegates) pass times as QDateTime.
const bool kConvertersRegistered = [] {
    QMetaType::registerConverter<DateTime, QDateTime>(
        [](const DateTime& value) { return static_cast<QDateTime>(value); });
    QMetaType::registerConverter<QDateTime, DateTime>([](const QDateTime& value) { return DateTime(value); });
    return true;
}();
}

const DateTime DateTime::MinValue(DateTime::kMinValueSeconds);

namespace {

// 3000-12-31 23:59:59 UTC: the last second the run time's 64-bit time functions convert.
const long long kMaxConvertible = 32535215999LL;

bool IsConvertible(long long value) { return value >= 0 && value <= kMaxConvertible; }

// tzset() reads the zone file again on every call while TZ is unset, which made it the largest
// cost of a local conversion. Then it runs at most once a second, so a new zone file is still
// seen. With TZ set it always runs: the C library itself skips the work for an unchanged TZ, and
// another caller of tzset() may have left a different zone in place.
std::mutex zoneLock;
bool zoneKnown = false;
bool zoneFromEnvironment = false;
std::chrono::steady_clock::time_point zoneChecked;

void RefreshZone()
{
    const char* tz = std::getenv("TZ");
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> guard(zoneLock);
    if (zoneKnown && !tz && !zoneFromEnvironment && now - zoneChecked < std::chrono::seconds(1))
        return;
    tzset();
    zoneKnown = true;
    zoneFromEnvironment = tz != nullptr;
    zoneChecked = now;
}

// Local wall-clock fields to a time, like mktime with tm_isdst = -1 but without its tzset():
// the fields read as UTC, moved by the zone's offset at that time; a time that the clock skipped
// counts with the offset from before the change.
bool LocalFieldsToTime(struct tm fields, time_t* result)
{
    fields.tm_isdst = 0;
    const time_t asUtc = timegm(&fields);
    if (asUtc == static_cast<time_t>(-1) && fields.tm_year != 69)
        return false;
    auto offsetAt = [](time_t t, long* offset) {
        struct tm local;
        if (!localtime_r(&t, &local))
            return false;
        *offset = local.tm_gmtoff;
        return true;
    };
    long first = 0, second = 0, third = 0;
    if (!offsetAt(asUtc, &first))
        return false;
    const time_t guess = asUtc - first;
    if (!offsetAt(guess, &second))
        return false;
    const time_t better = asUtc - second;
    if (!offsetAt(better, &third))
        return false;
    *result = third == second ? better : guess;
    return true;
}

}

DateTime::DateTime(bool local, int year, int month, int day, int hour, int minute, int second)
    : value_(kMinValueSeconds)
{
    struct tm fields = {};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    value_ = FromFields(local, fields).value_;
}

namespace {

// The zone's offset at a convertible time.
long LocalOffset(long long value)
{
    RefreshZone();
    const time_t t = static_cast<time_t>(value);
    struct tm local;
    return localtime_r(&t, &local) ? local.tm_gmtoff : 0;
}

}

DateTime::DateTime(const QDateTime& value)
    : value_(kMinValueSeconds)
{
    if (value.isNull())
        return;
    value_ = value.toMSecsSinceEpoch() / 1000;
}

// Qt works out a local QDateTime with a zone look-up of its own (a stat of the zone file each time
// while TZ is unset), on making it and again on every read of its instant. A QDateTime fixed at
// the zone's offset for that instant shows the same local date and time and costs neither.
DateTime::operator QDateTime() const
{
    long long msecs = 0;
    if (__builtin_mul_overflow(value_, 1000LL, &msecs))
        return QDateTime();
    if (!IsConvertible(value_)) {
        QDateTime result;
        result.setMSecsSinceEpoch(msecs);
        return result;
    }
    return QDateTime::fromMSecsSinceEpoch(msecs, Qt::OffsetFromUTC, int(LocalOffset(value_)));
}

DateTime DateTime::Now() { return DateTime(static_cast<long long>(std::time(nullptr))); }

bool DateTime::IsLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// Like the run time's conversion: outside its range every field is -1 and the error is reported.
void DateTime::ToFields(bool local, struct tm& fields) const
{
    int err = 0;
    const time_t value = static_cast<time_t>(value_);
    if (!IsConvertible(value_)) {
        err = EINVAL;
    } else if (local) {
        RefreshZone();
        if (!localtime_r(&value, &fields))
            err = EINVAL;
    } else if (!gmtime_r(&value, &fields)) {
        err = EINVAL;
    }
    if (err != 0) {
        fields = {};
        fields.tm_sec = fields.tm_min = fields.tm_hour = fields.tm_mday = fields.tm_mon = fields.tm_year =
            fields.tm_wday = fields.tm_yday = fields.tm_isdst = -1;
    }
    TOVIK_ALARM_IF_NOT_EQUAL(err, 0);
}

DateTime DateTime::FromFields(bool local, struct tm& fields)
{
    fields.tm_isdst = -1;
    time_t converted;
    if (local) {
        RefreshZone();
        if (!LocalFieldsToTime(fields, &converted))
            converted = static_cast<time_t>(-1);
    } else {
        converted = timegm(&fields);
    }
    const long long result = IsConvertible(converted) ? static_cast<long long>(converted) : -1;
    if (TOVIK_ALARM_IF(result == -1))
        return MinValue;
    return DateTime(result);
}

int DateTime::GetYear(bool local) const
{
    struct tm fields;
    ToFields(local, fields);
    return fields.tm_year + 1900;
}

int DateTime::GetMonth(bool local) const
{
    struct tm fields;
    ToFields(local, fields);
    return fields.tm_mon + 1;
}

int DateTime::GetDayOfMonth(bool local) const
{
    struct tm fields;
    ToFields(local, fields);
    return fields.tm_mday;
}

int DateTime::GetDayOfYear(bool local) const
{
    struct tm fields;
    ToFields(local, fields);
    return fields.tm_yday + 1;
}

Qt::DayOfWeek DateTime::GetDayOfWeek(bool local) const
{
    struct tm fields;
    ToFields(local, fields);
    return static_cast<Qt::DayOfWeek>(fields.tm_wday == 0 ? 7 : fields.tm_wday);
}

DateTime DateTime::GetDate(bool local) const
{
    struct tm fields;
    ToFields(local, fields);
    fields.tm_hour = fields.tm_min = fields.tm_sec = 0;
    return FromFields(local, fields);
}

TimeSpan DateTime::GetTime(bool local) const { return TimeSpan(Detail::WrappingSub(value_, GetDate(local).value_)); }

int DateTime::GetDaysDiff(bool local, const DateTime& other) const
{
    if (value_ < other.value_)
        return -other.GetDaysDiff(local, *this);
    struct tm a, b;
    ToFields(local, a);
    other.ToFields(local, b);
    int days = a.tm_yday - b.tm_yday;
    for (int year = b.tm_year + 1900; year < a.tm_year + 1900; ++year)
        days += IsLeapYear(year) ? 366 : 365;
    const int timeA = a.tm_hour * 3600 + a.tm_min * 60 + a.tm_sec;
    const int timeB = b.tm_hour * 3600 + b.tm_min * 60 + b.tm_sec;
    return timeA < timeB ? days - 1 : days;
}

DateTime DateTime::AddToField(bool local, int ::tm::*field, int amount) const
{
    struct tm fields;
    ToFields(local, fields);
    fields.*field += amount;
    return FromFields(local, fields);
}

DateTime DateTime::AddDays(bool local, int count) const { return AddToField(local, &tm::tm_mday, count); }
DateTime DateTime::AddWeeks(bool local, int count) const { return AddToField(local, &tm::tm_mday, 7 * count); }
DateTime DateTime::AddMonths(bool local, int count) const { return AddToField(local, &tm::tm_mon, count); }
DateTime DateTime::AddYears(bool local, int count) const { return AddToField(local, &tm::tm_year, count); }
DateTime DateTime::SubDays(bool local, int count) const { return AddToField(local, &tm::tm_mday, -count); }
DateTime DateTime::SubWeeks(bool local, int count) const { return AddToField(local, &tm::tm_mday, -7 * count); }
DateTime DateTime::SubMonths(bool local, int count) const { return AddToField(local, &tm::tm_mon, -count); }
DateTime DateTime::SubYears(bool local, int count) const { return AddToField(local, &tm::tm_year, -count); }

DateTime DateTime::SetTime(bool local, const TimeSpan& timeOfDay) const
{
    const long long seconds = timeOfDay.GetTotalSeconds();
    struct tm fields;
    ToFields(local, fields);
    fields.tm_hour = static_cast<int>(seconds / 3600);
    fields.tm_min = static_cast<int>(seconds / 60 - (seconds / 3600) * 60);
    fields.tm_sec = static_cast<int>(seconds % 60);
    return FromFields(local, fields);
}

DateTime DateTime::operator+(const TimeSpan& span) const
{
    return DateTime(Detail::WrappingAdd(value_, span.GetTotalSeconds()));
}

DateTime DateTime::operator-(const TimeSpan& span) const
{
    return DateTime(Detail::WrappingSub(value_, span.GetTotalSeconds()));
}

DateTime& DateTime::operator+=(const TimeSpan& span)
{
    value_ = Detail::WrappingAdd(value_, span.GetTotalSeconds());
    return *this;
}

DateTime& DateTime::operator-=(const TimeSpan& span)
{
    value_ = Detail::WrappingSub(value_, span.GetTotalSeconds());
    return *this;
}

TimeSpan DateTime::operator-(const DateTime& other) const
{
    return TimeSpan(Detail::WrappingSub(value_, other.value_));
}

QString DateTime::Format(bool local, const char* pattern) const
{
    if (!pattern)
        return QString();
    struct tm fields;
    ToFields(local, fields);
    char text[64];
    if (strftime(text, sizeof(text), pattern, &fields) == 0)
        return QString();
    return QString(text);
}

QString DateTime::FormatIsoDate(bool local) const { return Format(local, "%Y-%m-%d"); }

QString DateTime::FormatIso(bool local) const
{
    if (!local)
        return Format(false, "%Y-%m-%dT%H:%M:%S.0000000Z");
    RefreshZone();
    // Seconds west of UTC of the standard time: daylight saving is deliberately left out.
    const long west = timezone;
    const long offset = west < 0 ? -west : west;
    const QChar sign = west < 0 ? QLatin1Char('+') : QLatin1Char('-');
    return Format(true, "%Y-%m-%dT%H:%M:%S.0000000") + sign
        + QString::number(offset / 3600).rightJustified(2, QLatin1Char('0')) + QLatin1Char(':')
        + QString::number((offset % 3600) / 60).rightJustified(2, QLatin1Char('0'));
}

bool DateTime::TryParseIsoDate(const QString& text, bool local, DateTime& result)
{
    const QByteArray bytes = text.toLatin1();
    int year = 0, month = 0, day = 0;
    if (std::sscanf(bytes.constData(), "%d-%d-%d", &year, &month, &day) == 3 && year >= 1900 && year <= 9999
        && month >= 1 && month <= 12) {
        result = DateTime(local, year, month, day, 0, 0, 0);
        return true;
    }
    result = MinValue;
    return false;
}

Communication::ProtocolMessage& DateTime::Serialize(Communication::ProtocolMessage& message, const DateTime& value)
{
    return message << qint64(value.value_);
}

Communication::ProtocolMessage& DateTime::Deserialize(Communication::ProtocolMessage& message, DateTime& value)
{
    qint64 seconds = 0;
    message >> seconds;
    if (seconds < kMinValueSeconds)
        throw Communication::SerializationException();
    value.value_ = seconds;
    return message;
}

Communication::ProtocolMessage& operator<<(Communication::ProtocolMessage& message, const DateTime& value)
{
    return DateTime::Serialize(message, value);
}

Communication::ProtocolMessage& operator>>(Communication::ProtocolMessage& message, DateTime& value)
{
    return DateTime::Deserialize(message, value);
}

}
}
