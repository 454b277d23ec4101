#include "StatisticsTestSupport.h"

#include "LogCapture.h"

#include "System/IO/Directory.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Tovik::Statistics;
using Tovik::Network::DEVICE_KIND;
using Tovik::Network::DeviceInfo;
using Tovik::System::DateTime;

namespace {

class StatisticsManagerTest : public StatisticsTest
{
protected:
    static QString DeviceId(const QString& imei)
    {
        DeviceInfo info;
        info.SetImei(imei);
        info.SetSupportedNetworkTechnologies(Tovik::Network::NETWORK_TECHNOLOGY_3g);
        return info.GetDeviceId();
    }
    static QString ReportText(const QString& path)
    {
        QByteArray data = ServiceStatisticsManager::ReadChecksummedFile(path);
        ServiceStatisticsManager::ScrambleReport(data);
        return QString::fromUtf8(data);
    }
    static QStringList Reports()
    {
        return QDir(ServiceStatisticsManager::GetStatisticsDirectory()).entryList({"*.psr"}, QDir::Files);
    }

    FakeDevices devices_;
};

}

TEST_F(StatisticsManagerTest, PeriodRunsFromSixToSixLocalTime)
{
    struct Case
    {
        DateTime now, start, end;
    } cases[] = {
        {DateTime(true, 2026, 3, 10, 5, 59, 59), DateTime(true, 2026, 3, 9, 6, 0, 0),
            DateTime(true, 2026, 3, 10, 6, 0, 0)},
        {DateTime(true, 2026, 3, 10, 6, 0, 0), DateTime(true, 2026, 3, 10, 6, 0, 0),
            DateTime(true, 2026, 3, 11, 6, 0, 0)},
        {DateTime(true, 2026, 3, 10, 23, 0, 0), DateTime(true, 2026, 3, 10, 6, 0, 0),
            DateTime(true, 2026, 3, 11, 6, 0, 0)},
    };
    for (const Case& c : cases) {
        QFile::remove(ServiceStatisticsManager::GetStatisticsDirectory() + "/RawStatistics.bin");
        SetNow(c.now);
        ServiceStatisticsManager manager(&devices_);
        manager.Start();
        Barrier(manager);
        EXPECT_EQ(c.start, manager.GetPeriodStart()) << c.now.FormatIso(true).toStdString();
        EXPECT_EQ(c.end, manager.GetPeriodEnd()) << c.now.FormatIso(true).toStdString();
        manager.Stop();
    }
}

TEST_F(StatisticsManagerTest, RestartWithinThePeriodContinuesAndAfterItReportsTheFinishedDay)
{
    devices_.Set(Tovik::Network::DEVICE_KIND_ComPort, "111", "Modem", Tovik::Network::DEVICE_STATE_Ready);
    SetNow(DateTime(true, 2026, 3, 10, 4, 0, 0));
    {
        ServiceStatisticsManager manager(&devices_);
        manager.Start();
        Barrier(manager);
        EXPECT_TRUE(manager.IsStarted());
        manager.AddScanningSuccess(DeviceId("111"));
        manager.Stop();
        EXPECT_FALSE(manager.IsStarted());
    }
    SetNow(DateTime(true, 2026, 3, 10, 5, 0, 0));
    {
        ServiceStatisticsManager manager(&devices_);
        manager.Start();
        Barrier(manager);
        manager.AddScanningSuccess(DeviceId("111"));
        EXPECT_EQ(2, manager.GetRawStatistics().Devices[DeviceId("111")].SucceededScanningsCount);
        manager.Stop();
    }
    EXPECT_TRUE(Reports().isEmpty());

    SetNow(DateTime(true, 2026, 3, 10, 6, 0, 1));
    ServiceStatisticsManager manager(&devices_);
    manager.Start();
    Barrier(manager);
    ASSERT_EQ(QStringList{"2026-03-09.psr"}, Reports());
    const QString report = ReportText(ServiceStatisticsManager::GetStatisticsDirectory() + "/2026-03-09.psr");
    EXPECT_TRUE(report.startsWith("<StatisticsReport>\r\n")) << report.toStdString();
    EXPECT_TRUE(report.endsWith("</StatisticsReport>\r")) << report.toStdString();
    EXPECT_TRUE(report.contains("<ReportDate>2026-03-09</ReportDate>"));
    EXPECT_TRUE(report.contains("<SucceededScanningsCount>2</SucceededScanningsCount>"));
    // The new period lists the present device again, with cleared counters.
    const ServiceRawStatistics raw = manager.GetRawStatistics();
    ASSERT_TRUE(raw.Devices.contains(DeviceId("111")));
    EXPECT_EQ(0, raw.Devices[DeviceId("111")].SucceededScanningsCount);
    EXPECT_EQ(QString("Modem"), raw.Devices[DeviceId("111")].ModelName);
    EXPECT_EQ(DateTime(true, 2026, 3, 11, 6, 0, 0), manager.GetPeriodEnd());
    manager.Stop();
}

TEST_F(StatisticsManagerTest, ClockSetBackOrStatisticsOffStartNewPeriodWithoutReport)
{
    for (bool clockBack : {true, false}) {
        Tovik::System::Settings::SetGlobalBoolean("STCEnabled", clockBack);
        QFile::remove(ServiceStatisticsManager::GetStatisticsDirectory() + "/RawStatistics.bin");
        SetNow(DateTime(true, 2026, 3, 10, 5, 59, 58));
        ServiceStatisticsManager manager(&devices_);
        manager.Start();
        Barrier(manager);
        manager.AddScanningFailure("dev");
        if (clockBack)
            SetNow(DateTime(true, 2026, 3, 8, 12, 0, 0));
        Advance(manager, 3);
        EXPECT_TRUE(manager.GetRawStatistics().Devices.isEmpty());
        EXPECT_EQ(clockBack ? DateTime(true, 2026, 3, 8, 6, 0, 0) : DateTime(true, 2026, 3, 10, 6, 0, 0),
            manager.GetPeriodStart());
        EXPECT_TRUE(Reports().isEmpty());
        manager.Stop();
    }
}

TEST_F(StatisticsManagerTest, StateTimesCountTicksButNotGapsOfAMinute)
{
    devices_.Set(Tovik::Network::DEVICE_KIND_ComPort, "111", "Modem", Tovik::Network::DEVICE_STATE_Connected);
    devices_.Set(Tovik::Network::DEVICE_KIND_Wlan, "222", "Wifi", Tovik::Network::DEVICE_STATE_Scanning);
    devices_.Set(Tovik::Network::DEVICE_KIND_Ethernet, "333", "Eth", Tovik::Network::DEVICE_STATE_PermissionDenied);
    ServiceStatisticsManager manager(&devices_);
    manager.Start();
    Barrier(manager);
    Advance(manager, 1);
    Advance(manager, 1);
    Advance(manager, 60); // a stall: not counted
    Advance(manager, 1);
    ServiceRawStatistics raw = manager.GetRawStatistics();
    EXPECT_EQ(3000, raw.Devices[DeviceId("111")].ConnectedTime);
    EXPECT_EQ(3000, raw.Devices[DeviceId("222")].DisconnectedTime);
    EXPECT_EQ(3000, raw.Devices[DeviceId("333")].PermissionDeniedTime);
    EXPECT_EQ(0, raw.Devices[DeviceId("111")].DisconnectedTime);
    manager.Stop();
}

TEST_F(StatisticsManagerTest, PauseAndResumeTwiceActOnce)
{
    LogCapture log(root_.File("log.txt"));
    devices_.Set(Tovik::Network::DEVICE_KIND_ComPort, "111", "Modem", Tovik::Network::DEVICE_STATE_Connected);
    ServiceStatisticsManager manager(&devices_);
    manager.Start();
    Barrier(manager);
    Advance(manager, 1);
    manager.Pause();
    manager.Pause();
    Advance(manager, 5);
    manager.Resume();
    manager.Resume();
    Barrier(manager);
    Advance(manager, 1);
    EXPECT_EQ(2000, manager.GetRawStatistics().Devices[DeviceId("111")].ConnectedTime);
    manager.Stop();
    const QString text = log.Text();
    EXPECT_EQ(1, text.count("ServiceStatisticsManager::Invoker_Pause()")) << text.toStdString();
    EXPECT_EQ(1, text.count("ServiceStatisticsManager::Invoker_Resume()")) << text.toStdString();
}

TEST_F(StatisticsManagerTest, UsageCountersSumPerUserAndNeedAUser)
{
    ServiceStatisticsManager manager(&devices_);
    VozidRawStatistics counters;
    counters.UserInstallationId = "inst";
    counters.OpenCount_MainWindowFromShortcut = 2;
    manager.AddVozidStatistics("S-1", counters);
    manager.AddVozidStatistics("S-1", counters);
    manager.AddVozidStatistics("", counters);
    const ServiceRawStatistics raw = manager.GetRawStatistics();
    ASSERT_EQ(QStringList{"S-1"}, raw.Users.keys());
    EXPECT_EQ(4, raw.Users["S-1"].OpenCount_MainWindowFromShortcut);
    EXPECT_EQ(QString("inst"), raw.Users["S-1"].UserInstallationId);
}

// The hint is dismissed once a connection: repeats within one connected session, each second's
// rounding either way, keep nothing more, however many come; the next session's dismissal and
// another device's are kept.
TEST_F(StatisticsManagerTest, ServiceMeterDiscardingIsKeptOnceAConnectedSession)
{
    using Tovik::System::TimeSpan;
    ServiceStatisticsManager manager(&devices_);
    Tovik::Network::NetworkStatistics s;
    s.UpdateSignal("bs1", 0, 12, -60, 50, 1.5);
    const DateTime connected = Now();
    const auto count = [&manager](const char* device) {
        return manager.GetRawStatistics().Devices.value(device).ServiceMeterDiscardings.size();
    };
    manager.AddMainDeviceServiceMeterDiscarding("dev", s, connected + TimeSpan(30), 30);
    for (int i = 1; i <= 10000; ++i) {
        const long long at = 30 + i / 10;
        manager.AddMainDeviceServiceMeterDiscarding("dev", s, connected + TimeSpan(at), at - 1 + i % 3);
    }
    EXPECT_EQ(1, count("dev"));

    // Connected again two minutes after the first connection began, for five seconds.
    manager.AddMainDeviceServiceMeterDiscarding("dev", s, connected + TimeSpan(125), 5);
    manager.AddMainDeviceServiceMeterDiscarding("dev", s, connected + TimeSpan(126), 6);
    manager.AddMainDeviceServiceMeterDiscarding("other", s, connected + TimeSpan(126), 6);
    EXPECT_EQ(2, count("dev"));
    EXPECT_EQ(1, count("other"));
}

TEST_F(StatisticsManagerTest, ServiceMeterDiscardingScalesSpeedsBeforeTruncating)
{
    ServiceStatisticsManager manager(&devices_);
    Tovik::Network::NetworkStatistics s;
    s.UpdateSignal("00:00:00:00:00:00", 0, 12, -60, 50, 1.5);
    manager.AddMainDeviceServiceMeterDiscarding("dev", s, Now(), 30);
    EXPECT_TRUE(manager.GetRawStatistics().Devices.isEmpty());

    s.UpdateSignal("bs1", 0, -300, -60, 50, 1.5);
    s.InternalSetCurrentIncomingSpeed(0.5);
    s.InternalSetMaxOutgoingSpeed(2.75);
    s.UpdateServiceMeter(3000, Tovik::Network::SERVICE_LEVEL_2, true, 10, 20, 80, 5);
    manager.AddMainDeviceServiceMeterDiscarding("dev", s, Now(), 30);
    const ServiceMeterRawStatistics d = manager.GetRawStatistics().Devices["dev"].ServiceMeterDiscardings.value(0);
    EXPECT_EQ(512, d.DLSpeed);
    EXPECT_EQ(2816, d.ULSpeedMax);
    EXPECT_EQ(qint8(-300 & 0xFF), d.Cinr);
    EXPECT_EQ(2, d.DLSpeedEstimated);
    EXPECT_EQ(5, d.TableVersion);
}
