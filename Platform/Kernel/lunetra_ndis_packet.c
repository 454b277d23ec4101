/* NDIS packets, buffers and their pools (lunetra_ndis_packet.h). */
#include "lunetra_ndis_packet.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>

/* Hands out packets and buffers from fixed-size pools, links buffers into packets, and passes
   completed and received packets to an installed host. Both kinds of pool share one
   implementation, and each entry handed out remembers its pool, so freeing needs only the entry's
   pointer. A packet caches its buffer counts: changing the chain marks them stale and the next
   query recounts. Pools and the host have locks, but packet chains have none, so callers must
   serialise work on one packet. */
#define PACKET_POOL_TAG 0x4B505350u /* "PSPK" */
#define BUFFER_POOL_TAG 0x46425350u /* "PSBF" */

/* Lies over the first bytes of a free entry, so the list needs no memory of its own. */
typedef struct PoolEntry
{
    struct PoolEntry *Next;
} PoolEntry;

/* One pool of fixed-size entries: a free list under a lock and a count of entries out. */
typedef struct Pool
{
    ULONG Tag;
    ULONG Count;
    size_t EntrySize;
    pthread_mutex_t Lock;
    PoolEntry *Free;
    ULONG InUse;
    ULONG ProtocolReserved;
    UCHAR *Entries;
} Pool;

static Pool *CreatePool(ULONG tag, ULONG count, size_t entrySize)
{
    if (count == 0)
        return NULL;
    /* Rounds up to a multiple of 16 so entries keep a 16-byte spacing: 40 becomes (40 + 15) & ~15
       = 48, while 64 stays 64. */
    entrySize = (entrySize + 15u) & ~(size_t)15u;
    Pool *pool = ExAllocatePoolWithTag(NonPagedPool, sizeof *pool, tag);
    if (!pool)
        return NULL;
    memset(pool, 0, sizeof *pool);
    pool->Entries = ExAllocatePoolWithTag(NonPagedPool, entrySize * count, tag);
    if (!pool->Entries) {
        ExFreePoolWithTag(pool, tag);
        return NULL;
    }
    memset(pool->Entries, 0, entrySize * count);
    pool->Tag = tag;
    pool->Count = count;
    pool->EntrySize = entrySize;
    pthread_mutex_init(&pool->Lock, NULL);
    /* Pushes from last to first, so entry 0 ends at the head: with count 3 the pushes are 2, 1, 0.
       The test precedes the decrement, which lets the unsigned i stop after 0. */
    for (ULONG i = count; i-- > 0;) {
        PoolEntry *e = (PoolEntry *)(pool->Entries + i * entrySize);
        e->Next = pool->Free;
        pool->Free = e;
    }
    return pool;
}

static void DestroyPool(Pool *pool, const char *what)
{
    if (!pool)
        return;
    /* Entries still out point into this memory and name this pool, so it is reported and left
       allocated. */
    if (pool->InUse) {
        char text[96];
        snprintf(text, sizeof text, "%s freed with %lu entries out", what, (unsigned long)pool->InUse);
        LkFail(text);
        return;
    }
    pthread_mutex_destroy(&pool->Lock);
    ExFreePoolWithTag(pool->Entries, pool->Tag);
    ExFreePoolWithTag(pool, pool->Tag);
}

static void *Take(Pool *pool)
{
    if (!pool)
        return NULL;
    pthread_mutex_lock(&pool->Lock);
    PoolEntry *e = pool->Free;
    if (e) {
        pool->Free = e->Next;
        pool->InUse++;
    }
    pthread_mutex_unlock(&pool->Lock);
    /* Off the list, the entry belongs to this caller alone, so no lock is needed. Clearing also
       wipes the free-list link, which would otherwise appear as the Next of a new buffer. */
    if (e)
        memset(e, 0, pool->EntrySize);
    return e;
}

/* Accepts only the exact start of an entry: with EntrySize 48 and Count 4, offset 96 passes, 50
   fails the remainder test and 192 fails the range test. */
static int Owns(const Pool *pool, const void *entry)
{
    const UCHAR *p = entry;
    return pool && p >= pool->Entries && p < pool->Entries + pool->EntrySize * pool->Count
        && (size_t)(p - pool->Entries) % pool->EntrySize == 0;
}

static void Give(Pool *pool, void *entry, const char *what)
{
    if (!Owns(pool, entry)) {
        char text[96];
        snprintf(text, sizeof text, "%s returned to a pool it does not come from", what);
        LkFail(text);
        return;
    }
    PoolEntry *e = entry;
    pthread_mutex_lock(&pool->Lock);
    e->Next = pool->Free;
    pool->Free = e;
    pool->InUse--;
    pthread_mutex_unlock(&pool->Lock);
}

/* ---- buffers ------------------------------------------------------------------------------------ */

void *MmGetSystemAddressForMdlSafe(MDL *mdl, MM_PAGE_PRIORITY priority)
{
    (void)priority;
    return mdl ? mdl->MappedSystemVa : NULL;
}

ULONG MmGetMdlByteCount(const MDL *mdl) { return mdl ? mdl->ByteCount : 0; }

void NdisAllocateBufferPool(NDIS_STATUS *status, NDIS_HANDLE *pool, ULONG count)
{
    *pool = CreatePool(BUFFER_POOL_TAG, count, sizeof(NDIS_BUFFER));
    *status = *pool ? NDIS_STATUS_SUCCESS : NDIS_STATUS_RESOURCES;
}

void NdisFreeBufferPool(NDIS_HANDLE pool) { DestroyPool(pool, "buffer pool"); }

void NdisAllocateBuffer(NDIS_STATUS *status, NDIS_BUFFER **buffer, NDIS_HANDLE pool, void *address, ULONG length)
{
    NDIS_BUFFER *b = Take(pool);
    *buffer = b;
    if (!b) {
        *status = NDIS_STATUS_RESOURCES;
        return;
    }
    b->MappedSystemVa = address;
    b->ByteCount = length;
    /* Stays fixed as the ceiling for NdisAdjustBufferLength, while ByteCount may shrink and grow
       again beneath it. */
    b->Size = length;
    b->Pool = pool;
    *status = NDIS_STATUS_SUCCESS;
}

void NdisFreeBuffer(NDIS_BUFFER *buffer)
{
    if (buffer)
        Give(buffer->Pool, buffer, "buffer");
}

void NdisQueryBufferSafe(NDIS_BUFFER *buffer, void **address, ULONG *length, MM_PAGE_PRIORITY priority)
{
    (void)priority;
    if (address)
        *address = buffer ? buffer->MappedSystemVa : NULL;
    if (length)
        *length = buffer ? buffer->ByteCount : 0;
}

void NdisGetNextBuffer(NDIS_BUFFER *buffer, NDIS_BUFFER **next) { *next = buffer ? buffer->Next : NULL; }

/* Does not touch counts a packet has cached: after resizing a chained buffer, NdisQueryPacket
   gives the old total until NdisRecalculatePacketCounts runs or the chain changes. */
void NdisAdjustBufferLength(NDIS_BUFFER *buffer, ULONG length)
{
    if (length > buffer->Size) {
        LkFail("buffer length beyond its memory");
        length = buffer->Size;
    }
    buffer->ByteCount = length;
}

/* ---- packets ------------------------------------------------------------------------------------ */

void NdisAllocatePacketPool(NDIS_STATUS *status, NDIS_HANDLE *pool, ULONG count, ULONG protocolReservedLength)
{
    Pool *p = CreatePool(PACKET_POOL_TAG, count, sizeof(NDIS_PACKET) + protocolReservedLength);
    if (p)
        p->ProtocolReserved = protocolReservedLength;
    *pool = p;
    *status = p ? NDIS_STATUS_SUCCESS : NDIS_STATUS_RESOURCES;
}

void NdisFreePacketPool(NDIS_HANDLE pool) { DestroyPool(pool, "packet pool"); }

ULONG NdisPacketPoolUsage(NDIS_HANDLE pool)
{
    Pool *p = pool;
    pthread_mutex_lock(&p->Lock);
    ULONG n = p->InUse;
    pthread_mutex_unlock(&p->Lock);
    return n;
}

void NdisAllocatePacket(NDIS_STATUS *status, NDIS_PACKET **packet, NDIS_HANDLE pool)
{
    NDIS_PACKET *p = Take(pool);
    *packet = p;
    if (!p) {
        *status = NDIS_STATUS_RESOURCES;
        return;
    }
    p->Private.Pool = pool;
    /* Take cleared the counts, and zeros are right for an empty chain, so the first query need not
       recount. */
    p->Private.ValidCounts = TRUE;
    *status = NDIS_STATUS_SUCCESS;
}

void NdisFreePacket(NDIS_PACKET *packet)
{
    if (packet)
        Give(packet->Private.Pool, packet, "packet");
}

/* Only drops the packet's links. The buffers stay allocated and linked to each other, so the
   caller must still hold them to free them. */
void NdisReinitializePacket(NDIS_PACKET *packet)
{
    packet->Private.Head = packet->Private.Tail = NULL;
    packet->Private.ValidCounts = FALSE;
}

/* The buffer may head a chain, which goes in whole: A-B put before C gives A-B-C. It must not
   already be in the packet, or the links would form a ring. */
void NdisChainBufferAtFront(NDIS_PACKET *packet, NDIS_BUFFER *buffer)
{
    NDIS_BUFFER *last = buffer;
    while (last->Next)
        last = last->Next;
    last->Next = packet->Private.Head;
    if (!packet->Private.Head)
        packet->Private.Tail = last;
    packet->Private.Head = buffer;
    packet->Private.ValidCounts = FALSE;
}

void NdisChainBufferAtBack(NDIS_PACKET *packet, NDIS_BUFFER *buffer)
{
    NDIS_BUFFER *last = buffer;
    while (last->Next)
        last = last->Next;
    if (packet->Private.Tail)
        packet->Private.Tail->Next = buffer;
    else
        packet->Private.Head = buffer;
    packet->Private.Tail = last;
    packet->Private.ValidCounts = FALSE;
}

void NdisUnchainBufferAtFront(NDIS_PACKET *packet, NDIS_BUFFER **buffer)
{
    NDIS_BUFFER *b = packet->Private.Head;
    *buffer = b;
    if (!b)
        return;
    packet->Private.Head = b->Next;
    if (!b->Next)
        packet->Private.Tail = NULL;
    /* Without this, chaining the buffer again would drag the rest of its old packet along. */
    b->Next = NULL;
    packet->Private.ValidCounts = FALSE;
}

void NdisRecalculatePacketCounts(NDIS_PACKET *packet)
{
    ULONG count = 0, total = 0;
    for (NDIS_BUFFER *b = packet->Private.Head; b; b = b->Next) {
        ++count;
        total += b->ByteCount;
    }
    packet->Private.Count = count;
    packet->Private.PhysicalCount = count;
    packet->Private.TotalLength = total;
    packet->Private.ValidCounts = TRUE;
}

void NdisQueryPacket(
    NDIS_PACKET *packet, ULONG *physicalCount, ULONG *bufferCount, NDIS_BUFFER **firstBuffer, ULONG *totalLength)
{
    if (!packet->Private.ValidCounts)
        NdisRecalculatePacketCounts(packet);
    if (physicalCount)
        *physicalCount = packet->Private.PhysicalCount;
    if (bufferCount)
        *bufferCount = packet->Private.Count;
    if (firstBuffer)
        *firstBuffer = packet->Private.Head;
    if (totalLength)
        *totalLength = packet->Private.TotalLength;
}

/* Keeps adding lengths after out is full, so a result above capacity means truncation: buffers of
   10 and 20 bytes with capacity 16 copy 10 and 6 and return 30. The capacity test also keeps the
   unsigned subtraction from wrapping. */
ULONG LkNdisCopyPacket(NDIS_PACKET *packet, UCHAR *out, ULONG capacity)
{
    ULONG total = 0;
    for (NDIS_BUFFER *b = packet->Private.Head; b; b = b->Next) {
        ULONG n = b->ByteCount;
        if (total < capacity)
            memcpy(out + total, b->MappedSystemVa, n < capacity - total ? n : capacity - total);
        total += n;
    }
    return total;
}

/* ---- host --------------------------------------------------------------------------------------- */

static pthread_mutex_t g_hostLock = PTHREAD_MUTEX_INITIALIZER;
static LkNdisPacketHost g_host;

void LkNdisSetPacketHost(const LkNdisPacketHost *host)
{
    pthread_mutex_lock(&g_hostLock);
    if (host)
        g_host = *host;
    else
        memset(&g_host, 0, sizeof g_host);
    pthread_mutex_unlock(&g_hostLock);
}

/* Returns a copy so that callbacks run without the lock and may themselves call
   LkNdisSetPacketHost. A call already under way keeps using the old host, so its Context must
   outlive such calls. */
static LkNdisPacketHost CurrentHost(void)
{
    pthread_mutex_lock(&g_hostLock);
    LkNdisPacketHost host = g_host;
    pthread_mutex_unlock(&g_hostLock);
    return host;
}

void NdisMSendComplete(NDIS_HANDLE miniportHandle, NDIS_PACKET *packet, NDIS_STATUS status)
{
    LkNdisPacketHost host = CurrentHost();
    if (host.SendComplete)
        host.SendComplete(host.Context, miniportHandle, packet, status);
}

void NdisMIndicateReceivePacket(NDIS_HANDLE miniportHandle, NDIS_PACKET **packets, ULONG count)
{
    LkNdisPacketHost host = CurrentHost();
    for (ULONG i = 0; i < count; ++i)
        if (host.IndicateReceive)
            host.IndicateReceive(host.Context, miniportHandle, packets[i]);
}
