// The driver's own QMI client and the media state it drives, against the simulated modem: the
// set-up, the version list as received, the connect rules on the manual clock, the delayed
// reconnect after a reconfiguration and the modem's sync.
#include "DriverHarness.h"
#include "TestPrograms.h"

extern "C" {
#include "uw_qmux.h"
}

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

class QmiClientTest : public DriverTest
{
protected:
    LkNdisAdapter* Start(UsbModem* modem)
    {
        NDIS_STATUS status;
        LkNdisAdapter* a = Add(1, modem, &status);
        EXPECT_EQ(NDIS_STATUS_SUCCESS, status);
        return a;
    }

    // A WDS packet service status indication to every client, with its reconfiguration byte.
    static void IndicateStatus(UsbModem* modem, UCHAR status, UCHAR reconfigure)
    {
        UCHAR buffer[32];
        UwQmiWriter w;
        UwQmiBegin(&w, buffer, sizeof buffer, 0x80, UW_QMI_SERVICE_WDS, UW_QMI_BROADCAST, 0x04, 0, 0x0022);
        const UCHAR value[2] = {status, reconfigure};
        UwQmiAddTlv(&w, 0x01, value, 2);
        UsbModemQueueResponse(modem, buffer, UwQmiEnd(&w));
    }
};

TEST_F(QmiClientTest, SetUpLearnsVersionsFormatIdentityAndKeepsAWdsClient)
{
    UsbModem* modem = Modem(USB_MODEM_CDC);
    UsbModemSetIdentity(modem, "Maker", "+7123", "359876543210987");
    SetDword(1, "UWMPEnableMBIMUL", 0);
    SetDword(1, "UWMPEnableMBIMDL", 0);
    AdapterContext* c = Context(Start(modem));
    EXPECT_EQ(1, MP_GET(c->QmiInitialized));
    EXPECT_EQ(UW_QMI_SERVICE_WDS, MpLoad8(&c->QmiClientService));
    EXPECT_NE(0, MpLoad8(&c->QmiClientId));
    EXPECT_EQ(10, c->ServiceVersions[UW_QMI_SERVICE_WDS].Minor);
    EXPECT_EQ(1, c->LinkProtoSupported) << "CTL 1.3";
    EXPECT_EQ(1, c->QosSupported);
    EXPECT_EQ(1, c->WdaSupported);
    // the modem took every format WDA asked for: raw IP, QoS headers, TLP both ways
    EXPECT_EQ(1, c->RawIpMode);
    EXPECT_EQ(1, c->QosEnabled);
    EXPECT_EQ(1, c->UplinkTlp) << "NCM not allowed: TLP asked for and taken";
    EXPECT_EQ(1, c->DownlinkTlp);
    EXPECT_EQ(0, c->UplinkNcm);
    EXPECT_EQ(0, c->DownlinkNcm);
    EXPECT_EQ(1, c->AggregatedUplink);
    ASSERT_NE(nullptr, c->Manufacturer);
    EXPECT_STREQ("Maker", c->Manufacturer);
    ASSERT_NE(nullptr, c->Msisdn);
    EXPECT_STREQ("+7123", c->Msisdn);
    EXPECT_STREQ("359876543210987", c->Imei);
    EXPECT_EQ(0x0100u | c->InstanceSlot, c->QmiLinkId);
    EXPECT_TRUE(DriveClock([&] { return MP_GET(c->IpFamilyPrefOk) == 1; }))
        << "WDS 1.10 takes the IP family preference";
    ASSERT_TRUE(WaitSetUpDone(c, modem)) << "the IPv6 client's set-up too";
    UsbModemStats stats;
    UsbModemGetStats(modem, &stats);
    EXPECT_EQ(stats.ClientsAllocated, stats.ClientsReleased + 3)
        << "WDA and DMS clients given back; the driver's WDS, QOS and IPv6 clients kept";
    EXPECT_EQ(1, stats.Ipv6Clients) << "the IPv6 client prefers IPv6";
}

TEST_F(QmiClientTest, NcmIsAskedForBothWaysByDefault)
{
    AdapterContext* c = Context(Start(Modem(USB_MODEM_CDC)));
    EXPECT_EQ(1, c->UplinkNcm);
    EXPECT_EQ(1, c->DownlinkNcm);
    EXPECT_EQ(0, c->UplinkTlp);
    EXPECT_EQ(0, c->DownlinkTlp);
}

TEST_F(QmiClientTest, TheVersionListIsReadOnlyAsFarAsItWasReceived)
{
    struct Case
    {
        std::vector<UCHAR> list;
        bool wdsListed, qos, linkProto;
    } cases[] = {
        // three entries announced, two present: QOS (the third) is not read
        {{3, 0, 1, 0, 3, 0, 1, 1, 0, 10, 0, 4, 1}, true, false, true},
        // CTL 1.2: no link protocol
        {{2, 0, 1, 0, 2, 0, 4, 1, 0, 2, 0}, false, true, false},
        // an empty list
        {{0}, false, false, false},
    };
    int n = 1;
    for (const Case& k : cases) {
        UsbModem* modem = Modem(USB_MODEM_CDC);
        UsbModemSetVersions(modem, k.list.data(), k.list.size());
        NDIS_STATUS status;
        AdapterContext* c = Context(Add(n, modem, &status));
        ASSERT_EQ(NDIS_STATUS_SUCCESS, status) << n;
        EXPECT_EQ(k.wdsListed, c->ServiceVersions[UW_QMI_SERVICE_WDS].Listed != 0) << n;
        EXPECT_EQ(k.qos, c->QosSupported != 0) << n;
        EXPECT_EQ(k.linkProto, c->LinkProtoSupported != 0) << n;
        EXPECT_EQ(0, c->WdaSupported) << n;
        ++n;
    }
}

TEST_F(QmiClientTest, ASyncThatIsNeverAnsweredLeavesQmiWithoutAClient)
{
    UsbModem* modem = Modem(USB_MODEM_CDC);
    const UCHAR ctl15[] = {1, 0, 1, 0, 5, 0};
    UsbModemSetVersions(modem, ctl15, sizeof ctl15);
    UsbModemIgnore(modem, UW_QMI_SERVICE_CTL, 0x0027);
    AdapterContext* c = Context(Start(modem));
    EXPECT_EQ(1, MP_GET(c->QmiInitialized)) << "a failed sync still ends the set-up";
    EXPECT_EQ(0, MpLoad8(&c->QmiClientId));
    UsbModemStats stats;
    UsbModemGetStats(modem, &stats);
    EXPECT_EQ(0, stats.ClientsAllocated);
}

TEST_F(QmiClientTest, ConnectsFollowTheTenSecondRuleAndCarryTheRuntimeAddress)
{
    UsbModem* modem = Modem(USB_MODEM_CDC);
    UsbModemSetAddress(modem, 0x0A0B0C0D);
    LkNdisAdapter* a = Start(modem);
    AdapterContext* c = Context(a);
    ASSERT_EQ(1u, Media(a).size()) << "initialisation indicates disconnect once";

    UsbModemSetPacketStatus(modem, 2, 1);
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() == 2; }));
    EXPECT_EQ(NDIS_STATUS_MEDIA_CONNECT, Media(a)[1].status);
    EXPECT_EQ(0, MP_GET(c->MediaState));
    const UCHAR address[4] = {10, 11, 12, 13};
    const ULONG ipv4 = MP_GET(c->Ipv4Address);
    EXPECT_EQ(0, memcmp(address, &ipv4, 4)) << "network order in memory";

    // 3 s later: connect again, nothing in between
    LkClockAdvance(3000);
    UsbModemSetPacketStatus(modem, 2, 1);
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() == 3; }));
    EXPECT_EQ(NDIS_STATUS_MEDIA_CONNECT, Media(a)[2].status);

    // 12 s later (15 s after the first): bounced with a 500 ms pause
    LkClockAdvance(12000);
    UsbModemSetPacketStatus(modem, 2, 1);
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() == 5; }));
    std::vector<MediaEvent> m = Media(a);
    EXPECT_EQ(NDIS_STATUS_MEDIA_DISCONNECT, m[3].status);
    EXPECT_EQ(NDIS_STATUS_MEDIA_CONNECT, m[4].status);
    EXPECT_GE(m[4].at - m[3].at, 500u);
    EXPECT_EQ(3, MP_GET(c->ConnectCount));

    // the network ends the session: IPv4 goes, and the IPv6 client, asked then, is not connected
    // either, which disconnects once more
    UsbModemSetPacketStatus(modem, 1, 1);
    EXPECT_TRUE(DriveClock([&] { return Media(a).size() >= 7; }));
    m = Media(a);
    ASSERT_EQ(7u, m.size());
    EXPECT_EQ(NDIS_STATUS_MEDIA_DISCONNECT, m[5].status);
    EXPECT_EQ(NDIS_STATUS_MEDIA_DISCONNECT, m[6].status);
    EXPECT_EQ(1, MP_GET(c->MediaState));
    EXPECT_EQ(0u, MP_GET(c->Ipv4Address));
}

TEST_F(QmiClientTest, AReconfigurationDisconnectsAtOnceAndReconnectsAfterTheDelay)
{
    UsbModem* modem = Modem(USB_MODEM_CDC);
    UsbModemSetAddress(modem, 0x0A000001);
    LkNdisAdapter* a = Start(modem);
    UsbModemSetPacketStatus(modem, 2, 1);
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() == 2; }));

    IndicateStatus(modem, 2, 1);
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() == 3; }, 1));
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() == 4; }));
    std::vector<MediaEvent> m = Media(a);
    EXPECT_EQ(NDIS_STATUS_MEDIA_DISCONNECT, m[2].status);
    EXPECT_EQ(NDIS_STATUS_MEDIA_CONNECT, m[3].status);
    EXPECT_GE(m[3].at - m[2].at, 500u) << "MPReconfigDelay defaults to 500 ms";
    EXPECT_LT(m[3].at - m[2].at, 1000u);
    EXPECT_EQ(0, MP_GET(Context(a)->ReconfigArmed));
    EXPECT_TRUE(DriveClock([&] { return MP_GET(Context(a)->TimerCount) == 0; })) << "the timer gave back its count";
}

TEST_F(QmiClientTest, AReconfigurationPendingAtHaltIsCancelled)
{
    UsbModem* modem = Modem(USB_MODEM_CDC);
    UsbModemSetAddress(modem, 0x0A000001);
    SetDword(1, "MPReconfigDelay", 60000);
    LkNdisAdapter* a = Start(modem);
    UsbModemSetPacketStatus(modem, 2, 1);
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() == 2; }));
    IndicateStatus(modem, 2, 1);
    ASSERT_TRUE(DriveClock([&] { return MP_GET(Context(a)->ReconfigArmed) == 1; }, 1));
    // the harness halts the adapter; the armed timer and its remove-lock hold must not keep it
}

TEST_F(QmiClientTest, ASyncIndicationWhileConnectedResetsTheSessionAndSetsQmiUpAgain)
{
    UsbModem* modem = Modem(USB_MODEM_CDC);
    UsbModemSetAddress(modem, 0x0A000001);
    SetString(1, "NetCfgInstanceId", "{5A0E3A10-0000-4000-8000-0000000000D1}");
    LkNdisAdapter* a = Start(modem);
    AdapterContext* c = Context(a);
    UsbModemSetPacketStatus(modem, 2, 1);
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() == 2; }));
    const UCHAR first = MpLoad8(&c->QmiClientId);

    // a service file that follows the data session
    std::vector<ClientFile*> files = Devices(c);
    ASSERT_GE(files.size(), 2u);
    LayerRequest create, get, open;
    create.Send(files[0]->DeviceObject, IRP_MJ_CREATE, 0, 0, nullptr, 0, 0, true);
    ASSERT_EQ(STATUS_SUCCESS, create.Wait());
    const UCHAR wds = UW_QMI_SERVICE_WDS;
    get.Send(files[0]->DeviceObject, IRP_MJ_DEVICE_CONTROL, 0, IOCTL_UW_GET_SERVICE_FILE, &wds, 1, 261, true);
    ASSERT_EQ(STATUS_SUCCESS, get.Wait());
    open.Send(files[1]->DeviceObject, IRP_MJ_CREATE, 0, 0, nullptr, 0, 0, true);
    ASSERT_EQ(STATUS_SUCCESS, open.Wait());
    const long before = files[1]->RxCount + files[1]->RxDropped;

    const UCHAR sync[] = {0x01, 11, 0, 0x80, 0, 0, 0x02, 0, 0x27, 0, 0, 0};
    UsbModemQueueResponse(modem, sync, sizeof sync);
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() == 3; }));
    EXPECT_EQ(NDIS_STATUS_MEDIA_DISCONNECT, Media(a)[2].status);
    auto received = [&] {
        KIRQL irql;
        KeAcquireSpinLock(&files[1]->FileLock, &irql);
        const long n = files[1]->RxCount + files[1]->RxDropped;
        KeReleaseSpinLock(&files[1]->FileLock, irql);
        return n;
    };
    EXPECT_TRUE(DriveClock([&] { return received() == before + 2; })) << "IPv4 and IPv6 session-ended notices";
    EXPECT_TRUE(DriveClock([&] {
        const UCHAR id = MpLoad8(&c->QmiClientId);
        return id != 0 && id != first;
    })) << "a new client after the modem's sync";
    EXPECT_EQ(0, __atomic_load_n(&c->CtlSyncCount, __ATOMIC_SEQ_CST));

    LayerRequest closeFile, closeControl;
    closeFile.Send(files[1]->DeviceObject, IRP_MJ_CLOSE, 0, 0, nullptr, 0, 0, true);
    EXPECT_EQ(STATUS_SUCCESS, closeFile.Wait());
    closeControl.Send(files[0]->DeviceObject, IRP_MJ_CLOSE, 0, 0, nullptr, 0, 0, true);
    EXPECT_EQ(STATUS_SUCCESS, closeControl.Wait());
}

TEST_F(QmiClientTest, AServiceFileNeverOpenedIsReclaimedAtTheSecondHangCheck)
{
    UsbModem* modem = Modem(USB_MODEM_CDC);
    SetString(1, "NetCfgInstanceId", "{5A0E3A10-0000-4000-8000-0000000000D2}");
    LkNdisAdapter* a = Start(modem);
    std::vector<ClientFile*> files = Devices(Context(a));
    ASSERT_GE(files.size(), 2u);
    LayerRequest create, get, close;
    create.Send(files[0]->DeviceObject, IRP_MJ_CREATE, 0, 0, nullptr, 0, 0, true);
    ASSERT_EQ(STATUS_SUCCESS, create.Wait());
    const UCHAR wds = UW_QMI_SERVICE_WDS;
    get.Send(files[0]->DeviceObject, IRP_MJ_DEVICE_CONTROL, 0, IOCTL_UW_GET_SERVICE_FILE, &wds, 1, 261, true);
    ASSERT_EQ(STATUS_SUCCESS, get.Wait());
    UsbModemStats before, after;
    UsbModemGetStats(modem, &before);
    auto state = [&] {
        KIRQL irql;
        KeAcquireSpinLock(&g_mp.GlobalLock->Lock, &irql);
        const int s = files[1]->InUse * 2 + files[1]->ReclaimMark;
        KeReleaseSpinLock(&g_mp.GlobalLock->Lock, irql);
        return s;
    };
    LkNdisCheckForHang(a);
    EXPECT_TRUE(DriveClock([&] { return state() == 3; })) << "marked at the first check";
    UsbModemGetStats(modem, &after);
    EXPECT_EQ(before.ClientsReleased, after.ClientsReleased);
    LkNdisCheckForHang(a);
    EXPECT_TRUE(DriveClock([&] {
        UsbModemGetStats(modem, &after);
        return state() == 0 && after.ClientsReleased == before.ClientsReleased + 1;
    })) << "reclaimed and its client id given back at the second";
    close.Send(files[0]->DeviceObject, IRP_MJ_CLOSE, 0, 0, nullptr, 0, 0, true);
    EXPECT_EQ(STATUS_SUCCESS, close.Wait());
}

} // namespace
