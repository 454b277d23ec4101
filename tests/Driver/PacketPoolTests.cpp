// NDIS packets and buffers of the kernel layer: pools hold a fixed number, chains add up, and
// misuse (a pool freed with entries out, a buffer stretched past its memory) is caught.
extern "C" {
#include "lunetra_ndis_packet.h"
}

#include "KernelHarness.h"

namespace {

class PacketPoolTest : public KernelTest
{
};

TEST_F(PacketPoolTest, PoolsHoldTheirCountAndChainsAddUp)
{
    NDIS_STATUS status;
    NDIS_HANDLE packets, buffers;
    NdisAllocatePacketPool(&status, &packets, 2, 24);
    ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
    NdisAllocateBufferPool(&status, &buffers, 3);
    ASSERT_EQ(NDIS_STATUS_SUCCESS, status);
    EXPECT_GT(LkPoolOutstanding(0), 0);

    NDIS_PACKET *a, *b, *c;
    NdisAllocatePacket(&status, &a, packets);
    NdisAllocatePacket(&status, &b, packets);
    NdisAllocatePacket(&status, &c, packets);
    EXPECT_EQ(NDIS_STATUS_RESOURCES, status) << "a third packet from a pool of two";
    EXPECT_EQ(nullptr, c);
    EXPECT_EQ(2u, NdisPacketPoolUsage(packets));

    UCHAR one[] = {1, 2, 3}, two[] = {4, 5, 6, 7, 8}, three[] = {9};
    NDIS_BUFFER *x, *y, *z;
    NdisAllocateBuffer(&status, &x, buffers, one, sizeof one);
    NdisAllocateBuffer(&status, &y, buffers, two, sizeof two);
    NdisAllocateBuffer(&status, &z, buffers, three, sizeof three);
    NdisChainBufferAtBack(a, y);
    NdisChainBufferAtFront(a, x);
    NdisChainBufferAtBack(a, z);
    ULONG physical, count, total;
    NDIS_BUFFER* first;
    NdisQueryPacket(a, &physical, &count, &first, &total);
    EXPECT_EQ(3u, count);
    EXPECT_EQ(9u, total);
    EXPECT_EQ(x, first);
    UCHAR out[16] = {};
    EXPECT_EQ(9u, LkNdisCopyPacket(a, out, sizeof out));
    EXPECT_EQ(0, memcmp(out, "\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9));

    NdisAdjustBufferLength(y, 2);
    NdisQueryPacket(a, nullptr, nullptr, nullptr, &total);
    EXPECT_EQ(9u, total) << "counts are cached until recalculated";
    NdisRecalculatePacketCounts(a);
    NdisQueryPacket(a, nullptr, nullptr, nullptr, &total);
    EXPECT_EQ(6u, total);

    ExpectFailure("buffer length beyond its memory");
    NdisAdjustBufferLength(y, 6);
    EXPECT_EQ(5u, MmGetMdlByteCount(y));

    ExpectFailure("packet pool freed with 2 entries out");
    NdisFreePacketPool(packets);

    NDIS_BUFFER* taken;
    while (NdisUnchainBufferAtFront(a, &taken), taken)
        NdisFreeBuffer(taken);
    NdisQueryPacket(a, nullptr, &count, &first, &total);
    EXPECT_EQ(0u, count);
    EXPECT_EQ(nullptr, first);
    NdisFreePacket(a);
    NdisFreePacket(b);
    NdisFreePacketPool(packets);
    NdisFreeBufferPool(buffers);
}

}
