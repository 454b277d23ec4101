// The USB function layer's bulk read and write paths on the simulated modem: the L2 ring and the
// read thread (single packets, the aggregation format, NTB16 blocks, the Ethernet header template,
// loopback), and the write thread (zero-length packets, slots, uplink-off drain, cancel); and
// removal while data flows both ways.
#include "DriverHarness.h"
#include "QosBytes.h"

extern "C" {
#include "mp_packet.h"
}

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace {

using Bytes = std::vector<UCHAR>;

// The two addresses differ in the last byte alone, so a header built with destination and source
// swapped still fails the byte-for-byte comparison.
const UCHAR kHostMac[6] = {0x02, 0x50, 0xF3, 0x00, 0x00, 0x01};
const UCHAR kGatewayMac[6] = {0x02, 0x50, 0xF3, 0x00, 0x00, 0x02};

// Bytes count up from fill and wrap at 256, then the first one is overwritten: Packet(4, 0x45, 1)
// gives 45 02 03 04. A first byte of 0x45 or 0x60 makes it look like IPv4 or IPv6. Packets of one
// size with different fills differ from the second byte on, so a mix-up shows. n must be at least
// 1, because p[0] is written unconditionally.
Bytes Packet(size_t n, UCHAR first, UCHAR fill)
{
    Bytes p(n);
    for (size_t i = 0; i < n; ++i)
        p[i] = UCHAR(fill + i);
    p[0] = first;
    return p;
}

using QosBytes::Cat;
using QosBytes::U16;

// one frame of the aggregation format
Bytes Aggregated(const Bytes& p) { return Cat({U16(0xF800 | p.size()), p}); }

// Builds an NTB16 block: a 12-byte header, the datagrams back to back, then the datagram table.
// One 40-byte datagram puts the table at offset 52 with 16 bytes, 68 in all. lengthSkew falsifies
// just the block length declared in the header; the bytes themselves stay as they are.
Bytes Ntb(const std::vector<Bytes>& datagrams, int lengthSkew = 0)
{
    // The header stays zero until the end, since the block length and the table offset are known
    // only once the datagrams and the table are in place.
    Bytes block(12, 0);
    std::vector<std::pair<ULONG, ULONG>> entries;
    for (const Bytes& d : datagrams) {
        // Taken before the insert, so block.size() is the offset at which this datagram will
        // start.
        entries.emplace_back(ULONG(block.size()), ULONG(d.size()));
        block.insert(block.end(), d.begin(), d.end());
    }
    ULONG table = ULONG(block.size());
    Bytes head = {'Q', 'N', 'D', 'P'};
    // The table's length counts its 8-byte head, 4 bytes per datagram and one more entry for the
    // zero pair that ends the list: two datagrams give 8 + 4 * 3 = 20.
    Bytes t = Cat({head, U16(8 + 4 * (entries.size() + 1)), U16(0)});
    for (auto& e : entries)
        t = Cat({t, U16(e.first), U16(e.second)});
    t = Cat({t, U16(0), U16(0)});
    block.insert(block.end(), t.begin(), t.end());
    memcpy(block.data(), "NCMH", 4);
    block[4] = 12;
    // The sum is done as int so that a negative skew would shorten the declared length as well.
    // The field has 16 bits, as has the table offset below, so blocks must stay under 64 KB.
    Bytes len = U16(ULONG(int(block.size()) + lengthSkew));
    block[8] = len[0];
    block[9] = len[1];
    block[10] = UCHAR(table);
    block[11] = UCHAR(table >> 8);
    return block;
}

// Start comes first in each test and fills the pointers below; tests that receive from the modem
// then call EnableReading. Mode switches that affect parsing, such as aggregation or NTB, are set
// between the two, before any transfer can arrive. layer_ and x_ belong to the driver and must not
// be used once the adapter is removed.
class DataPathTest : public DriverTest
{
protected:
    // Registry values must be set before this call, as Add brings the adapter up with them. A
    // negative disableQos leaves UWDevDisableQoS unset. The ASSERTs in here leave this helper
    // only, not the test that called it.
    void Start(void (*adjust)(UsbModemOptions*) = nullptr, int disableQos = -1)
    {
        modem_ = Modem(USB_MODEM_CDC, adjust);
        if (disableQos >= 0)
            SetDword(1, "UWDevDisableQoS", ULONG(disableQos));
        NDIS_STATUS status;
        adapter_ = Add(1, modem_, &status);
        ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
        AdapterContext* c = Context(adapter_);
        // The set-up has to be finished before the link settings are replaced, or it could still
        // write its own agreed values over them.
        ASSERT_TRUE(WaitSetUpDone(c, modem_));
        // the set-up agreed the modem's link format; these tests choose their own, plain Ethernet
        // frames without QoS headers or aggregation unless a test says otherwise
        MP_SET(c->RawIpMode, 0);
        MP_SET(c->QosEnabled, 0);
        MP_SET(c->UplinkTlp, 0);
        MP_SET(c->UplinkNcm, 0);
        layer_ = c->UsbLayer;
        x_ = UwExt(layer_);
        // the data paths keep no time of their own; waits here are bounded in real time
        LkClockUseMachine();
    }

    // The request's completion, waited for at most ten seconds.
    static NTSTATUS Done(LayerRequest* r)
    {
        LARGE_INTEGER limit = KernelHarness::RelativeMs(10000);
        // On a timeout the request is still in flight, so its status block is not read;
        // STATUS_TIMEOUT makes the caller's comparison fail too.
        if (KeWaitForSingleObject(&r->done, 0, 0, FALSE, &limit) != STATUS_WAIT_0) {
            ADD_FAILURE() << "request not completed";
            return STATUS_TIMEOUT;
        }
        return r->irp->IoStatus.Status;
    }

    void TearDown() override
    {
        // As a member, requests_ would be destroyed only with the fixture object, after the base
        // teardown. Clearing it here ends the requests before that teardown runs.
        requests_.clear();
        DriverTest::TearDown();
    }

    // Reading enabled by the upper edge and resumed by a downlink rate, as in a data session.
    void EnableReading()
    {
        KeSetEvent(&x_->ReadingEnabled, 0, FALSE);
        // the dispatch thread takes the event; the speed change resumes reading only once it has
        PollUntil([&] { return UwLoad(&x_->ReadingOn) != 0; });
        ASSERT_EQ(1, UwLoad(&x_->ReadingOn));
        // the interrupt transfer is posted again only after the speed change was acted on: a
        // late one would undo a pause that follows
        UsbModemStats before;
        // The count is taken before the notification goes out. Taken afterwards, it could already
        // include the reposted transfer, and the wait for one more would time out.
        UsbModemGetStats(modem_, &before);
        SpeedChange(10000000, 5000000);
        ASSERT_TRUE(UsbModemWaitStat(
            modem_, offsetof(UsbModemStats, InterruptTransfers), before.InterruptTransfers + 1, 10000));
        // Once the whole ring is parked at the modem, a packet queued by the test finds a posted
        // transfer waiting.
        ASSERT_TRUE(UsbModemWaitStat(modem_, offsetof(UsbModemStats, BulkInWaiting), x_->Read.Count, 10000));
    }

    // The payload is two 32-bit rates, downlink first. An uplink rate of 0 is how a test turns the
    // uplink off, and a later nonzero one turns it on again.
    void SpeedChange(uint32_t down, uint32_t up)
    {
        UCHAR rates[8];
        memcpy(rates, &down, 4);
        memcpy(rates + 4, &up, 4);
        UsbModemNotify(modem_, 0x2A, 0, x_->ControlInterface, rates, sizeof rates);
    }

    // Sends the read and returns without waiting, so several can be queued before data arrives.
    // The requests are held through unique_ptr, which keeps the returned pointers valid while the
    // vector grows; they die when requests_ is cleared.
    LayerRequest* Read(ULONG capacity = 2048)
    {
        requests_.push_back(std::make_unique<LayerRequest>());
        requests_.back()->Send(layer_, IRP_MJ_READ, 0, 0, nullptr, 0, capacity);
        return requests_.back().get();
    }

    // Returns without waiting for completion, so a test can have several writes in flight and pick
    // the order in which to check them. An empty vector makes a zero-byte write.
    LayerRequest* Write(const Bytes& data)
    {
        requests_.push_back(std::make_unique<LayerRequest>());
        requests_.back()->Send(layer_, IRP_MJ_WRITE, 0, 0, data.data(), ULONG(data.size()), 0);
        return requests_.back().get();
    }

    // The result is cut to the byte count the driver reported, not to the read's capacity. A
    // failed read gives an empty vector, which matches none of the packets the tests expect.
    static Bytes Got(LayerRequest* r)
    {
        if (Done(r) != STATUS_SUCCESS)
            return {};
        return Bytes(r->buffer.begin(), r->buffer.begin() + long(r->irp->IoStatus.Information));
    }

    // Transfers are indexed from 0 in order of arrival, zero-length and aborted ones included. A
    // missing transfer and a zero-length one both come back empty, so wait with WaitUplink before
    // looking.
    Bytes Uplink(size_t i)
    {
        Bytes out(65536);
        long n = UsbModemUplink(modem_, i, out.data(), out.size());
        out.resize(n < 0 ? 0 : size_t(n));
        return out;
    }

    // This count only grows: a write that is aborted and sent again counts twice. WaitHeld below
    // looks at the transfers held at the moment, a number that falls when they are released or
    // cancelled.
    bool WaitUplink(long transfers)
    {
        return UsbModemWaitStat(modem_, offsetof(UsbModemStats, UplinkTransfers), transfers, 10000);
    }

    bool WaitHeld(long held) { return UsbModemWaitStat(modem_, offsetof(UsbModemStats, UplinkHeld), held, 10000); }

    UsbModem* modem_ = nullptr;
    LkNdisAdapter* adapter_ = nullptr;
    DEVICE_OBJECT* layer_ = nullptr;
    UwDeviceExtension* x_ = nullptr;
    std::vector<std::unique_ptr<LayerRequest>> requests_;
};

TEST_F(DataPathTest, SinglePacketsFillTheRingAndOversizeFramesAreDropped)
{
    SetDword(1, "UWDriverL2Buffers", 8);
    Start();
    EXPECT_EQ(50u, x_->Read.Count) << "without aggregation the ring has at least 50 buffers";
    EXPECT_EQ(32768u, x_->Read.TransferSize);
    EnableReading();

    // The sizes sit around the limit: 1514 bytes pass as they are, but once a 14-byte header is to
    // be added the same frame is too long.
    const Bytes small = Packet(100, 0x45, 1), whole = Packet(1514, 0x45, 2), after = Packet(60, 0x45, 3);
    LayerRequest* r1 = Read();
    LayerRequest* r2 = Read();
    UsbModemQueueDownlink(modem_, small.data(), small.size());
    UsbModemQueueDownlink(modem_, whole.data(), whole.size());
    EXPECT_EQ(small, Got(r1));
    EXPECT_EQ(whole, Got(r2)) << "1514 bytes fit without the Ethernet header";

    // with the header a frame of 1501 or more is dropped and counted
    x_->Read.AddEthernetHeader = 1;
    LayerRequest* r3 = Read();
    UsbModemQueueDownlink(modem_, whole.data(), whole.size());
    // The small frame behind the oversize one shows that the drop did not use up the read: r3 gets
    // 14 + 60 = 74 bytes.
    UsbModemQueueDownlink(modem_, after.data(), after.size());
    Bytes got = Got(r3);
    ASSERT_EQ(14 + after.size(), got.size());
    EXPECT_EQ(after, Bytes(got.begin() + 14, got.end()));
    EXPECT_EQ(1, x_->Read.Oversize);
}

TEST_F(DataPathTest, TheEthernetHeaderTemplateFollowsTheAdapterAndIpv6Packets)
{
    Start();
    EnableReading();
    AdapterContext* a = Context(adapter_);
    memcpy(a->CurrentAddress, kHostMac, 6);
    memcpy(a->GatewayAddress, kGatewayMac, 6);
    const Bytes macs = Cat({Bytes(kHostMac, kHostMac + 6), Bytes(kGatewayMac, kGatewayMac + 6)});
    const Bytes v4 = Packet(40, 0x45, 1), v6 = Packet(60, 0x60, 2);
    // A nonzero IPv4 address selects the IPv4 template, otherwise active IPv6 selects the IPv6
    // one. The correction by packet type works one way: an IPv6 packet under the IPv4 template
    // gets type 86DD, but an IPv4 packet under the IPv6 template keeps 86DD. The host's address
    // comes first, as the destination of a received frame.
    struct Case
    {
        const char* name;
        UCHAR raw;
        ULONG ipv4;
        UCHAR ipv6;
        const Bytes& packet;
        Bytes expected;
    } cases[] = {
        {"not raw: as received", 0, 0x0500000A, 0, v4, v4},
        {"IPv4 under the IPv4 template", 1, 0x0500000A, 0, v4, Cat({macs, {0x08, 0x00}, v4})},
        {"IPv6 packet under the IPv4 template", 1, 0x0500000A, 1, v6, Cat({macs, {0x86, 0xDD}, v6})},
        {"IPv6 only: IPv6 template", 1, 0, 1, v6, Cat({macs, {0x86, 0xDD}, v6})},
        {"IPv4 packet under the IPv6 template", 1, 0, 1, v4, Cat({macs, {0x86, 0xDD}, v4})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        a->RawIpMode = c.raw;
        a->Ipv4Address = c.ipv4;
        a->Ipv6Active = c.ipv6;
        // The template is built from the adapter's fields at this call, so it has to follow the
        // three assignments. Each round waits for its packet, so none is still on its way when the
        // next case changes the settings.
        UwSetEthernetHeader(layer_);
        LayerRequest* r = Read();
        UsbModemQueueDownlink(modem_, c.packet.data(), c.packet.size());
        EXPECT_EQ(c.expected, Got(r));
    }
}

TEST_F(DataPathTest, AggregatedFramesAreSplitAcrossReadsAndBuffers)
{
    Start();
    // Set before reading is enabled, so the very first transfer is already parsed as aggregated
    // frames.
    x_->DownlinkAggregation = 1;
    EnableReading();
    const Bytes a = Packet(100, 0x45, 1), b = Packet(200, 0x45, 2), c = Packet(300, 0x45, 3), d = Packet(50, 0x45, 4);
    std::vector<LayerRequest*> reads;
    for (int i = 0; i < 4; ++i)
        reads.push_back(Read());

    // a and b in one transfer; c's header split after its first byte; d's packet split
    const Bytes first = Cat({Aggregated(a), Aggregated(b), Bytes{UCHAR(0xF800 | 300)}});
    // The header of c is 0xF800 | 300 = 0xF92C: its low byte 2C ends the first transfer and F9
    // opens the second. The last 20 bytes are cut off as the third transfer, so the second carries
    // d's 2-byte header and 30 of its 50 bytes.
    const Bytes cd = Cat({Bytes{UCHAR((0xF800 | 300) >> 8)}, c, Aggregated(d)});
    const Bytes second(cd.begin(), cd.end() - 20), third(cd.end() - 20, cd.end());
    for (const Bytes* t : {&first, &second, &third})
        UsbModemQueueDownlink(modem_, t->data(), t->size());
    EXPECT_EQ(a, Got(reads[0]));
    EXPECT_EQ(b, Got(reads[1]));
    EXPECT_EQ(c, Got(reads[2])) << "header split between two transfers";
    EXPECT_EQ(d, Got(reads[3])) << "packet split between two transfers";
}

TEST_F(DataPathTest, ABrokenAggregatedStreamIsDroppedUntilAShortTransfer)
{
    Start();
    x_->DownlinkAggregation = 1;
    EnableReading();
    const Bytes good = Packet(80, 0x45, 5);
    // The size matters as much as the content. A transfer that fills the buffer does not mark the
    // end of a burst, so the parser cannot tell where the next frame starts; the 100-byte transfer
    // below is short and ends the search.
    Bytes junk(x_->Read.TransferSize, 0x11); // no marker bits, full size
    Bytes fullGood(x_->Read.TransferSize, 0);
    const Bytes frame = Aggregated(good);
    std::copy(frame.begin(), frame.end(), fullGood.begin());
    const Bytes shortJunk(100, 0x22);
    LayerRequest* r = Read();
    UsbModemQueueDownlink(modem_, junk.data(), junk.size());
    UsbModemQueueDownlink(modem_, fullGood.data(), fullGood.size()); // skipped: still resynchronising
    UsbModemQueueDownlink(modem_, shortJunk.data(), shortJunk.size());
    UsbModemQueueDownlink(modem_, frame.data(), frame.size());
    EXPECT_EQ(good, Got(r));
    EXPECT_GE(x_->Read.Reassembly.Dropped, 1u);
}

TEST_F(DataPathTest, NtbBlocksAreCheckedAgainstWhatWasReceived)
{
    Start();
    x_->Read.NtbMode = 1;
    EnableReading();
    const Bytes a = Packet(100, 0x45, 1), b = Packet(64, 0x60, 2), c = Packet(40, 0x45, 3);
    Bytes pastEnd = Ntb({c});
    // Skips the 12-byte header, the 40-byte datagram, the 8-byte table head and the entry's 2-byte
    // offset, which leaves the low byte of the length. 40 becomes 255, and 12 + 255 = 267 lies
    // beyond the 68-byte block.
    pastEnd[12 + 40 + 8 + 2] = 0xFF; // the datagram's length runs past the block
    // Declares 72 bytes while 68 are sent.
    const Bytes wrongLength = Ntb({c}, 4);
    LayerRequest* r1 = Read();
    LayerRequest* r2 = Read();
    LayerRequest* r3 = Read();
    UsbModemQueueDownlink(modem_, wrongLength.data(), wrongLength.size());
    UsbModemQueueDownlink(modem_, pastEnd.data(), pastEnd.size());
    const Bytes good = Ntb({a, b}), single = Ntb({c});
    UsbModemQueueDownlink(modem_, good.data(), good.size());
    UsbModemQueueDownlink(modem_, single.data(), single.size());
    EXPECT_EQ(a, Got(r1)) << "the malformed blocks delivered nothing";
    EXPECT_EQ(b, Got(r2));
    EXPECT_EQ(c, Got(r3));
    EXPECT_EQ(2, x_->Read.Malformed);
}

TEST_F(DataPathTest, LoopbackGoesToAQueuedReadOrIsDropped)
{
    Start();
    const Bytes frame = Packet(42, 0xFF, 1);
    LayerRequest none;
    none.Send(layer_, IRP_MJ_DEVICE_CONTROL, 0, IOCTL_UWDEV_LOOPBACK_DATA_PKT, frame.data(), 0, ULONG(frame.size()));
    memcpy(none.buffer.data(), frame.data(), frame.size());
    EXPECT_EQ(STATUS_SUCCESS, Done(&none)) << "dropped, and still a success";
    // Reading is not enabled in this test and nothing is queued at the modem, so the data in this
    // read can come only from the loopback request.
    LayerRequest* r = Read(64);
    LayerRequest loop;
    loop.Send(layer_, IRP_MJ_DEVICE_CONTROL, 0, IOCTL_UWDEV_LOOPBACK_DATA_PKT, frame.data(), ULONG(frame.size()),
        ULONG(frame.size()));
    EXPECT_EQ(STATUS_SUCCESS, Done(&loop));
    EXPECT_EQ(frame, Got(r));
}

TEST_F(DataPathTest, WritesFillingWholePacketsAreFollowedByAZeroLengthTransfer)
{
    Start();
    const Bytes k1024 = Packet(1024, 0x45, 1), k1000 = Packet(1000, 0x45, 2);
    LayerRequest* w1 = Write(k1024);
    EXPECT_EQ(STATUS_SUCCESS, Done(w1));
    EXPECT_EQ(1024u, w1->irp->IoStatus.Information);
    // Both transfers of the first write must be in before the second write starts; that fixes the
    // indexes checked below: 0 the data, 1 the empty transfer, 2 the 1000 bytes. 1000 is 512 +
    // 488, so its short last packet already marks the end.
    ASSERT_TRUE(WaitUplink(2));
    LayerRequest* w2 = Write(k1000);
    EXPECT_EQ(STATUS_SUCCESS, Done(w2));
    ASSERT_TRUE(WaitUplink(3));
    EXPECT_EQ(k1024, Uplink(0));
    EXPECT_EQ(0u, Uplink(1).size()) << "zero-length packet after 2 x 512";
    EXPECT_EQ(k1000, Uplink(2));
    UsbModemStats s;
    UsbModemGetStats(modem_, &s);
    // Checked before the empty write below, so whatever that one sends cannot change the count.
    EXPECT_EQ(1, s.UplinkZeroLength);

    LayerRequest* empty = Write({});
    EXPECT_EQ(STATUS_SUCCESS, Done(empty));
    EXPECT_EQ(0u, empty->irp->IoStatus.Information);
}

TEST_F(DataPathTest, WritesWhileOpenedButNotStartedFail)
{
    Start();
    // Clears this one bit atomically and leaves the other state bits alone. It is set again after
    // the check, so the teardown finds the state as Start left it.
    __atomic_and_fetch(&x_->State, ~LONG(UW_STATE_WORKING), __ATOMIC_SEQ_CST);
    LayerRequest* w = Write(Packet(100, 0x45, 1));
    EXPECT_EQ(STATUS_DEVICE_NOT_READY, Done(w));
    EXPECT_EQ(0u, w->irp->IoStatus.Information);
    __atomic_or_fetch(&x_->State, LONG(UW_STATE_WORKING), __ATOMIC_SEQ_CST);
    UsbModemStats s;
    UsbModemGetStats(modem_, &s);
    EXPECT_EQ(0, s.UplinkTransfers);
}

TEST_F(DataPathTest, SlotsBoundTheTransfersInFlight)
{
    for (int disable : {0, 3}) {
        SCOPED_TRACE(disable);
        Start(nullptr, disable);
        const long slotCount = disable >= 3 ? 50 : 4;
        UsbModemHoldUplink(modem_, 1);
        // Two writes more than there are slots: with the modem holding the transfers no slot comes
        // free, so those two have to wait in the layer.
        for (long i = 0; i < slotCount + 2; ++i)
            Write(Packet(100, 0x45, UCHAR(i)));
        ASSERT_TRUE(WaitHeld(slotCount));
        UsbModemStats s;
        UsbModemGetStats(modem_, &s);
        EXPECT_EQ(slotCount, s.UplinkTransfers) << "no more than the slots";
        // Holding ends before the release. The other way round, the two waiting writes could take
        // the freed slots and be held themselves.
        UsbModemHoldUplink(modem_, 0);
        EXPECT_EQ(slotCount, UsbModemReleaseUplink(modem_, slotCount, STATUS_SUCCESS));
        ASSERT_TRUE(WaitUplink(slotCount + 2));
        for (auto& r : requests_)
            EXPECT_EQ(STATUS_SUCCESS, Done(r.get()));
        for (long i = 0; i < slotCount + 2; ++i)
            EXPECT_EQ(Packet(100, 0x45, UCHAR(i)), Uplink(size_t(i)));
        // The next round calls Start again, so this adapter is taken away by hand and dropped from
        // the fixture's list. Clearing the requests also keeps the loop over requests_ to the
        // writes of its own round.
        requests_.clear();
        LkNdisRemoveAdapter(adapter_);
        adapters_.clear();
    }
}

TEST_F(DataPathTest, UplinkOffDrainsAndRequeuesInOrder)
{
    Start();
    x_->SpeedBits = 0;
    UsbModemHoldUplink(modem_, 1);
    LayerRequest* w1 = Write(Packet(100, 0x45, 1));
    LayerRequest* w2 = Write(Packet(200, 0x45, 2));
    LayerRequest* w3 = Write(Packet(300, 0x45, 3));
    ASSERT_TRUE(WaitHeld(3));
    SpeedChange(10000000, 0); // flow control: the transfers in flight are aborted and requeued
    // The wait has no time limit. Once the event is set the aborted transfers are back, yet their
    // requests must still be pending, not completed with an error.
    KeWaitForSingleObject(&x_->Write.Drained, 0, 0, FALSE, nullptr);
    EXPECT_FALSE(w1->Finished() || w2->Finished() || w3->Finished());
    UsbModemHoldUplink(modem_, 0);
    SpeedChange(10000000, 5000000);
    for (LayerRequest* w : {w1, w2, w3})
        EXPECT_EQ(STATUS_SUCCESS, Done(w));
    // The three aborted attempts count too: transfers 0 to 2 are the first tries and 3 to 5 the
    // repeats, which have to keep the original order.
    ASSERT_TRUE(WaitUplink(6));
    EXPECT_EQ(Packet(100, 0x45, 1), Uplink(3));
    EXPECT_EQ(Packet(200, 0x45, 2), Uplink(4));
    EXPECT_EQ(Packet(300, 0x45, 3), Uplink(5));
}

TEST_F(DataPathTest, CancellingAWriteInFlightCancelsOnlyItsTransfer)
{
    Start();
    UsbModemHoldUplink(modem_, 1);
    LayerRequest* keep = Write(Packet(100, 0x45, 1));
    LayerRequest* drop = Write(Packet(100, 0x45, 2));
    ASSERT_TRUE(WaitHeld(2));
    IoCancelIrp(drop->irp);
    EXPECT_EQ(STATUS_CANCELLED, Done(drop));
    EXPECT_TRUE(WaitHeld(1));
    EXPECT_FALSE(keep->Finished());
    // Releasing exactly one transfer confirms that the write left alone was still at the modem.
    EXPECT_EQ(1, UsbModemReleaseUplink(modem_, 1, STATUS_SUCCESS));
    EXPECT_EQ(STATUS_SUCCESS, Done(keep));
}

// The miniport's own packet path over the layer and the modem, taken away while both directions
// carry traffic: every request completes once and nothing is left (checked by the fixture).
TEST_F(DataPathTest, RemovalUnderTrafficCompletesEveryRequestOnce)
{
    Start();
    AdapterContext* a = Context(adapter_);
    a->PacketFilter = 0xB;
    static std::atomic<int> sendsGivenBack;
    // The callbacks are plain function pointers and capture nothing, so the counter is static; it
    // keeps its value between runs in one process and is reset here.
    sendsGivenBack = 0;
    LkNdisPacketHost host = {a, [](void*, NDIS_HANDLE, NDIS_PACKET*, NDIS_STATUS) { ++sendsGivenBack; },
        [](void* context, NDIS_HANDLE, NDIS_PACKET* p) { MPReturnPacket(context, p); }};
    LkNdisSetPacketHost(&host);
    EnableReading();
    __atomic_store_n(&a->MediaState, 0, __ATOMIC_SEQ_CST);
    KeSetEvent(&a->ControlWork, 0, FALSE);
    ASSERT_TRUE(UsbModemWaitStat(modem_, offsetof(UsbModemStats, BulkInWaiting), x_->Read.Count, 10000));

    NDIS_STATUS status;
    NDIS_HANDLE packets, buffers;
    NdisAllocatePacketPool(&status, &packets, 64, 0);
    NdisAllocateBufferPool(&status, &buffers, 64);
    std::vector<Bytes> frames(64, Packet(300, 0x45, 7));
    std::vector<void*> sends;
    for (Bytes& f : frames) {
        NDIS_PACKET* p;
        NDIS_BUFFER* b;
        NdisAllocatePacket(&status, &p, packets);
        // An NDIS buffer only describes memory that exists already, so frames must neither grow
        // nor go away until the packets are freed.
        NdisAllocateBuffer(&status, &b, buffers, f.data(), ULONG(f.size()));
        NdisChainBufferAtFront(p, b);
        sends.push_back(p);
    }
    for (int i = 0; i < 200; ++i) {
        const Bytes d = Packet(200, 0x45, UCHAR(i));
        UsbModemQueueDownlink(modem_, d.data(), d.size());
    }
    MPSendPackets(a, sends.data(), ULONG(sends.size()));
    ASSERT_TRUE(WaitUplink(1)) << "traffic flows before the removal";
    LkNdisRemoveAdapter(adapter_);
    // Counts completions of any status, since sends cut short by the removal may fail. The host
    // stays registered until after the removal because that is when the remaining sends are given
    // back.
    EXPECT_EQ(64, sendsGivenBack.load()) << "every send given back once";
    adapters_.clear();
    LkNdisSetPacketHost(nullptr);
    for (void* p : sends) {
        NDIS_BUFFER* b;
        NdisUnchainBufferAtFront(static_cast<NDIS_PACKET*>(p), &b);
        NdisFreeBuffer(b);
        NdisFreePacket(static_cast<NDIS_PACKET*>(p));
    }
    NdisFreePacketPool(packets);
    NdisFreeBufferPool(buffers);
}

}

namespace {

// A TLP size below a whole frame is raised to one that holds it; the miniport's own send path then
// carries a full-size frame through the layer to the modem.
TEST_F(DataPathTest, TheTlpSizeHoldsAWholeFrameFromTheMiniportToTheModem)
{
    SetDword(1, "UWDriverTLPSize", 100);
    Start();
    AdapterContext* a = Context(adapter_);
    EXPECT_EQ(1600u, a->UWDriverTLPSize);
    // Start turned this off. With it on, the frame goes out behind a 2-byte length: 2 + 1514 =
    // 1516 bytes, which fits the raised size of 1600.
    a->UplinkTlp = 1;
    static std::atomic<int> done;
    done = 0;
    LkNdisPacketHost host = {nullptr,
        [](void*, NDIS_HANDLE, NDIS_PACKET*, NDIS_STATUS s) {
            if (s == NDIS_STATUS_SUCCESS)
                ++done;
        },
        nullptr};
    LkNdisSetPacketHost(&host);
    Bytes frame = Packet(1514, 0x02, 9);
    NDIS_STATUS status;
    NDIS_HANDLE packets, buffers;
    NdisAllocatePacketPool(&status, &packets, 1, 0);
    NdisAllocateBufferPool(&status, &buffers, 1);
    NDIS_PACKET* p;
    NDIS_BUFFER* b;
    NdisAllocatePacket(&status, &p, packets);
    NdisAllocateBuffer(&status, &b, buffers, frame.data(), ULONG(frame.size()));
    NdisChainBufferAtFront(p, b);
    void* one = p;
    MPSendPackets(a, &one, 1);
    ASSERT_TRUE(WaitUplink(1));
    EXPECT_EQ(Cat({U16(1514), frame}), Uplink(0));
    LkNdisRemoveAdapter(adapter_);
    adapters_.clear();
    // Checked after the removal: the modem can have the transfer before the send's completion has
    // come back to the host.
    EXPECT_EQ(1, done.load());
    LkNdisSetPacketHost(nullptr);
    NdisUnchainBufferAtFront(p, &b);
    NdisFreeBuffer(b);
    NdisFreePacket(p);
    NdisFreePacketPool(packets);
    NdisFreeBufferPool(buffers);
}

}

namespace {

TEST_F(DataPathTest, PausingReadingCancelsTheRingAndResumingRefillsIt)
{
    Start();
    EnableReading();
    const long ring = long(x_->Read.Count);
    UwPauseReading(x_, 1);
    UsbModemStats s;
    UsbModemGetStats(modem_, &s);
    EXPECT_EQ(0, s.BulkInWaiting) << "every bulk IN transfer cancelled before the acknowledgement";
    EXPECT_EQ(0u, x_->Read.SubmitIndex);
    LayerRequest* r = Read();
    const Bytes p = Packet(64, 0x45, 1);
    // Queued while no transfer is posted: the modem keeps the packet, the read stays pending, and
    // resuming delivers it.
    UsbModemQueueDownlink(modem_, p.data(), p.size());
    EXPECT_FALSE(r->Finished());
    UwPauseReading(x_, 0);
    EXPECT_EQ(p, Got(r));
    EXPECT_TRUE(UsbModemWaitStat(modem_, offsetof(UsbModemStats, BulkInWaiting), ring, 10000));
}

TEST_F(DataPathTest, FailedTransfersResetThePipeAndTooManyStopTheInstance)
{
    Start();
    UsbModemHoldUplink(modem_, 1);
    LayerRequest* first = Write(Packet(100, 0x45, 1));
    ASSERT_TRUE(WaitHeld(1));
    UsbModemStats before;
    UsbModemGetStats(modem_, &before);
    EXPECT_EQ(1, UsbModemReleaseUplink(modem_, 1, STATUS_UNSUCCESSFUL));
    EXPECT_EQ(STATUS_UNSUCCESSFUL, Done(first));
    EXPECT_EQ(0u, first->irp->IoStatus.Information);
    EXPECT_TRUE(UsbModemWaitStat(modem_, offsetof(UsbModemStats, PipeResets), before.PipeResets + 1, 10000));

    // beyond the retries the instance is no longer configured and writes stop
    const ULONG retries = x_->Config.NumOfRetriesOnError;
    // With the failure above, this makes one more than the allowed retries. Waiting for each write
    // to reach the modem before failing it makes every round a separate transfer error.
    for (ULONG i = 0; i < retries; ++i) {
        LayerRequest* w = Write(Packet(100, 0x45, UCHAR(i)));
        ASSERT_TRUE(WaitHeld(1));
        UsbModemReleaseUplink(modem_, 1, STATUS_UNSUCCESSFUL);
        EXPECT_NE(STATUS_SUCCESS, Done(w));
    }
    EXPECT_EQ(0, UwLoad(&x_->State) & UW_STATE_CONFIGURED);
    EXPECT_EQ(1, UwLoad(&x_->Write.Disabled));
}

// With QoS agreed the classifier and the QoS send thread carry the sends; a packet that found
// every aggregation buffer at the layer goes out once a write comes back.
TEST_F(DataPathTest, WithQosASendThatWaitedForABufferGoesWhenAWriteFinishes)
{
    Start();
    AdapterContext* a = Context(adapter_);
    ASSERT_NE(nullptr, __atomic_load_n(&a->QosSendThread.Object, __ATOMIC_SEQ_CST)) << "the set-up agreed QoS";
    MP_SET(a->QosEnabled, 1);
    MP_SET(a->UplinkTlp, 1);
    WaitableCounter sent;
    LkNdisPacketHost host = {&sent,
        [](void* context, NDIS_HANDLE, NDIS_PACKET*, NDIS_STATUS s) {
            if (s == NDIS_STATUS_SUCCESS)
                static_cast<WaitableCounter*>(context)->Increment();
        },
        nullptr};
    LkNdisSetPacketHost(&host);
    // a failed assertion leaves early: no completion may reach the counter after it is gone
    struct HostReset
    {
        // Locals are destroyed in reverse order, so this runs before host and sent go away.
        ~HostReset() { LkNdisSetPacketHost(nullptr); }
    } hostReset;
    auto freeBuffers = [&] {
        KIRQL irql;
        KeAcquireSpinLock(&a->SendLock, &irql);
        // Without any aggregation buffers the result is -1, so a missing pool is not mistaken for
        // one that is in use down to the last buffer.
        long n = a->AggregationBuffers ? 0 : -1;
        for (LIST_ENTRY* e = a->AggregationFree.Flink; n >= 0 && e != &a->AggregationFree; e = e->Flink)
            ++n;
        KeReleaseSpinLock(&a->SendLock, irql);
        return n;
    };
    // The verdict is the look that saw it: asking again after a true one can catch the send thread
    // on its way through.
    auto until = [](const std::function<bool()>& done) { return PollUntil(done, ScaledWait(10000)); };

    UsbModemHoldUplink(modem_, 1);
    NDIS_STATUS status;
    NDIS_HANDLE packets, buffers;
    NdisAllocatePacketPool(&status, &packets, 16, 0);
    NdisAllocateBufferPool(&status, &buffers, 16);
    std::vector<Bytes> frames;
    // Eleven packets for ten aggregation buffers, a number the assertion on AggregationCount
    // checks further down.
    for (int i = 0; i < 11; ++i)
        frames.push_back(Packet(100, 0x02, UCHAR(i)));
    std::vector<NDIS_PACKET*> sends;
    for (size_t i = 0; i < frames.size(); ++i) {
        NDIS_PACKET* p;
        NDIS_BUFFER* b;
        NdisAllocatePacket(&status, &p, packets);
        NdisAllocateBuffer(&status, &b, buffers, frames[i].data(), ULONG(frames[i].size()));
        NdisChainBufferAtFront(p, b);
        sends.push_back(p);
        void* one = p;
        MPSendPackets(a, &one, 1);
        // one buffer per packet while buffers last; the last packet finds none
        if (i < 10) {
            // Sending one packet at a time keeps two from sharing a buffer. After the first, nine
            // buffers are free; after the tenth, none.
            ASSERT_TRUE(until([&] { return freeBuffers() == long(9 - i); })) << "packet " << i;
        }
    }
    ASSERT_EQ(10u, a->AggregationCount);
    // the last packet is on its flow, waiting for a buffer; between classifying it and waking the
    // send thread the queue is empty with the event still clear, so look only once all is quiet
    EXPECT_TRUE(until([&] {
        if (!LkWaitQuiet(ScaledWait(10000)))
            return false;
        KIRQL irql;
        KeAcquireSpinLock(&a->SendLock, &irql);
        const bool classified = IsListEmpty(&a->SendPending);
        KeReleaseSpinLock(&a->SendLock, irql);
        return classified && !KeReadStateEvent(&a->QosSendEvent);
    }));
    EXPECT_EQ(0, sent.Value());

    UsbModemHoldUplink(modem_, 0);
    // 100 is more than can be held, so all held transfers finish; the buffers that come back let
    // the eleventh packet go.
    UsbModemReleaseUplink(modem_, 100, STATUS_SUCCESS);
    EXPECT_TRUE(sent.WaitFor(11, ScaledWait(10000)));
    EXPECT_EQ(11, sent.Value()) << "packets sent";
    const Bytes noFlow = {1, 0, 0, 0, 0, 0};
    UsbModemStats stats;
    UsbModemGetStats(modem_, &stats);
    std::vector<Bytes> uplink;
    for (long i = 0; i < stats.UplinkTransfers; ++i)
        if (!Uplink(size_t(i)).empty())
            uplink.push_back(Uplink(size_t(i)));
    EXPECT_EQ(11u, uplink.size());
    // The length covers the 6-byte QoS header and the 100-byte frame. The list is searched, not
    // indexed, so the packet's place among the transfers does not matter.
    EXPECT_TRUE(std::find(uplink.begin(), uplink.end(), Cat({U16(106), noFlow, frames[10]})) != uplink.end())
        << "the last packet, behind a QoS header without a flow";

    LkNdisRemoveAdapter(adapter_);
    adapters_.clear();
    LkNdisSetPacketHost(nullptr);
    for (NDIS_PACKET* p : sends) {
        NDIS_BUFFER* b;
        NdisUnchainBufferAtFront(p, &b);
        NdisFreeBuffer(b);
        NdisFreePacket(p);
    }
    NdisFreePacketPool(packets);
    NdisFreeBufferPool(buffers);
}

}
