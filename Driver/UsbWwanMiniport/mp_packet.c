/* The packet path of the miniport layer (mp_packet.h). */
#include "mp_packet.h"

#include <string.h>

/* A send or receive packet is linked through the first 16 bytes of its miniport-reserved area;
 * the next pointers hold the adapter and, for a plain send, its transfer buffer. */
#define PACKET_LINK(p) ((LIST_ENTRY *)(void *)(p)->MiniportReserved)
#define PACKET_OF(e) CONTAINING_RECORD((e), NDIS_PACKET, MiniportReserved)
#define PACKET_ADAPTER(p) (((void **)(void *)(p)->MiniportReserved)[2])
#define PACKET_TRANSFER(p) (((void **)(void *)(p)->MiniportReserved)[3])

enum
{
    AddFailed,
    AddUnsent,
    AddKeep,
    AddSendNow
};

static void Put16(UCHAR *p, ULONG v)
{
    p[0] = (UCHAR)v;
    p[1] = (UCHAR)(v >> 8);
}

static USHORT Get16(const UCHAR *p) { return (USHORT)(p[0] | p[1] << 8); }

static void Count(uint64_t *counter) { __atomic_add_fetch(counter, 1, __ATOMIC_SEQ_CST); }

/* ---- framing ------------------------------------------------------------------------------------- */

void MpWriteQosHeader(UCHAR *out, ULONG flowId)
{
    out[0] = 1;
    out[1] = 0;
    Put16(out + 2, flowId & 0xFFFF);
    Put16(out + 4, flowId >> 16);
}

ULONG MpRawIpTransform(UCHAR *frame, ULONG length, ULONG qosBytes, ULONG ipv4Address, int ipv6Active, int *arp)
{
    *arp = 0;
    if (length < qosBytes + MP_ETH_HEADER)
        return 0;
    UCHAR *eth = frame + qosBytes;
    switch (eth[12] << 8 | eth[13]) {
    case 0x0800:
        if (!ipv4Address)
            return 0;
        break;
    case 0x86DD:
        if (!ipv6Active)
            return 0;
        break;
    case 0x0806:
        *arp = 1;
        return 0;
    default:
        return 0;
    }
    memmove(eth, eth + MP_ETH_HEADER, length - qosBytes - MP_ETH_HEADER);
    return length - MP_ETH_HEADER;
}

int MpBuildArpAnswer(const UCHAR *request, ULONG length, ULONG ipv4Address, const UCHAR gateway[6], UCHAR *reply)
{
    static const UCHAR zero[6];
    if (length < MP_ETH_HEADER + 28)
        return 0;
    const UCHAR *arp = request + MP_ETH_HEADER;
    if (Get16(arp) != 0x0100 || Get16(arp + 2) != 0x0008 || arp[4] != 6 || arp[5] != 4 || Get16(arp + 6) != 0x0100)
        return 0;
    const UCHAR *sha = arp + 8, *spa = arp + 14, *tha = arp + 18, *tpa = arp + 24;
    if (memcmp(tpa, spa, 4) == 0)
        return 0; /* an announcement */
    if (memcmp(spa, zero, 4) == 0) {
        if (memcmp(tpa, &ipv4Address, 4) == 0)
            return 0; /* a probe for our own address */
    } else if (memcmp(tha, zero, 6) != 0) {
        return 0;
    }
    memcpy(reply, request, length);
    UCHAR *r = reply + MP_ETH_HEADER;
    memcpy(reply, request + 6, 6);
    memcpy(reply + 6, gateway, 6);
    r[6] = 0;
    r[7] = 2;
    memcpy(r + 8, gateway, 6);
    memcpy(r + 14, tpa, 4);
    memcpy(r + 18, sha, 6);
    memcpy(r + 24, &ipv4Address, 4);
    return 1;
}

/* ---- requests to the USB function layer ------------------------------------------------------------ */

static IRP *NewLayerIrp(AdapterContext *a)
{
    if (!a->UsbLayer)
        return NULL;
    IRP *irp = IoAllocateIrp((char)(a->UsbLayer->StackSize + 1), FALSE);
    if (irp && !NT_SUCCESS(IoAcquireRemoveLock(&a->RemoveLock, irp))) {
        IoFreeIrp(irp);
        irp = NULL;
    }
    return irp;
}

static void FreeLayerIrp(AdapterContext *a, IRP *irp)
{
    IoFreeIrp(irp);
    IoReleaseRemoveLock(&a->RemoveLock, irp);
}

static NTSTATUS LoopbackDone(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    ExFreePoolWithTag(irp->AssociatedIrp.SystemBuffer, MP_TAG_ARP);
    FreeLayerIrp(context, irp);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

static void AnswerArp(AdapterContext *a, const UCHAR *frame, ULONG length)
{
    ULONG ipv4 = MP_GET(a->Ipv4Address);
    if (!ipv4 || length < MP_ETH_HEADER + 28)
        return;
    UCHAR *reply = ExAllocatePoolWithTag(NonPagedPool, length, MP_TAG_ARP);
    if (!reply)
        return;
    if (!MpBuildArpAnswer(frame, length, ipv4, a->GatewayAddress, reply)) {
        ExFreePoolWithTag(reply, MP_TAG_ARP);
        return;
    }
    IRP *irp = NewLayerIrp(a);
    if (!irp) {
        ExFreePoolWithTag(reply, MP_TAG_ARP);
        return;
    }
    irp->AssociatedIrp.SystemBuffer = reply;
    IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_UWDEV_LOOPBACK_DATA_PKT;
    next->Parameters.DeviceIoControl.OutputBufferLength = length;
    IoSetCompletionRoutine(irp, LoopbackDone, a, TRUE, TRUE, TRUE);
    UwCallDevice(a->UsbLayer, irp);
}

/* The packet's data into out (at least its total length). */
static ULONG CopyPacket(NDIS_PACKET *packet, UCHAR *out)
{
    ULONG total = 0;
    NDIS_BUFFER *b;
    NdisQueryPacket(packet, NULL, NULL, &b, NULL);
    while (b) {
        void *va;
        ULONG n;
        NdisQueryBufferSafe(b, &va, &n, HighPagePriority);
        if (!va)
            return 0;
        memcpy(out + total, va, n);
        total += n;
        NdisGetNextBuffer(b, &b);
    }
    return total;
}

/* Under the send lock: the packet gets its final status and waits for MPCompleteSends. */
static void MarkCompleted(AdapterContext *a, NDIS_PACKET *packet, NDIS_STATUS status)
{
    NDIS_SET_PACKET_STATUS(packet, status);
    InsertTailList(&a->SendCompleted, PACKET_LINK(packet));
}

static void LeaveInFlight(AdapterContext *a, NDIS_PACKET *packet, NDIS_STATUS status)
{
    KIRQL irql;
    KeAcquireSpinLock(&a->SendLock, &irql);
    RemoveEntryList(PACKET_LINK(packet));
    MarkCompleted(a, packet, status);
    KeReleaseSpinLock(&a->SendLock, irql);
    KeSetEvent(&a->ControlWork, 0, FALSE);
}

/* The event of the thread that sends: the QoS send thread while it serves the flows, else the main
 * thread. */
static KEVENT *SendWork(AdapterContext *a)
{
    return MpLoad8((UCHAR *)&a->QosEnabled) && __atomic_load_n(&a->QosSendThread.Object, __ATOMIC_SEQ_CST)
        ? &a->QosSendEvent
        : &a->SendEvent;
}

/* Under the send lock: whether a packet waits, and the next one with its flow id; from the pending
 * queue, or with flows from the flow table. */
static BOOLEAN HasNext(AdapterContext *a, int flows)
{
    return flows ? MpQosHasPacket(&a->QosTable) : !IsListEmpty(&a->SendPending);
}

static LIST_ENTRY *TakeNext(AdapterContext *a, int flows, ULONG *flowId)
{
    *flowId = 0;
    if (flows) {
        MpQosPacket *p = MpQosNext(&a->QosTable, flowId);
        return p ? &p->Link : NULL;
    }
    return IsListEmpty(&a->SendPending) ? NULL : RemoveHeadList(&a->SendPending);
}

/* ---- plain sends ------------------------------------------------------------------------------------ */

/* The packet is named by the request's context rather than by the head of the in-flight queue:
 * with several write slots below, writes may come back in another order than they were sent. */
static NTSTATUS PlainWriteDone(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    NDIS_PACKET *packet = context;
    AdapterContext *a = PACKET_ADAPTER(packet);
    UCHAR *data = PACKET_TRANSFER(packet);
    NDIS_STATUS status = NT_SUCCESS(irp->IoStatus.Status) ? NDIS_STATUS_SUCCESS : NDIS_STATUS_FAILURE;
    LeaveInFlight(a, packet, status);
    ExFreePoolWithTag(data, MP_TAG_TRANSFER);
    if (MpLoad8((UCHAR *)&a->QosEnabled))
        KeSetEvent(SendWork(a), 0, FALSE);
    FreeLayerIrp(a, irp);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

NDIS_STATUS MPSendOne(AdapterContext *a, ULONG flowId, BOOLEAN withFlow, NDIS_PACKET *packet)
{
    ULONG total;
    NdisQueryPacket(packet, NULL, NULL, NULL, &total);
    ULONG qos = MpLoad8((UCHAR *)&a->QosEnabled) ? MP_QOS_HEADER : 0;
    ULONG length = total + qos;
    UCHAR *data = total ? ExAllocatePoolWithTag(NonPagedPool, length, MP_TAG_TRANSFER) : NULL;
    if (!data || CopyPacket(packet, data + qos) == 0) {
        ExFreePoolWithTag(data, MP_TAG_TRANSFER);
        LeaveInFlight(a, packet, NDIS_STATUS_FAILURE);
        return NDIS_STATUS_FAILURE;
    }
    if (a->RawIpMode) {
        int arp;
        ULONG passed = MpRawIpTransform(data, length, qos, MP_GET(a->Ipv4Address), MP_GET(a->Ipv6Active), &arp);
        if (arp)
            AnswerArp(a, data + qos, total);
        if (!passed) {
            ExFreePoolWithTag(data, MP_TAG_TRANSFER);
            LeaveInFlight(a, packet, NDIS_STATUS_SUCCESS);
            return NDIS_STATUS_SUCCESS;
        }
        length = passed;
    }
    if (qos)
        MpWriteQosHeader(data, withFlow ? flowId : 0);
    IRP *irp = NewLayerIrp(a);
    if (!irp) {
        ExFreePoolWithTag(data, MP_TAG_TRANSFER);
        LeaveInFlight(a, packet, NDIS_STATUS_FAILURE);
        return NDIS_STATUS_FAILURE;
    }
    PACKET_ADAPTER(packet) = a;
    PACKET_TRANSFER(packet) = data;
    irp->AssociatedIrp.SystemBuffer = data;
    IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_WRITE;
    next->Parameters.Write.Length = length;
    IoSetCompletionRoutine(irp, PlainWriteDone, packet, TRUE, TRUE, TRUE);
    UwCallDevice(a->UsbLayer, irp);
    return NDIS_STATUS_PENDING;
}

void MPSendPackets(NDIS_HANDLE adapter, void **packets, ULONG count)
{
    AdapterContext *a = adapter;
    KIRQL irql;
    KeAcquireSpinLock(&a->SendLock, &irql);
    BOOLEAN wasEmpty = IsListEmpty(&a->SendPending);
    for (ULONG i = 0; i < count; ++i) {
        NDIS_PACKET *p = packets[i];
        PACKET_ADAPTER(p) = a;
        InsertTailList(&a->SendPending, PACKET_LINK(p));
        InterlockedIncrement(&a->SendsPending);
    }
    KeReleaseSpinLock(&a->SendLock, irql);
    if (wasEmpty && count)
        KeSetEvent(MpLoad8((UCHAR *)&a->QosEnabled) && __atomic_load_n(&a->ClassifierThread.Object, __ATOMIC_SEQ_CST)
                ? &a->ClassifyEvent
                : &a->SendEvent,
            0, FALSE);
}

/* Under the send lock, for the packet taken from the head of the pending queue while the adapter
 * cannot send: 1 when it failed at once, 0 when it went back to wait for writes in flight. */
static int HoldOrFail(AdapterContext *a, LIST_ENTRY *e, BOOLEAN inFlight)
{
    if (!inFlight) {
        MarkCompleted(a, PACKET_OF(e), NDIS_STATUS_FAILURE);
        return 1;
    }
    InsertHeadList(&a->SendPending, e);
    return 0;
}

static BOOLEAN CannotSend(AdapterContext *a) { return !MpUsable(a) || MpLoad8(&a->SystemAsleep); }

static void SendPlain(AdapterContext *a, int flows)
{
    int signal = 0;
    for (;;) {
        KIRQL irql;
        KeAcquireSpinLock(&a->SendLock, &irql);
        ULONG flowId;
        LIST_ENTRY *e = TakeNext(a, flows, &flowId);
        if (!e) {
            KeReleaseSpinLock(&a->SendLock, irql);
            break;
        }
        if (CannotSend(a)) {
            signal = 1;
            int failed = HoldOrFail(a, e, !IsListEmpty(&a->SendInFlight));
            KeReleaseSpinLock(&a->SendLock, irql);
            if (!failed)
                NdisMSleep(10000);
            continue;
        }
        InsertTailList(&a->SendInFlight, e);
        KeReleaseSpinLock(&a->SendLock, irql);
        MPSendOne(a, flowId, (BOOLEAN)flows, PACKET_OF(e));
    }
    if (signal)
        KeSetEvent(&a->ControlWork, 0, FALSE);
    if (signal && flows)
        KeSetEvent(&a->ClassifyEvent, 0, FALSE); /* held packets went back to the pending queue */
}

void MPSendPlain(AdapterContext *a) { SendPlain(a, 0); }

/* ---- aggregated sends --------------------------------------------------------------------------------- */

BOOLEAN MPUplinkAggregated(AdapterContext *a)
{
    return MpLoad8((UCHAR *)&a->UplinkTlp) || MpLoad8((UCHAR *)&a->UplinkNcm) || a->AggregatedUplink;
}

static void ResetBuffer(AdapterContext *a, MpAggregationBuffer *b)
{
    b->WritePosition = b->Buffer;
    b->Used = 0;
    b->Free = a->UWDriverTLPSize;
    b->Frames = 0;
    b->BlockHeader = NULL;
    memset(b->TableHead, 0, sizeof b->TableHead);
    memset(b->Table, 0, sizeof b->Table);
}

/* Under the send lock, with the buffer off the free list. */
static int AddFrame(AdapterContext *a, MpAggregationBuffer *b, NDIS_PACKET *packet, ULONG flowId, BOOLEAN withFlow)
{
    ULONG total;
    NdisQueryPacket(packet, NULL, NULL, NULL, &total);
    ULONG qos = MpLoad8((UCHAR *)&a->QosEnabled) ? MP_QOS_HEADER : 0;
    ULONG length = total + qos;
    int ncm = MpLoad8((UCHAR *)&a->UplinkNcm), tlp = !ncm && MpLoad8((UCHAR *)&a->UplinkTlp);
    ULONG need = !ncm ? length + 8 : b->Frames == 0 ? 28 + 4 * 2 + length : 16 + 4 * (b->Frames + 2) + length;
    if (total == 0 || b->Free <= need)
        return AddFailed;
    UCHAR *start = ncm && b->Frames == 0 ? b->Buffer + MP_NCM_HEADER : b->WritePosition + (tlp ? 2 : 0);
    if (CopyPacket(packet, start + qos) == 0)
        return AddFailed;
    if (a->RawIpMode) {
        int arp;
        ULONG passed = MpRawIpTransform(start, length, qos, MP_GET(a->Ipv4Address), MP_GET(a->Ipv6Active), &arp);
        if (arp)
            AnswerArp(a, start + qos, total);
        if (!passed)
            return AddUnsent;
        length = passed;
    }
    if (ncm) {
        if (b->Frames == 0) {
            memcpy(b->Buffer, "NCMH", 4);
            Put16(b->Buffer + 4, MP_NCM_HEADER);
            Put16(b->Buffer + 6, a->SendSequence);
            a->SendSequence = a->SendSequence >= 0xFFFE ? 0 : (USHORT)(a->SendSequence + 1);
            Put16(b->Buffer + 8, MP_NCM_HEADER);
            Put16(b->Buffer + 10, 0);
            b->BlockHeader = b->Buffer;
            b->WritePosition = start;
            b->Used = MP_NCM_HEADER;
            b->Free = a->UWDriverTLPSize - MP_NCM_HEADER;
            memcpy(b->TableHead, "QNDP", 4);
        }
        Put16(b->Table + 4 * b->Frames, (ULONG)(start - b->Buffer));
        Put16(b->Table + 4 * b->Frames + 2, length);
        Put16(b->Buffer + 8, Get16(b->Buffer + 8) + length);
        b->WritePosition += length;
        b->Used += length;
        b->Free -= length;
    } else {
        if (tlp)
            Put16(b->WritePosition, length);
        ULONG step = length + (tlp ? 2 : 0);
        b->WritePosition += step;
        b->Used += step;
        b->Free -= step;
    }
    if (!a->AggregatedUplink)
        InsertTailList(&b->Packets, PACKET_LINK(packet));
    if (qos)
        MpWriteQosHeader(start, withFlow ? flowId : 0);
    b->Frames++;
    int keep = ncm ? b->Free >= 1528 + 4 * (b->Frames + 1) && b->Frames < MP_NCM_MAX_FRAMES : tlp && b->Free >= 1520;
    return keep ? AddKeep : AddSendNow;
}

static void BufferWritten(AdapterContext *a, MpAggregationBuffer *b, NDIS_STATUS status)
{
    KIRQL irql;
    KeAcquireSpinLock(&a->SendLock, &irql);
    int moved = !IsListEmpty(&b->Packets);
    while (!IsListEmpty(&b->Packets))
        MarkCompleted(a, PACKET_OF(RemoveHeadList(&b->Packets)), status);
    ResetBuffer(a, b);
    InsertTailList(&a->AggregationFree, &b->Link);
    KeReleaseSpinLock(&a->SendLock, irql);
    if (moved)
        KeSetEvent(&a->ControlWork, 0, FALSE);
    /* a buffer is free again: sends that waited for one go on */
    KeSetEvent(SendWork(a), 0, FALSE);
}

static NTSTATUS AggregateWriteDone(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    MpAggregationBuffer *b = context;
    AdapterContext *a = b->Adapter;
    BufferWritten(a, b, NT_SUCCESS(irp->IoStatus.Status) ? NDIS_STATUS_SUCCESS : NDIS_STATUS_FAILURE);
    IoReleaseRemoveLock(&a->RemoveLock, irp);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

/* Without the send lock, with the buffer off the free list: closes an NCM block with its datagram
 * table and writes the buffer. */
static void SendBuffer(AdapterContext *a, MpAggregationBuffer *b)
{
    if (b->BlockHeader) {
        ULONG tableLength = 8 + 4 * (b->Frames + 1);
        UCHAR *t = b->WritePosition;
        memcpy(t, b->TableHead, 4);
        Put16(t + 4, tableLength);
        Put16(t + 6, 0);
        memcpy(t + 8, b->Table, 4 * (size_t)b->Frames);
        memset(t + 8 + 4 * b->Frames, 0, 4);
        Put16(b->Buffer + 10, (ULONG)(t - b->Buffer));
        Put16(b->Buffer + 8, Get16(b->Buffer + 8) + tableLength);
        b->WritePosition += tableLength;
        b->Used += tableLength;
    }
    IRP *irp = b->Request;
    IoReuseIrp(irp, STATUS_SUCCESS);
    if (!a->UsbLayer || !NT_SUCCESS(IoAcquireRemoveLock(&a->RemoveLock, irp))) {
        BufferWritten(a, b, NDIS_STATUS_FAILURE);
        return;
    }
    irp->AssociatedIrp.SystemBuffer = b->Buffer;
    IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_WRITE;
    next->Parameters.Write.Length = b->Used;
    IoSetCompletionRoutine(irp, AggregateWriteDone, b, TRUE, TRUE, TRUE);
    UwCallDevice(a->UsbLayer, irp);
}

static MpAggregationBuffer *FirstFree(AdapterContext *a)
{
    return IsListEmpty(&a->AggregationFree) ? NULL
                                            : CONTAINING_RECORD(a->AggregationFree.Flink, MpAggregationBuffer, Link);
}

/* Under the send lock: any write of the adapter still at the USB function layer. */
static BOOLEAN WritesInFlight(AdapterContext *a)
{
    ULONG free = 0;
    for (LIST_ENTRY *e = a->AggregationFree.Flink; e != &a->AggregationFree; e = e->Flink)
        ++free;
    return !IsListEmpty(&a->SendInFlight) || free < a->AggregationCount;
}

static void SendAggregated(AdapterContext *a, int flows)
{
    int signal = 0, noBuffer = 0;
    KIRQL irql;
    KeAcquireSpinLock(&a->SendLock, &irql);
    while (HasNext(a, flows)) {
        MpAggregationBuffer *b = FirstFree(a);
        if (!b) {
            noBuffer = 1;
            break;
        }
        RemoveEntryList(&b->Link);
        if (b->Free < 1520) {
            KeReleaseSpinLock(&a->SendLock, irql);
            SendBuffer(a, b);
            KeAcquireSpinLock(&a->SendLock, &irql);
            continue;
        }
        ULONG flowId;
        LIST_ENTRY *e = TakeNext(a, flows, &flowId);
        if (!e) {
            InsertHeadList(&a->AggregationFree, &b->Link);
            break;
        }
        if (CannotSend(a)) {
            InsertHeadList(&a->AggregationFree, &b->Link);
            signal = 1;
            if (!HoldOrFail(a, e, WritesInFlight(a))) {
                KeReleaseSpinLock(&a->SendLock, irql);
                NdisMSleep(10000);
                KeAcquireSpinLock(&a->SendLock, &irql);
            }
            continue;
        }
        NDIS_PACKET *packet = PACKET_OF(e);
        int added = AddFrame(a, b, packet, flowId, (BOOLEAN)flows);
        if (added == AddFailed || added == AddUnsent) {
            MarkCompleted(a, packet, added == AddFailed ? NDIS_STATUS_FAILURE : NDIS_STATUS_SUCCESS);
            signal = 1;
        } else if (a->AggregatedUplink) {
            MarkCompleted(a, packet, NDIS_STATUS_SUCCESS);
            signal = 1;
        }
        if (added == AddSendNow) {
            KeReleaseSpinLock(&a->SendLock, irql);
            SendBuffer(a, b);
            KeAcquireSpinLock(&a->SendLock, &irql);
        } else {
            InsertHeadList(&a->AggregationFree, &b->Link);
        }
    }
    MpAggregationBuffer *b = FirstFree(a);
    if (!HasNext(a, flows) && b && b->Frames) {
        RemoveEntryList(&b->Link);
        KeReleaseSpinLock(&a->SendLock, irql);
        SendBuffer(a, b);
    } else {
        KeReleaseSpinLock(&a->SendLock, irql);
    }
    if (signal)
        KeSetEvent(&a->ControlWork, 0, FALSE);
    if (signal && flows)
        KeSetEvent(&a->ClassifyEvent, 0, FALSE);
    if (noBuffer)
        NdisMSleep(200);
}

void MPSendAggregated(AdapterContext *a) { SendAggregated(a, 0); }

static void Dispatch(AdapterContext *a, int flows)
{
    if (MPUplinkAggregated(a)
        && (__atomic_load_n(&a->AggregationBuffers, __ATOMIC_SEQ_CST)
            || MPAllocateAggregationBuffers(a) == NDIS_STATUS_SUCCESS))
        SendAggregated(a, flows);
    else
        SendPlain(a, flows);
}

void MPSendDispatch(AdapterContext *a) { Dispatch(a, 0); }

void MPQosSendTurn(AdapterContext *a)
{
    if (MpLoad8((UCHAR *)&a->QosEnabled))
        Dispatch(a, 1);
}

/* The frame's first bytes (at most size) into out; 0 when a buffer cannot be mapped. */
static ULONG CopyPrefix(NDIS_PACKET *packet, UCHAR *out, ULONG size)
{
    ULONG total = 0;
    NDIS_BUFFER *b;
    NdisQueryPacket(packet, NULL, NULL, &b, NULL);
    while (b && total < size) {
        void *va;
        ULONG n;
        NdisQueryBufferSafe(b, &va, &n, HighPagePriority);
        if (!va)
            return 0;
        n = n < size - total ? n : size - total;
        memcpy(out + total, va, n);
        total += n;
        NdisGetNextBuffer(b, &b);
    }
    return total;
}

void MPClassifyPending(AdapterContext *a)
{
    int failed = 0, queued = 0;
    KIRQL irql;
    KeAcquireSpinLock(&a->SendLock, &irql);
    while (!IsListEmpty(&a->SendPending)) {
        NDIS_PACKET *packet = PACKET_OF(RemoveHeadList(&a->SendPending));
        ULONG n = MpUsable(a) ? CopyPrefix(packet, a->ClassifyArea, sizeof a->ClassifyArea) : 0;
        if (!n) {
            MarkCompleted(a, packet, NDIS_STATUS_FAILURE);
            failed = 1;
            continue;
        }
        MpQosClassify(&a->QosTable, (MpQosPacket *)(void *)PACKET_LINK(packet), a->ClassifyArea, n);
        queued = 1;
    }
    KeReleaseSpinLock(&a->SendLock, irql);
    if (queued)
        KeSetEvent(&a->QosSendEvent, 0, FALSE);
    if (failed)
        KeSetEvent(&a->ControlWork, 0, FALSE);
}

void MPDropQosFlows(AdapterContext *a)
{
    LIST_ENTRY failed;
    InitializeListHead(&failed);
    KIRQL irql;
    KeAcquireSpinLock(&a->SendLock, &irql);
    MpQosDrop(&a->QosTable, &failed);
    int any = !IsListEmpty(&failed);
    while (!IsListEmpty(&failed))
        MarkCompleted(a, PACKET_OF(RemoveHeadList(&failed)), NDIS_STATUS_FAILURE);
    KeReleaseSpinLock(&a->SendLock, irql);
    if (any)
        KeSetEvent(&a->ControlWork, 0, FALSE);
}

NDIS_STATUS MPAllocateAggregationBuffers(AdapterContext *a)
{
    if (__atomic_load_n(&a->AggregationBuffers, __ATOMIC_SEQ_CST))
        return NDIS_STATUS_SUCCESS;
    if (!a->UsbLayer)
        return NDIS_STATUS_FAILURE;
    ULONG n = a->UWDevDisableQoS >= 3 ? 64 : 10;
    MpAggregationBuffer *all = ExAllocatePoolWithTag(NonPagedPool, n * sizeof *all, MP_TAG_AGGREGATION);
    if (!all)
        return NDIS_STATUS_RESOURCES;
    memset(all, 0, n * sizeof *all);
    for (ULONG i = 0; i < n; ++i) {
        MpAggregationBuffer *b = &all[i];
        b->Buffer = ExAllocatePoolWithTag(NonPagedPool, a->UWDriverTLPSize + MP_AGG_SLACK, MP_TAG_AGGREGATION);
        b->Request = IoAllocateIrp((char)(a->UsbLayer->StackSize + 1), FALSE);
        if (!b->Buffer || !b->Request) {
            for (ULONG j = 0; j <= i; ++j) {
                ExFreePoolWithTag(all[j].Buffer, MP_TAG_AGGREGATION);
                IoFreeIrp(all[j].Request);
            }
            ExFreePoolWithTag(all, MP_TAG_AGGREGATION);
            return NDIS_STATUS_RESOURCES;
        }
        b->Index = i;
        b->Adapter = a;
        InitializeListHead(&b->Packets);
        ResetBuffer(a, b);
    }
    KIRQL irql;
    KeAcquireSpinLock(&a->SendLock, &irql);
    /* the main thread and the QoS send thread may both have come here: the first set is kept */
    const BOOLEAN first = a->AggregationBuffers == NULL;
    if (first) {
        for (ULONG i = 0; i < n; ++i)
            InsertTailList(&a->AggregationFree, &all[i].Link);
        a->AggregationCount = n;
        __atomic_store_n(&a->AggregationBuffers, all, __ATOMIC_SEQ_CST);
    }
    KeReleaseSpinLock(&a->SendLock, irql);
    if (!first) {
        for (ULONG i = 0; i < n; ++i) {
            ExFreePoolWithTag(all[i].Buffer, MP_TAG_AGGREGATION);
            IoFreeIrp(all[i].Request);
        }
        ExFreePoolWithTag(all, MP_TAG_AGGREGATION);
    }
    return NDIS_STATUS_SUCCESS;
}

/* Packets of writes still at the USB function layer are left to their completions, which give
 * them their status; failing them here as well would complete them twice. */
void MPRecycleAggregationBuffers(AdapterContext *a, int free)
{
    MpAggregationBuffer *all = a->AggregationBuffers;
    ULONG count = a->AggregationCount;
    KIRQL irql;
    KeAcquireSpinLock(&a->SendLock, &irql);
    for (LIST_ENTRY *e = a->AggregationFree.Flink; e != &a->AggregationFree; e = e->Flink) {
        MpAggregationBuffer *b = CONTAINING_RECORD(e, MpAggregationBuffer, Link);
        while (!IsListEmpty(&b->Packets))
            MarkCompleted(a, PACKET_OF(RemoveHeadList(&b->Packets)), NDIS_STATUS_FAILURE);
        ResetBuffer(a, b);
    }
    while (!IsListEmpty(&a->SendPending))
        MarkCompleted(a, PACKET_OF(RemoveHeadList(&a->SendPending)), NDIS_STATUS_FAILURE);
    if (free && all) {
        InitializeListHead(&a->AggregationFree);
        a->AggregationBuffers = NULL;
        a->AggregationCount = 0;
    }
    KeReleaseSpinLock(&a->SendLock, irql);
    MPCompleteSends(a);
    if (free && all) {
        for (ULONG i = 0; i < count; ++i) {
            ExFreePoolWithTag(all[i].Buffer, MP_TAG_AGGREGATION);
            IoFreeIrp(all[i].Request);
        }
        ExFreePoolWithTag(all, MP_TAG_AGGREGATION);
    }
}

void MPCompleteSends(AdapterContext *a)
{
    for (;;) {
        KIRQL irql;
        KeAcquireSpinLock(&a->SendLock, &irql);
        if (IsListEmpty(&a->SendCompleted)) {
            KeReleaseSpinLock(&a->SendLock, irql);
            return;
        }
        NDIS_PACKET *packet = PACKET_OF(RemoveHeadList(&a->SendCompleted));
        KeReleaseSpinLock(&a->SendLock, irql);
        NDIS_STATUS status = NDIS_GET_PACKET_STATUS(packet);
        InterlockedDecrement(&a->SendsPending);
        Count(status == NDIS_STATUS_SUCCESS ? &a->TxOk : &a->TxErrors);
        NdisMSendComplete(a->MiniportHandle, packet, status);
    }
}

/* ---- receives ----------------------------------------------------------------------------------------- */

static NTSTATUS ReadDone(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    NDIS_PACKET *packet = context;
    AdapterContext *a = PACKET_ADAPTER(packet);
    NTSTATUS status = irp->IoStatus.Status;
    ULONG_PTR bytes = irp->IoStatus.Information;
    int deliver =
        NT_SUCCESS(status) && __atomic_load_n(&a->PacketFilter, __ATOMIC_SEQ_CST) != 0 && !MpLoad8(&a->SystemAsleep);
    KIRQL irql;
    KeAcquireSpinLock(&a->ReceiveLock, &irql);
    RemoveEntryList(PACKET_LINK(packet));
    if (!deliver) {
        InsertTailList(&a->ReceiveFree, PACKET_LINK(packet));
        InterlockedDecrement(&a->ReceivesPosted);
    }
    KeReleaseSpinLock(&a->ReceiveLock, irql);
    if (deliver) {
        Count(&a->RxOk);
        NDIS_BUFFER *buffer;
        NdisQueryPacket(packet, NULL, NULL, &buffer, NULL);
        NdisAdjustBufferLength(buffer, bytes < MP_RECEIVE_BUFFER ? (ULONG)bytes : MP_RECEIVE_BUFFER);
        memset(NDIS_OOB_DATA_FROM_PACKET(packet), 0, sizeof(NDIS_PACKET_OOB_DATA));
        NDIS_SET_PACKET_HEADER_SIZE(packet, MP_ETH_HEADER);
        NDIS_SET_PACKET_STATUS(packet, NDIS_STATUS_SUCCESS);
        NdisRecalculatePacketCounts(packet);
        NdisMIndicateReceivePacket(a->MiniportHandle, &packet, 1);
    } else if (NT_SUCCESS(status)) {
        Count(&a->RxDropped);
        KeSetEvent(&a->ControlWork, 0, FALSE); /* the control thread posts it again */
    } else {
        Count(&a->RxErrors);
    }
    FreeLayerIrp(a, irp);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

void MPPostReceives(AdapterContext *a)
{
    while (__atomic_load_n(&a->MediaState, __ATOMIC_SEQ_CST) == 0 && MpUsable(a) && a->UsbLayer) {
        KIRQL irql;
        KeAcquireSpinLock(&a->ReceiveLock, &irql);
        LIST_ENTRY *e = IsListEmpty(&a->ReceiveFree) ? NULL : RemoveHeadList(&a->ReceiveFree);
        if (e) {
            InsertTailList(&a->ReceivePosted, e);
            InterlockedIncrement(&a->ReceivesPosted);
        }
        KeReleaseSpinLock(&a->ReceiveLock, irql);
        if (!e)
            return;
        NDIS_PACKET *packet = PACKET_OF(e);
        IRP *irp = NewLayerIrp(a);
        if (!irp) {
            KeAcquireSpinLock(&a->ReceiveLock, &irql);
            RemoveEntryList(e);
            InsertHeadList(&a->ReceiveFree, e);
            InterlockedDecrement(&a->ReceivesPosted);
            KeReleaseSpinLock(&a->ReceiveLock, irql);
            return;
        }
        NDIS_BUFFER *buffer;
        NdisQueryPacket(packet, NULL, NULL, &buffer, NULL);
        irp->AssociatedIrp.SystemBuffer = buffer->MappedSystemVa;
        IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(irp);
        next->MajorFunction = IRP_MJ_READ;
        next->Parameters.Read.Length = buffer->ByteCount;
        IoSetCompletionRoutine(irp, ReadDone, packet, TRUE, TRUE, TRUE);
        UwCallDevice(a->UsbLayer, irp);
    }
}

void MPReturnPacket(NDIS_HANDLE adapter, void *packet)
{
    AdapterContext *a = adapter;
    NDIS_PACKET *p = packet;
    NDIS_BUFFER *buffer;
    NdisQueryPacket(p, NULL, NULL, &buffer, NULL);
    KIRQL irql;
    KeAcquireSpinLock(&a->ReceiveLock, &irql);
    InsertTailList(&a->ReceiveFree, PACKET_LINK(p));
    InterlockedDecrement(&a->ReceivesPosted);
    NdisAdjustBufferLength(buffer, MP_RECEIVE_BUFFER);
    KeReleaseSpinLock(&a->ReceiveLock, irql);
    MPPostReceives(a);
}

void MPClearStatistics(AdapterContext *a)
{
    uint64_t *counters[] = {&a->TxOk, &a->TxErrors, &a->RxOk, &a->RxErrors, &a->RxDropped};
    for (size_t i = 0; i < sizeof counters / sizeof counters[0]; ++i)
        __atomic_store_n(counters[i], 0, __ATOMIC_SEQ_CST);
    KIRQL irql;
    KeAcquireSpinLock(&a->SendLock, &irql);
    a->SendSequence = 0;
    KeReleaseSpinLock(&a->SendLock, irql);
}

/* ---- set-up and release -------------------------------------------------------------------------------- */

void MPInitializePacketPath(AdapterContext *a)
{
    InitializeListHead(&a->SendInFlight);
    InitializeListHead(&a->SendCompleted);
    InitializeListHead(&a->AggregationFree);
    KeInitializeEvent(&a->SendEvent, SynchronizationEvent, FALSE);
    KeInitializeEvent(&a->QosSendEvent, SynchronizationEvent, FALSE);
    KeInitializeEvent(&a->ClassifyEvent, SynchronizationEvent, FALSE);
    UwThread *threads[] = {&a->ClassifierThread, &a->QosSendThread, &a->QosIndicationThread};
    for (size_t i = 0; i < sizeof threads / sizeof threads[0]; ++i) {
        KeInitializeEvent(&threads[i]->Started, NotificationEvent, FALSE);
        KeInitializeEvent(&threads[i]->Ended, NotificationEvent, FALSE);
        KeInitializeEvent(&threads[i]->Stop, NotificationEvent, FALSE);
    }
    MpQosInit(&a->QosTable, 0);
}

NDIS_STATUS MPAllocatePacketPath(AdapterContext *a)
{
    ULONG n = a->MPMaxDataReceives;
    NDIS_STATUS status;
    NdisAllocatePacketPool(&status, &a->PacketPool, n, 16);
    if (status == NDIS_STATUS_SUCCESS)
        NdisAllocateBufferPool(&status, &a->BufferPool, n);
    if (status == NDIS_STATUS_SUCCESS)
        status = NdisAllocateMemoryWithTag((void **)&a->ReceiveData, n * MP_RECEIVE_BUFFER, MP_TAG_ADAPTER);
    for (ULONG i = 0; status == NDIS_STATUS_SUCCESS && i < n; ++i) {
        NDIS_PACKET *packet;
        NDIS_BUFFER *buffer;
        NdisAllocatePacket(&status, &packet, a->PacketPool);
        if (status != NDIS_STATUS_SUCCESS)
            break;
        NdisAllocateBuffer(
            &status, &buffer, a->BufferPool, a->ReceiveData + (size_t)i * MP_RECEIVE_BUFFER, MP_RECEIVE_BUFFER);
        if (status != NDIS_STATUS_SUCCESS) {
            NdisFreePacket(packet);
            break;
        }
        NdisChainBufferAtFront(packet, buffer);
        PACKET_ADAPTER(packet) = a;
        InsertTailList(&a->ReceiveFree, PACKET_LINK(packet));
    }
    return status;
}

void MPFreePacketPath(AdapterContext *a)
{
    if (a->AggregationBuffers)
        MPRecycleAggregationBuffers(a, 1);
    LIST_ENTRY *lists[] = {&a->ReceiveFree, &a->ReceivePosted};
    for (size_t i = 0; i < 2; ++i) {
        while (!IsListEmpty(lists[i])) {
            NDIS_PACKET *packet = PACKET_OF(RemoveHeadList(lists[i]));
            NDIS_BUFFER *buffer;
            NdisUnchainBufferAtFront(packet, &buffer);
            NdisFreeBuffer(buffer);
            NdisFreePacket(packet);
        }
    }
    if (a->ReceiveData)
        NdisFreeMemory(a->ReceiveData, 0, 0);
    if (a->BufferPool)
        NdisFreeBufferPool(a->BufferPool);
    if (a->PacketPool)
        NdisFreePacketPool(a->PacketPool);
    a->ReceiveData = NULL;
    a->BufferPool = a->PacketPool = NULL;
}
