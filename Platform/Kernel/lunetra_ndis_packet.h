/* NDIS packets and buffers with their pools, in user mode: a packet is a chain of buffers (each
 * a memory descriptor over caller memory) with out-of-band data and reserved areas for the
 * miniport and the protocol. Pools have a fixed number of entries; their memory is pool memory
 * with its own tag, so leak counts see them. The host side records what the miniport completes
 * and indicates. */
#ifndef LUNETRA_NDIS_PACKET_H
#define LUNETRA_NDIS_PACKET_H

#include "lunetra_ndis.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A memory descriptor: a run of caller memory, chained through Next. */
struct MDL
{
    struct MDL *Next;
    void *MappedSystemVa;
    ULONG ByteCount;
    ULONG Size; /* the length the buffer was allocated with */
    void *Pool;
};

typedef MDL NDIS_BUFFER;
typedef MDL *PNDIS_BUFFER;

typedef enum MM_PAGE_PRIORITY
{
    LowPagePriority = 0,
    NormalPagePriority = 16,
    HighPagePriority = 32
} MM_PAGE_PRIORITY;

void *MmGetSystemAddressForMdlSafe(MDL *mdl, MM_PAGE_PRIORITY priority);
ULONG MmGetMdlByteCount(const MDL *mdl);

typedef struct NDIS_PACKET_OOB_DATA
{
    ULONG HeaderSize;
    ULONG SizeMediaSpecificInfo;
    void *MediaSpecificInformation;
    NDIS_STATUS Status;
} NDIS_PACKET_OOB_DATA;

typedef struct NDIS_PACKET_PRIVATE
{
    ULONG PhysicalCount;
    ULONG TotalLength;
    NDIS_BUFFER *Head;
    NDIS_BUFFER *Tail;
    void *Pool;
    ULONG Count;
    BOOLEAN ValidCounts;
} NDIS_PACKET_PRIVATE;

typedef struct NDIS_PACKET
{
    NDIS_PACKET_PRIVATE Private;
    UCHAR MiniportReserved[4 * sizeof(void *)];
    NDIS_PACKET_OOB_DATA Oob;
    UCHAR ProtocolReserved[]; /* the length the pool was created with */
} NDIS_PACKET;

typedef NDIS_PACKET *PNDIS_PACKET;

#define NDIS_OOB_DATA_FROM_PACKET(p) (&(p)->Oob)
#define NDIS_SET_PACKET_STATUS(p, s) ((p)->Oob.Status = (s))
#define NDIS_GET_PACKET_STATUS(p) ((p)->Oob.Status)
#define NDIS_SET_PACKET_HEADER_SIZE(p, s) ((p)->Oob.HeaderSize = (s))
#define NDIS_GET_PACKET_HEADER_SIZE(p) ((p)->Oob.HeaderSize)

/* Pools: count entries; allocation beyond them fails with NDIS_STATUS_RESOURCES. Freeing a pool
 * with entries still out is a failure of the layer. */
void NdisAllocatePacketPool(NDIS_STATUS *status, NDIS_HANDLE *pool, ULONG count, ULONG protocolReservedLength);
void NdisFreePacketPool(NDIS_HANDLE pool);
ULONG NdisPacketPoolUsage(NDIS_HANDLE pool);
void NdisAllocatePacket(NDIS_STATUS *status, NDIS_PACKET **packet, NDIS_HANDLE pool);
void NdisFreePacket(NDIS_PACKET *packet);
void NdisReinitializePacket(NDIS_PACKET *packet);

void NdisAllocateBufferPool(NDIS_STATUS *status, NDIS_HANDLE *pool, ULONG count);
void NdisFreeBufferPool(NDIS_HANDLE pool);
void NdisAllocateBuffer(NDIS_STATUS *status, NDIS_BUFFER **buffer, NDIS_HANDLE pool, void *address, ULONG length);
void NdisFreeBuffer(NDIS_BUFFER *buffer);

void NdisChainBufferAtFront(NDIS_PACKET *packet, NDIS_BUFFER *buffer);
void NdisChainBufferAtBack(NDIS_PACKET *packet, NDIS_BUFFER *buffer);
void NdisUnchainBufferAtFront(NDIS_PACKET *packet, NDIS_BUFFER **buffer);
/* Any output may be NULL. The counts are recomputed when they are not valid. */
void NdisQueryPacket(
    NDIS_PACKET *packet, ULONG *physicalCount, ULONG *bufferCount, NDIS_BUFFER **firstBuffer, ULONG *totalLength);
void NdisRecalculatePacketCounts(NDIS_PACKET *packet);
void NdisQueryBufferSafe(NDIS_BUFFER *buffer, void **address, ULONG *length, MM_PAGE_PRIORITY priority);
void NdisGetNextBuffer(NDIS_BUFFER *buffer, NDIS_BUFFER **next);
/* At most the length the buffer was allocated with. */
void NdisAdjustBufferLength(NDIS_BUFFER *buffer, ULONG length);

/* ---- indications and completions ---------------------------------------------------------------- */

void NdisMSendComplete(NDIS_HANDLE miniportHandle, NDIS_PACKET *packet, NDIS_STATUS status);
void NdisMIndicateReceivePacket(NDIS_HANDLE miniportHandle, NDIS_PACKET **packets, ULONG count);

/* What the host does with them: a test installs its own (NULL: send completions and received
 * packets are dropped on the floor; a received packet then stays with the host). */
typedef struct LkNdisPacketHost
{
    void *Context;
    void (*SendComplete)(void *context, NDIS_HANDLE miniportHandle, NDIS_PACKET *packet, NDIS_STATUS status);
    void (*IndicateReceive)(void *context, NDIS_HANDLE miniportHandle, NDIS_PACKET *packet);
} LkNdisPacketHost;

void LkNdisSetPacketHost(const LkNdisPacketHost *host);

/* The packet's data, copied out in chain order; returns the total length (copies at most capacity). */
ULONG LkNdisCopyPacket(NDIS_PACKET *packet, UCHAR *out, ULONG capacity);

#ifdef __cplusplus
}
#endif

#endif
