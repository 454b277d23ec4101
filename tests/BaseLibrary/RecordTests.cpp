#include "Communication/ProtocolMessage.h"
#include "Network/BaseStationStatus.h"
#include "Network/DeviceInfo.h"
#include "Network/NetworkProfile.h"
#include "Network/NetworkStatistics.h"
#include "Statistics/BaseStationEntry.h"
#include "Statistics/BaseStationRawStatistics.h"
#include "Statistics/DeviceRawStatistics.h"
#include "Statistics/ServiceRawStatistics.h"
#include "Statistics/VozidRawStatistics.h"

#include "Platform/Clock.h"
#include "Platform/Desktop.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Tovik;
using namespace Tovik::Network;
using namespace Tovik::Statistics;
using Communication::ProtocolMessage;
using Communication::SerializationException;
using System::DateTime;

namespace {

template <typename T>
QByteArray Bytes(const T& value)
{
    ProtocolMessage m;
    m << value;
    return QByteArray(m.GetBuffer(), m.GetBufferLen());
}

template <typename T>
T ReadBack(const QByteArray& bytes)
{
    ProtocolMessage m;
    m.AppendBuffer(bytes);
    T value;
    m >> value;
    EXPECT_EQ(0, m.GetBufferLen()) << "every byte consumed";
    return value;
}

// Every proper prefix of a record's encoding must fail cleanly.
template <typename T>
void ExpectEveryCutThrows(const QByteArray& bytes)
{
    for (int cut = 0; cut < bytes.size(); ++cut) {
        ProtocolMessage m;
        m.AppendBuffer(bytes.constData(), cut);
        T value;
        EXPECT_THROW(m >> value, SerializationException) << "cut at " << cut << " of " << bytes.size();
    }
}

QByteArray Hex(const char* hex)
{
    return QByteArray::fromHex(hex);
}

DeviceInfo SampleDeviceInfo()
{
    DeviceInfo info;
    info.SetSupportedNetworkTechnologies(NETWORK_TECHNOLOGY_3g | NETWORK_TECHNOLOGY_Wifi);
    info.SetDeviceModel(DEVICE_MODEL_Huawei);
    info.SetModelName(QStringLiteral("E1550"));
    info.SetImei(QStringLiteral("351234"));
    info.SetIccid(QStringLiteral("8970199"));
    info.SetImsi(QStringLiteral("250991"));
    info.SetMacAddress(QStringLiteral("00:11"));
    info.SetAvailableAdapters({{QStringLiteral("b"), QStringLiteral("B")}, {QStringLiteral("a"), QStringLiteral("A")}});
    info.setCurrentAdapterId(QStringLiteral("a"));
    info.SetAdapterAutoSelected(true);
    return info;
}

}

TEST(DeviceInfoTest, DeviceIdsByTechnology)
{
    DeviceInfo info;
    info.SetImei(QStringLiteral("I"));
    info.SetIccid(QStringLiteral("C"));
    info.SetImsi(QStringLiteral("S"));
    info.SetMacAddress(QStringLiteral("M"));
    struct Case {
        int mask;
        const char* id;
    } cases[] = {{8, "I C S"}, {1, "M"}, {9, "M I C S"}, {16, ""}, {0, ""}, {96, "M"}, {2, "I C S"}};
    for (const Case& c : cases) {
        info.SetSupportedNetworkTechnologies(NetworkTechnologies(QFlag(c.mask)));
        EXPECT_EQ(QString::fromLatin1(c.id), info.GetDeviceId()) << c.mask;
    }
    info.SetIccid(QString());
    info.SetImsi(QString());
    info.SetSupportedNetworkTechnologies(NETWORK_TECHNOLOGY_3g);
    EXPECT_EQ(QStringLiteral("I  "), info.GetDeviceId()) << "empty parts are kept";

    struct Short {
        const char* iccid;
        const char* id;
    } shorts[] = {{"8970199123456789012", "2345678901"}, {"89701991234567890123", "3456789012"}, {"897", "897"}, {"", ""}};
    for (const Short& s : shorts) {
        info.SetIccid(QString::fromLatin1(s.iccid));
        EXPECT_EQ(QString::fromLatin1(s.id), info.GetShortDeviceId()) << s.iccid;
    }
}

TEST(DeviceInfoTest, RoundTripsAndEveryCutThrows)
{
    const DeviceInfo info = SampleDeviceInfo();
    const QByteArray bytes = Bytes(info);
    EXPECT_TRUE(bytes.startsWith(Hex("28000000" "09000000"))) << "mask then model";
    const DeviceInfo back = ReadBack<DeviceInfo>(bytes);
    EXPECT_EQ(bytes, Bytes(back));
    EXPECT_EQ(info.GetAvailableAdapters(), back.GetAvailableAdapters());
    EXPECT_EQ(QStringLiteral("a"), back.GetCurrentAdapterId());
    EXPECT_TRUE(back.IsAdapterAutoSelected());
    ExpectEveryCutThrows<DeviceInfo>(bytes);
}

TEST(BaseStationStatusTest, DefaultsSizeAndOverload)
{
    BaseStationStatus fresh;
    EXPECT_EQ(BaseStationStatus::LOAD_STATUS_UNDEFINED, fresh.GetLoadStatus());
    EXPECT_FALSE(fresh.IsOverloaded());
    const QByteArray bytes = Bytes(fresh);
    EXPECT_EQ(68, bytes.size());
    EXPECT_TRUE(bytes.endsWith(Hex("ffffffff" "0a000000" "14000000" "50000000")));
    ExpectEveryCutThrows<BaseStationStatus>(bytes);

    for (int load : {99, 100, 250}) {
        fresh.SetLoadStatus(load);
        EXPECT_EQ(load >= 100, fresh.IsOverloaded()) << load;
    }
    fresh.SetOverloaded(true);
    EXPECT_TRUE(fresh.IsOverloaded()) << "a station set as overloaded reads as overloaded";
    fresh.SetOverloaded(false);
    EXPECT_FALSE(fresh.IsOverloaded());

    fresh.SetBaseStationId(QStringLiteral("bs"));
    fresh.SetTransmitPower(-3.5);
    const BaseStationStatus back = ReadBack<BaseStationStatus>(Bytes(fresh));
    EXPECT_EQ(Bytes(fresh), Bytes(back));
}

TEST(NetworkProfileTest, IdentityAutoAndForms)
{
    NetworkProfile a, b;
    EXPECT_NE(a.GetId(), b.GetId());
    EXPECT_FALSE(a.IsAuto());
    EXPECT_EQ(a, NetworkProfile(a));
    EXPECT_EQ(NetworkProfile(QString()), NetworkProfile(QLatin1String("")));
    EXPECT_TRUE(NetworkProfile(QLatin1String("")).IsAuto());

    NetworkProfile automatic{QString()};
    EXPECT_EQ(Hex("00000000" "01" "00000000" "00000000" "00000000" "00000000" "00000000"), Bytes(automatic));

    a.SetName(QStringLiteral("Home"));
    a.SetApn(QStringLiteral("internet"));
    a.SetPassword(QStringLiteral("secret"));
    NetworkProfile back = ReadBack<NetworkProfile>(Bytes(a));
    EXPECT_EQ(a, back);
    a.SetAuto();
    back = ReadBack<NetworkProfile>(Bytes(a));
    EXPECT_TRUE(back.IsAuto());
    EXPECT_EQ(QStringLiteral("secret"), back.GetPassword());
    ExpectEveryCutThrows<NetworkProfile>(Bytes(a));

    QVariantMap map = a.ToVariantMap();
    EXPECT_EQ(6, map.size());
    EXPECT_EQ(a, NetworkProfile::FromVariantMap(map));
    map.remove(QStringLiteral("password"));
    map.remove(QStringLiteral("id"));
    const NetworkProfile partial = NetworkProfile::FromVariantMap(map);
    EXPECT_TRUE(partial.GetPassword().isEmpty());
    EXPECT_TRUE(partial.IsAuto());

    // Variant-based callers convert through the registered converters.
    const QVariant asVariant = QVariant::fromValue(a);
    EXPECT_EQ(a.ToVariantMap(), asVariant.toMap());
    EXPECT_EQ(a, QVariant(a.ToVariantMap()).value<NetworkProfile>());
}

TEST(NetworkStatisticsTest, FreshRecord)
{
    NetworkStatistics s;
    EXPECT_EQ(0, s.GetTotalBytesReceived());
    EXPECT_EQ(SIGNAL_LEVEL_1, s.GetSignalLevel());
    EXPECT_EQ(-1, s.GetPinTriesRemained());
    EXPECT_TRUE(s.IsServiceMeterEnabled());
    EXPECT_TRUE(s.IsAutoNetworkSelection());
    EXPECT_EQ(127, s.GetSignalQuality());
    EXPECT_EQ(44.0, s.GetTransmitPower());
}

TEST(NetworkStatisticsTest, SignalLevelsByTechnology)
{
    struct Case {
        DEVICE_CONNECTION_MODE mode;
        int percent;
        SIGNAL_LEVEL level;
    } cases[] = {
        {DEVICE_CONNECTION_MODE_Wimax, 42, SIGNAL_LEVEL_4}, {DEVICE_CONNECTION_MODE_Umts, 42, SIGNAL_LEVEL_3},
        {DEVICE_CONNECTION_MODE_Lte, 42, SIGNAL_LEVEL_3},   {DEVICE_CONNECTION_MODE_Wimax, 100, SIGNAL_LEVEL_4},
        {DEVICE_CONNECTION_MODE_Gsm, 77, SIGNAL_LEVEL_5},   {DEVICE_CONNECTION_MODE_Gsm, 11, SIGNAL_LEVEL_1},
        {DEVICE_CONNECTION_MODE_Unknown, 80, SIGNAL_LEVEL_5}, {DEVICE_CONNECTION_MODE_Wimax, 22, SIGNAL_LEVEL_1},
    };
    for (const Case& c : cases) {
        NetworkStatistics s;
        s.UpdateConnectionMode(c.mode, DEVICE_CONNECTION_MODE_PREFERENCE_Unknown, DEVICE_REGISTRATION_STATUS_RegisteredHome);
        s.UpdateSignal(QString(), 0, 0, 0, c.percent, 0.0);
        EXPECT_EQ(c.level, s.GetSignalLevel()) << c.mode << " " << c.percent;
    }
}

class TrafficTest : public ::testing::Test
{
protected:
    void SetUp() override { Platform::Clock::UseSimulated(1000000); }
    void TearDown() override { Platform::Clock::UseMachine(); }
};

TEST_F(TrafficTest, SpeedsAverageOverTheRingWindow)
{
    NetworkStatistics s;
    s.UpdateTraffic(0, 0);
    EXPECT_EQ(0.0, s.GetCurrentIncomingSpeed());
    EXPECT_EQ(0, s.GetTotalBytesReceivedToday()) << "the first sample only starts the ring";
    for (int i = 1; i <= 5; ++i) {
        Platform::Clock::Advance(1000);
        s.UpdateTraffic(131072LL * i, 0);
        EXPECT_DOUBLE_EQ(1.0, s.GetCurrentIncomingSpeed()) << "sample " << i;
    }
    EXPECT_EQ(131072LL * 5, s.GetTotalBytesReceivedThisYear());
    EXPECT_EQ(131072LL * 5, s.GetTotalBytesReceived());

    // A slower step: 65536 bytes over one second, averaged over the four-interval window.
    Platform::Clock::Advance(1000);
    s.UpdateTraffic(131072LL * 5 + 65536, 0);
    EXPECT_DOUBLE_EQ((3 * 131072.0 + 65536.0) / 4.0 * 8.0 / 1048576.0, s.GetCurrentIncomingSpeed());
    EXPECT_DOUBLE_EQ(1.0, s.GetMaxIncomingSpeed());
}

TEST_F(TrafficTest, ResetsAndWrapping)
{
    NetworkStatistics s;
    s.UpdateTraffic(1000, 1000);
    Platform::Clock::Advance(500);
    s.UpdateTraffic(2000, 1500);
    EXPECT_GT(s.GetCurrentIncomingSpeed(), 0.0);
    const qint64 totalBefore = s.GetTotalBytesReceivedToday();

    Platform::Clock::Advance(500);
    s.UpdateTraffic(10, 1500); // counter went down: restart
    EXPECT_EQ(0.0, s.GetCurrentIncomingSpeed());
    EXPECT_EQ(0.0, s.GetMaxIncomingSpeed());
    EXPECT_EQ(totalBefore, s.GetTotalBytesReceivedToday());
    EXPECT_EQ(10, s.GetTotalBytesReceived());

    s.UpdateTraffic(20, 1500); // same tick: totals grow, speeds stay
    EXPECT_EQ(totalBefore + 10, s.GetTotalBytesReceivedToday());
    EXPECT_EQ(0.0, s.GetCurrentIncomingSpeed());

    NetworkStatistics w;
    w.UpdateTraffic32(4294967040u, 0);
    Platform::Clock::Advance(1000);
    w.UpdateTraffic32(256, 0);
    EXPECT_EQ(512, w.GetTotalBytesReceivedToday()) << "a wrapped 32-bit counter counts the small step";

    NetworkStatistics r;
    r.UpdateTraffic32(100, 0);
    Platform::Clock::Advance(1000);
    r.UpdateTraffic32(1879048192u, 0);
    EXPECT_EQ(0, r.GetTotalBytesReceivedToday()) << "a jump restarts the sampling";
    EXPECT_EQ(1879048192LL, r.GetTotalBytesReceived());
}

TEST_F(TrafficTest, RoundTripKeepsRingButNotRawCounters)
{
    NetworkStatistics s;
    s.UpdateTraffic32(100, 200);
    Platform::Clock::Advance(250);
    s.UpdateTraffic32(5000, 300);
    s.UpdateIpAddress(QStringLiteral("10.1.2.3"));
    s.UpdateNetworkInfo(QStringLiteral("Net"), 25001);
    const QByteArray bytes = Bytes(s);
    EXPECT_EQ(Hex("02000000" "00"), bytes.mid(80, 5)) << "ring index and full flag follow the four samples";
    NetworkStatistics back;
    back.UpdateTraffic32(7, 7); // the reader's own raw counters stay
    {
        ProtocolMessage m;
        m.AppendBuffer(bytes);
        m >> back;
    }
    EXPECT_EQ(bytes, Bytes(back));
    EXPECT_EQ(s.GetTotalBytesReceived(), back.GetTotalBytesReceived());
    Platform::Clock::Advance(1000);
    back.UpdateTraffic(5000 + 131072, 300);
    EXPECT_GT(back.GetCurrentIncomingSpeed(), 0.0) << "the copied ring goes on computing speeds";
    ExpectEveryCutThrows<NetworkStatistics>(bytes);
}

TEST_F(TrafficTest, RingIndexFromOutsideIsContained)
{
    NetworkStatistics s;
    QByteArray bytes = Bytes(s);
    bytes.replace(80, 4, Hex("ffffff7f")); // a forged ring index
    NetworkStatistics back = ReadBack<NetworkStatistics>(bytes);
    back.UpdateTraffic(1, 1);
    EXPECT_EQ(1, back.GetTotalBytesReceived());
}

TEST(VozidRawStatisticsTest, ArithmeticAndForms)
{
    VozidRawStatistics fresh;
    EXPECT_EQ(Hex("00000000" "00000000") + QByteArray(116, '\0'), Bytes(fresh));

    VozidRawStatistics a;
    a.Init(QStringLiteral("install"), QStringLiteral("ru_RU"));
    a.ButtonClicks_MainWindow_Scan = 2147483647;
    a.OpenTicks_MainWindow = 4294967295u;
    VozidRawStatistics one;
    one.ButtonClicks_MainWindow_Scan = 1;
    one.OpenTicks_MainWindow = 1;
    a.Increase(one);
    EXPECT_EQ(-2147483647 - 1, a.ButtonClicks_MainWindow_Scan);
    EXPECT_EQ(0u, a.OpenTicks_MainWindow);
    EXPECT_TRUE(a.UserInstallationId.isEmpty()) << "Increase takes over the other's strings";

    VozidRawStatistics b = a;
    b.UserInstallationId = QStringLiteral("x");
    b.Decrease(b);
    EXPECT_EQ(0, b.ButtonClicks_MainWindow_Scan);
    EXPECT_EQ(QStringLiteral("x"), b.UserInstallationId);

    a.UserInstallationId = QStringLiteral("u");
    EXPECT_EQ(a, VozidRawStatistics::FromVariantMap(a.ToVariantMap()));
    EXPECT_EQ(a, ReadBack<VozidRawStatistics>(Bytes(a)));
    ExpectEveryCutThrows<VozidRawStatistics>(Bytes(a));

    const VozidRawStatistics empty = VozidRawStatistics::FromVariantMap({});
    EXPECT_TRUE(empty.UserInstallationId.isNull());
    QVariantMap map;
    map.insert(QStringLiteral("MenuItemClicks_MainMenu_Exit"), QStringLiteral("12"));
    map.insert(QStringLiteral("ButtonClicks_MainWindow_Scan"), QStringLiteral("abc"));
    map.insert(QStringLiteral("OpenTicks_MainWindow"), -1);
    const VozidRawStatistics converted = VozidRawStatistics::FromVariantMap(map);
    EXPECT_EQ(12, converted.MenuItemClicks_MainMenu_Exit);
    EXPECT_EQ(0, converted.ButtonClicks_MainWindow_Scan);
    EXPECT_EQ(4294967295u, converted.OpenTicks_MainWindow);
}

TEST(RawStatisticsTest, DefaultEncodingsAndRoundTrip)
{
    EXPECT_EQ(QByteArray(12, '\0'), Bytes(ServiceRawStatistics()));
    EXPECT_EQ(QByteArray(53, '\0'), Bytes(DeviceRawStatistics()));

    ServiceMeterRawStatistics meter;
    meter.Cinr = -5;
    const QByteArray meterBytes = Bytes(meter);
    EXPECT_EQ(4 + 53, meterBytes.size());
    EXPECT_EQ(char(0xFB), meterBytes[4]);

    ServiceRawStatistics all;
    VozidRawStatistics user;
    user.Init(QStringLiteral("i"), QStringLiteral("en"));
    user.OpenCount_MainWindowFromTrayIcon = 3;
    all.Users.insert(QStringLiteral("S-1-5"), user);
    DeviceRawStatistics device;
    device.ModelName = QStringLiteral("E1550");
    device.FailedConnectionsCount = 2;
    NetworkEntry entry;
    entry.Bsid = QStringLiteral("bs1");
    entry.Result = true;
    device.NetworkEntries << entry;
    device.ServiceMeterDiscardings << meter;
    BaseStationEntry stay;
    stay.IpAddress = QStringLiteral("10.0.0.1");
    stay.IncomingSpeedLocalMax10Seconds << QVector<quint16>{10, 30, 20};
    Histogram<quint16> h;
    h.SetBounds({10, 20});
    stay.IncomingSpeedHistograms << h;
    device.BaseStations[QStringLiteral("bs1")].Entries << stay;
    all.Devices.insert(QStringLiteral("dev"), device);
    all.FailedStatisticsSendingsCount = 4;

    const QByteArray bytes = Bytes(all);
    EXPECT_EQ(all, ReadBack<ServiceRawStatistics>(bytes));
    ExpectEveryCutThrows<ServiceRawStatistics>(bytes);

    ServiceRawStatistics copy = all;
    copy.Devices[QStringLiteral("dev")].NetworkEntries.clear();
    EXPECT_EQ(1, all.Devices[QStringLiteral("dev")].NetworkEntries.size()) << "copies are independent";
}

TEST(BaseStationEntryTest, WireOrderAndDefaults)
{
    BaseStationEntry fresh;
    const QByteArray bytes = Bytes(fresh);
    EXPECT_EQ(8 + 8 + 4 + 4 + 48 * 4, bytes.size());
    EXPECT_EQ(Hex("81f4030000000000"), bytes.left(8)) << "MinValue";

    BaseStationEntry e;
    e.BytesReceivedOnStop << 5;
    e.BytesSentOnStart << 7;
    const QByteArray b = Bytes(e);
    EXPECT_LT(b.indexOf(Hex("0500000000000000")), b.indexOf(Hex("0700000000000000")));
    EXPECT_TRUE(ReadBack<BaseStationEntry>(b) == e);
    ExpectEveryCutThrows<BaseStationEntry>(b);
}

TEST(BaseStationEntryTest, MedianValuesComeFromTheMedianPeak)
{
    QVector<unsigned short> in, out;
    QVector<signed char> ss, sq;
    QVector<short> rss;
    QVector<double> rsq, tx;

    BaseStationEntry none;
    none.GetMedianValues(in, out, ss, sq, rss, rsq, tx);
    EXPECT_TRUE(in.isEmpty() && out.isEmpty());

    BaseStationEntry e;
    e.IncomingSpeedLocalMax10Seconds = {{10, 30, 20}, {}};
    e.SignalStrengthOnIncomingSpeedLocalMax = {{-1, -3, -2}, {}};
    e.SignalQualityOnIncomingSpeedLocalMax = {{1, 3, 2}, {}};
    e.ReferenceSignalStrengthOnIncomingSpeedLocalMax = {{-100, -300, -200}, {}};
    e.ReferenceSignalQualityOnIncomingSpeedLocalMax = {{1.5, 3.5, 2.5}, {}};
    e.TransmitPowerOnIncomingSpeedLocalMax = {{11.0, 13.0, 12.0}, {}};
    e.OutgoingSpeedLocalMax10Seconds = {{}, {4}};
    e.GetMedianValues(in, out, ss, sq, rss, rsq, tx);
    EXPECT_EQ((QVector<unsigned short>{20, 0}), in);
    EXPECT_EQ((QVector<signed char>{-2, 127}), ss);
    EXPECT_EQ((QVector<signed char>{2, 127}), sq);
    EXPECT_EQ((QVector<short>{-200, 127}), rss);
    EXPECT_EQ((QVector<double>{2.5, 127.0}), rsq);
    EXPECT_EQ((QVector<double>{12.0, 44.0}), tx);
    EXPECT_EQ((QVector<unsigned short>{0, 4}), out);

    Platform::Desktop::SetSink([](const QString&, const QString&, int) {});
    BaseStationEntry mismatched = e;
    mismatched.ReferenceSignalStrengthOnIncomingSpeedLocalMax.removeLast();
    QVector<unsigned short> in2, out2;
    mismatched.GetMedianValues(in2, out2, ss, sq, rss, rsq, tx);
    EXPECT_TRUE(in2.isEmpty() && out2.isEmpty());

    BaseStationEntry ragged = e; // inner vectors shorter than the speeds (a corrupt file)
    ragged.TransmitPowerOnIncomingSpeedLocalMax[0] = {1.0};
    QVector<unsigned short> in3;
    QVector<double> tx3;
    ragged.GetMedianValues(in3, out2, ss, sq, rss, rsq, tx3);
    EXPECT_EQ((QVector<double>{44.0, 44.0}), tx3);
    Platform::Desktop::SetSink(nullptr);
}

TEST(HistogramTest, CountsIntoBuckets)
{
    Histogram<quint16> h;
    h.SetBounds({10, 20});
    for (quint16 v : {5, 10, 19, 20, 25})
        h.Add(v);
    EXPECT_EQ((QVector<qint32>{1, 2, 2}), h.Counts);

    Histogram<qint8> unbounded;
    unbounded.Add(-5);
    unbounded.Add(100);
    EXPECT_EQ((QVector<qint32>{2}), unbounded.Counts);
}

TEST(RecordVariantTest, RecordsConvertThroughVariants)
{
    const DateTime when(1700000000);
    const QVariant v = QVariant::fromValue(when);
    EXPECT_EQ(static_cast<QDateTime>(when), v.toDateTime());
    EXPECT_EQ(when, QVariant(static_cast<QDateTime>(when)).value<DateTime>());

    VozidRawStatistics stats;
    stats.ButtonClicks_MainWindow_Scan = 7;
    EXPECT_EQ(stats, QVariant(stats.ToVariantMap()).value<VozidRawStatistics>());
}
