#include "StatisticsTestSupport.h"

#include "System/Ping.h"

#include <condition_variable>
#include <deque>

#include <gtest/gtest.h>

using namespace Tovik::Statistics;
using Tovik::Network::NetworkStatistics;
using Tovik::System::DateTime;

namespace {

NetworkStatistics Sample(const QString& bsid, const QString& ip = "10.0.0.2",
    Tovik::Network::DEVICE_CONNECTION_MODE mode = Tovik::Network::DEVICE_CONNECTION_MODE_Lte)
{
    NetworkStatistics r;
    r.UpdateSignal(bsid, 0, 10, -70, 50, 1.0);
    r.UpdateReferenceSignalValues(-10.0, -100);
    r.UpdateIpAddress(ip);
    r.UpdateConnectionMode(mode, Tovik::Network::DEVICE_CONNECTION_MODE_PREFERENCE_Unknown,
        Tovik::Network::DEVICE_REGISTRATION_STATUS_RegisteredHome);
    return r;
}

// Answers pings one at a time, as the test releases them.
class GatedPinger
{
public:
    bool Ping(quint16& rtt)
    {
        std::unique_lock<std::mutex> guard(lock_);
        ++calls_;
        changed_.notify_all();
        changed_.wait(guard, [&] { return !answers_.empty(); });
        rtt = answers_.front();
        answers_.pop_front();
        return rtt != 0;
    }
    void Answer(quint16 rtt)
    {
        std::lock_guard<std::mutex> guard(lock_);
        answers_.push_back(rtt);
        changed_.notify_all();
    }
    bool WaitCalls(int count)
    {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::seconds(30), [&] { return calls_ >= count; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<quint16> answers_;
    int calls_ = 0;
};

class SampleCollectionTest : public StatisticsTest
{
protected:
    QList<BaseStationEntry> Entries(const QString& device, const QString& bsid)
    {
        return manager_.GetRawStatistics().Devices[device].BaseStations[bsid].Entries;
    }
    void Tick(int deviceClass, const QString& device, const NetworkStatistics& r, long long seconds = 1)
    {
        nowValue_ += seconds;
        manager_.UpdateTraffic(deviceClass, device, r);
    }

    ServiceStatisticsManager manager_{nullptr};
};

}

TEST_F(SampleCollectionTest, StaysSplitOnHandoverAddressTechnologyGapAndEnd)
{
    Tick(0, "d", Sample("bs1"));
    Tick(0, "d", Sample("bs1"));
    Tick(0, "d", Sample("bs2"));
    Tick(0, "d", Sample("bs1"));
    Tick(0, "d", Sample("bs1", "10.0.0.3"));
    Tick(0, "d", Sample("bs1", "10.0.0.3", Tovik::Network::DEVICE_CONNECTION_MODE_Umts));
    Tick(0, "d", Sample("bs1", "10.0.0.3", Tovik::Network::DEVICE_CONNECTION_MODE_Umts), 5);
    Tick(0, "d", Sample("bs1", "10.0.0.3", Tovik::Network::DEVICE_CONNECTION_MODE_Umts), 6);
    EXPECT_EQ(5, Entries("d", "bs1").size());
    EXPECT_EQ(1, Entries("d", "bs2").size());
    EXPECT_EQ(Tovik::Network::NETWORK_TECHNOLOGY_3g, Entries("d", "bs1").last().NetworkTechnology);

    // Samples without address, base station or device are ignored; a fixed device needs no base station.
    Tick(0, "d", Sample("00:00:00:00:00:00"));
    Tick(0, "d", Sample("bs3", ""));
    Tick(1, "", Sample("bs3"));
    Tick(2, "eth", Sample(""));
    Tick(2, "eth", Sample(""));
    manager_.CloseBaseStationEntry();
    Tick(2, "eth", Sample(""));
    const ServiceRawStatistics raw = manager_.GetRawStatistics();
    EXPECT_FALSE(raw.Devices["d"].BaseStations.contains("bs3"));
    ASSERT_EQ(2, Entries("eth", "").size());
    const BaseStationEntry fixed = Entries("eth", "").first();
    EXPECT_EQ(1, fixed.SamplesCount.size());
    EXPECT_TRUE(fixed.IncomingSpeedHistograms.isEmpty());
    EXPECT_TRUE(fixed.SignalStrengthOnIncomingSpeedMax.isEmpty());
    EXPECT_EQ(fixed.EntryTime + Tovik::System::TimeSpan(1), fixed.ExitTime);
}

TEST_F(SampleCollectionTest, ANewSlotStartsOnceTheIntervalIsOlderThanFiveMinutes)
{
    Tick(1, "w", Sample("ap"));
    for (int i = 0; i < 60; ++i)
        Tick(1, "w", Sample("ap"), 5);
    EXPECT_EQ(1, Entries("w", "ap").last().SamplesCount.size());
    Tick(1, "w", Sample("ap"), 1);
    EXPECT_EQ(2, Entries("w", "ap").last().SamplesCount.size());
}

TEST_F(SampleCollectionTest, RadioValuesAreClampedAndMarkersLeftAlone)
{
    Tick(0, "d", Sample("bs1"));
    NetworkStatistics r = Sample("bs1");
    r.UpdateSignal("bs1", 0, 60, -200, 50, 50.0);
    r.UpdateReferenceSignalValues(0.0, -150);
    Tick(0, "d", r);
    r.UpdateSignal("bs1", 0, 127, 127, 50, 44.0);
    r.UpdateReferenceSignalValues(127.0, 127);
    Tick(0, "d", r);
    const BaseStationEntry e = Entries("d", "bs1").last();
    EXPECT_EQ(53, e.SignalQualityMax[0]);
    EXPECT_EQ(-123, e.SignalStrengthMin[0]);
    EXPECT_EQ(-140, e.ReferenceSignalStrengthMin[0]);
    EXPECT_EQ(-3.0, e.ReferenceSignalQualityMax[0]);
    EXPECT_EQ(43.5, e.TransmitPowerMax[0]);
    EXPECT_EQ(53, e.SignalQualityMin[0]);
    // The quality histogram took the valid sample only.
    EXPECT_EQ((QVector<qint32>{0, 0, 0, 1}), e.SignalStrengthHistograms[0].Counts);
    EXPECT_EQ((QVector<qint32>{1, 0, 0, 0}), e.ReferenceSignalStrengthHistograms[0].Counts);
}

TEST_F(SampleCollectionTest, QualityAndReferenceStrengthBuckets)
{
    Tick(0, "d", Sample("bs1"));
    const int qualities[] = {1, 2, 12, 23, 40};
    const int references[] = {-106, -105, -90, -75, -50};
    NetworkStatistics r = Sample("bs1");
    for (int i = 0; i < 5; ++i) {
        r.UpdateSignal("bs1", 0, qualities[i], -70, 50, 1.0);
        r.UpdateReferenceSignalValues(-10.0, references[i]);
        Tick(0, "d", r);
    }
    const BaseStationEntry e = Entries("d", "bs1").last();
    EXPECT_EQ((QVector<qint32>{1, 1, 1, 2}), e.SignalStrengthHistograms[0].Counts);
    EXPECT_EQ((QVector<qint32>{1, 1, 1, 2}), e.ReferenceSignalStrengthHistograms[0].Counts);
}

TEST_F(SampleCollectionTest, SpeedsAreScaledFilledIntoBucketsAndSampledPerTenSeconds)
{
    Tick(0, "d", Sample("bs1"));
    const int speeds[] = {0, 63, 64, 512, 19999, 20000, 30000};
    NetworkStatistics r = Sample("bs1");
    for (int kbit : speeds) {
        r.InternalSetCurrentIncomingSpeed(kbit / 1024.0);
        r.InternalSetCurrentOutgoingSpeed(0.5);
        Tick(0, "d", r);
    }
    BaseStationEntry e = Entries("d", "bs1").last();
    EXPECT_EQ((QVector<qint32>{1, 1, 1, 0, 0, 1, 0, 0, 0, 1, 2}), e.IncomingSpeedHistograms[0].Counts);
    EXPECT_EQ((QVector<qint32>{0, 0, 0, 0, 0, 7, 0, 0, 0, 0, 0}), e.OutgoingSpeedHistograms[0].Counts);
    EXPECT_EQ(30000, e.IncomingSpeedMax[0]);
    EXPECT_EQ(512, e.OutgoingSpeedMax[0]);
    // Within ten seconds of the first download sample (63, at second 3) one sample: the highest.
    EXPECT_EQ((QVector<quint16>{30000}), e.IncomingSpeedLocalMax10Seconds[0]);
    r.InternalSetCurrentIncomingSpeed(1.0);
    Tick(0, "d", r, 5);
    EXPECT_EQ((QVector<quint16>{30000}), Entries("d", "bs1").last().IncomingSpeedLocalMax10Seconds[0]);
    Tick(0, "d", r, 1);
    e = Entries("d", "bs1").last();
    EXPECT_EQ((QVector<quint16>{30000, 1024}), e.IncomingSpeedLocalMax10Seconds[0]);
    EXPECT_EQ((QVector<quint16>{512, 512}), e.OutgoingSpeedLocalMax10Seconds[0]);
}

TEST_F(SampleCollectionTest, FirstPingIsDroppedAndAveragesStartWithTheSecond)
{
    GatedPinger pinger;
    manager_.SetPinger([&](const QString&, quint16, quint16& rtt) { return pinger.Ping(rtt); });
    manager_.SetPingPause([](quint64) {});
    manager_.Start();
    Barrier(manager_);
    Tick(0, "d", Sample("bs1"));
    ASSERT_TRUE(pinger.WaitCalls(1));
    Tick(0, "d", Sample("bs1")); // before the second ping: extremes only
    pinger.Answer(10);
    for (int i = 2; i <= 5; ++i) {
        ASSERT_TRUE(pinger.WaitCalls(i));
        if (i > 2)
            Tick(0, "d", Sample("bs1"));
        pinger.Answer(static_cast<quint16>(10 * i));
    }
    manager_.GetConnectionInfoInvoker()->Invoke(Tovik::System::Delegate<void()>(&Noop));
    Tick(0, "d", Sample("bs1")); // the measurement is over: not counted
    const BaseStationEntry e = Entries("d", "bs1").last();
    EXPECT_EQ(4u, e.PingsCount[0]);
    EXPECT_EQ(140u, e.PingRttSum[0]);
    EXPECT_EQ(20, e.PingRttMin[0]);
    EXPECT_EQ(50, e.PingRttMax[0]);
    EXPECT_EQ(3u, e.SamplesCount[0]);
    EXPECT_EQ(-210, e.SignalStrengthSum[0]);
    manager_.Stop();
}

TEST_F(SampleCollectionTest, EndingTheConnectionCancelsTheMeasurement)
{
    GatedPinger pinger;
    manager_.SetPinger([&](const QString&, quint16, quint16& rtt) { return pinger.Ping(rtt); });
    manager_.SetPingPause([](quint64) {});
    manager_.Start();
    Barrier(manager_);
    Tick(0, "d", Sample("bs1"));
    pinger.Answer(10);
    ASSERT_TRUE(pinger.WaitCalls(2));
    manager_.UpdateBaseStationEntry();
    pinger.Answer(20);
    manager_.GetConnectionInfoInvoker()->Invoke(Tovik::System::Delegate<void()>(&Noop));
    const BaseStationEntry e = Entries("d", "bs1").last();
    EXPECT_EQ(0u, e.PingsCount[0]);
    EXPECT_EQ(Tovik::System::Ping::INVALID_PING_RTT, e.PingRttMin[0]);
    manager_.Stop();
}
