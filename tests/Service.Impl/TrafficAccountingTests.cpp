#include "TestRoot.h"

#include "ServiceSettings.h"
#include "System/Settings.h"
#include "TrafficAccounting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Tovik;
using Tovik::Network::NetworkStatistics;
using Tovik::System::DateTime;

namespace {

// A fixed zone an hour east of UTC, so that the local calendar differs from UTC's around midnight.
class LocalZone
{
public:
    LocalZone()
        : had_(qEnvironmentVariableIsSet("TZ"))
        , old_(qgetenv("TZ"))
    {
        qputenv("TZ", "CET-1");
    }
    ~LocalZone()
    {
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
    }

private:
    bool had_;
    QByteArray old_;
};

DateTime Local(int year, int month, int day, int hour, int minute = 0)
{
    return DateTime(true, year, month, day, hour, minute, 0);
}

struct Totals
{
    qint64 v[6];
};

Totals Of(const NetworkStatistics& r)
{
    return {{r.GetTotalBytesReceivedToday(), r.GetTotalBytesSentToday(), r.GetTotalBytesReceivedThisMonth(),
        r.GetTotalBytesSentThisMonth(), r.GetTotalBytesReceivedThisYear(), r.GetTotalBytesSentThisYear()}};
}

bool operator==(const Totals& a, const Totals& b)
{
    return std::equal(std::begin(a.v), std::end(a.v), std::begin(b.v));
}

void PrintTo(const Totals& t, std::ostream* os)
{
    for (qint64 v : t.v)
        *os << v << ' ';
}

}

TEST(TrafficAccountingTest, RollOverFollowsTheLocalCalendarInEitherDirection)
{
    LocalZone zone;
    struct
    {
        DateTime last, now;
        TrafficAccounting::ROLL_OVER expected;
        const char* what;
    } cases[] = {
        {Local(2026, 3, 10, 8), Local(2026, 3, 10, 23, 59), TrafficAccounting::ROLL_OVER_None, "same day"},
        // 23:30 and 00:30 local are the same UTC day: only the local calendar may count
        {Local(2026, 3, 10, 23, 30), Local(2026, 3, 11, 0, 30), TrafficAccounting::ROLL_OVER_Day, "local midnight"},
        {Local(2026, 3, 31, 23), Local(2026, 4, 1, 1), TrafficAccounting::ROLL_OVER_Month, "new month"},
        {Local(2026, 12, 31, 22), Local(2027, 1, 2, 9), TrafficAccounting::ROLL_OVER_Year, "stopped over new year"},
        {Local(2026, 3, 11, 0, 10), Local(2026, 3, 10, 23, 50), TrafficAccounting::ROLL_OVER_Day,
            "clock set back over midnight"},
        {Local(2026, 3, 10, 12), Local(2026, 3, 10, 11), TrafficAccounting::ROLL_OVER_None,
            "clock set back within the day"},
        // same day of month, another month: the month still counts
        {Local(2026, 3, 10, 12), Local(2026, 4, 10, 12), TrafficAccounting::ROLL_OVER_Month, "a month later"},
        {DateTime::MinValue, Local(2026, 3, 10, 12), TrafficAccounting::ROLL_OVER_Year, "never updated"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, TrafficAccounting::FindRollOver(c.last, c.now)) << c.what;
}

TEST(TrafficAccountingTest, RollOverZeroesTheEndedPeriodsOfAllThreeRecords)
{
    struct
    {
        TrafficAccounting::ROLL_OVER rollOver;
        Totals expected;
    } cases[] = {
        {TrafficAccounting::ROLL_OVER_None, {{1, 2, 3, 4, 5, 6}}},
        {TrafficAccounting::ROLL_OVER_Day, {{0, 0, 3, 4, 5, 6}}},
        {TrafficAccounting::ROLL_OVER_Month, {{0, 0, 0, 0, 5, 6}}},
        {TrafficAccounting::ROLL_OVER_Year, {{0, 0, 0, 0, 0, 0}}},
    };
    for (const auto& c : cases) {
        NetworkStatistics main, wifi, fixed;
        for (NetworkStatistics* r : {&main, &wifi, &fixed})
            r->SetTotalBytes(1, 2, 3, 4, 5, 6);
        NetworkStatistics* const records[] = {&main, &wifi, &fixed};
        EXPECT_EQ(
            c.rollOver != TrafficAccounting::ROLL_OVER_None, TrafficAccounting::ApplyRollOver(c.rollOver, records));
        for (NetworkStatistics* r : records)
            EXPECT_EQ(c.expected, Of(*r)) << c.rollOver;
    }
}

TEST(TrafficAccountingTest, SaveIsDueOnlyAfterTheWholeSecondsOfTheInterval)
{
    const DateTime saved(1800000000);
    struct
    {
        DateTime lastSave;
        long long after;
        unsigned int intervalMs;
        bool due;
    } cases[] = {
        {DateTime::MinValue, 0, 30000, true}, // never saved: the first tick saves
        {saved, 30, 30000, false}, {saved, 31, 30000, true}, {saved, 31, 30999, true}, // 30.999 s are 30 whole seconds
        {saved, 0, 999, false},                         // below a second: every later second
        {saved, 1, 999, true}, {saved, -5, 999, false}, // clock set back: no save until it passes the last one again
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.due, TrafficAccounting::IsSaveDue(c.lastSave, DateTime(saved.GetValue() + c.after), c.intervalMs))
            << c.after << " s after, interval " << c.intervalMs;
}

TEST(TrafficAccountingTest, SavedCountersGoToTheirNamedSettingsAndLoadBack)
{
    TestRoot root;
    System::Settings::InitializeSettings(QStringLiteral("Software\\Lunetra\\Lunetra Internet"));
    NetworkStatistics main, wifi, fixed;
    main.SetTotalBytes(1, 2, 3, 4, 5, 6);
    wifi.SetTotalBytes(11, 12, 13, 14, 15, 16);
    fixed.SetTotalBytes(21, 22, 23, 24, 25, 0x123456789LL);
    const NetworkStatistics* const records[] = {&main, &wifi, &fixed};
    const DateTime when(1800000123);
    TrafficAccounting::Save(when, records);

    EXPECT_EQ(when, ServiceSettings::GetTrafficLastUpdateTime());
    EXPECT_EQ(1u, System::Settings::GetGlobalQword(QStringLiteral("TotalBytesReceivedToday"), 0));
    EXPECT_EQ(14u, System::Settings::GetGlobalQword(QStringLiteral("WifiTotalBytesSentThisMonth"), 0));
    EXPECT_EQ(0x123456789u, System::Settings::GetGlobalQword(QStringLiteral("FixedTotalBytesSentThisYear"), 0));

    const Totals expected[] = {Of(main), Of(wifi), Of(fixed)};
    for (int role = 0; role < TrafficAccounting::ROLE_Count; ++role) {
        NetworkStatistics loaded;
        TrafficAccounting::Load(static_cast<TrafficAccounting::ROLE>(role), loaded);
        EXPECT_EQ(expected[role], Of(loaded)) << role;
    }
}

// Counters that have not changed since the last save are not written again, not even their time;
// the first save, and any change, writes all of them.
TEST(TrafficAccountingTest, UnchangedCountersAreNotWrittenAgain)
{
    TestRoot root;
    System::Settings::InitializeSettings(QStringLiteral("Software\\Lunetra\\Lunetra Internet"));
    NetworkStatistics main, wifi, fixed;
    main.SetTotalBytes(1, 2, 3, 4, 5, 6);
    const NetworkStatistics* const records[] = {&main, &wifi, &fixed};
    QVector<qint64> saved;
    struct
    {
        long long time;
        qint64 receivedToday;
        long long storedTime;
    } steps[] = {
        {1800000000, 1, 1800000000}, // the first save
        {1800000030, 1, 1800000000}, // nothing changed
        {1800000060, 9, 1800000060}, // a counter changed
        {1800000090, 9, 1800000060},
    };
    for (const auto& step : steps) {
        main.SetTotalBytes(step.receivedToday, 2, 3, 4, 5, 6);
        TrafficAccounting::Save(DateTime(step.time), records, &saved);
        EXPECT_EQ(DateTime(step.storedTime), ServiceSettings::GetTrafficLastUpdateTime()) << step.time;
        EXPECT_EQ(quint64(step.receivedToday),
            System::Settings::GetGlobalQword(QStringLiteral("TotalBytesReceivedToday"), 0));
    }
}

TEST(TrafficAccountingTest, StatusLineHoldsFourteenFieldsEndedByCrLf)
{
    LocalZone zone;
    TestRoot root;
    NetworkStatistics main;
    main.UpdateSignal(QStringLiteral("BS-7"), 0, 23, -71, 80, 12.3456789);
    main.UpdateTraffic(1000, 500); // the base sample: the cumulative values of the connection
    main.UpdateServiceMeter(1500, Network::SERVICE_LEVEL_3, false, 0, 0, 0, 0);
    const DateTime now = Local(2026, 3, 10, 8, 5);
    const QByteArray line = TrafficAccounting::FormatStatusLine(now, QStringLiteral("IMEI-1"), main, 64);
    EXPECT_EQ(
        QByteArray("2026-03-10T08:05:00.0000000+01:00;IMEI-1;BS-7;23;-71;12.3457;1000;500;0;0;1500;3;False;64\r\n"),
        line);

    const QString path = root.File(QStringLiteral("DeviceStatus.csv"));
    TrafficAccounting::AppendStatusLine(path, line);
    TrafficAccounting::AppendStatusLine(path, line);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(line + line, file.readAll());
    file.close();

    // A folder where the file should be: the line is dropped, it lands nowhere else, and the log
    // beside it goes on whole.
    const auto entries = [&root] { return QDir(root.Path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };
    const QStringList before = entries();
    TrafficAccounting::AppendStatusLine(root.Path(), line);
    EXPECT_TRUE(QFileInfo(root.Path()).isDir());
    EXPECT_EQ(before, entries());
    TrafficAccounting::AppendStatusLine(path, line);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(line + line + line, file.readAll());
}
