/*
 * Checks points in time, time spans and their calendar arithmetic, with most tests repeated in
 * three time zones. The fixture switches TZ before each of these tests and restores it afterwards,
 * so a test can build a value in UTC and subtract the zone's offset to get the expected local one.
 * The flag passed to most calls chooses local time (true) or UTC (false). Calendar conversions
 * that leave the supported range are expected to give MinValue instead of throwing. Spans,
 * serialization and a change of zone in mid-run are tested without the fixture.
 */
#include "Communication/ProtocolMessage.h"
#include "System/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace Tovik::System;
using Tovik::Communication::ProtocolMessage;
using Tovik::Communication::SerializationException;

namespace {

const long long kHour = 3600;
const long long kDay = 24 * kHour;

// Offsets are seconds east of UTC, so UTC is local time minus the offset: 14:03:09 in Moscow in
// May 2013 is 14:03:09 less four hours, or 10:03:09 UTC.
struct Zone
{
    const char* name;
    const char* tz;
    long long eastMay2013;   // offset of local time in May 2013
    long long eastMarch2013; // offset on 2013-03-09, before the US change to summer time
    long long eastMarch10;   // offset on 2013-03-10 at noon
    long long eastJan1970;
    const char* isoSuffix; // standard offset, whatever the daylight-saving state
};

// New York is the only entry whose two March offsets differ, so it alone exercises the change to
// summer time. Moscow and New York lie on opposite sides of UTC, which matters for the dates
// around 1 January 1970.
const Zone kZones[] = {
    {"Utc", "UTC", 0, 0, 0, 0, "-00:00"},
    {"Moscow", "Europe/Moscow", 4 * kHour, 4 * kHour, 4 * kHour, 3 * kHour, "+03:00"},
    {"NewYork", "America/New_York", -4 * kHour, -5 * kHour, -4 * kHour, -5 * kHour, "-05:00"},
};

// GoogleTest finds this overload through the namespace of Zone and names the zone in failure
// messages; otherwise it would print the raw bytes of the struct.
void PrintTo(const Zone& zone, std::ostream* os) { *os << zone.tz; }

// Every test runs in each zone: calendar work in UTC must not depend on the machine's zone, and
// local work must follow it.
class DateTimeTest : public ::testing::TestWithParam<Zone>
{
protected:
    void SetUp() override
    {
        const char* old = std::getenv("TZ");
        // Keeps an unset variable apart from a set one, so that TearDown can remove TZ again
        // instead of leaving one behind.
        hadTz_ = old != nullptr;
        if (hadTz_)
            oldTz_ = old;
        // The old text has to be copied before this call, because the pointer from getenv need not
        // stay valid once the variable is changed.
        setenv("TZ", GetParam().tz, 1);
        tzset();
    }
    void TearDown() override
    {
        if (hadTz_)
            setenv("TZ", oldTz_.c_str(), 1);
        else
            unsetenv("TZ");
        // The C library has to reread TZ here, or the last test's zone could stay in force for
        // tests that follow.
        tzset();
    }

    static DateTime Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0)
    {
        return DateTime(false, y, mo, d, h, mi, s);
    }

private:
    bool hadTz_ = false;
    std::string oldTz_;
};

// The test suffix comes from name and not from tz, because GoogleTest accepts only letters, digits
// and underscores there, and "Europe/Moscow" has a slash.
INSTANTIATE_TEST_SUITE_P(Zones, DateTimeTest, ::testing::ValuesIn(kZones),
    [](const ::testing::TestParamInfo<Zone>& zone) { return std::string(zone.param.name); });

TEST_P(DateTimeTest, MinValueIsDefaultAndFailedConversions)
{
    // Three days and one second after the epoch: 3 * 86400 + 1.
    EXPECT_EQ(DateTime::MinValue.GetValue(), 259201);
    EXPECT_EQ(DateTime(), DateTime::MinValue);
    EXPECT_EQ(DateTime::MinValue.FormatIso(false), QString("1970-01-04T00:00:01.0000000Z"));
    EXPECT_EQ(DateTime(QDateTime()), DateTime::MinValue);

    // Calendar fields are accepted from the start of 1970 to the end of 3000, and one second
    // outside either end gives 259201. MinValue is therefore a marker and not the smallest value:
    // 1 January 1970 converts to 0, which is below it.
    struct
    {
        int y, mo, d, h, mi, s;
        long long value;
    } cases[] = {
        {1969, 12, 31, 0, 0, 0, 259201}, {1969, 12, 31, 23, 59, 59, 259201}, {1970, 1, 1, 0, 0, 0, 0},
        {3000, 12, 31, 23, 59, 59, 32535215999LL}, {3001, 1, 1, 0, 0, 0, 259201}, {2013, 5, 17, 10, 3, 9, 1368784989},
        {2013, 2, 29, 0, 0, 0, 1362096000},   // normalised to 1 March
        {2013, 12, 31, 25, 0, 0, 1388538000}, // hour 25 rolls into the next year
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utc(c.y, c.mo, c.d, c.h, c.mi, c.s).GetValue(), c.value) << c.y << "-" << c.mo << "-" << c.d;
}

TEST_P(DateTimeTest, UtcFieldsAndDayOfWeek)
{
    const DateTime t(1368784989); // 2013-05-17 10:03:09 UTC, a Friday
    EXPECT_EQ(t.GetYear(false), 2013);
    EXPECT_EQ(t.GetMonth(false), 5);
    EXPECT_EQ(t.GetDayOfMonth(false), 17);
    // Days of the year count from 1: 31 + 28 + 31 + 30 + 17 = 137.
    EXPECT_EQ(t.GetDayOfYear(false), 137);
    EXPECT_EQ(t.GetDayOfWeek(false), Qt::Friday);
    EXPECT_EQ(t.GetDate(false), Utc(2013, 5, 17));
    EXPECT_EQ(t.GetTime(false), TimeSpan(10, 3, 9));
    // Sunday is the day worth checking by itself, since the C library numbers it 0 and Qt numbers
    // it 7.
    EXPECT_EQ(Utc(2013, 5, 19).GetDayOfWeek(false), Qt::Sunday);
    EXPECT_EQ(Utc(2013, 5, 20).GetDayOfWeek(false), Qt::Monday);
    EXPECT_EQ(Utc(2012, 12, 31).GetDayOfYear(false), 366);
    EXPECT_EQ(DateTime(32535215999LL).GetYear(false), 3000);
}

TEST_P(DateTimeTest, CalendarArithmeticNormalises)
{
    // Months and years are added to the calendar field first and the date is normalised
    // afterwards, not clamped to the end of the month. 31 January plus one month is 31 February,
    // which becomes 3 March in 2013 and 2 March in the leap year 2012. Going back works the same
    // way, so 31 March 2013 minus one month is also 3 March.
    struct
    {
        const char* name;
        DateTime result;
        DateTime expected;
    } cases[] = {
        {"31 Jan + 1 month", Utc(2013, 1, 31, 12, 34, 56).AddMonths(false, 1), Utc(2013, 3, 3, 12, 34, 56)},
        {"31 Jan + 1 month, leap", Utc(2012, 1, 31).AddMonths(false, 1), Utc(2012, 3, 2)},
        {"29 Feb + 1 year", Utc(2012, 2, 29, 8).AddYears(false, 1), Utc(2013, 3, 1, 8)},
        {"29 Feb - 4 years", Utc(2012, 2, 29).SubYears(false, 4), Utc(2008, 2, 29)},
        {"31 Mar - 1 month", Utc(2013, 3, 31).SubMonths(false, 1), Utc(2013, 3, 3)},
        {"Dec + 1 month", Utc(2013, 12, 15).AddMonths(false, 1), Utc(2014, 1, 15)},
        {"Jan - 13 months", Utc(2013, 1, 15).SubMonths(false, 13), Utc(2011, 12, 15)},
        {"days over year end", Utc(2012, 12, 31, 23).AddDays(false, 1), Utc(2013, 1, 1, 23)},
        {"days back over leap day", Utc(2012, 3, 1).SubDays(false, 1), Utc(2012, 2, 29)},
        {"weeks", Utc(2013, 5, 17).AddWeeks(false, 2), Utc(2013, 5, 31)},
        {"weeks back", Utc(2013, 5, 17).SubWeeks(false, 3), Utc(2013, 4, 26)},
        {"time of day", Utc(2013, 5, 17, 10).SetTime(false, TimeSpan(1, 2, 3)), Utc(2013, 5, 17, 1, 2, 3)},
        {"time of day past midnight", Utc(2013, 5, 17).SetTime(false, TimeSpan(25, 0, 0)), Utc(2013, 5, 18, 1)},
        {"before the range", Utc(1970, 1, 2).SubDays(false, 2), DateTime::MinValue},
        {"after the range", Utc(3000, 12, 31).AddDays(false, 1), DateTime::MinValue},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.result.GetValue(), c.expected.GetValue()) << c.name;
}

TEST_P(DateTimeTest, DaysDiffCountsWholeDaysAndIsAntisymmetric)
{
    // Counts full 24-hour periods, not midnights passed: from 23:00 to 01:00 the next day is 0
    // days, and from 01:00 to 23:00 the next day is 46 hours, so 1. The 731 case lies one hour
    // short of 732 days.
    struct
    {
        DateTime from, to;
        int days;
    } cases[] = {
        {Utc(2013, 5, 17, 23), Utc(2013, 5, 18, 1), 0},
        {Utc(2013, 5, 17, 1), Utc(2013, 5, 18, 23), 1},
        {Utc(2013, 5, 17, 1), Utc(2013, 5, 18, 1), 1},
        {Utc(2012, 1, 1), Utc(2013, 1, 1), 366},
        {Utc(2011, 12, 31, 12), Utc(2014, 1, 1, 11), 731},
        {Utc(2013, 5, 17), Utc(2013, 5, 17, 5), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.to.GetDaysDiff(false, c.from), c.days) << c.from.FormatIso(false).toStdString();
        // Swapping the ends must only change the sign, which requires rounding toward zero.
        // Rounding down would turn the five-hour case into -1 instead of 0.
        EXPECT_EQ(c.from.GetDaysDiff(false, c.to), -c.days) << c.from.FormatIso(false).toStdString();
    }
}

TEST_P(DateTimeTest, LocalFieldsFollowTheZone)
{
    const Zone& zone = GetParam();
    const DateTime local(true, 2013, 5, 17, 14, 3, 9);
    EXPECT_EQ(local.GetValue(), Utc(2013, 5, 17, 14, 3, 9).GetValue() - zone.eastMay2013);
    EXPECT_EQ(local.GetYear(true), 2013);
    EXPECT_EQ(local.GetMonth(true), 5);
    EXPECT_EQ(local.GetDayOfMonth(true), 17);
    EXPECT_EQ(local.GetTime(true), TimeSpan(14, 3, 9));
    EXPECT_EQ(local.Format(true, "%H:%M:%S"), QString("14:03:09"));
    EXPECT_EQ(local.FormatIso(true), QString("2013-05-17T14:03:09.0000000") + zone.isoSuffix);
    EXPECT_EQ(local.FormatIsoDate(true), QString("2013-05-17"));

    // 23:30 UTC on a Sunday is already Monday in Moscow.
    const DateTime lateSunday = Utc(2013, 5, 19, 23, 30);
    EXPECT_EQ(lateSunday.GetDayOfWeek(true), zone.eastMay2013 > 30 * 60 ? Qt::Monday : Qt::Sunday);
    // The local date is returned as the instant of local midnight. In Moscow that is 20 May 00:00
    // less four hours, or 19 May 20:00 UTC.
    EXPECT_EQ(lateSunday.GetDate(true).GetValue(),
        Utc(2013, 5, zone.eastMay2013 > 30 * 60 ? 20 : 19).GetValue() - zone.eastMay2013);
}

TEST_P(DateTimeTest, LocalTimesBefore1970Fail)
{
    const Zone& zone = GetParam();
    const DateTime epochLocal(true, 1970, 1, 1, 0, 0, 0);
    // East of UTC, local midnight of 1 January 1970 is still in 1969 in UTC.
    const long long utc = -zone.eastJan1970;
    // The range check applies to the UTC value. Moscow gives -10800 and so MinValue, while New
    // York gives 18000, which is valid.
    EXPECT_EQ(epochLocal.GetValue(), utc < 0 ? DateTime::MinValue.GetValue() : utc);
    // A local date in 1969 is accepted if its instant is not before the epoch: 23:00 in New York
    // is 04:00 UTC on 1 January 1970, or 18000 - 3600 = 14400.
    EXPECT_EQ(DateTime(true, 1969, 12, 31, 23, 0, 0),
        zone.eastJan1970 < -kHour ? DateTime(-zone.eastJan1970 - kHour) : DateTime::MinValue);
}

TEST_P(DateTimeTest, LocalDayStepsKeepWallClockOverDaylightSavingChange)
{
    const Zone& zone = GetParam();
    const DateTime before(true, 2013, 3, 9, 12, 0, 0);
    const DateTime after = before.AddDays(true, 1);
    EXPECT_EQ(after.GetValue(), Utc(2013, 3, 10, 12).GetValue() - zone.eastMarch10);
    // Noon to noon is not always 24 hours. In New York the offset goes from -5 to -4 hours, so
    // only 86400 - 3600 = 82800 seconds pass; adding a fixed day of seconds would land on 13:00.
    EXPECT_EQ((after - before).GetTotalSeconds(), kDay - (zone.eastMarch10 - zone.eastMarch2013));
    EXPECT_EQ(after.SubDays(true, 1), before);
    EXPECT_EQ(after.GetDaysDiff(true, before), 1);
    // Local midnight of the day of the change was still winter time.
    EXPECT_EQ(after.GetTime(true).GetTotalSeconds(), 12 * kHour - (zone.eastMarch10 - zone.eastMarch2013));
    // SetTime takes a clock time, whereas GetTime returns the time elapsed since local midnight.
    // On the day of the change in New York, setting 12:00 gives noon although GetTime reports 11
    // hours there.
    EXPECT_EQ(after.GetDate(true).SetTime(true, TimeSpan(12, 0, 0)), after);
}

TEST_P(DateTimeTest, TryParseIsoDate)
{
    const Zone& zone = GetParam();
    // Leading spaces and a time after the date are ignored. The month must be 1 to 12, but a day
    // that the month lacks rolls over: 30 February 2013 is read as 2 March.
    struct
    {
        const char* text;
        bool ok;
        DateTime utcMidnight;
    } cases[] = {
        {"2013-05-17", true, Utc(2013, 5, 17)},
        {"  2013-05-17T10:00:00", true, Utc(2013, 5, 17)},
        {"2013-02-30", true, Utc(2013, 3, 2)},
        {"1899-12-31", false, DateTime::MinValue},
        {"2013-13-01", false, DateTime::MinValue},
        {"2013-00-01", false, DateTime::MinValue},
        {"10000-01-01", false, DateTime::MinValue},
        {"2013-05", false, DateTime::MinValue},
        {"", false, DateTime::MinValue},
        {"yesterday", false, DateTime::MinValue},
    };
    for (const auto& c : cases) {
        // Both results start from 5, so a failed parse that left its output untouched would be
        // noticed; it has to store MinValue.
        DateTime utcResult(5), localResult(5);
        EXPECT_EQ(DateTime::TryParseIsoDate(c.text, false, utcResult), c.ok) << c.text;
        EXPECT_EQ(utcResult, c.utcMidnight) << c.text;
        EXPECT_EQ(DateTime::TryParseIsoDate(c.text, true, localResult), c.ok) << c.text;
        // The accepted dates fall on 17 May or 2 March, and 2 March precedes the US change, so
        // these two offsets cover them.
        if (c.ok)
            EXPECT_EQ(localResult.GetValue(),
                c.utcMidnight.GetValue() - (c.utcMidnight.GetMonth(false) == 5 ? zone.eastMay2013 : zone.eastMarch2013))
                << c.text;
        else
            EXPECT_EQ(localResult, DateTime::MinValue);
    }
    // Accepted, but the date cannot be converted.
    DateTime result(5);
    EXPECT_TRUE(DateTime::TryParseIsoDate("1900-01-01", false, result));
    EXPECT_EQ(result, DateTime::MinValue);
}

TEST_P(DateTimeTest, FormatLimitsAndQDateTime)
{
    const DateTime t(1368784989);
    EXPECT_EQ(t.Format(false, nullptr), QString());
    EXPECT_EQ(t.Format(false, "%Y"), QString("2013"));
    // A result of 63 characters still fits; with 64 the whole result is empty, not cut short.
    EXPECT_EQ(t.Format(false, std::string(63, 'x').c_str()), QString(63, 'x'));
    EXPECT_EQ(t.Format(false, std::string(64, 'x').c_str()), QString());
    EXPECT_EQ(t.FormatIso(false), QString("2013-05-17T10:03:09.0000000Z"));
    EXPECT_EQ(t.FormatIsoDate(false), QString("2013-05-17"));

    const QDateTime q = t;
    EXPECT_EQ(q.toMSecsSinceEpoch(), 1368784989000LL);
    EXPECT_EQ(DateTime(q), t);
    // Milliseconds are dropped toward zero, so -1999 becomes -1 and not -2. The negative value is
    // also kept, where calendar fields before 1970 would give MinValue.
    EXPECT_EQ(DateTime(QDateTime::fromMSecsSinceEpoch(1999)).GetValue(), 1);
    EXPECT_EQ(DateTime(QDateTime::fromMSecsSinceEpoch(-1999)).GetValue(), -1);
}

TEST_P(DateTimeTest, ArithmeticWithSpans)
{
    // Adding and subtracting spans works on the plain number of seconds. 1000 lies below MinValue
    // and is still not replaced by it.
    DateTime t(1000);
    EXPECT_EQ((t + TimeSpan(5)).GetValue(), 1005);
    EXPECT_EQ((t - TimeSpan(5)).GetValue(), 995);
    t += TimeSpan(10);
    EXPECT_EQ(t.GetValue(), 1010);
    t -= TimeSpan(20);
    EXPECT_EQ(t.GetValue(), 990);
    EXPECT_EQ(DateTime(100) - DateTime(250), TimeSpan(-150));
    EXPECT_TRUE(DateTime(-1) < DateTime(0));
    EXPECT_TRUE(DateTime(2) >= DateTime(2));
}

TEST(TimeSpanTest, PartsTruncateTowardZero)
{
    // Each part carries the sign of the whole: -3661 seconds is -1 hour, -1 minute and -1 second,
    // with -61 minutes in total. Minutes above 59 carry over, so 90 minutes read back as 1 hour
    // and 30 minutes.
    struct
    {
        TimeSpan span;
        long long total, minutesTotal, hoursTotal;
        int minutes, seconds;
    } cases[] = {
        {TimeSpan(1, 30, 15), 5415, 90, 1, 30, 15},
        {TimeSpan(-90), -90, -1, 0, -1, -30},
        {TimeSpan(0, 0, 59), 59, 0, 0, 0, 59},
        {TimeSpan(-3661), -3661, -61, -1, -1, -1},
        {TimeSpan(0, 90, 0), 5400, 90, 1, 30, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.span.GetTotalSeconds(), c.total);
        EXPECT_EQ(c.span.GetTotalMinutes(), c.minutesTotal) << c.total;
        EXPECT_EQ(c.span.GetTotalHours(), c.hoursTotal) << c.total;
        EXPECT_EQ(c.span.GetMinutes(), c.minutes) << c.total;
        EXPECT_EQ(c.span.GetSeconds(), c.seconds) << c.total;
    }
    TimeSpan s(10);
    s += TimeSpan(5);
    s -= TimeSpan(20);
    EXPECT_EQ(s, TimeSpan(-5));
    EXPECT_EQ(-s, TimeSpan(5));
    EXPECT_EQ(TimeSpan(3) + TimeSpan(4), TimeSpan(7));
    EXPECT_TRUE(TimeSpan(-1) < TimeSpan(0));
}

TEST(DateTimeSerializationTest, ValueBelowMinValueIsRejected)
{
    // 259200 is one second below MinValue. Reading is stricter than the constructor, which accepts
    // 0 and -1.
    for (long long value : {259200LL, -1LL, 0LL}) {
        ProtocolMessage message;
        message << qint64(value);
        DateTime target(1368784989);
        EXPECT_THROW(message >> target, SerializationException) << value;
        // A refused value must leave the target as it was.
        EXPECT_EQ(target.GetValue(), 1368784989);
    }
    ProtocolMessage message;
    message << qint64(-7);
    // Spans have no such lower limit, so a negative one passes through the message unchanged.
    TimeSpan span;
    message >> span;
    EXPECT_EQ(span.GetTotalSeconds(), -7);
}

}

// Zone look-ups are kept between conversions; a change of TZ must still show at once.
TEST(DateTimeZoneChangeTest, ConversionsFollowAChangeOfZoneAtOnce)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    const DateTime instant(false, 2013, 5, 1, 12, 0, 0);
    struct Case
    {
        const char* tz;
        int hour;
    } cases[] = {{"Europe/Moscow", 16}, {"America/New_York", 8}, {"Europe/Moscow", 16}, {"UTC", 12}};
    // No tzset call follows the setenv, so each conversion has to notice the new zone by itself.
    // Moscow comes up twice with New York between, which would expose a stale look-up: noon UTC
    // must read 16, 8, 16 and then 12.
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        EXPECT_EQ(static_cast<QDateTime>(instant).time().hour(), c.hour) << c.tz;
        EXPECT_EQ(DateTime(true, 2013, 5, 1, c.hour, 0, 0), instant) << c.tz;
        EXPECT_EQ(instant.Format(true, "%H"), QString::number(c.hour).rightJustified(2, QLatin1Char('0'))) << c.tz;
    }
    // Only tests whether the variable was set; its text comes from the copy, since the pointer may
    // be stale by now.
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}
