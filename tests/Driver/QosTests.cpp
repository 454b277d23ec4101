// QoS flows from the modem's flow reports, the classification of outgoing IPv4 packets into them
// (precedence, filters without precedence, fragments) and the round-robin service of their queues.
#include "KernelHarness.h"
#include "QosBytes.h"

extern "C" {
#include "mp_qos.h"
#include "uw_qmux.h"
}

#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <vector>

namespace {

using namespace QosBytes;

class QosTest : public KernelTest
{
protected:
    void SetUp() override
    {
        KernelTest::SetUp();
        MpQosInit(&table_, 0);
    }
    void TearDown() override
    {
        LIST_ENTRY failed;
        InitializeListHead(&failed);
        MpQosDrop(&table_, &failed);
        KernelTest::TearDown();
    }

    void Apply(const Bytes& event) { MpQosFlowEvent(&table_, event.data(), event.size()); }

    // the flow id a frame is queued on (0: the default flow)
    ULONG Classify(const Bytes& frame)
    {
        packets_.emplace_back();
        MpQosFlow* flow = MpQosClassify(&table_, &packets_.back(), frame.data(), frame.size());
        return flow == &table_.Default ? 0 : flow->Id;
    }

    MpQosTable table_;
    std::deque<MpQosPacket> packets_;
};

TEST_F(QosTest, TheLowestPrecedenceWinsAndFiltersWithoutOneComeAfterAll)
{
    Apply(FlowEvent(0xA, 1, {UdpFilter(5000, 0, 10)}));
    Apply(FlowEvent(0xB, 1, {UdpFilter(4000, 2000, 5)}));
    Apply(FlowEvent(0xC, 1, {UdpFilter(0, 0xFFFF, 256)}));
    struct Case
    {
        UCHAR protocol;
        USHORT port;
        ULONG flow;
    } cases[] = {
        {17, 5000, 0xB},                  // A and B both match: precedence 5 first
        {17, 6000, 0xB}, {17, 6001, 0xC}, // past B's range: the filter without precedence
        {17, 80, 0xC}, {6, 5000, 0},      // TCP: no filter names it
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.flow, Classify(Frame(c.protocol, c.port))) << int(c.protocol) << " " << c.port;
    EXPECT_EQ(MP_QOS_ACTIVE, CONTAINING_RECORD(table_.Active.Flink, MpQosFlow, Link)->State);
}

TEST_F(QosTest, TlvsAreReadWithinTheirOwnLengthAndWithinWhatArrived)
{
    // a short port TLV is passed over by its own length: the filter then matches any UDP port
    Apply(FlowEvent(0xA, 1, {Cat({T(0x11, {4}), T(0x14, {17}), T(0x1E, {0x88, 0x13}), T(0x22, U16(7))})}));
    EXPECT_EQ(0xAu, Classify(Frame(17, 1234)));

    // a filter whose last TLV runs past the end keeps what came before it
    Bytes cut = Cat({T(0x11, {4}), T(0x14, {6}), {0x22, 0xF0, 0xFF, 3}});
    Apply(FlowEvent(0xB, 1, {cut}));
    EXPECT_EQ(0xBu, Classify(Frame(6, 443)));

    // an event report whose flow TLV announces more than arrived changes nothing
    Bytes report = FlowEvent(0xD, 1, {UdpFilter(9, 0, 1)});
    UCHAR sdu[128];
    UwQmiWriter w;
    UwQmiBegin(&w, sdu, sizeof sdu, 0x80, 4, 0xFF, 0x04, 0, 0x0001);
    UwQmiAddTlv(&w, 0x10, report.data(), USHORT(report.size()));
    size_t n = UwQmiEnd(&w) - UW_QMUX_HEADER;
    MpQosEventReport(&table_, sdu + UW_QMUX_HEADER, n - 4);
    EXPECT_EQ(0xAu, Classify(Frame(17, 9))) << "the truncated report was not applied";
    MpQosEventReport(&table_, sdu + UW_QMUX_HEADER, n);
    EXPECT_EQ(0xDu, Classify(Frame(17, 9)));
}

TEST_F(QosTest, LaterFragmentsFollowTheirFirstAndTheEntryGoesWithTheLast)
{
    Apply(FlowEvent(0xA, 1, {UdpFilter(5000, 0, 3)}));
    EXPECT_EQ(0xAu, Classify(Frame(17, 5000, 77, true, 0)));
    EXPECT_EQ(0xAu, Classify(Frame(17, 0, 77, true, 185)));
    EXPECT_EQ(0u, Classify(Frame(17, 0, 78, true, 185))) << "another packet's fragment";
    EXPECT_EQ(0xAu, Classify(Frame(17, 0, 77, false, 370)));
    EXPECT_EQ(0u, Classify(Frame(17, 0, 77, false, 370))) << "the entry went with the last fragment";
}

TEST_F(QosTest, ActiveFlowsAreServedRoundRobinThenTheDefaultFlowWhenEnabled)
{
    Apply(FlowEvent(0xA, 1, {UdpFilter(1000, 0, 1)}));
    Apply(FlowEvent(0xB, 1, {UdpFilter(2000, 0, 2)}));
    Classify(Frame(17, 1000));
    Classify(Frame(17, 1000));
    Classify(Frame(17, 2000));
    Classify(Frame(17, 2000));
    Classify(Frame(6, 80)); // default
    auto order = [&] {
        std::vector<ULONG> ids;
        ULONG id;
        while (MpQosPacket* p = MpQosNext(&table_, &id)) {
            EXPECT_NE(nullptr, p);
            ids.push_back(id);
        }
        return ids;
    };

    Apply(FlowEvent(0, 6)); // the network holds the default flow
    EXPECT_EQ((std::vector<ULONG>{0xA, 0xB, 0xA, 0xB}), order());
    Apply(FlowEvent(0, 5));
    EXPECT_EQ((std::vector<ULONG>{0}), order());

    // a disabled flow keeps its packets until it is enabled again
    Classify(Frame(17, 1000));
    Apply(FlowEvent(0xA, 6));
    EXPECT_TRUE(order().empty()) << "its packet waits";
    EXPECT_EQ(MP_QOS_DISABLED, CONTAINING_RECORD(table_.Disabled.Flink, MpQosFlow, Link)->State);
    Apply(FlowEvent(0xA, 5));
    EXPECT_EQ((std::vector<ULONG>{0xA}), order());

    // a deleted flow's queue drains with no flow id
    Classify(Frame(17, 2000));
    Apply(FlowEvent(0xB, 3));
    EXPECT_EQ((std::vector<ULONG>{0}), order());
    EXPECT_EQ(0u, Classify(Frame(17, 2000))) << "its filters went with it";
}

} // namespace
