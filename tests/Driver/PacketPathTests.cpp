// The miniport's packet path over a recording stand-in for the USB function layer: the bytes of
// every write and loopback frame, the send completions and the received packets given to NDIS.
extern "C" {
#include "mp_packet.h"
}

#include "KernelHarness.h"
#include "QosBytes.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

namespace {

using Bytes = std::vector<UCHAR>;

struct LayerRecord
{
    std::mutex Mutex;
    std::vector<Bytes> Writes;
    std::vector<Bytes> Loopbacks;
    std::deque<IRP*> Reads;
    NTSTATUS WriteStatus = STATUS_SUCCESS;
    std::vector<std::pair<NDIS_PACKET*, NDIS_STATUS>> Completed;
    std::vector<std::pair<NDIS_PACKET*, Bytes>> Indicated;
};

LayerRecord* g_layer;

NTSTATUS FakeWrite(DEVICE_OBJECT*, IRP* irp)
{
    IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
    auto* data = static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer);
    NTSTATUS status;
    {
        std::lock_guard<std::mutex> lock(g_layer->Mutex);
        g_layer->Writes.emplace_back(data, data + location->Parameters.Write.Length);
        status = g_layer->WriteStatus;
    }
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = NT_SUCCESS(status) ? location->Parameters.Write.Length : 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

NTSTATUS FakeRead(DEVICE_OBJECT*, IRP* irp)
{
    std::lock_guard<std::mutex> lock(g_layer->Mutex);
    g_layer->Reads.push_back(irp);
    return STATUS_PENDING;
}

NTSTATUS FakeControl(DEVICE_OBJECT*, IRP* irp)
{
    IO_STACK_LOCATION* location = IoGetCurrentIrpStackLocation(irp);
    if (location->Parameters.DeviceIoControl.IoControlCode == IOCTL_UWDEV_LOOPBACK_DATA_PKT) {
        auto* data = static_cast<UCHAR*>(irp->AssociatedIrp.SystemBuffer);
        std::lock_guard<std::mutex> lock(g_layer->Mutex);
        g_layer->Loopbacks.emplace_back(data, data + location->Parameters.DeviceIoControl.OutputBufferLength);
    }
    irp->IoStatus.Status = STATUS_SUCCESS;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_SUCCESS;
}

void RecordSendComplete(void*, NDIS_HANDLE, NDIS_PACKET* packet, NDIS_STATUS status)
{
    std::lock_guard<std::mutex> lock(g_layer->Mutex);
    g_layer->Completed.emplace_back(packet, status);
}

void RecordReceive(void*, NDIS_HANDLE, NDIS_PACKET* packet)
{
    Bytes data(2048);
    data.resize(LkNdisCopyPacket(packet, data.data(), ULONG(data.size())));
    EXPECT_EQ(14u, NDIS_GET_PACKET_HEADER_SIZE(packet));
    std::lock_guard<std::mutex> lock(g_layer->Mutex);
    g_layer->Indicated.emplace_back(packet, data);
}

const UCHAR kHost[6] = {0x02, 0x50, 0xF3, 0x00, 0x00, 0x01};
const UCHAR kGateway[6] = {0x02, 0x50, 0xF3, 0x00, 0x00, 0x02};
const UCHAR kHostIp[4] = {10, 0, 0, 5};
const UCHAR kGatewayIp[4] = {10, 0, 0, 1};

Bytes EthernetFrame(USHORT type, size_t payload, UCHAR fill)
{
    Bytes f(kGateway, kGateway + 6);
    f.insert(f.end(), kHost, kHost + 6);
    f.push_back(UCHAR(type >> 8));
    f.push_back(UCHAR(type));
    for (size_t i = 0; i < payload; ++i)
        f.push_back(UCHAR(fill + i));
    return f;
}

ULONG Ip(const UCHAR a[4])
{
    ULONG v;
    memcpy(&v, a, 4);
    return v;
}

Bytes ArpRequest(const UCHAR senderIp[4], const UCHAR targetHw[6], const UCHAR targetIp[4])
{
    static const UCHAR broadcast[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    Bytes f(broadcast, broadcast + 6);
    f.insert(f.end(), kHost, kHost + 6);
    const UCHAR head[] = {0x08, 0x06, 0x00, 0x01, 0x08, 0x00, 6, 4, 0x00, 0x01};
    f.insert(f.end(), head, head + sizeof head);
    f.insert(f.end(), kHost, kHost + 6);
    f.insert(f.end(), senderIp, senderIp + 4);
    f.insert(f.end(), targetHw, targetHw + 6);
    f.insert(f.end(), targetIp, targetIp + 4);
    return f;
}

using QosBytes::Cat;
using QosBytes::U16;

class PacketPathTest : public KernelTest
{
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        g_layer = &layer_;
        LkNdisPacketHost host = {nullptr, RecordSendComplete, RecordReceive};
        LkNdisSetPacketHost(&host);
        ASSERT_EQ(STATUS_SUCCESS, LkCreateDevice(&driver_, sizeof(UwDeviceExtension), 0x22, 2, &layerDevice_));
        auto* x = static_cast<UwDeviceExtension*>(layerDevice_->DeviceExtension);
        x->Dispatch[IRP_MJ_WRITE] = FakeWrite;
        x->Dispatch[IRP_MJ_READ] = FakeRead;
        x->Dispatch[IRP_MJ_DEVICE_CONTROL] = FakeControl;

        a_ = new AdapterContext();
        for (LIST_ENTRY* l : {&a_->SendPending, &a_->ReceiveFree, &a_->ReceivePosted})
            InitializeListHead(l);
        KeInitializeSpinLock(&a_->SendLock);
        KeInitializeSpinLock(&a_->ReceiveLock);
        IoInitializeRemoveLock(&a_->RemoveLock, 0, 0, 0);
        KeInitializeEvent(&a_->ControlWork, SynchronizationEvent, FALSE);
        MPInitializePacketPath(a_);
        a_->MPMaxDataReceives = 4;
        a_->UWDriverTLPSize = 6000;
        a_->UsbLayer = layerDevice_;
        a_->MediaState = 1;
        memcpy(a_->GatewayAddress, kGateway, 6);
        ASSERT_EQ(NDIS_STATUS_SUCCESS, MPAllocatePacketPath(a_));
        NDIS_STATUS status;
        NdisAllocatePacketPool(&status, &sendPackets_, 1024, 0);
        NdisAllocateBufferPool(&status, &sendBuffers_, 2048);
    }

    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> lock(layer_.Mutex);
            EXPECT_TRUE(layer_.Reads.empty()) << "a read left at the layer";
        }
        for (auto& sent : layer_.Completed)
            FreeSendPacket(sent.first);
        MPFreePacketPath(a_);
        NdisFreePacketPool(sendPackets_);
        NdisFreeBufferPool(sendBuffers_);
        KeDestroySpinLock(&a_->SendLock);
        KeDestroySpinLock(&a_->ReceiveLock);
        delete a_;
        LkDeleteDevice(layerDevice_);
        LkNdisSetPacketHost(nullptr);
        g_layer = nullptr;
        KernelTest::TearDown();
    }

    NDIS_PACKET* SendPacket(const Bytes& frame)
    {
        frames_.push_back(std::make_unique<Bytes>(frame));
        Bytes& data = *frames_.back();
        NDIS_STATUS status;
        NDIS_PACKET* p;
        NdisAllocatePacket(&status, &p, sendPackets_);
        // two buffers, so that the copy walks the chain
        size_t half = data.size() / 2;
        NDIS_BUFFER *first, *second;
        NdisAllocateBuffer(&status, &first, sendBuffers_, data.data(), ULONG(half));
        NdisAllocateBuffer(&status, &second, sendBuffers_, data.data() + half, ULONG(data.size() - half));
        NdisChainBufferAtBack(p, first);
        NdisChainBufferAtBack(p, second);
        return p;
    }

    void FreeSendPacket(NDIS_PACKET* p)
    {
        NDIS_BUFFER* b;
        while (NdisUnchainBufferAtFront(p, &b), b)
            NdisFreeBuffer(b);
        NdisFreePacket(p);
    }

    // Queues the frames at once and runs the main thread's and the control thread's turns.
    void Send(const std::vector<Bytes>& frames)
    {
        std::vector<void*> packets;
        for (const Bytes& f : frames)
            packets.push_back(SendPacket(f));
        MPSendPackets(a_, packets.data(), ULONG(packets.size()));
        MPSendDispatch(a_);
        MPCompleteSends(a_);
    }

    std::vector<Bytes> Writes()
    {
        std::lock_guard<std::mutex> lock(layer_.Mutex);
        return layer_.Writes;
    }

    void ExpectAllCompleted(NDIS_STATUS status, size_t count)
    {
        ASSERT_EQ(count, layer_.Completed.size());
        for (auto& c : layer_.Completed)
            EXPECT_EQ(status, c.second);
        EXPECT_EQ(0, a_->SendsPending);
    }

    IRP* TakeRead()
    {
        std::lock_guard<std::mutex> lock(layer_.Mutex);
        if (layer_.Reads.empty())
            return nullptr;
        IRP* irp = layer_.Reads.front();
        layer_.Reads.pop_front();
        return irp;
    }

    void CompleteRead(IRP* irp, NTSTATUS status, const Bytes& data)
    {
        if (NT_SUCCESS(status))
            memcpy(irp->AssociatedIrp.SystemBuffer, data.data(), data.size());
        irp->IoStatus.Status = status;
        irp->IoStatus.Information = NT_SUCCESS(status) ? data.size() : 0;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
    }

    void CancelReads()
    {
        while (IRP* irp = TakeRead())
            CompleteRead(irp, STATUS_CANCELLED, {});
    }

    DRIVER_OBJECT driver_ = {};
    DEVICE_OBJECT* layerDevice_ = nullptr;
    LayerRecord layer_;
    AdapterContext* a_ = nullptr;
    NDIS_HANDLE sendPackets_ = nullptr;
    NDIS_HANDLE sendBuffers_ = nullptr;
    std::vector<std::unique_ptr<Bytes>> frames_;
};

TEST_F(PacketPathTest, PlainFramesAreWrittenByTheirLinkFormat)
{
    const Bytes ipv4 = EthernetFrame(0x0800, 40, 0x45);
    const Bytes ipv6 = EthernetFrame(0x86DD, 60, 0x60);
    const Bytes other = EthernetFrame(0x8864, 20, 0x11);
    const Bytes qos0 = {1, 0, 0, 0, 0, 0};
    struct Case
    {
        const char* name;
        UCHAR raw, qos, ipv6Active;
        ULONG ipv4;
        Bytes frame;
        Bytes written; // empty: reported sent, nothing written
    } cases[] = {
        {"Ethernet as it stands", 0, 0, 0, 0, ipv4, ipv4},
        {"QoS header in front", 0, 1, 0, 0, ipv4, Cat({qos0, ipv4})},
        {"raw IPv4 with an address", 1, 0, 0, Ip(kHostIp), ipv4, Bytes(ipv4.begin() + 14, ipv4.end())},
        {"raw IPv4 before an address", 1, 0, 0, 0, ipv4, {}},
        {"raw IPv6 while active", 1, 0, 1, 0, ipv6, Bytes(ipv6.begin() + 14, ipv6.end())},
        {"raw IPv6 while not active", 1, 0, 0, Ip(kHostIp), ipv6, {}},
        {"raw other EtherType", 1, 0, 1, Ip(kHostIp), other, {}},
        {"raw IPv4 behind the QoS header", 1, 1, 0, Ip(kHostIp), ipv4,
            Cat({qos0, Bytes(ipv4.begin() + 14, ipv4.end())})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layer_.Writes.clear();
        a_->RawIpMode = c.raw;
        a_->QosEnabled = c.qos;
        a_->Ipv6Active = c.ipv6Active;
        a_->Ipv4Address = c.ipv4;
        size_t before = layer_.Completed.size();
        Send({c.frame});
        ASSERT_EQ(before + 1, layer_.Completed.size());
        EXPECT_EQ(NDIS_STATUS_SUCCESS, layer_.Completed.back().second);
        if (c.written.empty())
            EXPECT_TRUE(Writes().empty());
        else
            EXPECT_EQ(std::vector<Bytes>{c.written}, Writes());
    }
    EXPECT_EQ(sizeof cases / sizeof cases[0], a_->TxOk);
    EXPECT_EQ(0, LkPoolOutstanding(MP_TAG_TRANSFER));
}

TEST_F(PacketPathTest, ArpRequestsAreAnsweredLocallyInRawIpMode)
{
    static const UCHAR zero[6] = {}, someone[6] = {1, 2, 3, 4, 5, 6};
    static const UCHAR other[4] = {10, 0, 0, 9}, none[4] = {};
    a_->RawIpMode = 1;
    const Bytes forGateway = ArpRequest(kHostIp, zero, kGatewayIp);
    struct Case
    {
        const char* name;
        ULONG ipv4;
        Bytes request;
        bool answered;
    } cases[] = {
        {"host asks for the gateway", Ip(kHostIp), forGateway, true},
        {"no address yet", 0, forGateway, false},
        {"probe for our own address", Ip(kHostIp), ArpRequest(none, zero, kHostIp), false},
        {"probe for another address", Ip(kHostIp), ArpRequest(none, zero, other), true},
        {"announcement", Ip(kHostIp), ArpRequest(kHostIp, zero, kHostIp), false},
        {"target hardware address known", Ip(kHostIp), ArpRequest(kHostIp, someone, kGatewayIp), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        layer_.Loopbacks.clear();
        a_->Ipv4Address = c.ipv4;
        Send({c.request});
        EXPECT_TRUE(Writes().empty()) << "ARP never goes to the modem";
        EXPECT_EQ(c.answered ? 1u : 0u, layer_.Loopbacks.size());
        EXPECT_EQ(NDIS_STATUS_SUCCESS, layer_.Completed.back().second);
    }
    // the reply, byte for byte
    const Bytes reply = Cat({Bytes(kHost, kHost + 6), Bytes(kGateway, kGateway + 6),
        {0x08, 0x06, 0x00, 0x01, 0x08, 0x00, 6, 4, 0x00, 0x02}, Bytes(kGateway, kGateway + 6),
        Bytes(kGatewayIp, kGatewayIp + 4), Bytes(kHost, kHost + 6), Bytes(kHostIp, kHostIp + 4)});
    layer_.Loopbacks.clear();
    a_->Ipv4Address = Ip(kHostIp);
    Send({forGateway});
    ASSERT_EQ(1u, layer_.Loopbacks.size());
    EXPECT_EQ(reply, layer_.Loopbacks[0]);
    EXPECT_EQ(0, LkPoolOutstanding(MP_TAG_ARP));
}

TEST_F(PacketPathTest, TlpCarriesQueuedFramesInOneTransferAndSplitsWhenFull)
{
    a_->UplinkTlp = 1;
    const Bytes f1 = EthernetFrame(0x0800, 86, 1), f2 = EthernetFrame(0x0800, 86, 2), f3 = EthernetFrame(0x0800, 86, 3);
    Send({f1, f2, f3});
    ASSERT_EQ(1u, Writes().size());
    EXPECT_EQ(306u, Writes()[0].size());
    EXPECT_EQ(Cat({U16(100), f1, U16(100), f2, U16(100), f3}), Writes()[0]);
    ExpectAllCompleted(NDIS_STATUS_SUCCESS, 3);

    // 6000 bytes: after three 1500-byte frames less than a whole frame is left, so the buffer goes
    layer_.Writes.clear();
    std::vector<Bytes> big;
    for (int i = 0; i < 5; ++i)
        big.push_back(EthernetFrame(0x0800, 1486, UCHAR(i)));
    Send(big);
    ASSERT_EQ(2u, Writes().size());
    EXPECT_EQ(3u * 1502, Writes()[0].size());
    EXPECT_EQ(2u * 1502, Writes()[1].size());
    EXPECT_EQ(Cat({U16(1500), big[3], U16(1500), big[4]}), Writes()[1]);
    ExpectAllCompleted(NDIS_STATUS_SUCCESS, 8);
}

TEST_F(PacketPathTest, NcmBlocksCarryHeaderFramesAndDatagramTable)
{
    a_->UplinkNcm = 1;
    const Bytes frame = EthernetFrame(0x0800, 1486, 7);
    Send({frame});
    ASSERT_EQ(1u, Writes().size());
    const Bytes expected = Cat({{'N', 'C', 'M', 'H'}, U16(12), U16(0), U16(1528), U16(1512), frame,
        {'Q', 'N', 'D', 'P'}, U16(16), U16(0), U16(12), U16(1500), U16(0), U16(0)});
    EXPECT_EQ(expected, Writes()[0]);

    // two frames in the next block, with the sequence moved on
    layer_.Writes.clear();
    const Bytes a = EthernetFrame(0x0800, 50, 1), b = EthernetFrame(0x86DD, 30, 2);
    Send({a, b});
    ASSERT_EQ(1u, Writes().size());
    const Bytes two = Cat({{'N', 'C', 'M', 'H'}, U16(12), U16(1), U16(12 + 64 + 44 + 20), U16(12 + 64 + 44), a, b,
        {'Q', 'N', 'D', 'P'}, U16(20), U16(0), U16(12), U16(64), U16(76), U16(44), U16(0), U16(0)});
    EXPECT_EQ(two, Writes()[0]);

    MPClearStatistics(a_);
    EXPECT_EQ(0u, a_->TxOk);
    layer_.Writes.clear();
    Send({a});
    const Bytes again = Writes().at(0);
    EXPECT_EQ(U16(0), Bytes(again.begin() + 6, again.begin() + 8)) << "cleared sequence";
}

TEST_F(PacketPathTest, NcmBlockIsSentOnceItsDatagramTableIsFull)
{
    a_->UplinkNcm = 1;
    a_->UWDriverTLPSize = 32768;
    std::vector<Bytes> small(600, EthernetFrame(0x0800, 6, 0));
    Send(small);
    auto writes = Writes();
    ASSERT_EQ(2u, writes.size());
    const Bytes& first = writes[0];
    USHORT tableAt = USHORT(first[10] | first[11] << 8);
    EXPECT_EQ(12u + 511 * 20, tableAt);
    EXPECT_EQ(U16(8 + 4 * 512), Bytes(first.begin() + tableAt + 4, first.begin() + tableAt + 6));
    EXPECT_EQ(size_t(tableAt) + 8 + 4 * 512, first.size());
    EXPECT_EQ(12u + 89 * 20 + 8 + 4 * 90, writes[1].size());
    ExpectAllCompleted(NDIS_STATUS_SUCCESS, 600);
}

TEST_F(PacketPathTest, AggregatedUplinkAloneSendsEachFrameAndGivesPacketsBackAtOnce)
{
    a_->UWDevDisableQoS = 3;
    a_->AggregatedUplink = 1;
    a_->QosEnabled = 1;
    const Bytes f1 = EthernetFrame(0x0800, 20, 1), f2 = EthernetFrame(0x0800, 30, 2);
    Send({f1, f2});
    const Bytes qos0 = {1, 0, 0, 0, 0, 0};
    EXPECT_EQ((std::vector<Bytes>{Cat({qos0, f1}), Cat({qos0, f2})}), Writes());
    ExpectAllCompleted(NDIS_STATUS_SUCCESS, 2);
}

TEST_F(PacketPathTest, FailedWritesAndAnAdapterThatCannotSendFailThePackets)
{
    for (UCHAR tlp : {0, 1}) {
        SCOPED_TRACE(tlp ? "TLP" : "plain");
        a_->UplinkTlp = tlp;
        layer_.Completed.clear();
        layer_.WriteStatus = STATUS_UNSUCCESSFUL;
        Send({EthernetFrame(0x0800, 20, 1), EthernetFrame(0x0800, 20, 2)});
        layer_.WriteStatus = STATUS_SUCCESS;
        ExpectAllCompleted(NDIS_STATUS_FAILURE, 2);

        // nothing in flight: packets fail at once, nothing is written
        layer_.Writes.clear();
        a_->SystemAsleep = 1;
        Send({EthernetFrame(0x0800, 20, 3)});
        a_->SystemAsleep = 0;
        EXPECT_TRUE(Writes().empty());
        EXPECT_EQ(NDIS_STATUS_FAILURE, layer_.Completed.back().second);
        for (auto& c : layer_.Completed)
            FreeSendPacket(c.first);
        layer_.Completed.clear();
    }
    EXPECT_EQ(6u, a_->TxErrors);
}

TEST_F(PacketPathTest, RecyclingFailsWaitingPacketsAndLeavesTheBuffersUsable)
{
    a_->UplinkTlp = 1;
    ASSERT_EQ(NDIS_STATUS_SUCCESS, MPAllocateAggregationBuffers(a_));
    EXPECT_EQ(10u, a_->AggregationCount);
    std::vector<void*> waiting = {SendPacket(EthernetFrame(0x0800, 20, 1)), SendPacket(EthernetFrame(0x0800, 20, 2))};
    MPSendPackets(a_, waiting.data(), ULONG(waiting.size()));
    MPRecycleAggregationBuffers(a_, 0);
    ExpectAllCompleted(NDIS_STATUS_FAILURE, 2);
    EXPECT_TRUE(Writes().empty());

    const Bytes f = EthernetFrame(0x0800, 20, 3);
    Send({f});
    EXPECT_EQ(std::vector<Bytes>{Cat({U16(34), f})}, Writes());
}

TEST_F(PacketPathTest, OnlyTheFirstPacketIntoAnEmptyQueueWakesTheSender)
{
    void* p1 = SendPacket(EthernetFrame(0x0800, 20, 1));
    void* p2 = SendPacket(EthernetFrame(0x0800, 20, 2));
    MPSendPackets(a_, &p1, 1);
    EXPECT_EQ(1, KeReadStateEvent(&a_->SendEvent));
    KeClearEvent(&a_->SendEvent);
    MPSendPackets(a_, &p2, 1);
    EXPECT_EQ(0, KeReadStateEvent(&a_->SendEvent));
    EXPECT_EQ(2, a_->SendsPending);
    MPSendDispatch(a_);
    MPCompleteSends(a_);
    ExpectAllCompleted(NDIS_STATUS_SUCCESS, 2);
}

TEST_F(PacketPathTest, ReceivesArePostedWhileConnectedAndIndicatedOrDropped)
{
    MPPostReceives(a_);
    EXPECT_EQ(nullptr, TakeRead()) << "nothing posted while disconnected";
    a_->MediaState = 0;
    MPPostReceives(a_);
    EXPECT_EQ(4, a_->ReceivesPosted);
    ASSERT_EQ(4u, layer_.Reads.size());
    EXPECT_EQ(1514u, IoGetCurrentIrpStackLocation(layer_.Reads.front())->Parameters.Read.Length);

    // the packet filter is 0: dropped, and posted again on the next turn
    const Bytes frame = EthernetFrame(0x0800, 100, 9);
    CompleteRead(TakeRead(), STATUS_SUCCESS, frame);
    EXPECT_EQ(1u, a_->RxDropped);
    EXPECT_EQ(3, a_->ReceivesPosted);
    MPPostReceives(a_);
    EXPECT_EQ(4, a_->ReceivesPosted);

    a_->PacketFilter = 0xB;
    CompleteRead(TakeRead(), STATUS_SUCCESS, frame);
    ASSERT_EQ(1u, layer_.Indicated.size());
    EXPECT_EQ(frame, layer_.Indicated[0].second);
    EXPECT_EQ(1u, a_->RxOk);
    EXPECT_EQ(4, a_->ReceivesPosted) << "held by NDIS until returned";

    CompleteRead(TakeRead(), STATUS_UNSUCCESSFUL, {});
    EXPECT_EQ(1u, a_->RxErrors);
    EXPECT_EQ(3, a_->ReceivesPosted);

    // returned: full length again, and every free packet is posted at once
    MPReturnPacket(a_, layer_.Indicated[0].first);
    EXPECT_EQ(4, a_->ReceivesPosted);
    EXPECT_EQ(4u, layer_.Reads.size());
    NDIS_BUFFER* b;
    NdisQueryPacket(layer_.Indicated[0].first, nullptr, nullptr, &b, nullptr);
    EXPECT_EQ(1514u, MmGetMdlByteCount(b));
    a_->MediaState = 1;
    CancelReads();
    EXPECT_EQ(0, a_->ReceivesPosted);
}

// With QoS agreed the classifier's and the QoS send thread's turns: the flows are served round
// robin, then the default flow, each frame behind a QoS header with its flow's id; alike for plain
// and aggregated writes.
TEST_F(PacketPathTest, QosFramesCarryTheirFlowIdAndTheFlowsTakeTurns)
{
    using QosBytes::FlowEvent;
    using QosBytes::UdpFilter;
    a_->QosEnabled = 1;
    for (const Bytes& event :
        {FlowEvent(0xA, 1, {UdpFilter(1000, 0, 1)}), FlowEvent(0x20001, 1, {UdpFilter(2000, 0, 2)})})
        MPQosFlowEvent(a_, event.data(), ULONG(event.size()));
    const Bytes a1 = QosBytes::Frame(17, 1000, 1), a2 = QosBytes::Frame(17, 1000, 2), b1 = QosBytes::Frame(17, 2000, 3),
                b2 = QosBytes::Frame(17, 2000, 4), other = QosBytes::Frame(6, 80, 5);
    auto header = [](ULONG id) { return Bytes{1, 0, UCHAR(id), UCHAR(id >> 8), UCHAR(id >> 16), UCHAR(id >> 24)}; };
    const std::vector<Bytes> expected = {Cat({header(0xA), a1}), Cat({header(0x20001), b1}), Cat({header(0xA), a2}),
        Cat({header(0x20001), b2}), Cat({header(0), other})};
    for (UCHAR tlp : {0, 1}) {
        SCOPED_TRACE(tlp ? "TLP" : "plain");
        a_->UplinkTlp = tlp;
        {
            std::lock_guard<std::mutex> lock(layer_.Mutex);
            layer_.Writes.clear();
        }
        std::vector<void*> packets;
        for (const Bytes* f : {&a1, &a2, &b1, &b2, &other})
            packets.push_back(SendPacket(*f));
        MPSendPackets(a_, packets.data(), ULONG(packets.size()));
        MPClassifyPending(a_);
        MPQosSendTurn(a_);
        MPCompleteSends(a_);
        if (!tlp) {
            EXPECT_EQ(expected, Writes());
        } else {
            Bytes one;
            for (const Bytes& e : expected)
                one = Cat({one, U16(ULONG(e.size())), e});
            EXPECT_EQ(std::vector<Bytes>{one}, Writes());
        }
    }
    ExpectAllCompleted(NDIS_STATUS_SUCCESS, 10);
    MPDropQosFlows(a_);
}

}
