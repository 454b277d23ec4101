#include "StatisticsTestSupport.h"

#include "LogCapture.h"
#include "TestPrograms.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Tovik::Statistics;
using Tovik::System::DateTime;

namespace {

class RawStatisticsFileTest : public StatisticsTest
{
protected:
    static QString RawPath() { return ServiceStatisticsManager::GetStatisticsDirectory() + "/RawStatistics.bin"; }

    static ServiceRawStatistics Sample()
    {
        ServiceRawStatistics raw;
        raw.Users["S-1"].OpenCount_MainWindowFromShortcut = 5;
        DeviceRawStatistics& d = raw.Devices["dev"];
        d.ModelName = "M";
        BaseStationEntry e;
        e.IpAddress = "10.0.0.1";
        e.SamplesCount = {3};
        e.PingRttMin = {20};
        e.IncomingSpeedLocalMax10Seconds = {{100, 200}};
        Histogram<quint16> h;
        h.SetBounds({1, 64});
        h.Add(70);
        e.IncomingSpeedHistograms = {h};
        d.BaseStations["bs"].Entries.append(e);
        d.NetworkEntries.append(NetworkEntry());
        d.ServiceMeterDiscardings.append(ServiceMeterRawStatistics());
        raw.FailedStatisticsSendingsCount = 3;
        return raw;
    }

    // Starts a manager on the file as it stands and tells what it loaded.
    ServiceRawStatistics LoadedByStart(DateTime* start = nullptr)
    {
        ServiceStatisticsManager manager(nullptr);
        manager.Start();
        Barrier(manager);
        ServiceRawStatistics raw = manager.GetRawStatistics();
        if (start)
            *start = manager.GetPeriodStart();
        manager.Stop();
        return raw;
    }
};

}

TEST_F(RawStatisticsFileTest, PayloadRoundTripsAndEveryCutIsRefusedWithoutChange)
{
    const ServiceRawStatistics raw = Sample();
    const QByteArray payload = ServiceStatisticsManager::EncodeRawStatistics(DateTime(1000000), DateTime(1086400), raw);
    DateTime start, end;
    ServiceRawStatistics decoded;
    ASSERT_TRUE(ServiceStatisticsManager::DecodeRawStatistics(payload, start, end, decoded));
    EXPECT_EQ(raw, decoded);
    EXPECT_EQ(DateTime(1000000), start);
    EXPECT_EQ(DateTime(1086400), end);
    for (int size = 0; size < payload.size(); ++size) {
        DateTime s(5), e(6);
        ServiceRawStatistics untouched;
        untouched.FailedStatisticsSendingsCount = 77;
        ASSERT_FALSE(ServiceStatisticsManager::DecodeRawStatistics(payload.left(size), s, e, untouched)) << size;
        ASSERT_EQ(77, untouched.FailedStatisticsSendingsCount);
        ASSERT_EQ(DateTime(5), s);
    }
}

TEST_F(RawStatisticsFileTest, SavedOnStopAndLoadedOnStart)
{
    ServiceRawStatistics raw = Sample();
    WriteRawStatisticsFile(DateTime(true, 2026, 3, 10, 6, 0, 0), DateTime(true, 2026, 3, 11, 6, 0, 0), raw);
    {
        ServiceStatisticsManager manager(nullptr);
        manager.Start();
        Barrier(manager);
        EXPECT_EQ(raw, manager.GetRawStatistics());
        manager.AddScanningFailure("dev");
        manager.Stop();
    }
    raw.Devices["dev"].FailedScanningsCount = 1;
    DateTime start;
    EXPECT_EQ(raw, LoadedByStart(&start));
    EXPECT_EQ(DateTime(true, 2026, 3, 10, 6, 0, 0), start);
    // The service's file: nobody else may write it.
    const QFile::Permissions permissions = QFileInfo(RawPath()).permissions();
    EXPECT_FALSE(permissions & (QFile::WriteGroup | QFile::WriteOther));
}

TEST_F(RawStatisticsFileTest, DamagedShortOrForeignFilesStartAnEmptyPeriod)
{
    const QByteArray good = [&] {
        WriteRawStatisticsFile(DateTime(true, 2026, 3, 10, 6, 0, 0), DateTime(true, 2026, 3, 11, 6, 0, 0), Sample());
        QFile f(RawPath());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    QByteArray flipped = good;
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 1);
    QByteArray foreignPayload = good.mid(4);
    foreignPayload[12] = char(4211 & 0xFF); // revision 4211 instead of 4210
    QByteArray foreign(4, '\0');
    qToLittleEndian(
        ServiceStatisticsManager::ComputeChecksum(foreignPayload.constData(), foreignPayload.size()), foreign.data());
    foreign += foreignPayload;
    struct Case
    {
        const char* name;
        QByteArray content;
        const char* level;
    } cases[] = {
        {"checksum mismatch", flipped, "ERROR"}, {"four bytes", good.left(4), "ERROR"},
        {"truncated", good.left(good.size() - 1), "ERROR"}, {"other version", foreign, "WARN "},
        {"no file yet", QByteArray(), nullptr}, // a new root: nothing to complain of
    };
    SetNow(DateTime(true, 2026, 3, 10, 12, 0, 0));
    for (const Case& c : cases) {
        LogCapture log(root_.File(QString("log-%1.txt").arg(c.name)));
        QFile f(RawPath());
        if (c.level) {
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(c.content);
            f.close();
        } else {
            f.remove();
        }
        DateTime start;
        EXPECT_EQ(ServiceRawStatistics(), LoadedByStart(&start)) << c.name;
        EXPECT_EQ(DateTime(true, 2026, 3, 10, 6, 0, 0), start) << c.name;
        if (c.level)
            EXPECT_TRUE(
                log.Text().contains(QString(c.level) + " ServiceStatisticsManager: Incorrect raw statistics file"))
                << c.name;
        else
            EXPECT_FALSE(log.Text().contains(QStringLiteral("Incorrect raw statistics file")))
                << log.Text().toStdString();
    }
}

TEST_F(RawStatisticsFileTest, ALinkInPlaceOfTheFileIsReplacedNotFollowed)
{
    const QString target = root_.File("elsewhere.bin");
    QFile t(target);
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("keep");
    t.close();
    QDir().mkpath(ServiceStatisticsManager::GetStatisticsDirectory());
    ASSERT_TRUE(QFile::link(target, RawPath()));
    ServiceStatisticsManager::WriteRawStatisticsFile(DateTime(1000000), DateTime(1086400), Sample());
    EXPECT_FALSE(QFileInfo(RawPath()).isSymLink());
    ASSERT_TRUE(t.open(QIODevice::ReadOnly));
    EXPECT_EQ(QByteArray("keep"), t.readAll());
    EXPECT_FALSE(ServiceStatisticsManager::ReadChecksummedFile(RawPath()).isEmpty());
}

TEST_F(RawStatisticsFileTest, AWriterKilledMidSaveLeavesAWholeFile)
{
    QDir().mkpath(ServiceStatisticsManager::GetStatisticsDirectory());
    for (int round = 0; round < 3; ++round) {
        QProcess writer;
        writer.start(TestProgramPath("RawStatisticsWriter"), QStringList());
        ASSERT_TRUE(writer.waitForStarted(30000));
        // Killed while it writes again after a few whole writes, a different number each round.
        int written = 0;
        while (written < round + 2) {
            ASSERT_TRUE(writer.canReadLine() || writer.waitForReadyRead(30000));
            while (writer.canReadLine())
                written += writer.readLine().startsWith("written") ? 1 : 0;
        }
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(30000));
        const QByteArray payload = ServiceStatisticsManager::ReadChecksummedFile(RawPath());
        DateTime start, end;
        ServiceRawStatistics raw;
        ASSERT_TRUE(ServiceStatisticsManager::DecodeRawStatistics(payload, start, end, raw)) << round;
        EXPECT_TRUE(raw.Devices.size() == 2000 || raw.Devices.size() == 3000) << raw.Devices.size();
    }
}
