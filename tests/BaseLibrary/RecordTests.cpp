/*
 * Pins down the byte layout of the network and statistics records and the rules they keep around
 * it. Bytes() encodes a record through ProtocolMessage, ReadBack() decodes it again, and
 * ExpectEveryCutThrows() feeds the decoder truncated input. Wire builds the expected bytes without
 * ProtocolMessage, so an error made alike by a record's reader and writer still shows against the
 * golden bytes. The golden tests decode, compare the fields and encode again; the later tests
 * cover defaults, variant maps, signal levels, traffic counting, medians and histograms. The
 * traffic tests run on a simulated clock shared through static calls, which their fixture sets
 * before a test and gives back after it.
 */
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

#include <cstring>
#include <functional>
#include <limits>

using namespace Tovik;
using namespace Tovik::Network;
using namespace Tovik::Statistics;
using Communication::ProtocolMessage;
using Communication::SerializationException;
using System::DateTime;

namespace {

// Encodes with the record's own operator<<. The result owns its bytes, because this QByteArray
// constructor copies them; it stays valid after the message is destroyed on return.
template <typename T> QByteArray Bytes(const T& value)
{
    ProtocolMessage m;
    m << value;
    return QByteArray(m.GetBuffer(), m.GetBufferLen());
}

// T needs a default constructor, and its defaults are what a field keeps if the reader skips it.
// The leftover check is an EXPECT, so the value is still returned and the caller's comparisons run
// too. A decoding exception is not caught here and fails the calling test.
template <typename T> T ReadBack(const QByteArray& bytes)
{
    ProtocolMessage m;
    m.AppendBuffer(bytes);
    T value;
    m >> value;
    EXPECT_EQ(0, m.GetBufferLen()) << "every byte consumed";
    return value;
}

// Every proper prefix of a record's encoding must fail cleanly.
template <typename T> void ExpectEveryCutThrows(const QByteArray& bytes)
{
    // The loop stops one short of the full size, since the whole encoding must decode. A cut of 0
    // is included, so a record has to reject empty input as well. Message and value are made anew
    // for each cut, so a half-finished read cannot carry over into the next. The work grows with
    // the square of the size, which matters when a large sample is passed in.
    for (int cut = 0; cut < bytes.size(); ++cut) {
        ProtocolMessage m;
        m.AppendBuffer(bytes.constData(), cut);
        T value;
        EXPECT_THROW(m >> value, SerializationException) << "cut at " << cut << " of " << bytes.size();
    }
}

// The digits give the bytes in wire order, not as a number: "28000000" is the bytes 28 00 00 00,
// which a little-endian reader takes as 0x28.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// Expected encodings written out field by field from the wire layout: little-endian integers,
// IEEE doubles, texts as a byte count and UTF-16LE units.
class Wire
{
public:
    Wire& U8(quint8 v)
    {
        bytes_.append(char(v));
        return *this;
    }
    // The cast keeps the bit pattern of a negative value: -3 goes out as the single byte FD.
    Wire& I8(qint8 v) { return U8(quint8(v)); }
    // A negative value is narrowed to the unsigned type of its own width before Le() widens it to
    // 64 bits. For -1500 that is 64036 or 0xFA24, written as 24 FA.
    Wire& I16(qint16 v) { return Le(quint16(v), 2); }
    Wire& U16(quint16 v) { return Le(v, 2); }
    Wire& U32(quint32 v) { return Le(v, 4); }
    Wire& I32(qint32 v) { return Le(quint32(v), 4); }
    Wire& I64(qint64 v) { return Le(quint64(v), 8); }
    Wire& F64(double v)
    {
        // memcpy takes the bit pattern of the double; a cast to an integer would convert the value
        // instead and lose the fraction.
        quint64 bits;
        std::memcpy(&bits, &v, 8);
        return Le(bits, 8);
    }
    Wire& Str(const char* latin1)
    {
        // The count is in bytes, not characters. "bs1" gives 06 00 00 00, then 62 00 73 00 31 00,
        // and an empty text gives four zero bytes and nothing more.
        const int n = int(std::strlen(latin1));
        U32(quint32(2 * n));
        // Going through quint8 keeps a character above 0x7F from being sign-extended when char is
        // signed, so it becomes the UTF-16 unit with the same Latin-1 code.
        for (int i = 0; i < n; ++i)
            U16(quint8(latin1[i]));
        return *this;
    }
    // The implicit conversion lets a chain of calls initialise a QByteArray, stand in a comparison
    // or be joined with other encodings by +.
    operator QByteArray() const { return bytes_; }

private:
    // Shifting makes the order independent of the machine's own byte order. With size 4, 25001 is
    // 0x61A9 and comes out as A9 61 00 00. Each writer returns the same object, so the calls
    // append in the order they are chained.
    Wire& Le(quint64 v, int size)
    {
        for (int i = 0; i < size; ++i)
            bytes_.append(char((v >> (8 * i)) & 0xFF));
        return *this;
    }
    QByteArray bytes_;
};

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
    // The adapters are given with b before a on purpose. They are kept in a QMap, which orders by
    // key, so insertion order must not reach the encoding.
    info.SetAvailableAdapters({{QStringLiteral("b"), QStringLiteral("B")}, {QStringLiteral("a"), QStringLiteral("A")}});
    info.setCurrentAdapterId(QStringLiteral("a"));
    info.SetAdapterAutoSelected(true);
    return info;
}

}

TEST(DeviceInfoTest, DeviceIdsByTechnology)
{
    // The four parts get one letter each, so the expected strings show both which parts a mask
    // selects and their order.
    DeviceInfo info;
    info.SetImei(QStringLiteral("I"));
    info.SetIccid(QStringLiteral("C"));
    info.SetImsi(QStringLiteral("S"));
    info.SetMacAddress(QStringLiteral("M"));
    struct Case
    {
        // Bits 1 and 32 stand for Wimax and Wifi, 2 and 8 for Lte and 3g. The first pair brings in
        // the MAC address, the second the IMEI, ICCID and IMSI joined by spaces. Mask 9 asks for
        // both kinds and puts the MAC address first; mask 96 still gives it once; masks 16 and 0
        // give an empty id.
        int mask;
        const char* id;
    } cases[] = {{8, "I C S"}, {1, "M"}, {9, "M I C S"}, {16, ""}, {0, ""}, {96, "M"}, {2, "I C S"}};
    for (const Case& c : cases) {
        // QFlag takes a plain integer, so masks can be tried that combine several technologies or
        // hold a bit without one.
        info.SetSupportedNetworkTechnologies(NetworkTechnologies(QFlag(c.mask)));
        EXPECT_EQ(QString::fromLatin1(c.id), info.GetDeviceId()) << c.mask;
    }
    info.SetIccid(QString());
    info.SetImsi(QString());
    info.SetSupportedNetworkTechnologies(NETWORK_TECHNOLOGY_3g);
    EXPECT_EQ(QStringLiteral("I  "), info.GetDeviceId()) << "empty parts are kept";

    // The short id is the ten characters before the last one. The 19-digit ICCID ends in
    // 23456789012; leaving off the final 2 gives 2345678901. An ICCID as short as "897" comes back
    // whole, and an empty one stays empty.
    struct Short
    {
        const char* iccid;
        const char* id;
    } shorts[] = {
        {"8970199123456789012", "2345678901"}, {"89701991234567890123", "3456789012"}, {"897", "897"}, {"", ""}};
    for (const Short& s : shorts) {
        info.SetIccid(QString::fromLatin1(s.iccid));
        EXPECT_EQ(QString::fromLatin1(s.id), info.GetShortDeviceId()) << s.iccid;
    }
}

TEST(DeviceInfoTest, RoundTripsAndEveryCutThrows)
{
    const DeviceInfo info = SampleDeviceInfo();
    const QByteArray bytes = Bytes(info);
    // 0x28 is 3g (8) together with Wifi (32), and Huawei travels as 9. Fixing the first eight
    // bytes here ties the round trip to known numbers, which comparing two encodings with each
    // other would not do.
    EXPECT_TRUE(bytes.startsWith(Hex("28000000"
                                     "09000000")))
        << "mask then model";
    const DeviceInfo back = ReadBack<DeviceInfo>(bytes);
    // Comparing encodings covers every field that is written, including those without a check of
    // their own below.
    EXPECT_EQ(bytes, Bytes(back));
    EXPECT_EQ(info.GetAvailableAdapters(), back.GetAvailableAdapters());
    EXPECT_EQ(QStringLiteral("a"), back.GetCurrentAdapterId());
    EXPECT_TRUE(back.IsAdapterAutoSelected());
    ExpectEveryCutThrows<DeviceInfo>(bytes);
}

// Golden encodings: every field holds a value of its own, so a field read or written out of
// place, or with the wrong width, shows.
TEST(RecordWireTest, DeviceInfoFieldsInWireOrder)
{
    // After the IMSI come the adapters: a count of 2, then key and value in key order. The "b"
    // that follows the pair b, B is no further key but the id of the current adapter, and the last
    // byte is its auto-selected flag.
    const QByteArray golden = Wire()
                                  .U32(0x28)
                                  .U32(9)
                                  .Str("drv")
                                  .Str("E1550")
                                  .Str("fw1")
                                  .U8(1)
                                  .Str("http://gui")
                                  .Str("00:11")
                                  .Str("351234")
                                  .Str("8970199")
                                  .Str("250991")
                                  .U32(2)
                                  .Str("a")
                                  .Str("A")
                                  .Str("b")
                                  .Str("B")
                                  .Str("b")
                                  .U8(1);
    const DeviceInfo info = ReadBack<DeviceInfo>(golden);
    EXPECT_EQ(0x28, static_cast<int>(info.GetSupportedNetworkTechnologies()));
    EXPECT_EQ(9, static_cast<int>(info.GetDeviceModel()));
    EXPECT_EQ(QStringLiteral("drv"), info.GetDriverVersion());
    EXPECT_EQ(QStringLiteral("E1550"), info.GetModelName());
    EXPECT_EQ(QStringLiteral("fw1"), info.GetFirmwareVersion());
    EXPECT_TRUE(info.IsEmulated());
    EXPECT_EQ(QStringLiteral("http://gui"), info.GetWebGuiUrl());
    EXPECT_EQ(QStringLiteral("00:11"), info.GetMacAddress());
    EXPECT_EQ(QStringLiteral("351234"), info.GetImei());
    EXPECT_EQ(QStringLiteral("8970199"), info.GetIccid());
    EXPECT_EQ(QStringLiteral("250991"), info.GetImsi());
    EXPECT_EQ((QMap<QString, QString>{
                  {QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), QStringLiteral("B")}}),
        info.GetAvailableAdapters());
    EXPECT_EQ(QStringLiteral("b"), info.GetCurrentAdapterId());
    EXPECT_TRUE(info.IsAdapterAutoSelected());
    // Encoding the decoded record again ties the writer to the same golden bytes; the checks above
    // bear only on the reader.
    EXPECT_EQ(golden, Bytes(info));
}

TEST(RecordWireTest, BaseStationStatusFieldsInWireOrder)
{
    // Both signal qualities, strengths and the power have values of differing sign or size, so
    // swapping two neighbours shows even where their widths are equal. The last three numbers are
    // the lowest and highest CINR and the utilisation rate.
    const QByteArray golden = Wire()
                                  .U32(2)
                                  .Str("mac")
                                  .Str("imei")
                                  .Str("iccid")
                                  .Str("imsi")
                                  .F64(-7.25)
                                  .I32(-95)
                                  .Str("bs1")
                                  .I32(21)
                                  .I32(-60)
                                  .F64(23.5)
                                  .I32(55)
                                  .I32(11)
                                  .I32(29)
                                  .I32(81);
    const BaseStationStatus s = ReadBack<BaseStationStatus>(golden);
    EXPECT_EQ(NETWORK_TECHNOLOGY_Lte, s.GetNetworkTechnology());
    EXPECT_EQ(QStringLiteral("mac"), s.GetMacAddress());
    EXPECT_EQ(QStringLiteral("imei"), s.GetImei());
    EXPECT_EQ(QStringLiteral("iccid"), s.GetIccid());
    EXPECT_EQ(QStringLiteral("imsi"), s.GetImsi());
    EXPECT_EQ(-7.25, s.GetReferenceSignalQuality());
    EXPECT_EQ(-95, s.GetReferenceSignalStrength());
    EXPECT_EQ(QStringLiteral("bs1"), s.GetBaseStationId());
    EXPECT_EQ(21, s.GetSignalQuality());
    EXPECT_EQ(-60, s.GetSignalStrength());
    EXPECT_EQ(23.5, s.GetTransmitPower());
    EXPECT_EQ(55, s.GetLoadStatus());
    EXPECT_EQ(11, s.GetCinrMinDl());
    EXPECT_EQ(29, s.GetCinrMaxDl());
    EXPECT_EQ(81, s.GetUtilRateDl());
    EXPECT_EQ(golden, Bytes(s));
}

TEST(RecordWireTest, NetworkProfileFieldsInWireOrder)
{
    // The byte after the id is the auto flag, 0 for a profile with an id of its own. It has no
    // check by name here, but the final comparison of the encodings covers it.
    const QByteArray golden =
        Wire().Str("{id}").U8(0).Str("Home").Str("internet").Str("*99#").Str("user").Str("secret");
    const NetworkProfile p = ReadBack<NetworkProfile>(golden);
    EXPECT_EQ(QStringLiteral("{id}"), p.GetId());
    EXPECT_EQ(QStringLiteral("Home"), p.GetName());
    EXPECT_EQ(QStringLiteral("internet"), p.GetApn());
    EXPECT_EQ(QStringLiteral("*99#"), p.GetNumber());
    EXPECT_EQ(QStringLiteral("user"), p.GetUserName());
    EXPECT_EQ(QStringLiteral("secret"), p.GetPassword());
    EXPECT_EQ(golden, Bytes(p));
}

TEST(RecordWireTest, NetworkStatisticsFieldsInWireOrder)
{
    Wire w;
    // A traffic sample takes 20 bytes: a 32-bit number, then bytes received and bytes sent as
    // 64-bit counters. The ring holds four of them, so what follows it starts at offset 80, on
    // which later tests rely when they patch the encoding.
    for (int slot = 0; slot < 4; ++slot)
        w.U32(1000 + slot).I64(100 + slot).I64(200 + slot);
    // The ring index and its full flag. The index names the slot to be written next, so with 2 the
    // newest sample is slot 1, with 100 + 1 received and 200 + 1 sent.
    w.I32(2).U8(1);
    w.F64(1.5).F64(2.5).F64(3.5).F64(4.5);
    w.Str("bs").I32(2600).I32(-11).I32(-70).F64(-9.5).I32(-101).I32(64).F64(12.25).I64(1700000000);
    w.Str("10.1.2.3").I32(3000).I32(3).U8(0).I32(5).I32(25).I32(70).I32(4);
    // Connection mode, its preference, registration status and password protection, then the tries
    // left for the card unlock, the PIN and the PUK. All are 32-bit integers, so only their
    // distinct values tell a swap apart.
    w.I32(9).I32(2).I32(5).I32(1).I32(10).I32(3).I32(8);
    // Totals go by period, today, month and year, with received before sent in each. The thousands
    // give the period and the last digit the direction.
    w.I64(1001).I64(1002).I64(2001).I64(2002).I64(3001).I64(3002);
    w.Str("Net").U32(25001).U8(0);
    const QByteArray golden = w;
    const NetworkStatistics s = ReadBack<NetworkStatistics>(golden);
    EXPECT_EQ(101, s.GetTotalBytesReceived()) << "the newest sample is the one before the index";
    EXPECT_EQ(201, s.GetTotalBytesSent());
    EXPECT_EQ(1.5, s.GetCurrentIncomingSpeed());
    EXPECT_EQ(2.5, s.GetMaxIncomingSpeed());
    EXPECT_EQ(3.5, s.GetCurrentOutgoingSpeed());
    EXPECT_EQ(4.5, s.GetMaxOutgoingSpeed());
    EXPECT_EQ(QStringLiteral("bs"), s.GetBaseStationId());
    EXPECT_EQ(2600, s.GetCenterFrequency());
    EXPECT_EQ(-11, s.GetSignalQuality());
    EXPECT_EQ(-70, s.GetSignalStrength());
    EXPECT_EQ(-9.5, s.GetReferenceSignalQuality());
    EXPECT_EQ(-101, s.GetReferenceSignalStrength());
    EXPECT_EQ(64, s.GetSignalQualityPercent());
    EXPECT_EQ(12.25, s.GetTransmitPower());
    EXPECT_EQ(DateTime(1700000000), s.GetSampleTime());
    EXPECT_EQ(QStringLiteral("10.1.2.3"), s.GetIpAddress());
    EXPECT_EQ(3000, s.GetEstimatedSpeed());
    EXPECT_EQ(SERVICE_LEVEL_3, s.GetServiceLevel());
    EXPECT_FALSE(s.IsServiceMeterEnabled());
    EXPECT_EQ(5, s.GetServiceMeterSignalQualityMin());
    EXPECT_EQ(25, s.GetServiceMeterSignalQualityMax());
    EXPECT_EQ(70, s.GetServiceMeterUtilRateDl());
    EXPECT_EQ(4, s.GetServiceMeterTableVersion());
    EXPECT_EQ(9, static_cast<int>(s.GetConnectionMode()));
    EXPECT_EQ(2, static_cast<int>(s.GetConnectionModePreference()));
    EXPECT_EQ(5, static_cast<int>(s.GetRegistrationStatus()));
    EXPECT_EQ(1, static_cast<int>(s.GetPasswordProtectionMode()));
    EXPECT_EQ(10, s.GetCardUnlockTriesRemained());
    EXPECT_EQ(3, s.GetPinTriesRemained());
    EXPECT_EQ(8, s.GetPukTriesRemained());
    EXPECT_EQ(1001, s.GetTotalBytesReceivedToday());
    EXPECT_EQ(1002, s.GetTotalBytesSentToday());
    EXPECT_EQ(2001, s.GetTotalBytesReceivedThisMonth());
    EXPECT_EQ(2002, s.GetTotalBytesSentThisMonth());
    EXPECT_EQ(3001, s.GetTotalBytesReceivedThisYear());
    EXPECT_EQ(3002, s.GetTotalBytesSentThisYear());
    EXPECT_EQ(QStringLiteral("Net"), s.GetNetworkName());
    EXPECT_EQ(25001u, s.GetNetworkId());
    EXPECT_FALSE(s.IsAutoNetworkSelection());
    // This also covers what no getter above reads, such as the older samples and the full flag of
    // the ring.
    EXPECT_EQ(golden, Bytes(s));
}

TEST(RecordWireTest, VozidRawStatisticsFieldsInWireOrder)
{
    // The counters in wire order, each with a value of its own; the four tick counters are unsigned.
    const char* const counters[] = {"OpenCount_MainWindowFromShortcut", "OpenCount_MainWindowFromTrayIcon",
        "ButtonClicks_MainWindow_DeviceOff", "ButtonClicks_MainWindow_DeviceOn", "ButtonClicks_MainWindow_WifiOff",
        "ButtonClicks_MainWindow_WifiOn", "ButtonClicks_MainWindow_Scan",
        "ButtonClicks_MainWindow_ConnectFromReadyToConnect", "ButtonClicks_MainWindow_ConnectFromAutoconnect",
        "ButtonClicks_MainWindow_StartService", "ButtonClicks_MainWindow_Activation",
        "ButtonClicks_MainWindow_SelfCare", "ButtonClicks_MainWindow_Settings", "MenuItemClicks_MainMenu_Open",
        "MenuItemClicks_MainMenu_Settings", "MenuItemClicks_MainMenu_SelfCare", "MenuItemClicks_MainMenu_WimaxOff",
        "MenuItemClicks_MainMenu_WimaxOn", "MenuItemClicks_MainMenu_WifiOn", "MenuItemClicks_MainMenu_WifiWimaxOff",
        "MenuItemClicks_MainMenu_Exit", "ButtonClicks_UpdateWindow_CheckForUpdates_Accept",
        "ButtonClicks_UpdateWindow_CheckForUpdates_Reject", "ButtonClicks_UpdateWindow_Downloading_Cancel",
        "OpenTicks_MainWindow", "OpenTicks_NetworkTab", "OpenTicks_SettingsTab", "OpenTicks_AboutTab",
        "SumSecondsBeforeClick_ConnectFromAutoconnect"};
    Wire w;
    w.Str("install").Str("ru_RU");
    // Counter i holds i + 1, negated when i is odd: 1, -2, 3, -4 and so on. Entries 24 to 27 hold
    // 0x80000018 to 0x8000001B instead; with the top bit set they would turn negative if handled
    // as signed.
    for (int i = 0; i < 29; ++i) {
        if (i >= 24 && i < 28)
            w.U32(0x80000000u + quint32(i));
        else
            w.I32(i % 2 ? -(i + 1) : i + 1);
    }
    const QByteArray golden = w;
    const VozidRawStatistics v = ReadBack<VozidRawStatistics>(golden);
    EXPECT_EQ(QStringLiteral("install"), v.UserInstallationId);
    EXPECT_EQ(QStringLiteral("ru_RU"), v.CurrentLanguage);
    const QVariantMap map = v.ToVariantMap();
    // The variant map links a counter's name to its place on the wire. A name missing from the map
    // gives an invalid QVariant, which converts to 0, and no expected value is 0, so a misspelt or
    // dropped key fails too.
    for (int i = 0; i < 29; ++i) {
        const QVariant value = map.value(QLatin1String(counters[i]));
        if (i >= 24 && i < 28)
            EXPECT_EQ(0x80000000u + quint32(i), value.toUInt()) << counters[i];
        else
            EXPECT_EQ(i % 2 ? -(i + 1) : i + 1, value.toInt()) << counters[i];
    }
    EXPECT_EQ(golden, Bytes(v));
}

TEST(RecordWireTest, ServiceStatisticsFieldsInWireOrder)
{
    NetworkEntry entry;
    entry.NetworkTechnology = NETWORK_TECHNOLOGY_3g;
    entry.Bsid = QStringLiteral("bs2");
    entry.Timestamp = DateTime(1600000000);
    entry.Result = true;
    entry.Reason = QStringLiteral("why");
    const QByteArray entryWire = Wire().U32(8).Str("bs2").I64(1600000000).U8(1).Str("why");

    ServiceMeterRawStatistics meter;
    meter.Bsid = QStringLiteral("m");
    meter.Cinr = -3;
    meter.Rssi = -80;
    meter.TxPwr = 21.5;
    meter.DLSpeed = 1001;
    meter.ULSpeed = 1002;
    meter.DLSpeedMax = 1003;
    meter.ULSpeedMax = 1004;
    meter.OccurredTime = DateTime(1600000100);
    // Five thousand million does not fit into 32 bits, so a narrower field would change the value.
    meter.ConnectedSeconds = 5000000000LL;
    meter.ServiceLevel = 4;
    meter.DLSpeedEstimated = 1005;
    meter.CinrMinDl = -6;
    meter.CinrMaxDl = 27;
    meter.UtilRateDl = 66;
    meter.TableVersion = 7;
    // Cinr and Rssi take one byte each and the speeds two, while the later limits and the table
    // version take four. A wrong width would shift everything behind it.
    const QByteArray meterWire = Wire()
                                     .Str("m")
                                     .I8(-3)
                                     .I8(-80)
                                     .F64(21.5)
                                     .U16(1001)
                                     .U16(1002)
                                     .U16(1003)
                                     .U16(1004)
                                     .I64(1600000100)
                                     .I64(5000000000LL)
                                     .U8(4)
                                     .U16(1005)
                                     .I32(-6)
                                     .I32(27)
                                     .I32(66)
                                     .I32(7);
    EXPECT_EQ(meterWire, Bytes(meter));
    EXPECT_EQ(meter, ReadBack<ServiceMeterRawStatistics>(meterWire));

    DeviceRawStatistics device;
    device.NetworkTechnologies = NETWORK_TECHNOLOGY_Lte | NETWORK_TECHNOLOGY_3g;
    device.ModelName = QStringLiteral("E1550");
    device.DriverVersion = QStringLiteral("d1");
    device.FirmwareVersion = QStringLiteral("f1");
    device.IsEmulated = true;
    device.FailedScanningsCount = 1;
    device.SucceededScanningsCount = 2;
    device.FailedConnectionsCount = 3;
    device.ConnectedTime = 4000;
    device.DisconnectedTime = 5000;
    device.PermissionDeniedTime = 6000;
    BaseStationEntry stay;
    stay.IpAddress = QStringLiteral("ip");
    // The stay is left mostly at its defaults, because its own layout is checked by the
    // BaseStationEntry test; here its place within the device matters.
    device.BaseStations[QStringLiteral("bs2")].Entries << stay;
    device.ServiceMeterDiscardings << meter;
    device.NetworkEntries << entry;
    // Mask 10 is Lte (2) with 3g (8). The last three items open the station map: one station, its
    // key, and the count of its stays.
    const QByteArray deviceWire = Wire()
                                      .U32(10)
                                      .Str("E1550")
                                      .Str("d1")
                                      .Str("f1")
                                      .U8(1)
                                      .I32(1)
                                      .I32(2)
                                      .I32(3)
                                      .I32(4000)
                                      .I32(5000)
                                      .I32(6000)
                                      .U32(1)
                                      .Str("bs2")
                                      .U32(1);
    // These two single counts belong to different lists: the first precedes the discarded service
    // meter records, the second the network entries. The golden bytes are joined in exactly that
    // order.
    const QByteArray deviceTail = Wire().U32(1);
    const QByteArray entriesHead = Wire().U32(1);
    const QByteArray deviceGolden = deviceWire + Bytes(stay) + deviceTail + meterWire + entriesHead + entryWire;
    EXPECT_EQ(deviceGolden, Bytes(device));
    EXPECT_EQ(device, ReadBack<DeviceRawStatistics>(deviceGolden));

    ServiceRawStatistics all;
    VozidRawStatistics user;
    user.Init(QStringLiteral("i"), QStringLiteral("en"));
    all.Users.insert(QStringLiteral("S-1"), user);
    all.Devices.insert(QStringLiteral("dev"), device);
    all.FailedStatisticsSendingsCount = -9;
    // Both maps are written as a count followed by key and value, users before devices, and the
    // failure count closes the record. With one entry per map the result does not depend on the
    // order of keys.
    const QByteArray golden =
        Wire().U32(1).Str("S-1") + Bytes(user) + Wire().U32(1).Str("dev") + deviceGolden + Wire().I32(-9);
    EXPECT_EQ(golden, Bytes(all));
    EXPECT_EQ(all, ReadBack<ServiceRawStatistics>(golden));
}

TEST(RecordWireTest, BaseStationEntryFieldsInWireOrder)
{
    // Behind two times, an address and a technology the entry consists of lists. Almost all get a
    // single element numbered after its field, so two lists of the same width written in the wrong
    // order give different bytes.
    BaseStationEntry e;
    e.EntryTime = DateTime(1600000001);
    e.ExitTime = DateTime(1600000002);
    e.IpAddress = QStringLiteral("10.0.0.9");
    e.NetworkTechnology = NETWORK_TECHNOLOGY_Wimax;
    e.SamplesCount = {5};
    e.SignalStrengthSum = {-6};
    e.SignalQualitySum = {7};
    e.ReferenceSignalStrengthSum = {-8};
    e.ReferenceSignalQualitySum = {9.5};
    e.TransmitPowerSum = {10.5};
    e.SignalStrengthMin = {-11};
    e.SignalStrengthMax = {12};
    e.SignalQualityMin = {-13};
    e.SignalQualityMax = {14};
    e.ReferenceSignalStrengthMin = {-1500};
    e.ReferenceSignalStrengthMax = {1600};
    e.ReferenceSignalQualityMin = {17.5};
    e.ReferenceSignalQualityMax = {18.5};
    e.TransmitPowerMin = {19.5};
    e.TransmitPowerMax = {20.5};
    e.IncomingSpeedMax = {2100};
    e.OutgoingSpeedMax = {2200};
    e.PingRttMin = {2300};
    e.PingRttMax = {2400};
    e.SignalStrengthOnIncomingSpeedMax = {-25};
    e.SignalQualityOnIncomingSpeedMax = {26};
    e.ReferenceSignalStrengthOnIncomingSpeedMax = {-2700};
    e.ReferenceSignalQualityOnIncomingSpeedMax = {28.5};
    e.TransmitPowerOnIncomingSpeedMax = {29.5};
    e.PingsCount = {30};
    e.PingRttSum = {31};
    e.ServiceMeterEnabled = {true};
    e.ServiceLevel = {33};
    e.EstimatedSpeedDl = {3400};
    e.CinrMinDl = {-35};
    e.CinrMaxDl = {36};
    e.UtilRateDl = {37};
    // These four values lie above the signed 32-bit range, so a counter narrowed to a signed int
    // would not survive.
    e.BytesReceivedOnStart = {3800000000LL};
    e.BytesSentOnStart = {3900000000LL};
    e.BytesReceivedOnStop = {4000000000LL};
    e.BytesSentOnStop = {4100000000LL};
    // A list of lists, with an outer count and an inner count: 1, 2, 4200, 4201 on the wire. The
    // two inner values make the inner count differ from the outer one, so the two cannot be
    // confused.
    e.IncomingSpeedLocalMax10Seconds = {{4200, 4201}};
    e.OutgoingSpeedLocalMax10Seconds = {{4300}};
    e.SignalStrengthOnIncomingSpeedLocalMax = {{-44}};
    e.SignalQualityOnIncomingSpeedLocalMax = {{45}};
    e.ReferenceSignalStrengthOnIncomingSpeedLocalMax = {{-4600}};
    e.ReferenceSignalQualityOnIncomingSpeedLocalMax = {{47.5}};
    e.TransmitPowerOnIncomingSpeedLocalMax = {{48.5}};
    // One bound splits the values into two buckets, hence two counts per histogram. The bounds
    // have the element type of the histogram, whereas the counts are 32-bit whatever that type is.
    Histogram<quint16> in, out;
    in.SetBounds({490});
    in.Counts = {491, 492};
    out.SetBounds({500});
    out.Counts = {501, 502};
    Histogram<qint8> ss;
    ss.SetBounds({-51});
    ss.Counts = {511, 512};
    Histogram<qint16> rss;
    rss.SetBounds({-520});
    rss.Counts = {521, 522};
    e.IncomingSpeedHistograms = {in};
    e.OutgoingSpeedHistograms = {out};
    e.SignalStrengthHistograms = {ss};
    e.ReferenceSignalStrengthHistograms = {rss};

    Wire w;
    w.I64(1600000001).I64(1600000002).Str("10.0.0.9").U32(1);
    // Fields 5 to 24.
    w.U32(1).U32(5).U32(1).I32(-6).U32(1).I32(7).U32(1).I32(-8).U32(1).F64(9.5).U32(1).F64(10.5);
    // The element widths change along this run: single bytes for signal strength and quality, two
    // bytes for the reference signal strength, and doubles for what follows.
    w.U32(1).I8(-11).U32(1).I8(12).U32(1).I8(-13).U32(1).I8(14).U32(1).I16(-1500).U32(1).I16(1600);
    w.U32(1).F64(17.5).U32(1).F64(18.5).U32(1).F64(19.5).U32(1).F64(20.5);
    w.U32(1).U16(2100).U32(1).U16(2200).U32(1).U16(2300).U32(1).U16(2400);
    // Fields 30 to 37.
    w.U32(1).U32(30).U32(1).U32(31).U32(1).U8(1).U32(1).U8(33).U32(1).U16(3400).U32(1).I8(-35).U32(1).I8(36).U32(1).U8(
        37);
    // Received on start, received on stop, sent on start, sent on stop.
    w.U32(1).I64(3800000000LL).U32(1).I64(4000000000LL).U32(1).I64(3900000000LL).U32(1).I64(4100000000LL);
    // Fields 42 to 52.
    w.U32(1).U32(2).U16(4200).U16(4201).U32(1).U32(1).U16(4300).U32(1).U32(1).I8(-44).U32(1).U32(1).I8(45);
    w.U32(1).U32(1).I16(-4600).U32(1).U32(1).F64(47.5).U32(1).U32(1).F64(48.5);
    // A histogram list is its count, then per histogram the number of bounds, the bounds, the
    // number of counts and the counts: 1, 1, 490, 2, 491, 492.
    w.U32(1).U32(1).U16(490).U32(2).I32(491).I32(492);
    w.U32(1).U32(1).U16(500).U32(2).I32(501).I32(502);
    w.U32(1).U32(1).I8(-51).U32(2).I32(511).I32(512);
    w.U32(1).U32(1).I16(-520).U32(2).I32(521).I32(522);
    // Fields 25 to 29 come last.
    w.U32(1).I8(-25).U32(1).I8(26).U32(1).I16(-2700).U32(1).F64(28.5).U32(1).F64(29.5);
    const QByteArray golden = w;
    EXPECT_EQ(golden, Bytes(e));
    EXPECT_TRUE(ReadBack<BaseStationEntry>(golden) == e);

    BaseStationRawStatistics stays;
    // A default entry follows the filled one, so the second starts in the right place only if the
    // first was written to its full length.
    stays.Entries << e << BaseStationEntry();
    EXPECT_EQ(Wire().U32(2) + golden + Bytes(BaseStationEntry()), Bytes(stays));
}

TEST(BaseStationStatusTest, DefaultsSizeAndOverload)
{
    BaseStationStatus fresh;
    EXPECT_EQ(BaseStationStatus::LOAD_STATUS_UNDEFINED, fresh.GetLoadStatus());
    EXPECT_FALSE(fresh.IsOverloaded());
    const QByteArray bytes = Bytes(fresh);
    // 4 for the technology, 16 for four empty texts, 8 and 4 for the reference signal, 4 for the
    // empty station id, 8 for quality and strength, 8 for the power and 16 for the last four
    // integers make 68.
    EXPECT_EQ(68, bytes.size());
    // A fresh station ends with an undefined load, sent as -1, and a CINR range of 10 to 20 with a
    // utilisation rate of 80, not with zeros.
    EXPECT_TRUE(bytes.endsWith(Hex("ffffffff"
                                   "0a000000"
                                   "14000000"
                                   "50000000")));
    ExpectEveryCutThrows<BaseStationStatus>(bytes);

    // The limit itself counts as overload: 99 is still below it, 100 is not.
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
    // A null and an empty id have to mean the same profile, the automatic one. A
    // default-constructed profile differs from it: it gets an id of its own, new for each object.
    EXPECT_EQ(NetworkProfile(QString()), NetworkProfile(QLatin1String("")));
    EXPECT_TRUE(NetworkProfile(QLatin1String("")).IsAuto());

    // Braces are needed: with parentheses this line would declare a function taking a function
    // that returns a QString.
    NetworkProfile automatic{QString()};
    EXPECT_EQ(Hex("00000000"
                  "01"
                  "00000000"
                  "00000000"
                  "00000000"
                  "00000000"
                  "00000000"),
        Bytes(automatic));

    a.SetName(QStringLiteral("Home"));
    a.SetApn(QStringLiteral("internet"));
    a.SetPassword(QStringLiteral("secret"));
    NetworkProfile back = ReadBack<NetworkProfile>(Bytes(a));
    EXPECT_EQ(a, back);
    // Turning a profile automatic keeps its other fields, so the password set before must still
    // arrive after a round trip.
    a.SetAuto();
    back = ReadBack<NetworkProfile>(Bytes(a));
    EXPECT_TRUE(back.IsAuto());
    EXPECT_EQ(QStringLiteral("secret"), back.GetPassword());
    ExpectEveryCutThrows<NetworkProfile>(Bytes(a));

    QVariantMap map = a.ToVariantMap();
    EXPECT_EQ(6, map.size());
    EXPECT_EQ(a, NetworkProfile::FromVariantMap(map));
    // Missing keys are allowed when a profile is read from a map: without the password it comes
    // out empty, and without the id the profile is automatic.
    map.remove(QStringLiteral("password"));
    map.remove(QStringLiteral("id"));
    const NetworkProfile partial = NetworkProfile::FromVariantMap(map);
    EXPECT_TRUE(partial.GetPassword().isEmpty());
    EXPECT_TRUE(partial.IsAuto());

    // Variant-based callers convert through the registered converters.
    const QVariant asVariant = QVariant::fromValue(a);
    EXPECT_EQ(a.ToVariantMap(), asVariant.toMap());
    // QVariant::value gives a default-constructed object when no converter fits and reports no
    // error, so only the comparison with a shows that the conversion took place.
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
    // The starting values are 127 and 44.0, not zero. The same two numbers stand in for missing
    // peaks in the GetMedianValues test further down.
    EXPECT_EQ(127, s.GetSignalQuality());
    EXPECT_EQ(44.0, s.GetTransmitPower());
}

TEST(NetworkStatisticsTest, SignalLevelsByTechnology)
{
    // The level depends on technology and percentage together. At 42 percent Wimax shows level 4,
    // but Umts and Lte level 3; at 100 percent Wimax still shows 4, whereas Gsm has reached 5 at
    // 77. An unknown mode also gives 5 at 80.
    struct Case
    {
        DEVICE_CONNECTION_MODE mode;
        int percent;
        SIGNAL_LEVEL level;
    } cases[] = {
        {DEVICE_CONNECTION_MODE_Wimax, 42, SIGNAL_LEVEL_4},
        {DEVICE_CONNECTION_MODE_Umts, 42, SIGNAL_LEVEL_3},
        {DEVICE_CONNECTION_MODE_Lte, 42, SIGNAL_LEVEL_3},
        {DEVICE_CONNECTION_MODE_Wimax, 100, SIGNAL_LEVEL_4},
        {DEVICE_CONNECTION_MODE_Gsm, 77, SIGNAL_LEVEL_5},
        {DEVICE_CONNECTION_MODE_Gsm, 11, SIGNAL_LEVEL_1},
        {DEVICE_CONNECTION_MODE_Unknown, 80, SIGNAL_LEVEL_5},
        {DEVICE_CONNECTION_MODE_Wimax, 22, SIGNAL_LEVEL_1},
    };
    for (const Case& c : cases) {
        NetworkStatistics s;
        s.UpdateConnectionMode(
            c.mode, DEVICE_CONNECTION_MODE_PREFERENCE_Unknown, DEVICE_REGISTRATION_STATUS_RegisteredHome);
        s.UpdateSignal(QString(), 0, 0, 0, c.percent, 0.0);
        EXPECT_EQ(c.level, s.GetSignalLevel()) << c.mode << " " << c.percent;
    }
}

// Speeds are bytes over elapsed time, so these tests set the clock by hand; Advance() counts in
// milliseconds. Leaving the simulated clock on would stop time for whatever runs next in the same
// process, so TearDown() switches back.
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
    // 131072 bytes are 1048576 bits, so one such step per second is a speed of exactly 1.0. Five
    // steps are more than the four slots hold, so the average is checked both while the ring fills
    // and after it starts to overwrite.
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
    // The window now holds three full steps and the half one: 458752 bytes over four seconds are
    // 114688 a second, which gives 0.875. The highest speed keeps the earlier 1.0.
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
    // A counter that goes down cannot be a step. The speeds, the highest included, start from
    // zero, the totals of the periods stay as they were, and the new value becomes the base for
    // the next step.
    s.UpdateTraffic(10, 1500); // counter went down: restart
    EXPECT_EQ(0.0, s.GetCurrentIncomingSpeed());
    EXPECT_EQ(0.0, s.GetMaxIncomingSpeed());
    EXPECT_EQ(totalBefore, s.GetTotalBytesReceivedToday());
    EXPECT_EQ(10, s.GetTotalBytesReceived());

    // No time has passed since the previous sample, so there is no interval to divide by; the 10
    // new bytes still go into the totals.
    s.UpdateTraffic(20, 1500); // same tick: totals grow, speeds stay
    EXPECT_EQ(totalBefore + 10, s.GetTotalBytesReceivedToday());
    EXPECT_EQ(0.0, s.GetCurrentIncomingSpeed());

    NetworkStatistics w;
    // 4294967040 is 256 below 2^32. The next reading of 256 is therefore a step of 256 + 256 = 512
    // once the wrap is allowed for.
    w.UpdateTraffic32(4294967040u, 0);
    Platform::Clock::Advance(1000);
    w.UpdateTraffic32(256, 0);
    EXPECT_EQ(512, w.GetTotalBytesReceivedToday()) << "a wrapped 32-bit counter counts the small step";

    NetworkStatistics r;
    r.UpdateTraffic32(100, 0);
    Platform::Clock::Advance(1000);
    // The step of nearly 1.9 thousand million also fits into 32 bits, but is too large to be taken
    // as traffic. GetTotalBytesReceived() returns the newest counter value, not the sum of steps,
    // so it shows the jump all the same.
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
    // Two samples were taken, so the next slot is 2 and the ring is not yet full. Offset 80 is
    // four samples of 20 bytes.
    EXPECT_EQ(Hex("02000000"
                  "00"),
        bytes.mid(80, 5))
        << "ring index and full flag follow the four samples";
    NetworkStatistics back;
    back.UpdateTraffic32(7, 7); // the reader's own raw counters stay
    {
        // ReadBack() would decode into a fresh record; here the target must already have a
        // history, to show that decoding replaces its ring.
        ProtocolMessage m;
        m.AppendBuffer(bytes);
        m >> back;
    }
    EXPECT_EQ(bytes, Bytes(back));
    EXPECT_EQ(s.GetTotalBytesReceived(), back.GetTotalBytesReceived());
    Platform::Clock::Advance(1000);
    // The step is taken from the newest decoded sample of 5000, which leaves 131072 bytes for the
    // second that passed.
    back.UpdateTraffic(5000 + 131072, 300);
    EXPECT_GT(back.GetCurrentIncomingSpeed(), 0.0) << "the copied ring goes on computing speeds";
    ExpectEveryCutThrows<NetworkStatistics>(bytes);
}

TEST_F(TrafficTest, RingIndexFromOutsideIsContained)
{
    NetworkStatistics s;
    QByteArray bytes = Bytes(s);
    // The four bytes are 0x7fffffff in little-endian order, while the ring has four slots. The
    // update that follows has to store its sample in a valid slot and find it again as the newest.
    bytes.replace(80, 4, Hex("ffffff7f")); // a forged ring index
    NetworkStatistics back = ReadBack<NetworkStatistics>(bytes);
    back.UpdateTraffic(1, 1);
    EXPECT_EQ(1, back.GetTotalBytesReceived());
}

TEST_F(TrafficTest, CountersFromOutsideNeverOverflow)
{
    const qint64 max = std::numeric_limits<qint64>::max();
    const qint64 min = std::numeric_limits<qint64>::min();

    // A sample of the far end of the range, then one of the other end: a restart, not a step.
    NetworkStatistics s;
    // The two directions go opposite ways, received from the highest value to the lowest and sent
    // from the lowest to the highest. Either difference is too large for 64 bits, and signed
    // overflow is undefined in C++, so the ends must be recognised without relying on a plain
    // subtraction.
    s.UpdateTraffic(max, min);
    Platform::Clock::Advance(1000);
    s.UpdateTraffic(min, max);
    EXPECT_EQ(0, s.GetTotalBytesReceivedToday());
    EXPECT_EQ(min, s.GetTotalBytesReceived());
    EXPECT_EQ(0.0, s.GetCurrentIncomingSpeed());

    // Totals near the limit, read from a record: they stop at the limit.
    NetworkStatistics fresh;
    fresh.UpdateTraffic(0, 0);
    QByteArray bytes = Bytes(fresh);
    // Counting from the end avoids adding up all the fields before. Six totals of 8 bytes, the
    // count of the empty name, the id and the flag make 57 bytes. A new field behind the totals,
    // or a name in the record, would move this offset.
    const int totals = bytes.size() - (6 * 8 + 4 + 4 + 1); // then an empty name, the id and a flag
    // The bytes stand for the highest 64-bit value less one, so the totals have room for a single
    // byte when 100 are added below; they must stop at the limit and not wrap to a negative
    // number.
    for (int i = 0; i < 6; ++i)
        bytes.replace(totals + 8 * i, 8, Hex("feffffffffffff7f"));
    NetworkStatistics back = ReadBack<NetworkStatistics>(bytes);
    ASSERT_EQ(max - 1, back.GetTotalBytesReceivedToday());
    Platform::Clock::Advance(1000);
    back.IncreaseTraffic(100, 100);
    EXPECT_EQ(max, back.GetTotalBytesReceivedToday());
    EXPECT_EQ(max, back.GetTotalBytesSentThisYear());

    // A sample at the limit, then an increment on top of it.
    bytes = Bytes(fresh);
    // Offset 4 skips the 32-bit number that opens the first sample. Its received counter becomes
    // the highest value and its sent counter the lowest, so adding 10 and -10 would leave the
    // range at both ends.
    bytes.replace(4, 16,
        Hex("ffffffffffffff7f"
            "0000000000000080"));
    back = ReadBack<NetworkStatistics>(bytes);
    Platform::Clock::Advance(1000);
    back.IncreaseTraffic(10, -10);
    EXPECT_EQ(max, back.GetTotalBytesReceived());
    Platform::Clock::Advance(1000);
    back.UpdateTraffic(min, 0);
    EXPECT_EQ(min, back.GetTotalBytesReceived());
}

// Numbers outside the tables, sent by a newer peer, travel through every record unchanged.
TEST(RecordEnumerationTest, OutOfRangeValuesAreCarriedUnchanged)
{
    DeviceInfo info;
    info.SetDeviceModel(static_cast<DEVICE_MODEL>(20));
    // Bit 0x40000000 belongs to none of the technologies used in these tests. A reader that masked
    // the value down to the ones it knows would lose it.
    info.SetSupportedNetworkTechnologies(NetworkTechnologies(QFlag(0x40000001)));
    const DeviceInfo infoBack = ReadBack<DeviceInfo>(Bytes(info));
    EXPECT_EQ(20, static_cast<int>(infoBack.GetDeviceModel()));
    EXPECT_EQ(0x40000001, static_cast<int>(infoBack.GetSupportedNetworkTechnologies()));

    BaseStationStatus station;
    // A negative number checks that the 32 bits come back with their sign.
    station.SetNetworkTechnology(static_cast<NETWORK_TECHNOLOGY>(-7));
    EXPECT_EQ(-7, static_cast<int>(ReadBack<BaseStationStatus>(Bytes(station)).GetNetworkTechnology()));

    NetworkStatistics stats;
    // The values run from 20 to 24 over five enumerations, so a value that ended up in its
    // neighbour's field would show.
    stats.UpdateConnectionMode(static_cast<DEVICE_CONNECTION_MODE>(20),
        static_cast<DEVICE_CONNECTION_MODE_PREFERENCE>(21), static_cast<DEVICE_REGISTRATION_STATUS>(22));
    stats.UpdatePasswordProtectionMode(static_cast<PASSWORD_PROTECTION_MODE>(23));
    stats.UpdateServiceMeter(0, static_cast<SERVICE_LEVEL>(24), true, 0, 0, 0, 0);
    const NetworkStatistics statsBack = ReadBack<NetworkStatistics>(Bytes(stats));
    EXPECT_EQ(20, static_cast<int>(statsBack.GetConnectionMode()));
    EXPECT_EQ(21, static_cast<int>(statsBack.GetConnectionModePreference()));
    EXPECT_EQ(22, static_cast<int>(statsBack.GetRegistrationStatus()));
    EXPECT_EQ(23, static_cast<int>(statsBack.GetPasswordProtectionMode()));
    EXPECT_EQ(24, static_cast<int>(statsBack.GetServiceLevel()));
    EXPECT_EQ(Bytes(stats), Bytes(statsBack));

    NetworkEntry entry;
    entry.NetworkTechnology = static_cast<NETWORK_TECHNOLOGY>(20);
    EXPECT_EQ(20, static_cast<int>(ReadBack<NetworkEntry>(Bytes(entry)).NetworkTechnology));
    BaseStationEntry stay;
    stay.NetworkTechnology = static_cast<NETWORK_TECHNOLOGY>(0x7fffffff);
    EXPECT_EQ(0x7fffffff, static_cast<int>(ReadBack<BaseStationEntry>(Bytes(stay)).NetworkTechnology));
}

TEST(VozidRawStatisticsTest, ArithmeticAndForms)
{
    VozidRawStatistics fresh;
    // Two empty texts take 8 bytes, and 29 counters of 4 bytes the remaining 116.
    EXPECT_EQ(Hex("00000000"
                  "00000000")
            + QByteArray(116, '\0'),
        Bytes(fresh));

    VozidRawStatistics a;
    a.Init(QStringLiteral("install"), QStringLiteral("ru_RU"));
    // Both counters stand at the top of their type, so adding 1 has to wrap: the signed one to its
    // lowest value, the unsigned one to 0. Overflow in plain int arithmetic is undefined, so
    // Increase() may not lean on it.
    a.ButtonClicks_MainWindow_Scan = 2147483647;
    a.OpenTicks_MainWindow = 4294967295u;
    VozidRawStatistics one;
    one.ButtonClicks_MainWindow_Scan = 1;
    one.OpenTicks_MainWindow = 1;
    a.Increase(one);
    // The lowest int is written as a difference because 2147483648 does not fit into an int before
    // the minus sign is applied.
    EXPECT_EQ(-2147483647 - 1, a.ButtonClicks_MainWindow_Scan);
    EXPECT_EQ(0u, a.OpenTicks_MainWindow);
    EXPECT_TRUE(a.UserInstallationId.isEmpty()) << "Increase takes over the other's strings";

    VozidRawStatistics b = a;
    b.UserInstallationId = QStringLiteral("x");
    // The record is its own argument, so each counter must be read before it is overwritten.
    // Unlike Increase(), Decrease() leaves the texts as they were.
    b.Decrease(b);
    EXPECT_EQ(0, b.ButtonClicks_MainWindow_Scan);
    EXPECT_EQ(QStringLiteral("x"), b.UserInstallationId);

    a.UserInstallationId = QStringLiteral("u");
    EXPECT_EQ(a, VozidRawStatistics::FromVariantMap(a.ToVariantMap()));
    EXPECT_EQ(a, ReadBack<VozidRawStatistics>(Bytes(a)));
    ExpectEveryCutThrows<VozidRawStatistics>(Bytes(a));

    const VozidRawStatistics empty = VozidRawStatistics::FromVariantMap({});
    // isNull() is stricter than isEmpty(): a missing key must leave the text null, not merely
    // empty.
    EXPECT_TRUE(empty.UserInstallationId.isNull());
    QVariantMap map;
    // Values pass through QVariant's conversions: the text "12" becomes 12, text that is no number
    // becomes 0, and -1 read as unsigned becomes 4294967295.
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
    // Two empty maps and the failure count take 4 bytes each. The device record below needs 4 for
    // the mask, 12 for three empty texts, 1 for the flag, 24 for six integers and 12 for three
    // empty lists, 53 in all.
    EXPECT_EQ(QByteArray(12, '\0'), Bytes(ServiceRawStatistics()));
    EXPECT_EQ(QByteArray(53, '\0'), Bytes(DeviceRawStatistics()));

    ServiceMeterRawStatistics meter;
    meter.Cinr = -5;
    const QByteArray meterBytes = Bytes(meter);
    // The empty Bsid takes 4 bytes and the fixed fields 53, so Cinr is the byte at index 4. There
    // -5 appears as FB.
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
    // The element type is spelled out, so the three speeds are appended as one inner list.
    stay.IncomingSpeedLocalMax10Seconds << QVector<quint16>{10, 30, 20};
    Histogram<quint16> h;
    h.SetBounds({10, 20});
    stay.IncomingSpeedHistograms << h;
    device.BaseStations[QStringLiteral("bs1")].Entries << stay;
    all.Devices.insert(QStringLiteral("dev"), device);
    all.FailedStatisticsSendingsCount = 4;

    const QByteArray bytes = Bytes(all);
    EXPECT_EQ(all, ReadBack<ServiceRawStatistics>(bytes));
    // The sample fills the nested lists and maps, so the cuts also fall inside counts, keys and
    // elements at several depths.
    ExpectEveryCutThrows<ServiceRawStatistics>(bytes);

    ServiceRawStatistics copy = all;
    // Qt containers share their data until one side writes. Clearing a list two levels down must
    // therefore detach the map and the device in the copy and leave the original's single entry
    // alone.
    copy.Devices[QStringLiteral("dev")].NetworkEntries.clear();
    EXPECT_EQ(1, all.Devices[QStringLiteral("dev")].NetworkEntries.size()) << "copies are independent";
}

TEST(BaseStationEntryTest, WireOrderAndDefaults)
{
    BaseStationEntry fresh;
    const QByteArray bytes = Bytes(fresh);
    // Two times, the empty address and the technology take 24 bytes, and each of the 48 empty
    // lists writes its count of 0. A list added to the record changes this number.
    EXPECT_EQ(8 + 8 + 4 + 4 + 48 * 4, bytes.size());
    EXPECT_EQ(Hex("81f4030000000000"), bytes.left(8)) << "MinValue";

    BaseStationEntry e;
    // Received on stop comes before sent on start on the wire. The other lists stay empty, so the
    // positions of the values 5 and 7 show that order directly.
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
    // The median of 10, 30 and 20 is 20, at index 2, and the signal values are taken from that
    // same index: -2, 2, -200, 2.5 and 12.0. They are not medians of their own lists. The second
    // slot has no incoming peak, so its speed is 0 and the signal values are the fillers 127 and
    // 44.0.
    e.IncomingSpeedLocalMax10Seconds = {{10, 30, 20}, {}};
    e.SignalStrengthOnIncomingSpeedLocalMax = {{-1, -3, -2}, {}};
    e.SignalQualityOnIncomingSpeedLocalMax = {{1, 3, 2}, {}};
    e.ReferenceSignalStrengthOnIncomingSpeedLocalMax = {{-100, -300, -200}, {}};
    e.ReferenceSignalQualityOnIncomingSpeedLocalMax = {{1.5, 3.5, 2.5}, {}};
    e.TransmitPowerOnIncomingSpeedLocalMax = {{11.0, 13.0, 12.0}, {}};
    // Outgoing speeds are reduced separately: slot 0 has no peak and gives 0, slot 1 gives 4
    // although it has no incoming peak.
    e.OutgoingSpeedLocalMax10Seconds = {{}, {4}};
    e.GetMedianValues(in, out, ss, sq, rss, rsq, tx);
    EXPECT_EQ((QVector<unsigned short>{20, 0}), in);
    EXPECT_EQ((QVector<signed char>{-2, 127}), ss);
    EXPECT_EQ((QVector<signed char>{2, 127}), sq);
    EXPECT_EQ((QVector<short>{-200, 127}), rss);
    EXPECT_EQ((QVector<double>{2.5, 127.0}), rsq);
    EXPECT_EQ((QVector<double>{12.0, 44.0}), tx);
    EXPECT_EQ((QVector<unsigned short>{0, 4}), out);

    // An empty sink swallows what the next calls send to the desktop. It is installed through a
    // static call and would outlast this test, so it is taken out again at the end.
    Platform::Desktop::SetSink([](const QString&, const QString&, int) {});
    BaseStationEntry mismatched = e;
    // One outer list is now shorter than the others, so the slots can no longer be matched up and
    // no medians may be given. Fresh output vectors are passed, so an empty result cannot be mixed
    // up with earlier values.
    mismatched.ReferenceSignalStrengthOnIncomingSpeedLocalMax.removeLast();
    QVector<unsigned short> in2, out2;
    mismatched.GetMedianValues(in2, out2, ss, sq, rss, rsq, tx);
    EXPECT_TRUE(in2.isEmpty() && out2.isEmpty());

    BaseStationEntry ragged = e; // inner vectors shorter than the speeds (a corrupt file)
    // The median peak sits at index 2, but this inner list has one value. The missing value is
    // replaced by the filler 44.0 and the slot is still reported, unlike with a missing outer
    // list.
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
    // A bound belongs to the bucket above it: 5 goes to the first, 10 and 19 to the second, 20 and
    // 25 to the third, giving 1, 2 and 2.
    for (quint16 v : {5, 10, 19, 20, 25})
        h.Add(v);
    EXPECT_EQ((QVector<qint32>{1, 2, 2}), h.Counts);

    // Without bounds there is a single bucket, which takes negative and positive values alike.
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
    // The counter is set away from 0 so that the result differs from the default-constructed
    // record which a failed conversion would return.
    stats.ButtonClicks_MainWindow_Scan = 7;
    EXPECT_EQ(stats, QVariant(stats.ToVariantMap()).value<VozidRawStatistics>());
}
