// The adapter's answers to information requests: the answers from the record, the sets and their
// length rules, and the link speed asked of the modem with its pended request.
#include "DriverHarness.h"
#include "TestPrograms.h"

extern "C" {
#include "lunetra_oid.h"
#include "uw_qmux.h"
}

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

class OidTest : public DriverTest
{
protected:
    LkNdisAdapter* Start(UsbModem* modem)
    {
        NDIS_STATUS status;
        LkNdisAdapter* a = Add(1, modem, &status);
        EXPECT_EQ(NDIS_STATUS_SUCCESS, status);
        // the tests count what reaches the modem from here on
        EXPECT_TRUE(a && WaitSetUpDone(Context(a), modem));
        return a;
    }

    struct Answer
    {
        NDIS_STATUS status;
        ULONG written = 0, needed = 0;
        std::vector<UCHAR> bytes;
    };

    static Answer Query(LkNdisAdapter* a, ULONG oid, ULONG length)
    {
        Answer r;
        r.bytes.assign(length + 1, 0xEE);
        r.status = LkNdisQueryInformation(a, oid, length ? r.bytes.data() : nullptr, length, &r.written, &r.needed);
        r.bytes.resize(r.written);
        return r;
    }

    static ULONG U32(const Answer& r)
    {
        ULONG v = 0;
        memcpy(&v, r.bytes.data(), std::min<size_t>(4, r.bytes.size()));
        return v;
    }

    static bool Completed(LkNdisAdapter* a, int n, NDIS_STATUS* status)
    {
        return DriveClock([&] { return LkNdisInformationCompleted(a, status) >= n; });
    }
};

TEST_F(OidTest, QueriesAnswerFromTheRecordAndSayWhatTheyNeed)
{
    UsbModem* modem = Modem(USB_MODEM_CDC);
    UsbModemSetIdentity(modem, "Maker", "+7123", "359876543210987");
    LkNdisAdapter* a = Start(modem);
    AdapterContext* c = Context(a);
    MP_SET(c->TxOk, 0x100000005ull);

    struct Case
    {
        ULONG oid, length;
        NDIS_STATUS status;
        ULONG written, needed, value;
    } cases[] = {
        {OID_GEN_MAXIMUM_FRAME_SIZE, 4, NDIS_STATUS_SUCCESS, 4, 0, 1500},
        {OID_GEN_VENDOR_ID, 4, NDIS_STATUS_SUCCESS, 4, 0, 0x00A0C600},
        {OID_GEN_MAC_OPTIONS, 4, NDIS_STATUS_SUCCESS, 4, 0, 0x24D},
        {OID_GEN_MEDIA_CONNECT_STATUS, 4, NDIS_STATUS_SUCCESS, 4, 0, 1},
        {OID_GEN_DRIVER_VERSION, 2, NDIS_STATUS_SUCCESS, 2, 0, 0x0501},
        {OID_GEN_MAXIMUM_LOOKAHEAD, 3, NDIS_STATUS_BUFFER_TOO_SHORT, 0, 4, 0},
        {OID_GEN_XMIT_OK, 4, NDIS_STATUS_SUCCESS, 4, 0, 5},
        {OID_GEN_XMIT_OK, 0, NDIS_STATUS_BUFFER_TOO_SHORT, 0, 8, 0},
        {OID_GEN_SUPPORTED_LIST, 168, NDIS_STATUS_SUCCESS, 168, 0, OID_GEN_SUPPORTED_LIST},
        {OID_GEN_SUPPORTED_LIST, 100, NDIS_STATUS_BUFFER_TOO_SHORT, 0, 168, 0},
        {OID_PNP_CAPABILITIES, 16, NDIS_STATUS_SUCCESS, 16, 0, 0},
        {OID_PNP_CAPABILITIES, 8, NDIS_STATUS_BUFFER_TOO_SHORT, 0, 16, 0},
        {OID_GEN_MACHINE_NAME, 4, NDIS_STATUS_NOT_SUPPORTED, 0, 0, 0},
    };
    for (const Case& k : cases) {
        Answer r = Query(a, k.oid, k.length);
        EXPECT_EQ(k.status, r.status) << std::hex << k.oid << " " << k.length;
        EXPECT_EQ(k.written, r.written) << std::hex << k.oid << " " << k.length;
        EXPECT_EQ(k.needed, r.needed) << std::hex << k.oid << " " << k.length;
        if (k.written) {
            EXPECT_EQ(k.value, U32(r)) << std::hex << k.oid;
        }
    }
    Answer eight = Query(a, OID_GEN_XMIT_OK, 8);
    ASSERT_EQ(8u, eight.written);
    uint64_t tx;
    memcpy(&tx, eight.bytes.data(), 8);
    EXPECT_EQ(0x100000005ull, tx);

    Answer text = Query(a, OID_GEN_VENDOR_DESCRIPTION, 64);
    EXPECT_EQ("Maker[+7123]", std::string(text.bytes.begin(), text.bytes.end()));
    ULONG written;
    EXPECT_EQ(NDIS_STATUS_INVALID_DATA, LkNdisQueryInformation(a, OID_GEN_VENDOR_ID, &written, 4, &written, nullptr));
}

TEST_F(OidTest, SetsCheckTheirLengthsAndLeaveTheRecordAsItWasWhenRefused)
{
    LkNdisAdapter* a = Start(Modem(USB_MODEM_CDC));
    AdapterContext* c = Context(a);
    ULONG read, needed;
    ULONG filter = 0x0B;
    EXPECT_EQ(NDIS_STATUS_SUCCESS, LkNdisSetInformation(a, OID_GEN_CURRENT_PACKET_FILTER, &filter, 4, &read, &needed));
    filter = 0x40;
    EXPECT_EQ(
        NDIS_STATUS_NOT_SUPPORTED, LkNdisSetInformation(a, OID_GEN_CURRENT_PACKET_FILTER, &filter, 4, &read, &needed));
    EXPECT_EQ(0x0Bu, c->PacketFilter);
    EXPECT_EQ(
        NDIS_STATUS_INVALID_LENGTH, LkNdisSetInformation(a, OID_GEN_CURRENT_PACKET_FILTER, &filter, 3, &read, &needed));
    EXPECT_EQ(4u, needed);

    UCHAR list[200] = {1, 0, 0x5E, 0, 0, 1, 1, 0, 0x5E, 0, 0, 2};
    EXPECT_EQ(NDIS_STATUS_SUCCESS, LkNdisSetInformation(a, OID_802_3_MULTICAST_LIST, list, 12, &read, &needed));
    EXPECT_EQ(2u, c->MulticastCount);
    EXPECT_EQ(NDIS_STATUS_MULTICAST_FULL, LkNdisSetInformation(a, OID_802_3_MULTICAST_LIST, list, 198, &read, &needed));
    EXPECT_EQ(192u, needed);
    EXPECT_EQ(NDIS_STATUS_INVALID_LENGTH, LkNdisSetInformation(a, OID_802_3_MULTICAST_LIST, list, 13, &read, &needed));
    EXPECT_EQ(2u, c->MulticastCount) << "refused lists leave the old one";
    Answer back = Query(a, OID_802_3_MULTICAST_LIST, 32);
    ASSERT_EQ(12u, back.written);
    EXPECT_EQ(0, memcmp(list, back.bytes.data(), 12));
    EXPECT_EQ(NDIS_STATUS_INVALID_OID, LkNdisSetInformation(a, OID_GEN_MACHINE_NAME, list, 4, &read, &needed));
}

TEST_F(OidTest, LinkSpeedComesFromTheReportedRatesOrIsAskedOfTheModem)
{
    UsbModem* modem = Modem(USB_MODEM_CDC);
    UsbModemIgnore(modem, UW_QMI_SERVICE_WDS, 0x0001); // reporting stays off
    UsbModemSetChannelRates(modem, 0xFFFFFFFFu, 7200000, 5760000, 0);
    LkNdisAdapter* a = Start(modem);
    AdapterContext* c = Context(a);

    // disconnected: 0 at once, nothing asked
    UsbModemStats before, after;
    UsbModemGetStats(modem, &before);
    Answer idle = Query(a, OID_GEN_LINK_SPEED, 4);
    EXPECT_EQ(NDIS_STATUS_SUCCESS, idle.status);
    EXPECT_EQ(0u, U32(idle));
    UsbModemGetStats(modem, &after);
    EXPECT_EQ(before.EncapsulatedCommands, after.EncapsulatedCommands);

    // connected: the modem's rates, an unknown current rate taking the maximum
    MP_SET(c->MediaState, 0);
    ULONG speed = 0, written = 0, needed = 0;
    ASSERT_EQ(NDIS_STATUS_PENDING, LkNdisQueryInformation(a, OID_GEN_LINK_SPEED, &speed, 4, &written, &needed));
    NDIS_STATUS status;
    ASSERT_TRUE(Completed(a, 1, &status));
    EXPECT_EQ(NDIS_STATUS_SUCCESS, status);
    EXPECT_EQ(72000u, speed) << "rx 7.2 Mbit/s; tx unknown becomes its maximum 5.76";
    EXPECT_EQ(5760000u, MP_GET(c->TxRate));
    EXPECT_EQ(7200000u, MP_GET(c->MaxRxRate)) << "a maximum of 0 takes the current rate";
    EXPECT_EQ(0, MP_GET(c->OidsOutstanding));

    // with reporting on, the maxima answer at once
    MP_SET(c->ActiveReports, UCHAR(1));
    MP_SET(c->MaxTxRate, 5760000u);
    MP_SET(c->MaxRxRate, 21600000u);
    EXPECT_EQ(216000u, U32(Query(a, OID_GEN_LINK_SPEED, 4)));
    MP_SET(c->MediaState, 1);
}

TEST_F(OidTest, ALinkSpeedTheModemNeverAnswersIsFailedByResetAndDoesNotHoldTheHalt)
{
    UsbModem* modem = Modem(USB_MODEM_CDC);
    UsbModemIgnore(modem, UW_QMI_SERVICE_WDS, 0x0001);
    UsbModemIgnore(modem, UW_QMI_SERVICE_WDS, 0x0023);
    LkNdisAdapter* a = Start(modem);
    AdapterContext* c = Context(a);
    MP_SET(c->MediaState, 0);
    ULONG speed = 0xABCD, written = 0, needed = 0;
    ASSERT_EQ(NDIS_STATUS_PENDING, LkNdisQueryInformation(a, OID_GEN_LINK_SPEED, &speed, 4, &written, &needed));
    EXPECT_EQ(NDIS_STATUS_PENDING, LkNdisReset(a));
    NDIS_STATUS status;
    ASSERT_TRUE(Completed(a, 1, &status));
    EXPECT_EQ(NDIS_STATUS_NOT_ACCEPTED, status);
    EXPECT_EQ(0xABCDu, speed);
    // the reset runs on; a second request is left pending for the halt to fail
    NDIS_STATUS reset;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ScaledWait(20000));
    while (!LkNdisResetCompleted(a, &reset) && std::chrono::steady_clock::now() < deadline) {
        LkClockAdvance(500);
        ASSERT_TRUE(LkWaitIdle(10000));
    }
    MP_SET(c->MediaState, 0);
    ULONG second = 0;
    EXPECT_EQ(NDIS_STATUS_PENDING, LkNdisQueryInformation(a, OID_GEN_LINK_SPEED, &second, 4, &written, &needed));
    MP_SET(c->MediaState, 1);
}

} // namespace
