// The driver's IPv6 client against the simulated modem: which modems get one, the media rules of
// the two families on the manual clock, and its end at halt and surprise removal.
#include "DriverHarness.h"
#include "TestPrograms.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

class Ipv6ClientTest : public DriverTest
{
protected:
    LkNdisAdapter* Start(UsbModem* modem, int n = 1)
    {
        NDIS_STATUS status;
        LkNdisAdapter* a = Add(n, modem, &status);
        EXPECT_EQ(NDIS_STATUS_SUCCESS, status);
        EXPECT_TRUE(WaitSetUpDone(Context(a), modem));
        return a;
    }

    static UsbModemStats Stats(UsbModem* modem)
    {
        UsbModemStats s{};
        UsbModemGetStats(modem, &s);
        return s;
    }

    static std::vector<NDIS_STATUS> Statuses(LkNdisAdapter* a)
    {
        std::vector<NDIS_STATUS> statuses;
        for (const MediaEvent& e : Media(a))
            statuses.push_back(e.status);
        return statuses;
    }

    // The IPv6 client's file while it is listed (its thread frees it as it ends).
    static ClientFile* Ipv6Client(AdapterContext* c)
    {
        ClientFile* found = nullptr;
        KIRQL irql;
        KeAcquireSpinLock(&g_mp.GlobalLock->Lock, &irql);
        for (LIST_ENTRY* e = g_mp.ClientFiles.Flink; e != &g_mp.ClientFiles && !found; e = e->Flink) {
            ClientFile* f = CONTAINING_RECORD(e, ClientFile, Link);
            if (f->Adapter == c && f->Kind == MP_FILE_IPV6)
                found = f;
        }
        KeReleaseSpinLock(&g_mp.GlobalLock->Lock, irql);
        return found;
    }
};

constexpr NDIS_STATUS Connect = NDIS_STATUS_MEDIA_CONNECT;
constexpr NDIS_STATUS Disconnect = NDIS_STATUS_MEDIA_DISCONNECT;

TEST_F(Ipv6ClientTest, OnlyWds19OrLaterGetsAClientThatPrefersIpv6)
{
    struct Case
    {
        UCHAR major, minor;
        bool ipv6;
    } cases[] = {{1, 9, true}, {1, 8, false}, {0, 12, false}, {1, 10, true}};
    int n = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.major) + "." + std::to_string(k.minor));
        // CTL 1.3, DMS 1.3 and WDS at the case's version
        const UCHAR versions[] = {3, 0, 1, 0, 3, 0, 2, 1, 0, 3, 0, 1, k.major, 0, k.minor, 0};
        UsbModem* modem = Modem(USB_MODEM_CDC);
        UsbModemSetVersions(modem, versions, sizeof versions);
        AdapterContext* c = Context(Start(modem, n++));
        const UsbModemStats s = Stats(modem);
        ClientFile* client = Ipv6Client(c);
        if (!k.ipv6) {
            EXPECT_EQ(nullptr, client);
            EXPECT_EQ(nullptr, c->Ipv6Thread.Object);
            EXPECT_EQ(0, s.Ipv6Clients);
            EXPECT_EQ(s.ClientsAllocated, s.ClientsReleased + 1) << "the driver's WDS client alone";
            EXPECT_EQ(0, MP_GET(c->IpFamilyPrefOk)) << "no preference asked of an older WDS";
            continue;
        }
        ASSERT_NE(nullptr, client);
        EXPECT_EQ(MP_FILE_IPV6, client->Kind);
        EXPECT_EQ(nullptr, client->DeviceObject) << "internal: no device of its own";
        EXPECT_EQ(UW_QMI_SERVICE_WDS, client->ServiceType);
        EXPECT_NE(0, MpLoad8((UCHAR*)&client->ClientId));
        EXPECT_NE(MpLoad8(&c->QmiClientId), MpLoad8((UCHAR*)&client->ClientId));
        EXPECT_EQ(1, MpLoad8((UCHAR*)&c->Ipv6PrefOk));
        EXPECT_EQ(1, s.Ipv6Clients);
        EXPECT_EQ(s.ClientsAllocated, s.ClientsReleased + 2) << "the driver's WDS client and the IPv6 client";
        EXPECT_EQ(16u, Devices(c).size()) << "the service files are all still there to hand out";
    }
}

TEST_F(Ipv6ClientTest, EachFamilyBringsTheMediaBackWhenTheOtherGoes)
{
    UsbModem* modem = Modem(USB_MODEM_CDC);
    UsbModemSetAddress(modem, 0x0A000001);
    LkNdisAdapter* a = Start(modem);
    AdapterContext* c = Context(a);
    ASSERT_EQ(std::vector<NDIS_STATUS>{Disconnect}, Statuses(a));

    UsbModemSetPacketStatus(modem, 2, 1);
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() == 2; }));
    EXPECT_EQ(1, MP_GET(c->Ipv6Active)) << "an address from WDS 1.9 or later allows IPv6";

    // IPv6 comes up beside IPv4: connect again, nothing in between
    UsbModemSetIpv6Status(modem, 2, 1);
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() == 3; }));
    EXPECT_EQ(1, MP_GET(c->Ipv6Connected));
    EXPECT_EQ(1, MP_GET(c->Ipv4Connected)) << "the IPv6 indication left IPv4 alone";

    // IPv4 goes: disconnect, the IPv6 client is asked and its answer connects again
    const long ipv6Asked = Stats(modem).Ipv6StatusQueries;
    UsbModemSetPacketStatus(modem, 1, 1);
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() == 5; }));
    EXPECT_EQ(ipv6Asked + 1, Stats(modem).Ipv6StatusQueries);
    EXPECT_EQ(0, MP_GET(c->Ipv4Connected));
    EXPECT_EQ(0u, MP_GET(c->Ipv4Address));
    EXPECT_EQ(0, MP_GET(c->MediaState));

    // IPv4 back, then IPv6 goes: the driver's client is asked and connects again
    UsbModemSetPacketStatus(modem, 2, 1);
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() == 6 && MP_GET(c->Ipv4Address) != 0; }));
    const long ipv4Asked = Stats(modem).Ipv4StatusQueries;
    UsbModemSetIpv6Status(modem, 1, 1);
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() == 8; }));
    EXPECT_EQ(ipv4Asked + 1, Stats(modem).Ipv4StatusQueries);
    EXPECT_EQ(0, MP_GET(c->Ipv6Connected));
    EXPECT_EQ(1, MP_GET(c->Ipv4Connected));
    EXPECT_NE(0u, MP_GET(c->Ipv4Address)) << "the disconnect dropped the address; the reconnect asked for it again";
    EXPECT_EQ(0, MP_GET(c->MediaState));

    // both gone: IPv4's loss disconnects, and the IPv6 client's answer disconnects once more
    UsbModemSetPacketStatus(modem, 1, 1);
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() >= 10; }));
    EXPECT_EQ((std::vector<NDIS_STATUS>{Disconnect, Connect, Connect, Disconnect, Connect, Connect, Disconnect, Connect,
                  Disconnect, Disconnect}),
        Statuses(a));
    EXPECT_EQ(1, MP_GET(c->MediaState));
    const std::vector<MediaEvent> m = Media(a);
    EXPECT_LT(m.back().at - m[1].at, 10000u) << "all within the 10-second rule: no bounce expected";
}

TEST_F(Ipv6ClientTest, AnIpv6SessionAloneCarriesTheMediaAndEachClientKeepsToItsFamily)
{
    UsbModem* modem = Modem(USB_MODEM_CDC);
    LkNdisAdapter* a = Start(modem);
    AdapterContext* c = Context(a);
    ASSERT_EQ(1, MP_GET(c->RawIpMode));
    // no IPv4 session has brought runtime settings: the IPv6 client's word connects
    UsbModemSetIpv6Status(modem, 2, 1);
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() == 2; }));
    EXPECT_EQ(1, MP_GET(c->Ipv6Connected));
    EXPECT_EQ(1, MP_GET(c->Ipv6Active));
    EXPECT_EQ(0, MP_GET(c->Ipv4Connected)) << "the driver's client did not take it for IPv4";

    // an IPv4 loss leaves IPv6 alone, which brings the media back
    UsbModemSetPacketStatus(modem, 1, 1);
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() == 4; }));
    EXPECT_EQ(1, MP_GET(c->Ipv6Connected));
    EXPECT_EQ(0, MP_GET(c->MediaState));

    // the IPv6 session ends: nothing is left to connect
    UsbModemSetIpv6Status(modem, 1, 1);
    ASSERT_TRUE(DriveClock([&] { return Media(a).size() >= 6; }));
    EXPECT_EQ(
        (std::vector<NDIS_STATUS>{Disconnect, Connect, Disconnect, Connect, Disconnect, Disconnect}), Statuses(a));
    EXPECT_EQ(0, MP_GET(c->Ipv6Active));
    EXPECT_EQ(1, MP_GET(c->MediaState));
}

TEST_F(Ipv6ClientTest, HaltGivesTheClientIdBackAndSurpriseRemovalEndsTheClient)
{
    struct Case
    {
        const char* name;
        bool surprise;
        long ipv6ClientsAfter; // what the modem still counts
    } cases[] = {{"halt", false, 0}, {"surprise removal, then halt", true, 1}};
    int n = 1;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        UsbModem* modem = Modem(USB_MODEM_CDC);
        LkNdisAdapter* a = Start(modem, n++);
        AdapterContext* c = Context(a);
        ASSERT_NE(nullptr, Ipv6Client(c));
        const long released = Stats(modem).ClientsReleased;
        // the modem's news for the client: a removal comes in the middle of it; a halt comes after
        // it, as halt posts no more control reads and a reply to the client's release could find
        // none left (it would cost the release's whole time-out)
        for (int i = 0; i < 20; ++i)
            UsbModemSetIpv6Status(modem, i % 2 ? 1 : 2, 1);
        if (!k.surprise) {
            ASSERT_TRUE(DriveClock([&] { return Stats(modem).ResponsesQueued == 0; }));
        }
        LkClockUseMachine(); // halt's own pauses run in real time
        if (k.surprise) {
            LkNdisSurpriseRemove(a);
            // told to end; it does once it has dealt with what it was handling
            LARGE_INTEGER limit = KernelHarness::RelativeMs(ScaledWait(10000));
            EXPECT_EQ(STATUS_WAIT_0, KeWaitForSingleObject(&c->Ipv6Thread.Ended, 0, 0, FALSE, &limit))
                << "ended after the surprise removal";
            EXPECT_EQ(nullptr, Ipv6Client(c));
        }
        LkNdisRemoveAdapter(a);
        adapters_.clear();
        const UsbModemStats s = Stats(modem);
        EXPECT_EQ(k.ipv6ClientsAfter, s.Ipv6Clients);
        EXPECT_EQ(released + (k.surprise ? 0 : 1), s.ClientsReleased)
            << "given back while the modem still answers; a removed modem is not asked";
        LkClockUseManual(LkClockNow());
    }
}

} // namespace
