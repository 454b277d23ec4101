/* The bulk read path of the USB function layer (uw_read.h). */
#include "mp_adapter.h"
#include "uw_device.h"

#include <string.h>

/* Moves data from the USB bulk IN pipe into queued read IRPs through a ring of buffers and two
   threads. The L2 thread submits ring entries in order and collects finished transfers, and the
   read thread takes entries in the same order, parses them and copies packets into IRPs. An
   entry's State goes 0, 1, 2 and back to 0, and this hands its buffer from one thread to the
   other. Lock guards the read queue, the ring indexes and the reassembly state, while DoneLock
   guards the in-flight and completed lists. The L2 thread must have acknowledged a pause or ended
   before the ring is reset. */
static UwReadPath *R(UwDeviceExtension *x) { return &x->Read; }

/* Compares against the whole mask, so a state with some of the UW_STARTED bits missing does not
   count as started. */
static BOOLEAN Started(UwDeviceExtension *x) { return (UwLoad(&x->State) & UW_STARTED) == UW_STARTED; }

/* ---- parsers ------------------------------------------------------------------------------------------- */

static int Resynchronise(UwReassembly *r, ULONG length, ULONG *position, int full)
{
    r->Dropped++;
    r->State = full ? 4 : 0;
    *position = length;
    return UW_PARSE_DONE;
}

/* Handles at most one frame and stores how far it got in *position and r->State. UW_PARSE_WAIT
   changes neither, so the caller can repeat the same call once a read request is queued. */
int UwAggregationStep(
    UwReassembly *r, const UCHAR *buffer, ULONG length, ULONG *position, int full, const UwPacketSink *sink)
{
    ULONG p = *position;
    if (r->State == 4) {
        if (!full)
            r->State = 0; /* the short transfer ends the broken run */
        *position = length;
        return UW_PARSE_DONE;
    }
    if (r->State == 1) {
        /* A frame may span two buffers, not three: if this buffer lacks the missing bytes, the
           held part is thrown away. */
        if (length - p < r->Needed) {
            r->HeldBytes = r->Needed = 0;
            return Resynchronise(r, length, position, 1);
        }
        long room = sink->Room(sink->Context);
        if (room < 0)
            return UW_PARSE_WAIT;
        /* A refusal costs one read request, but the bytes are still skipped below, so parsing
           continues at the next frame header. */
        if ((ULONG)r->HeldBytes + r->Needed > (ULONG)room)
            sink->Refuse(sink->Context, STATUS_BUFFER_TOO_SMALL);
        else
            sink->Deliver(sink->Context, r->Held, r->HeldBytes, buffer + p, r->Needed);
        p += r->Needed;
        r->HeldBytes = r->Needed = 0;
        r->State = 0;
        *position = p;
        return p < length ? UW_PARSE_MORE : UW_PARSE_DONE;
    }
    if (r->State == 2) {
        if (p >= length)
            return UW_PARSE_DONE;
        /* The header was split between two buffers; this is its high byte. The length is evaluated
           in the next step, from state 3. */
        r->Header[1] = buffer[p++];
        r->State = 3;
        *position = p;
        return p < length ? UW_PARSE_MORE : UW_PARSE_DONE;
    }
    USHORT header;
    ULONG start;
    if (r->State == 3) {
        header = (USHORT)(r->Header[0] | r->Header[1] << 8);
        start = p;
    } else {
        ULONG left = length - p;
        if (left == 0)
            return UW_PARSE_DONE;
        /* With one or two bytes left there is no payload to look at, so the header is kept in
           r->Header. Two bytes lead to state 3, a single one to state 2, which fetches the other
           half first. */
        if (left <= 2) {
            r->Header[0] = buffer[p];
            if (left == 2)
                r->Header[1] = buffer[p + 1];
            r->State = left == 2 ? 3 : 2;
            *position = length;
            return UW_PARSE_DONE;
        }
        header = (USHORT)(buffer[p] | buffer[p + 1] << 8);
        start = p + 2;
    }
    /* The top five bits of a header must be ones and the low eleven are the length. Bytes 05 F8
       give 0xF805, a frame of 5 bytes; anything without the marker means the frame boundary is
       lost. */
    if ((header & 0xF800) != 0xF800)
        return Resynchronise(r, length, position, full);
    ULONG n = header & 0x7FFu;
    if (n == 0) { /* an empty frame carries nothing to deliver */
        r->State = 0;
        *position = start;
        return start < length ? UW_PARSE_MORE : UW_PARSE_DONE;
    }
    long room = sink->Room(sink->Context);
    if (room < 0)
        return UW_PARSE_WAIT;
    ULONG available = length - start;
    if (n > available) {
        /* The frame continues in the next buffer. With n = 1000 and 300 bytes available, 300 are
           held and Needed becomes 700. No read request is taken yet, so state 1 asks for the room
           again before delivering. */
        if (n <= (ULONG)room && n <= UW_REASSEMBLY_BYTES) {
            memcpy(r->Held, buffer + start, available);
            r->HeldBytes = (USHORT)available;
            r->Needed = (USHORT)(n - available);
            r->State = 1;
            *position = length;
            return UW_PARSE_DONE;
        }
        /* A plausible length costs the waiting read request an error; a longer one is dropped
           without using up a request. */
        if (n <= UW_MAX_AGGREGATED_PACKET)
            sink->Refuse(sink->Context, STATUS_BUFFER_TOO_SMALL);
        /* the rest of the frame is in the next buffer; read on from a frame boundary only */
        return Resynchronise(r, length, position, full);
    }
    /* A frame that lies wholly in this buffer but exceeds the room is refused and stepped over. A
       length above the packet maximum is taken as a lost boundary instead, and the rest of the
       buffer goes. */
    if (n > (ULONG)room) {
        if (n > UW_MAX_AGGREGATED_PACKET)
            return Resynchronise(r, length, position, full);
        sink->Refuse(sink->Context, STATUS_BUFFER_TOO_SMALL);
    } else {
        sink->Deliver(sink->Context, buffer + start, n, NULL, 0);
    }
    r->State = 0;
    *position = start + n;
    return start + n < length ? UW_PARSE_MORE : UW_PARSE_DONE;
}

static ULONG Get16(const UCHAR *p) { return (ULONG)(p[0] | p[1] << 8); }

/* Walks the datagram table up to its 0/0 end entry, which is not counted. The fields are 16 bits
   wide and summed as ULONG, so offset + n cannot wrap. UwNtbDatagram does no checks of its own and
   relies on this result. */
int UwNtbValidate(const UCHAR *block, ULONG length)
{
    if (length < 12 || Get16(block + 8) != length)
        return -1;
    ULONG table = Get16(block + 10);
    if (table < 12 || table > length)
        return -1;
    int count = 0;
    /* Entries of 4 bytes start 8 bytes into the table. With the table at 12 the first entry is at
       20, so even a block without datagrams needs 24 bytes to hold the end entry. */
    for (ULONG e = table + 8;; e += 4, ++count) {
        if (e + 4 > length)
            return -1; /* the table runs past the block without its end */
        ULONG offset = Get16(block + e), n = Get16(block + e + 2);
        if (offset == 0 && n == 0)
            return count;
        /* A datagram may not overlap the 12-byte block header, be empty or end past the block. An
           entry with just one zero field is rejected here too. */
        if (offset < 12 || n == 0 || offset + n > length)
            return -1;
    }
}

/* i must be below the count returned by UwNtbValidate. For a table at 12 and i = 2 the entry is
   read at 12 + 8 + 8 = 28. */
void UwNtbDatagram(const UCHAR *block, ULONG i, ULONG *offset, ULONG *datagramLength)
{
    const UCHAR *e = block + Get16(block + 10) + 8 + 4 * i;
    *offset = Get16(e);
    *datagramLength = Get16(e + 2);
}

/* ---- read requests ---------------------------------------------------------------------------------------- */

static void FinishRead(UwDeviceExtension *x, IRP *irp, NTSTATUS status, ULONG_PTR information)
{
    UwFinishRequest(&R(x)->Worker, irp, status, information);
}

void UwDrainReadDone(UwDeviceExtension *x) { UwCompleteFinished(&R(x)->Worker); }

/* The cancel routine always completes the IRP: a taker that finds the routine already cleared
 * leaves the IRP to it (off the queue, linked to itself). */
static void CancelRead(DEVICE_OBJECT *device, IRP *irp)
{
    /* The cancel spin lock is released before the read lock is taken, so the two are never nested
       here. */
    IoReleaseCancelSpinLock(irp->CancelIrql);
    UwDeviceExtension *x = UwExt(device);
    KIRQL irql;
    KeAcquireSpinLock(&R(x)->Lock, &irql);
    /* If FirstRead unlinked the IRP already, the entry points to itself and this removal changes
       nothing in the queue. */
    RemoveEntryList(&irp->Tail.Overlay.ListEntry);
    InitializeListHead(&irp->Tail.Overlay.ListEntry);
    KeReleaseSpinLock(&R(x)->Lock, irql);
    FinishRead(x, irp, STATUS_CANCELLED, 0);
}

/* Under the read lock: the first queued read request whose cancel routine could be cleared. */
static IRP *FirstRead(UwReadPath *r, int take)
{
    while (!IsListEmpty(&r->Queue)) {
        IRP *irp = CONTAINING_RECORD(r->Queue.Flink, IRP, Tail.Overlay.ListEntry);
        if (!take)
            return irp;
        RemoveEntryList(&irp->Tail.Overlay.ListEntry);
        /* Self-linking has to come before the cancel routine is cleared: when that fails,
           CancelRead is already on its way to unlink the IRP once more. */
        InitializeListHead(&irp->Tail.Overlay.ListEntry);
        if (IoSetCancelRoutine(irp, NULL))
            return irp;
    }
    return NULL;
}

/* The room of a read request: its mapped MDL chain's first MDL or its system buffer. */
static UCHAR *Target(IRP *irp, ULONG *capacity)
{
    if (irp->MdlAddress) {
        *capacity = MmGetMdlByteCount(irp->MdlAddress);
        return MmGetSystemAddressForMdlSafe(irp->MdlAddress, HighPagePriority);
    }
    *capacity = IoGetCurrentIrpStackLocation(irp)->Parameters.Read.Length;
    return irp->AssociatedIrp.SystemBuffer;
}

/* Copies a packet (in up to two pieces) into a read request taken off the queue and finishes it. */
static NTSTATUS CopyInto(UwDeviceExtension *x, IRP *irp, const UCHAR *a, ULONG an, const UCHAR *b, ULONG bn)
{
    UwReadPath *r = R(x);
    ULONG capacity;
    UCHAR *target = Target(irp, &capacity);
    ULONG header = r->AddEthernetHeader ? 14 : 0;
    NTSTATUS status = STATUS_SUCCESS;
    ULONG information = 0;
    if (!target) {
        status = STATUS_NO_MEMORY;
    } else if (capacity < an + bn + header) {
        status = STATUS_BUFFER_TOO_SMALL;
    } else {
        if (header) {
            memcpy(target, r->Template, 14);
            /* The high four bits of an IP packet's first byte are its version. A 6 replaces the
               template's EtherType with 0x86DD, so IPv6 packets are labelled correctly even when
               the template says IPv4. */
            const UCHAR first = an ? a[0] : bn ? b[0] : 0;
            if ((first >> 4) == 6) {
                target[12] = 0x86;
                target[13] = 0xDD;
            }
        }
        memcpy(target + header, a, an);
        if (bn)
            memcpy(target + header + an, b, bn);
        information = an + bn + header;
        InterlockedIncrement(&r->Delivered);
    }
    FinishRead(x, irp, status, information);
    return status;
}

/* The sink of the aggregation parser: the read queue, under the read lock. */
static long SinkRoom(void *context)
{
    UwDeviceExtension *x = context;
    IRP *irp = FirstRead(R(x), 0);
    if (!irp)
        return -1;
    ULONG capacity;
    Target(irp, &capacity);
    ULONG header = R(x)->AddEthernetHeader ? 14 : 0;
    return capacity < header ? 0 : (long)(capacity - header);
}

/* If the queued requests were cancelled since SinkRoom looked, there is no IRP and the packet is
   lost, as the parser moves on regardless. */
static void SinkDeliver(void *context, const UCHAR *a, ULONG an, const UCHAR *b, ULONG bn)
{
    UwDeviceExtension *x = context;
    IRP *irp = FirstRead(R(x), 1);
    if (irp)
        CopyInto(x, irp, a, an, b, bn);
}

static void SinkRefuse(void *context, NTSTATUS status)
{
    UwDeviceExtension *x = context;
    IRP *irp = FirstRead(R(x), 1);
    if (irp)
        FinishRead(x, irp, status, 0);
}

/* ---- the ring ----------------------------------------------------------------------------------------------- */

static NTSTATUS L2Done(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    (void)irp;
    UwL2Entry *e = context;
    UwReadPath *r = R(e->Extension);
    UwRestartIdleTimer(e->Extension, 0, FALSE);
    KIRQL irql;
    KeAcquireSpinLock(&r->DoneLock, &irql);
    RemoveEntryList(&e->Link);
    InsertTailList(&r->Completed, &e->Link);
    KeReleaseSpinLock(&r->DoneLock, irql);
    KeSetEvent(&r->L2Completed, 0, FALSE);
    /* Keeps the I/O manager from going on with this IRP, which belongs to the ring and is used
       again for the next transfer. */
    return STATUS_MORE_PROCESSING_REQUIRED;
}

static void Submit(UwDeviceExtension *x)
{
    UwReadPath *r = R(x);
    while (r->Count) {
        KIRQL irql;
        KeAcquireSpinLock(&r->Lock, &irql); /* the indexes are reset under it by a pause */
        ULONG index = r->SubmitIndex;
        KeReleaseSpinLock(&r->Lock, irql);
        UwL2Entry *e = &r->Entries[index];
        /* A state other than 0 means the ring is full: the oldest entry still waits for its
           transfer or for the read thread. */
        if (UwLoad(&e->State) != 0 || !Started(x) || !UwLoad(&x->ReadingOn) || UwLoad(&r->L2Paused))
            return;
        /* The IRP serves as the tag of the remove lock; Collect releases it with the same tag. */
        if (!NT_SUCCESS(IoAcquireRemoveLock(&x->RemoveLock, e->Irp)))
            return;
        UwBuildBulkTransfer(x, e->Irp, &e->Urb, x->BulkInIndex, USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK,
            e->Data, r->TransferSize, L2Done, e);
        /* State and list membership must be set before IoCallDriver, as the transfer can complete
           before that call returns and L2Done unlinks the entry. */
        UwStore(&e->State, 1);
        KeAcquireSpinLock(&r->DoneLock, &irql);
        InsertTailList(&r->InFlight, &e->Link);
        KeReleaseSpinLock(&r->DoneLock, irql);
        NTSTATUS status = IoCallDriver(x->LowerDevice, e->Irp);
        /* A failed call also ends in L2Done, so the index moves on either way. The fourth failure
           in a row pauses submission, which the check at the top of the loop then sees. */
        if (NT_SUCCESS(status))
            r->SubmitFailures = 0;
        else if (++r->SubmitFailures >= 4)
            UwStore(&r->L2Paused, 1);
        KeAcquireSpinLock(&r->Lock, &irql);
        r->SubmitIndex = (index + 1) % r->Count;
        KeReleaseSpinLock(&r->Lock, irql);
    }
}

/* On the L2 reader: takes the transfers that came back. */
static void Collect(UwDeviceExtension *x)
{
    UwReadPath *r = R(x);
    LIST_ENTRY *link;
    while ((link = ExInterlockedRemoveHeadList(&r->Completed, &r->DoneLock)) != NULL) {
        UwL2Entry *e = CONTAINING_RECORD(link, UwL2Entry, Link);
        e->Status = e->Irp->IoStatus.Status;
        e->Bytes = NT_SUCCESS(e->Status) ? e->Urb.u.UrbBulkOrInterruptTransfer.TransferBufferLength : 0;
        /* Limits the reported length to the buffer's size, since the parsers and copies trust
           e->Bytes. */
        if (e->Bytes > r->TransferSize)
            e->Bytes = r->TransferSize;
        e->Filled = e->Status != 0 || e->Bytes != 0;
        IoReleaseRemoveLock(&x->RemoveLock, e->Irp);
        if (!NT_SUCCESS(e->Status)) {
            InterlockedExchange(&x->BulkInStatus, e->Status);
            if (e->Status != STATUS_CANCELLED) {
                /* With NumOfRetriesOnError at 3, failures one to four reset the pipe while the
                   device is started, and the fifth pauses the L2 thread. Cancelled transfers are
                   not counted. */
                if (++r->BulkInFailures >= (LONG)x->Config.NumOfRetriesOnError + 2) {
                    UwStore(&r->L2Paused, 1);
                    r->BulkInFailures = 0;
                } else if (Started(x)) {
                    UwResetBulkInPipe(x->UwDevice, 0);
                    UwSleep(x, 5);
                }
            }
        }
        /* Set last: once Process sees 2 it reads Status and Bytes without further waiting. */
        UwStore(&e->State, 2);
        KeSetEvent(&r->BufferCompleted, 0, FALSE);
    }
}

/* Returns whether a transfer was still in flight, so the caller repeats it until it returns FALSE.
   The lock is dropped before IoCancelIrp because L2Done may run inside that call and takes the
   same lock. */
static BOOLEAN CancelInFlight(UwReadPath *r)
{
    KIRQL irql;
    KeAcquireSpinLock(&r->DoneLock, &irql);
    BOOLEAN any = !IsListEmpty(&r->InFlight);
    IRP *first = any ? CONTAINING_RECORD(r->InFlight.Flink, UwL2Entry, Link)->Irp : NULL;
    KeReleaseSpinLock(&r->DoneLock, irql);
    /* one at a time: the next is cancelled when this one came back */
    if (first)
        IoCancelIrp(first);
    return any;
}

static void L2Thread(void *context)
{
    UwDeviceExtension *x = context;
    UwReadPath *r = R(x);
    KeSetPriorityThread(KeGetCurrentThread(), 26);
    /* The order gives the case numbers below. L2Space and L2Kick have no case of their own; waking
       up is enough to reach Submit again. */
    void *objects[6] = {&r->L2Thread.Stop, &r->L2Space, &r->L2Kick, &r->L2Pause, &r->L2Resume, &r->L2Completed};
    KWAIT_BLOCK blocks[6];
    UwStore(&r->L2Paused, 1);
    KeSetEvent(&r->L2Thread.Started, 0, FALSE);
    int pausing = 0, stopping = 0;
    for (;;) {
        if (!pausing && !stopping)
            Submit(x);
        NTSTATUS woke = KeWaitForMultipleObjects(6, objects, WaitAny, Executive, KernelMode, FALSE, NULL, blocks);
        switch (woke) {
        case 0:
            stopping = 1;
            break;
        case 3:
            UwStore(&r->L2Paused, 1);
            pausing = 1;
            break;
        case 4:
            /* A resume is acknowledged even if the L2 thread has to stay paused because the device
               is unconfigured or its power state is above 1. */
            UwStore(
                &r->L2Paused, !(UwLoad(&x->State) & UW_STATE_CONFIGURED) || UwLoad(&x->DevicePowerState) > 1 ? 1 : 0);
            KeSetEvent(&r->L2Ack, 0, FALSE);
            break;
        case 5:
            Collect(x);
            break;
        default:
            break;
        }
        if (!(UwLoad(&x->State) & UW_STATE_CONFIGURED))
            UwStore(&r->L2Paused, 1);
        /* The pause is acknowledged, or the thread ends, when no transfer is in flight. With three
           outstanding, successive passes cancel them one by one and a later pass finds the list
           empty. */
        if ((pausing || stopping) && !CancelInFlight(r)) {
            if (stopping)
                break;
            pausing = 0;
            KeSetEvent(&r->L2Ack, 0, FALSE);
        }
    }
    /* Picks up transfers that came back after the last turn, so that their remove locks are
       released before Ended is set. */
    Collect(x);
    KeSetEvent(&r->L2Thread.Ended, 0, FALSE);
    PsTerminateSystemThread(STATUS_SUCCESS);
}

/* ---- delivery -------------------------------------------------------------------------------------------------- */

static void Release(UwDeviceExtension *x, UwL2Entry *e)
{
    UwReadPath *r = R(x);
    e->Status = STATUS_PENDING;
    e->Bytes = 0;
    e->Filled = 0;
    e->Current = 0;
    e->NextDatagram = 0;
    UwStore(&e->State, 0);
    r->ProcessIndex = (r->ProcessIndex + 1) % r->Count;
    KeSetEvent(&r->L2Space, 0, FALSE);
}

/* Under the read lock: 1 when the entry was used up, 0 when it waits for a read request. */
static int Deliver(UwDeviceExtension *x, UwL2Entry *e)
{
    UwReadPath *r = R(x);
    if (UwLoad(&r->NtbMode)) {
        int count = UwNtbValidate(e->Data, e->Bytes);
        if (count < 0) {
            InterlockedIncrement(&r->Malformed);
            e->Status = STATUS_UNSUCCESSFUL;
            return 1;
        }
        /* datagrams go to read requests in order; with the queue empty the rest wait */
        while (e->NextDatagram < (ULONG)count) {
            IRP *irp = FirstRead(r, 1);
            if (!irp)
                return 0;
            ULONG offset, n;
            /* The index advances before the copy, so the entry can wait and go on later: with 5
               datagrams and 3 requests, NextDatagram stays at 3 and the next call starts there. */
            UwNtbDatagram(e->Data, e->NextDatagram++, &offset, &n);
            if (!NT_SUCCESS(CopyInto(x, irp, e->Data + offset, n, NULL, 0))) {
                /* A failed copy gives up the rest of the block. If the second of 5 datagrams
                   fails, NextDatagram is 2 and 3 are added to Dropped. */
                r->Reassembly.Dropped += (ULONG)count - e->NextDatagram;
                return 1;
            }
        }
        return 1;
    }
    IRP *irp = FirstRead(r, 1);
    if (!irp)
        return 0;
    CopyInto(x, irp, e->Data, e->Bytes, NULL, 0);
    return 1;
}

/* Under the read lock: the entry at the process index; 1 when it was released. */
static int ProcessEntry(UwDeviceExtension *x, UwL2Entry *e)
{
    UwReadPath *r = R(x);
    if (!NT_SUCCESS(e->Status)) {
        /* With NumOfRetriesOnError at 3 the fourth failure in a row clears the configured state,
           unless ContinueOnDataError is set. The counter is put back to 3, so one more failure
           trips it again. */
        if (e->Status != STATUS_CANCELLED && ++r->DeliveryFailures > (LONG)x->Config.NumOfRetriesOnError
            && !x->Config.ContinueOnDataError) {
            r->DeliveryFailures = (LONG)x->Config.NumOfRetriesOnError;
            __atomic_and_fetch(&x->State, ~(LONG)UW_STATE_CONFIGURED, __ATOMIC_SEQ_CST);
        } else if (e->Status == STATUS_CANCELLED) {
            r->DeliveryFailures = 0;
        }
        return 1;
    }
    r->DeliveryFailures = 0;
    if (e->Bytes == 0)
        return 1;
    UCHAR aggregation = __atomic_load_n(&x->DownlinkAggregation, __ATOMIC_SEQ_CST);
    /* Without aggregation a transfer is one packet: at most 1500 bytes when the Ethernet header is
       added here, or 1514 when it is already included. */
    if (!aggregation && !UwLoad(&r->NtbMode) && e->Bytes >= (r->AddEthernetHeader ? 1501u : 1515u)) {
        InterlockedIncrement(&r->Oversize);
        return 1;
    }
    if (!aggregation)
        return Deliver(x, e);
    UwPacketSink sink = {x, SinkRoom, SinkDeliver, SinkRefuse};
    /* A transfer that filled its buffer may end in the middle of a frame; a shorter one ends the
       run. */
    int full = e->Bytes >= r->TransferSize;
    for (;;) {
        int step = UwAggregationStep(&r->Reassembly, e->Data, e->Bytes, &e->Current, full, &sink);
        if (step == UW_PARSE_WAIT)
            return 0;
        if (step == UW_PARSE_DONE)
            return 1;
    }
}

static void Process(UwDeviceExtension *x)
{
    UwReadPath *r = R(x);
    while (r->Count && !UwLoad(&r->ReadPaused)) {
        /* the indexes are reset under the read lock by a pause */
        KIRQL irql;
        KeAcquireSpinLock(&r->Lock, &irql);
        UwL2Entry *e = &r->Entries[r->ProcessIndex];
        /* The next entry in ring order has not come back yet. Later ones may have, but taking them
           now would reorder packets. */
        if (UwLoad(&e->State) != 2) {
            KeReleaseSpinLock(&r->Lock, irql);
            return;
        }
        int released = ProcessEntry(x, e);
        if (released)
            Release(x, e);
        KeReleaseSpinLock(&r->Lock, irql);
        if (!(UwLoad(&x->State) & UW_STATE_CONFIGURED)) {
            UwStore(&r->ReadPaused, 1);
            return;
        }
        /* The entry waits for a read request and keeps its position; NewReadIrp wakes the thread
           to continue. */
        if (!released)
            return;
    }
}

static void CancelQueue(UwDeviceExtension *x)
{
    for (;;) {
        KIRQL irql;
        KeAcquireSpinLock(&R(x)->Lock, &irql);
        IRP *irp = FirstRead(R(x), 1);
        KeReleaseSpinLock(&R(x)->Lock, irql);
        if (!irp)
            return;
        FinishRead(x, irp, STATUS_CANCELLED, 0);
    }
}

/* Forgets a half-received packet but keeps Dropped, which is a running total. */
static void ClearReassembly(UwReadPath *r)
{
    r->Reassembly.State = 0;
    r->Reassembly.HeldBytes = r->Reassembly.Needed = 0;
}

static void PauseL2(UwReadPath *r, int pause)
{
    /* L2Ack stays set once signalled, so it is cleared before the request; otherwise the wait
       could return on an earlier acknowledgement. */
    KeClearEvent(&r->L2Ack);
    KeSetEvent(pause ? &r->L2Pause : &r->L2Resume, 0, FALSE);
    KeWaitForSingleObject(&r->L2Ack, Executive, KernelMode, FALSE, NULL);
}

static void ReadThread(void *context)
{
    UwDeviceExtension *x = context;
    UwReadPath *r = R(x);
    KeSetPriorityThread(KeGetCurrentThread(), 25);
    UwThread *self = &r->Worker.Thread;
    if (!NT_SUCCESS(UwStartThread(&r->L2Thread, L2Thread, x))) {
        /* Without the L2 thread there is nothing to read, so both events are set to keep anyone
           waiting for the start or the end from hanging. */
        KeSetEvent(&self->Started, 0, FALSE);
        KeSetEvent(&self->Ended, 0, FALSE);
        PsTerminateSystemThread(STATUS_NO_MEMORY);
        return;
    }
    void *objects[7] = {&self->Stop, &r->NewReadIrp, &r->BufferCompleted, &r->Worker.Kick, &r->Worker.Purge,
        &r->Worker.Pause, &r->Worker.Resume};
    KWAIT_BLOCK blocks[7];
    KeSetEvent(&self->Started, 0, FALSE);
    for (;;) {
        Process(x);
        NTSTATUS woke = KeWaitForMultipleObjects(7, objects, WaitAny, Executive, KernelMode, FALSE, NULL, blocks);
        if (woke == 0) {
            /* The L2 thread has to end before the ring is reset, because a reset marks entries
               free that may still be in flight. Stopping is set first so that UwDispatchRead turns
               new requests away. */
            UwStore(&r->Stopping, 1);
            UwStore(&r->ReadPaused, 1);
            UwStopThread(&r->L2Thread);
            CancelQueue(x);
            UwResetReadBuffers(x);
            break;
        }
        switch (woke) {
        case 1:
            if (!UwLoad(&r->ReadPaused))
                KeSetEvent(&r->L2Space, 0, FALSE);
            break;
        case 4:
            CancelQueue(x);
            KeSetEvent(&r->Worker.PurgeDone, 0, FALSE);
            break;
        case 5:
            UwStore(&r->ReadPaused, 1);
            PauseL2(r, 1);
            KeSetEvent(&r->Worker.PauseAck, 0, FALSE);
            break;
        case 6:
            /* After removal a resume leaves delivery paused, yet the acknowledgement is still
               given. */
            UwStore(&r->ReadPaused, UwLoad(&x->Removed));
            InterlockedExchange(&x->BulkInStatus, 0);
            PauseL2(r, 0);
            KeSetEvent(&r->Worker.PauseAck, 0, FALSE);
            break;
        default:
            break;
        }
    }
    KeSetEvent(&self->Ended, 0, FALSE);
    PsTerminateSystemThread(STATUS_SUCCESS);
}

/* ---- entry points ------------------------------------------------------------------------------------------------ */

void UwInitializeReadPath(UwDeviceExtension *x)
{
    UwReadPath *r = R(x);
    KeInitializeSpinLock(&r->Lock);
    KeInitializeSpinLock(&r->DoneLock);
    LIST_ENTRY *lists[] = {&r->Queue, &r->InFlight, &r->Completed};
    for (size_t i = 0; i < sizeof lists / sizeof lists[0]; ++i)
        InitializeListHead(lists[i]);
    UwInitializeWorker(&r->Worker, x, &x->ReadDoneEvent, &x->ReadIrps);
    KEVENT *sync[] = {
        &r->NewReadIrp, &r->BufferCompleted, &r->L2Space, &r->L2Kick, &r->L2Pause, &r->L2Resume, &r->L2Completed};
    /* Synchronization events wake one wait and reset themselves, and a signal set before the wait
       is kept. The notification events below stay set until cleared. */
    for (size_t i = 0; i < sizeof sync / sizeof sync[0]; ++i)
        KeInitializeEvent(sync[i], SynchronizationEvent, FALSE);
    KEVENT *notification[] = {&r->L2Ack, &r->L2Thread.Started, &r->L2Thread.Ended, &r->L2Thread.Stop};
    for (size_t i = 0; i < sizeof notification / sizeof notification[0]; ++i)
        KeInitializeEvent(notification[i], NotificationEvent, FALSE);
    r->L2Paused = 1;
}

NTSTATUS UwAllocateReadBuffers(UwDeviceExtension *x)
{
    UwReadPath *r = R(x);
    /* An existing ring is kept, so restarting the read thread does not allocate again. */
    if (r->Entries)
        return STATUS_SUCCESS;
    /* the configured values stay as read; the ring is at least this large */
    ULONG n = x->Config.NumberOfL2Buffers;
    if (!x->DownlinkAggregation && !UwLoad(&r->NtbMode) && n < 50)
        n = 50;
    r->TransferSize = x->Config.MaxPipeXferSize < 32768 ? 32768 : x->Config.MaxPipeXferSize;
    r->Entries = ExAllocatePoolWithTag(NonPagedPool, n * sizeof *r->Entries, UW_TAG);
    if (!r->Entries)
        return STATUS_NO_MEMORY;
    memset(r->Entries, 0, n * sizeof *r->Entries);
    ULONG made = 0;
    /* A partial ring is good enough: the loop ends at the first entry that cannot be allocated,
       and Count becomes the number made. It fails only when there is none. */
    for (; made < n; ++made) {
        UwL2Entry *e = &r->Entries[made];
        e->Data = ExAllocatePoolWithTag(NonPagedPool, r->TransferSize, UW_TAG);
        e->Irp = IoAllocateIrp((char)(x->LowerDevice->StackSize + 1), FALSE);
        if (!e->Data || !e->Irp) {
            ExFreePoolWithTag(e->Data, UW_TAG);
            IoFreeIrp(e->Irp);
            e->Data = NULL;
            e->Irp = NULL;
            break;
        }
        e->Index = made;
        e->Extension = x;
        e->Status = STATUS_PENDING;
        InitializeListHead(&e->Link);
    }
    if (made == 0) {
        ExFreePoolWithTag(r->Entries, UW_TAG);
        r->Entries = NULL;
        return STATUS_NO_MEMORY;
    }
    r->Count = made;
    return STATUS_SUCCESS;
}

/* Takes no lock and frees buffers a transfer could be writing to, so both threads must have ended
   before. */
void UwFreeReadBuffers(UwDeviceExtension *x)
{
    UwReadPath *r = R(x);
    for (ULONG i = 0; r->Entries && i < r->Count; ++i) {
        ExFreePoolWithTag(r->Entries[i].Data, UW_TAG);
        IoFreeIrp(r->Entries[i].Irp);
    }
    ExFreePoolWithTag(r->Entries, UW_TAG);
    r->Entries = NULL;
    r->Count = 0;
}

/* Must not run while transfers are in flight, as it marks every entry free. Queued read requests
   are left alone. */
void UwResetReadBuffers(UwDeviceExtension *x)
{
    UwReadPath *r = R(x);
    KIRQL irql;
    KeAcquireSpinLock(&r->Lock, &irql);
    r->SubmitIndex = r->ProcessIndex = 0;
    for (ULONG i = 0; i < r->Count; ++i) {
        UwL2Entry *e = &r->Entries[i];
        e->Status = STATUS_PENDING;
        e->Bytes = e->Current = e->NextDatagram = 0;
        e->Filled = 0;
        UwStore(&e->State, 0);
    }
    ClearReassembly(r);
    KeReleaseSpinLock(&r->Lock, irql);
}

/* Undoes the flags ReadThread sets when it stops; otherwise new reads would be cancelled and
   Process would never touch the ring. */
static NTSTATUS PrepareReading(UwDeviceExtension *x)
{
    UwStore(&R(x)->Stopping, 0);
    UwStore(&R(x)->ReadPaused, 0);
    return UwAllocateReadBuffers(x);
}

/* A NULL irp just starts the thread. A request is queued even while the device is not started and
   then waits there. */
NTSTATUS UwStartReadThread(UwDeviceExtension *x, IRP *irp)
{
    UwReadPath *r = R(x);
    if (Started(x)) {
        NTSTATUS status = UwCreateWorker(&r->Worker, PrepareReading, ReadThread);
        if (!NT_SUCCESS(status))
            return status;
    }
    if (!irp)
        return STATUS_SUCCESS;
    return UwQueueRequest(&r->Lock, &r->Queue, irp, CancelRead, NULL, &r->NewReadIrp);
}

NTSTATUS UwStopReadThread(UwDeviceExtension *x) { return UwStopWorker(&R(x)->Worker, CancelQueue); }

void UwPurgeReads(UwDeviceExtension *x) { UwPurgeWorker(&R(x)->Worker, CancelQueue); }

void UwPauseReading(UwDeviceExtension *x, int pause)
{
    UwReadPath *r = R(x);
    if (!UwSignalPause(&r->Worker, &r->L2Thread, pause, 1))
        return;
    UwWaitPauseAck(&r->Worker);
    /* The acknowledgement means the L2 thread has got its transfers back, so the entries can be
       marked free. */
    if (pause)
        UwResetReadBuffers(x);
}

NTSTATUS UwDispatchRead(DEVICE_OBJECT *device, IRP *irp)
{
    NTSTATUS status;
    UwDeviceExtension *x = UwAdmitRequest(device, irp, &status);
    if (!x)
        return status;
    InterlockedIncrement(&x->ReadIrps);
    if (!UwLoad(&x->Opened) && !Started(x))
        status = STATUS_DELETE_PENDING;
    else if (UwLoad(&R(x)->Stopping))
        status = STATUS_CANCELLED;
    else
        status = UwStartReadThread(x, irp);
    /* A pending IRP may already have been completed by another thread, so it is not touched again
       and the local status is returned. */
    if (status != STATUS_PENDING)
        UwCompleteRequestNow(&R(x)->Worker, irp, status);
    return status;
}

/* Bypasses the ring and adds no Ethernet header, so data must be the complete frame. Without a
   queued request the packet is dropped and the call still succeeds. */
NTSTATUS UwLoopbackPacket(DEVICE_OBJECT *device, const UCHAR *data, ULONG length)
{
    UwDeviceExtension *x = UwExt(device);
    UwReadPath *r = R(x);
    KIRQL irql;
    KeAcquireSpinLock(&r->Lock, &irql);
    IRP *irp = FirstRead(r, 1);
    if (irp) {
        ULONG capacity;
        UCHAR *target = Target(irp, &capacity);
        if (!target) {
            FinishRead(x, irp, STATUS_NO_MEMORY, 0);
        } else if (capacity < length) {
            FinishRead(x, irp, STATUS_BUFFER_TOO_SMALL, 0);
        } else {
            memcpy(target, data, length);
            FinishRead(x, irp, STATUS_SUCCESS, length);
        }
    }
    KeReleaseSpinLock(&r->Lock, irql);
    return STATUS_SUCCESS;
}

void UwSetEthernetHeader(DEVICE_OBJECT *device)
{
    UwDeviceExtension *x = UwExt(device);
    AdapterContext *a = x->Adapter;
    UwReadPath *r = R(x);
    KIRQL irql;
    /* Keeps CopyInto from using a half-written template or a header flag that does not match it. */
    KeAcquireSpinLock(&r->Lock, &irql);
    r->AddEthernetHeader = a->RawIpMode;
    memcpy(r->Template, a->CurrentAddress, 6);
    memcpy(r->Template + 6, a->GatewayAddress, 6);
    /* the IPv6 client and the driver's own client set these from their threads */
    int ipv6 = MP_GET(a->Ipv4Address) == 0 && MP_GET(a->Ipv6Active);
    r->Template[12] = ipv6 ? 0x86 : 0x08;
    r->Template[13] = ipv6 ? 0xDD : 0x00;
    KeReleaseSpinLock(&r->Lock, irql);
}

void UwDataRates(UwDeviceExtension *x, ULONG downlink, ULONG uplink)
{
    if (downlink && UwLoad(&x->ReadingOn))
        UwPauseReading(x, 0);
    UwUplink(x, uplink != 0);
}
