// The driver's own QOS client against the simulated modem: the flow reports it asks for fill the
// flow table that sorts outgoing packets, malformed reports are dropped and counted, and halt or
// surprise removal while reports arrive ends the client cleanly.
#include "DriverHarness.h"
#include "QosBytes.h"

extern "C" {
#include "mp_packet.h"
}

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace QosBytes;

using Flow = std::pair<ULONG, ULONG>; // id, state

class QosIndicationTest : public DriverTest
{
protected:
    void Start()
    {
        SetString(1, "NetCfgInstanceId", "{5A0E3A10-0000-4000-8000-0000000000F1}");
        modem_ = Modem(USB_MODEM_CDC);
        NDIS_STATUS status;
        adapter_ = Add(1, modem_, &status);
        ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
        c_ = Context(adapter_);
        ASSERT_TRUE(WaitSetUpDone(c_, modem_));
        ASSERT_EQ(1, MP_GET(c_->QosEnabled)) << "the modem agreed QoS headers";
        // nothing here runs on the driver's clock; waits are bounded in real time
        LkClockUseMachine();
    }

    // Whether done held once within the time-out (it is not asked again: it may change back).
    static bool Until(const std::function<bool()>& done) { return PollUntil(done, ScaledWait(10000)); }

    // The flows the network keeps (active, idle and disabled lists), in list order.
    std::vector<Flow> Flows()
    {
        std::vector<Flow> flows;
        KIRQL irql;
        KeAcquireSpinLock(&c_->SendLock, &irql);
        LIST_ENTRY* lists[] = {&c_->QosTable.Active, &c_->QosTable.Idle, &c_->QosTable.Disabled};
        for (LIST_ENTRY* list : lists)
            for (LIST_ENTRY* e = list->Flink; e != list; e = e->Flink) {
                MpQosFlow* f = CONTAINING_RECORD(e, MpQosFlow, Link);
                flows.emplace_back(f->Id, f->State);
            }
        KeReleaseSpinLock(&c_->SendLock, irql);
        return flows;
    }

    ULONG Malformed()
    {
        KIRQL irql;
        KeAcquireSpinLock(&c_->SendLock, &irql);
        const ULONG n = c_->QosTable.MalformedReports;
        KeReleaseSpinLock(&c_->SendLock, irql);
        return n;
    }

    // The driver's QOS client file; null when there is none.
    ClientFile* QosFile()
    {
        ClientFile* found = nullptr;
        KIRQL irql;
        KeAcquireSpinLock(&g_mp.GlobalLock->Lock, &irql);
        for (LIST_ENTRY* e = g_mp.ClientFiles.Flink; e != &g_mp.ClientFiles; e = e->Flink) {
            ClientFile* f = CONTAINING_RECORD(e, ClientFile, Link);
            if (f->Adapter == c_ && f->Kind == MP_FILE_QOS)
                found = f;
        }
        KeReleaseSpinLock(&g_mp.GlobalLock->Lock, irql);
        return found;
    }

    // A service message of the QOS service as the modem would send it to the driver's client.
    void SendToQosClient(const Bytes& sdu)
    {
        ClientFile* f = QosFile();
        ASSERT_NE(nullptr, f);
        Bytes message = {1, 0, 0, 0x80, UW_QMI_SERVICE_QOS, MpLoad8(const_cast<UCHAR*>(&f->ClientId))};
        message.insert(message.end(), sdu.begin(), sdu.end());
        message[1] = UCHAR(message.size() - 1);
        message[2] = UCHAR((message.size() - 1) >> 8);
        UsbModemQueueResponse(modem_, message.data(), message.size());
    }

    void RemoveWhileReportsArrive(bool surprise);

    UsbModem* modem_ = nullptr;
    LkNdisAdapter* adapter_ = nullptr;
    AdapterContext* c_ = nullptr;
};

// Frames sent one at a time through the adapter, as the protocol above hands them.
class Sender
{
public:
    explicit Sender(AdapterContext* c)
        : c_(c)
    {
        NDIS_STATUS status;
        NdisAllocatePacketPool(&status, &packets_, 8, 0);
        NdisAllocateBufferPool(&status, &buffers_, 8);
    }
    ~Sender()
    {
        for (NDIS_PACKET* p : sent_) {
            NDIS_BUFFER* b;
            NdisUnchainBufferAtFront(p, &b);
            NdisFreeBuffer(b);
            NdisFreePacket(p);
        }
        NdisFreePacketPool(packets_);
        NdisFreeBufferPool(buffers_);
    }
    void Send(const Bytes& frame)
    {
        frames_.push_back(frame);
        NDIS_STATUS status;
        NDIS_PACKET* p;
        NDIS_BUFFER* b;
        NdisAllocatePacket(&status, &p, packets_);
        NdisAllocateBuffer(&status, &b, buffers_, frames_.back().data(), ULONG(frames_.back().size()));
        NdisChainBufferAtFront(p, b);
        sent_.push_back(p);
        void* one = p;
        MPSendPackets(c_, &one, 1);
    }

private:
    AdapterContext* c_;
    NDIS_HANDLE packets_ = nullptr, buffers_ = nullptr;
    std::vector<NDIS_PACKET*> sent_;
    std::deque<Bytes> frames_; // stable addresses for the buffers
};

TEST_F(QosIndicationTest, TheModemsFlowReportsSortTheSendsOntoTheirFlowsUntilAFlowIsDeleted)
{
    Start();
    const Bytes first = FlowEvent(0x51, 1, {UdpFilter(5000, 0, 1)});
    ASSERT_TRUE(UsbModemQosFlowReport(modem_, first.data(), first.size())) << "the driver switched flow reporting on";
    const Bytes second = FlowEvent(0x52, 1, {UdpFilter(6000, 10, 256)});
    ASSERT_TRUE(UsbModemQosFlowReport(modem_, second.data(), second.size()));
    ASSERT_TRUE(Until([&] { return Flows().size() == 2; }));
    EXPECT_EQ((std::vector<Flow>{{0x51, MP_QOS_IDLE}, {0x52, MP_QOS_IDLE}}), Flows());

    // plain Ethernet frames behind the QoS header, one transfer each
    MP_SET(c_->RawIpMode, 0);
    MP_SET(c_->UplinkTlp, 0);
    MP_SET(c_->UplinkNcm, 0);
    static std::atomic<int> completed;
    completed = 0;
    LkNdisPacketHost host = {nullptr, [](void*, NDIS_HANDLE, NDIS_PACKET*, NDIS_STATUS) { ++completed; }, nullptr};
    LkNdisSetPacketHost(&host);
    Sender sender(c_);
    auto header = [](ULONG flow) { return Cat({{1, 0}, U32(flow)}); };
    struct Case
    {
        UCHAR protocol;
        USHORT port;
        ULONG flow;
    } cases[] = {{17, 5000, 0x51}, {17, 6005, 0x52}, {6, 5000, 0}, {17, 7000, 0}};
    long transfers = 0;
    for (const Case& k : cases) {
        const Bytes frame = Frame(k.protocol, k.port);
        sender.Send(frame);
        ASSERT_TRUE(UsbModemWaitStat(modem_, offsetof(UsbModemStats, UplinkTransfers), ++transfers, 10000));
        Bytes out(2048);
        out.resize(size_t(UsbModemUplink(modem_, size_t(transfers - 1), out.data(), out.size())));
        EXPECT_EQ(Cat({header(k.flow), frame}), out) << int(k.protocol) << " " << k.port;
    }

    const Bytes deleted = FlowEvent(0x51, 3);
    ASSERT_TRUE(UsbModemQosFlowReport(modem_, deleted.data(), deleted.size()));
    ASSERT_TRUE(Until([&] { return Flows().size() == 1; }));
    EXPECT_EQ(0x52u, Flows()[0].first);
    const Bytes frame = Frame(17, 5000);
    sender.Send(frame);
    ASSERT_TRUE(UsbModemWaitStat(modem_, offsetof(UsbModemStats, UplinkTransfers), ++transfers, 10000));
    Bytes out(2048);
    out.resize(size_t(UsbModemUplink(modem_, size_t(transfers - 1), out.data(), out.size())));
    EXPECT_EQ(Cat({header(0), frame}), out) << "the deleted flow's filter is gone";
    EXPECT_TRUE(Until([&] { return completed.load() == 5; }));
    EXPECT_EQ(0u, Malformed());

    LkNdisRemoveAdapter(adapter_);
    adapters_.clear();
    LkNdisSetPacketHost(nullptr);
}

TEST_F(QosIndicationTest, MalformedReportsAreDroppedWholeAndCountedAndTheNextGoodOneApplies)
{
    Start();
    const Bytes flow = FlowEvent(0x61, 1, {UdpFilter(5000, 0, 1)});
    // the modem's report with its flow TLV announced far longer than the message
    UsbModemInjectFault(modem_, USB_FAULT_MALFORMED_TLV, 1);
    ASSERT_TRUE(UsbModemQosFlowReport(modem_, flow.data(), flow.size()));
    ASSERT_TRUE(Until([&] { return Malformed() == 1; }));

    auto report = [](const Bytes& tlvs, size_t announced) {
        return Cat({{0x04, 0, 0, 0x01, 0x00}, U16(USHORT(announced)), tlvs});
    };
    const Bytes tlv = T(0x10, flow);
    struct Case
    {
        const char* what;
        Bytes sdu;
    } cases[] = {
        {"two bytes after the last TLV", report(Cat({tlv, {0x10, 0}}), tlv.size() + 2)},
        {"TLVs announced longer than received", report(tlv, tlv.size() + 1)},
        {"a header cut short", {0x04, 0, 0, 0x01}},
    };
    ULONG expected = 1;
    for (const Case& k : cases) {
        SendToQosClient(k.sdu);
        EXPECT_TRUE(Until([&] { return Malformed() == expected + 1; })) << k.what;
        expected = Malformed();
    }
    EXPECT_TRUE(Flows().empty()) << "no flow from a dropped report";

    // an unknown TLV ahead of the flow is passed over by its own length
    const Bytes good = Cat({T(0x20, {1, 2, 3, 4, 5}), tlv});
    SendToQosClient(report(good, good.size()));
    ASSERT_TRUE(Until([&] { return Flows().size() == 1; }));
    EXPECT_EQ(0x61u, Flows()[0].first);
    EXPECT_EQ(4u, Malformed());
}

TEST_F(QosIndicationTest, AQosClientIdTheModemRevokesIsDroppedByTheDriversFile)
{
    Start();
    ClientFile* f = QosFile();
    ASSERT_NE(nullptr, f);
    auto held = [&] {
        KIRQL irql;
        KeAcquireSpinLock(&g_mp.GlobalLock->Lock, &irql);
        const std::pair<UCHAR, UCHAR> h(f->ServiceType, f->ClientId);
        KeReleaseSpinLock(&g_mp.GlobalLock->Lock, irql);
        return h;
    };
    const UCHAR id = held().second;
    ASSERT_EQ(UW_QMI_SERVICE_QOS, held().first);
    ASSERT_NE(0, id);
    // CTL "client id revoked"
    Bytes revoke = Cat({{1, 0, 0, 0x80, 0, 0}, {0x02, 0, 0x24, 0, 5, 0}, T(0x01, {UW_QMI_SERVICE_QOS, id})});
    revoke[1] = UCHAR(revoke.size() - 1);
    UsbModemQueueResponse(modem_, revoke.data(), revoke.size());
    EXPECT_TRUE(Until([&] { return held().second == 0; }));
    EXPECT_EQ(1, held().first) << "left as the modem's revocation leaves it";
}

// Reports keep arriving while the adapter goes away; the flows, the client file and its queued
// messages are freed (the fixture's leak check) and no thread is left.
void QosIndicationTest::RemoveWhileReportsArrive(bool surprise)
{
    Start();
    ASSERT_NE(nullptr, QosFile());
    std::atomic<bool> stop{false};
    std::atomic<long> reports{0};
    std::thread network([&] {
        for (ULONG id = 1; !stop; ++id) {
            const Bytes event = FlowEvent(id % 8 + 1, id % 16 < 8 ? 1 : 3, {UdpFilter(USHORT(id), 0, 256)});
            reports += UsbModemQosFlowReport(modem_, event.data(), event.size());
            std::this_thread::yield();
        }
    });
    EXPECT_TRUE(Until([&] { return reports > 20 && !Flows().empty(); })) << "reports reach the table";
    if (surprise)
        LkNdisSurpriseRemove(adapter_);
    LkNdisRemoveAdapter(adapter_);
    adapters_.clear();
    stop = true;
    network.join();
    EXPECT_TRUE(LkWaitForThreadsToEnd(10000));
}

TEST_F(QosIndicationTest, HaltWhileReportsArriveEndsTheQosClient) { RemoveWhileReportsArrive(false); }

TEST_F(QosIndicationTest, SurpriseRemovalWhileReportsArriveThenHaltEndsTheQosClient) { RemoveWhileReportsArrive(true); }

} // namespace
