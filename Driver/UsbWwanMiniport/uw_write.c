/* The bulk write path of the USB function layer (uw_write.h). */
#include "uw_device.h"

#include <string.h>

static UwWritePath *W(UwDeviceExtension *x) { return &x->Write; }

static BOOLEAN Started(UwDeviceExtension *x) { return (UwLoad(&x->State) & UW_STARTED) == UW_STARTED; }

/* Markers in DriverContext[3] of a write request: waiting in the queue, or held by a drain for
 * sending again. Anything else: carried by a slot or finished. */
#define QUEUED(x) ((void *)&(x)->Write.Queue)
#define HELD(x) ((void *)&(x)->Write.InFlightRecords)

static void FinishWrite(UwDeviceExtension *x, IRP *irp, NTSTATUS status, ULONG_PTR information)
{
    UwFinishRequest(&W(x)->Worker, irp, status, information);
}

void UwDrainWriteDone(UwDeviceExtension *x) { UwCompleteFinished(&W(x)->Worker); }

/* Whoever clears the cancel routine completes the request; a request carried by a slot in use is
 * handed to the write thread, which cancels that slot's transfer. */
static void CancelWrite(DEVICE_OBJECT *device, IRP *irp)
{
    IoReleaseCancelSpinLock(irp->CancelIrql);
    UwDeviceExtension *x = UwExt(device);
    UwWritePath *w = W(x);
    KIRQL irql;
    KeAcquireSpinLock(&w->Lock, &irql);
    void *marker = irp->Tail.Overlay.DriverContext[3];
    if (marker == QUEUED(x) || marker == HELD(x)) {
        RemoveEntryList(&irp->Tail.Overlay.ListEntry);
        irp->Tail.Overlay.DriverContext[3] = NULL;
        KeReleaseSpinLock(&w->Lock, irql);
        FinishWrite(x, irp, STATUS_CANCELLED, 0);
        return;
    }
    for (LIST_ENTRY *e = w->InUse.Flink; e != &w->InUse; e = e->Flink) {
        UwWriteSlot *slot = CONTAINING_RECORD(e, UwWriteSlot, Link);
        if (slot->WriteIrp != irp)
            continue;
        for (int i = 0; i < UW_WRITE_RECORDS; ++i)
            if (w->CancelRequests[i] < 0) {
                w->CancelRequests[i] = (LONG)slot->Index;
                break;
            }
        IoSetCancelRoutine(irp, CancelWrite);
        KeReleaseSpinLock(&w->Lock, irql);
        KeSetEvent(&w->CancelRequested, 0, FALSE);
        return;
    }
    KeReleaseSpinLock(&w->Lock, irql);
    FinishWrite(x, irp, STATUS_CANCELLED, 0);
}

/* Under the write lock: the first queued request, taken off the queue (its cancel routine stays). */
static IRP *TakeQueued(UwDeviceExtension *x)
{
    if (IsListEmpty(&W(x)->Queue))
        return NULL;
    IRP *irp = CONTAINING_RECORD(RemoveHeadList(&W(x)->Queue), IRP, Tail.Overlay.ListEntry);
    irp->Tail.Overlay.DriverContext[3] = NULL;
    return irp;
}

static void CancelQueue(UwDeviceExtension *x)
{
    for (;;) {
        KIRQL irql;
        KeAcquireSpinLock(&W(x)->Lock, &irql);
        IRP *irp = TakeQueued(x);
        KeReleaseSpinLock(&W(x)->Lock, irql);
        if (!irp)
            return;
        if (IoSetCancelRoutine(irp, NULL))
            FinishWrite(x, irp, STATUS_CANCELLED, 0);
    }
}

static ULONG WriteLength(IRP *irp)
{
    if (!irp->MdlAddress)
        return IoGetCurrentIrpStackLocation(irp)->Parameters.Write.Length;
    ULONG total = 0;
    for (MDL *m = irp->MdlAddress; m; m = m->Next)
        total += MmGetMdlByteCount(m);
    return total;
}

static NTSTATUS SlotDone(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    (void)irp;
    UwWriteSlot *slot = context;
    UwWritePath *w = W(slot->Extension);
    UwRestartIdleTimer(slot->Extension, UW_BUSY_WRITE, FALSE);
    KIRQL irql;
    KeAcquireSpinLock(&w->Lock, &irql);
    RemoveEntryList(&slot->Link);
    UwStore(&slot->State, 2);
    InterlockedDecrement(&w->InUseCount);
    InsertTailList(&w->CompletedSlots, &slot->Link);
    KeReleaseSpinLock(&w->Lock, irql);
    KeSetEvent(&w->SlotDone, 0, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

static void StartTransfers(UwDeviceExtension *x)
{
    UwWritePath *w = W(x);
    static UCHAR zero;
    while (!UwLoad(&w->Disabled) && UwLoad(&w->UplinkOn) && Started(x) && !UwLoad(&w->Worker.Thread.Stopping)) {
        KIRQL irql;
        KeAcquireSpinLock(&w->Lock, &irql);
        if ((IsListEmpty(&w->Queue) && !w->ZeroLengthPending) || IsListEmpty(&w->FreeSlots)
            || IsListEmpty(&w->FreeRecords)) {
            KeReleaseSpinLock(&w->Lock, irql);
            return;
        }
        UwWriteSlot *slot = CONTAINING_RECORD(RemoveHeadList(&w->FreeSlots), UwWriteSlot, Link);
        UwTransferRecord *record = CONTAINING_RECORD(RemoveHeadList(&w->FreeRecords), UwTransferRecord, Link);
        IRP *irp = NULL;
        UCHAR *data = &zero;
        ULONG length = 0, sent = 0;
        if (w->ZeroLengthPending) {
            w->ZeroLengthPending = 0;
        } else {
            irp = TakeQueued(x);
            ULONG total = WriteLength(irp);
            data = irp->MdlAddress ? MmGetSystemAddressForMdlSafe(irp->MdlAddress, HighPagePriority)
                                   : irp->AssociatedIrp.SystemBuffer;
            sent = irp->IoStatus.Information <= total ? (ULONG)irp->IoStatus.Information : 0;
            length = total - sent;
            data += sent;
        }
        slot->WriteIrp = irp;
        slot->Length = length;
        slot->SentBefore = sent;
        slot->Record = record;
        record->WriteIrp = irp;
        record->Length = length + sent;
        record->Slot = slot;
        record->Done = 0;
        InsertTailList(&w->InFlightRecords, &record->Link);
        InsertTailList(&w->InUse, &slot->Link);
        InterlockedIncrement(&w->InUseCount);
        UwStore(&slot->State, 1);
        if (length && x->BulkOutPacketSize && length % x->BulkOutPacketSize == 0)
            w->ZeroLengthPending = 1;
        UwBuildBulkTransfer(x, slot->Irp, &slot->Urb, x->BulkOutIndex, 0, data, length, SlotDone, slot);
        UwStore(&w->InFlight, 1);
        InterlockedIncrement(&w->Transfers);
        KeReleaseSpinLock(&w->Lock, irql);
        IoAcquireRemoveLock(&x->RemoveLock, slot->Irp);
        IoCallDriver(x->LowerDevice, slot->Irp);
    }
}

/* Cancels the transfers in flight (the slots' own requests); TRUE when any was. */
static BOOLEAN CancelInFlight(UwDeviceExtension *x)
{
    UwWritePath *w = W(x);
    IRP *irps[UW_MAX_WRITE_SLOTS];
    int n = 0;
    KIRQL irql;
    KeAcquireSpinLock(&w->Lock, &irql);
    for (LIST_ENTRY *e = w->InUse.Flink; e != &w->InUse && n < UW_MAX_WRITE_SLOTS; e = e->Flink)
        irps[n++] = CONTAINING_RECORD(e, UwWriteSlot, Link)->Irp;
    KeReleaseSpinLock(&w->Lock, irql);
    for (int i = 0; i < n; ++i)
        IoCancelIrp(irps[i]);
    return n > 0;
}

static void CompleteWrite(UwDeviceExtension *x, IRP *irp, NTSTATUS status, ULONG moved)
{
    UwWritePath *w = W(x);
    if (!NT_SUCCESS(status) && status != STATUS_CANCELLED) {
        if (++w->Failures > (LONG)x->Config.NumOfRetriesOnError && !x->Config.ContinueOnDataError) {
            UwStore(&w->Disabled, 1);
            __atomic_and_fetch(&x->State, ~(LONG)UW_STATE_CONFIGURED, __ATOMIC_SEQ_CST);
            w->Failures = (LONG)x->Config.NumOfRetriesOnError;
        }
    } else {
        w->Failures = 0;
    }
    if (IoSetCancelRoutine(irp, NULL))
        FinishWrite(x, irp, status, irp->IoStatus.Information + moved);
}

/* After an uplink-off drain: the requests of the transfers that failed go back to the head of
 * the queue in their order. Under the write lock. */
static void Requeue(UwDeviceExtension *x)
{
    UwWritePath *w = W(x);
    LIST_ENTRY *first = w->InFlightRecords.Flink;
    if (first != &w->InFlightRecords) {
        UwTransferRecord *r = CONTAINING_RECORD(first, UwTransferRecord, Link);
        w->ZeroLengthPending = r->WriteIrp == NULL ? 1 : r->WriteIrp->IoStatus.Information ? 0 : w->ZeroLengthPending;
    }
    while (!IsListEmpty(&w->InFlightRecords)) {
        UwTransferRecord *r = CONTAINING_RECORD(RemoveTailList(&w->InFlightRecords), UwTransferRecord, Link);
        IRP *irp = r->WriteIrp;
        if (irp && irp->Tail.Overlay.DriverContext[3] == HELD(x)) {
            RemoveEntryList(&irp->Tail.Overlay.ListEntry);
            InsertHeadList(&w->Queue, &irp->Tail.Overlay.ListEntry);
            irp->Tail.Overlay.DriverContext[3] = QUEUED(x);
        }
        InsertTailList(&w->FreeRecords, &r->Link);
    }
}

static void HandleCompletedSlots(UwDeviceExtension *x)
{
    UwWritePath *w = W(x);
    LIST_ENTRY *link;
    while ((link = ExInterlockedRemoveHeadList(&w->CompletedSlots, &w->Lock)) != NULL) {
        UwWriteSlot *slot = CONTAINING_RECORD(link, UwWriteSlot, Link);
        IoReleaseRemoveLock(&x->RemoveLock, slot->Irp);
        NTSTATUS status = slot->Irp->IoStatus.Status;
        ULONG moved = slot->Urb.u.UrbBulkOrInterruptTransfer.TransferBufferLength;
        if (moved > slot->Length || !NT_SUCCESS(status))
            moved = !NT_SUCCESS(status) && moved < slot->Length ? moved : NT_SUCCESS(status) ? slot->Length : 0;
        if (!NT_SUCCESS(status)) {
            if ((status == STATUS_DEVICE_DATA_ERROR || status == STATUS_DEVICE_NOT_READY
                    || status == STATUS_UNSUCCESSFUL)
                && Started(x)) {
                UwResetBulkOutPipe(x->UwDevice, 0);
                UwSleep(x, 5);
            }
            if (!Started(x))
                status = STATUS_CANCELLED;
        }
        IRP *irp = slot->WriteIrp;
        UwTransferRecord *record = slot->Record;
        int complete = 0, drained = 0;
        KIRQL irql;
        KeAcquireSpinLock(&w->Lock, &irql);
        if (UwLoad(&w->Draining)) {
            record->Done = 1;
            if (NT_SUCCESS(status)) {
                RemoveEntryList(&record->Link);
                InsertTailList(&w->FreeRecords, &record->Link);
                complete = irp != NULL;
            } else if (irp) {
                irp->IoStatus.Information += moved; /* sent again from where it stopped */
                InitializeListHead(&irp->Tail.Overlay.ListEntry);
                irp->Tail.Overlay.DriverContext[3] = HELD(x);
            }
            int allDone = 1;
            for (LIST_ENTRY *e = w->InFlightRecords.Flink; e != &w->InFlightRecords; e = e->Flink)
                allDone &= CONTAINING_RECORD(e, UwTransferRecord, Link)->Done;
            if (allDone) {
                Requeue(x);
                UwStore(&w->Draining, 0);
                drained = 1;
            }
        } else {
            RemoveEntryList(&record->Link);
            InsertTailList(&w->FreeRecords, &record->Link);
            complete = irp != NULL;
        }
        slot->WriteIrp = NULL;
        slot->Record = NULL;
        UwStore(&slot->State, 0);
        InsertTailList(&w->FreeSlots, &slot->Link);
        if (IsListEmpty(&w->InUse))
            UwStore(&w->InFlight, 0);
        KeReleaseSpinLock(&w->Lock, irql);
        if (complete)
            CompleteWrite(x, irp, NT_SUCCESS(status) ? STATUS_SUCCESS : status, moved);
        if (drained)
            KeSetEvent(&w->Drained, 0, FALSE);
    }
}

static void HandleCancelRequests(UwDeviceExtension *x)
{
    UwWritePath *w = W(x);
    IRP *irps[UW_WRITE_RECORDS];
    int n = 0;
    KIRQL irql;
    KeAcquireSpinLock(&w->Lock, &irql);
    for (int i = 0; i < UW_WRITE_RECORDS; ++i) {
        LONG index = w->CancelRequests[i];
        if (index < 0)
            continue;
        w->CancelRequests[i] = -1;
        if ((ULONG)index < w->SlotCount && UwLoad(&w->Slots[index].State) == 1)
            irps[n++] = w->Slots[index].Irp;
    }
    KeReleaseSpinLock(&w->Lock, irql);
    for (int i = 0; i < n; ++i)
        IoCancelIrp(irps[i]);
}

static LONG ResumeState(UwDeviceExtension *x)
{
    return UwLoad(&x->Removed) ? 1 : UwLoad(&x->DevicePowerState) > 1 ? 1 : 0;
}

static void WriteThread(void *context)
{
    UwDeviceExtension *x = context;
    UwWritePath *w = W(x);
    KeSetPriorityThread(KeGetCurrentThread(), 31);
    UwThread *self = &w->Worker.Thread;
    void *objects[9] = {&self->Stop, &w->CancelRequested, &w->Worker.Kick, &w->Worker.Purge, &w->Worker.Pause,
        &w->Worker.Resume, &w->UplinkOnEvent, &w->UplinkOffEvent, &w->SlotDone};
    KWAIT_BLOCK blocks[9];
    KeSetEvent(&self->Started, 0, FALSE);
    int stopping = 0, pausing = 0, purging = 0;
    for (;;) {
        if (!stopping)
            StartTransfers(x);
        if (!Started(x))
            CancelQueue(x);
        NTSTATUS woke = KeWaitForMultipleObjects(9, objects, WaitAny, Executive, KernelMode, FALSE, NULL, blocks);
        switch (woke) {
        case 0:
            stopping = 1;
            UwStore(&w->Disabled, 1);
            break;
        case 1:
            HandleCancelRequests(x);
            break;
        case 3:
            purging = 1;
            break;
        case 4:
            UwStore(&w->Disabled, 1);
            pausing = 1;
            break;
        case 5:
            UwStore(&w->Disabled, ResumeState(x));
            break;
        case 6:
            UwStore(&w->Disabled, ResumeState(x));
            UwStore(&w->UplinkOn, 1);
            break;
        case 7: {
            UwStore(&w->Disabled, 1);
            UwStore(&w->UplinkOn, 0);
            UCHAR speed = x->SpeedBits;
            if (speed == 3 || speed == 5 || speed == 7 || UwLoad(&w->InUseCount) == 0) {
                KeSetEvent(&w->Drained, 0, FALSE);
            } else {
                UwStore(&w->Draining, 1);
                UwAbortPipe(x->UwDevice, x->BulkOutIndex, x->DataInterface);
            }
            break;
        }
        case 8:
            HandleCompletedSlots(x);
            break;
        default:
            break;
        }
        if (stopping || pausing || purging) {
            if (CancelInFlight(x))
                continue; /* each transfer that comes back wakes the thread again */
            if (purging) {
                purging = 0;
                CancelQueue(x);
                KeSetEvent(&w->Worker.PurgeDone, 0, FALSE);
            }
            if (pausing) {
                pausing = 0;
                KeSetEvent(&w->Worker.PauseAck, 0, FALSE);
            }
            if (stopping)
                break;
        }
    }
    HandleCompletedSlots(x);
    CancelQueue(x);
    KeSetEvent(&self->Ended, 0, FALSE);
    PsTerminateSystemThread(STATUS_SUCCESS);
}

/* ---- entry points ---------------------------------------------------------------------------------------- */

void UwInitializeWritePath(UwDeviceExtension *x)
{
    UwWritePath *w = W(x);
    KeInitializeSpinLock(&w->Lock);
    LIST_ENTRY *lists[] = {
        &w->Queue, &w->FreeSlots, &w->InUse, &w->CompletedSlots, &w->FreeRecords, &w->InFlightRecords};
    for (size_t i = 0; i < sizeof lists / sizeof lists[0]; ++i)
        InitializeListHead(lists[i]);
    for (int i = 0; i < UW_WRITE_RECORDS; ++i) {
        InsertTailList(&w->FreeRecords, &w->Records[i].Link);
        w->CancelRequests[i] = -1;
    }
    UwInitializeWorker(&w->Worker, x, &x->WriteDoneEvent, &x->WriteIrps);
    KEVENT *sync[] = {&w->CancelRequested, &w->UplinkOnEvent, &w->UplinkOffEvent, &w->SlotDone};
    for (size_t i = 0; i < sizeof sync / sizeof sync[0]; ++i)
        KeInitializeEvent(sync[i], SynchronizationEvent, FALSE);
    KeInitializeEvent(&w->Drained, NotificationEvent, FALSE);
    w->UplinkOn = 1;
}

NTSTATUS UwAllocateWriteSlots(UwDeviceExtension *x)
{
    UwWritePath *w = W(x);
    if (w->Slots)
        return STATUS_SUCCESS;
    ULONG n = x->QosMode >= 3 ? UW_MAX_WRITE_SLOTS : 4;
    w->Slots = ExAllocatePoolWithTag(NonPagedPool, n * sizeof *w->Slots, UW_TAG);
    if (!w->Slots)
        return STATUS_NO_MEMORY;
    memset(w->Slots, 0, n * sizeof *w->Slots);
    ULONG made = 0;
    for (; made < n; ++made) {
        UwWriteSlot *s = &w->Slots[made];
        s->Irp = IoAllocateIrp((char)(x->LowerDevice->StackSize + 1), FALSE);
        if (!s->Irp)
            break;
        s->Index = made;
        s->Extension = x;
        InsertTailList(&w->FreeSlots, &s->Link);
    }
    if (made == 0) {
        ExFreePoolWithTag(w->Slots, UW_TAG);
        w->Slots = NULL;
        return STATUS_NO_MEMORY;
    }
    w->SlotCount = made;
    return STATUS_SUCCESS;
}

void UwFreeWriteSlots(UwDeviceExtension *x)
{
    UwWritePath *w = W(x);
    for (ULONG i = 0; w->Slots && i < w->SlotCount; ++i)
        IoFreeIrp(w->Slots[i].Irp);
    ExFreePoolWithTag(w->Slots, UW_TAG);
    w->Slots = NULL;
    w->SlotCount = 0;
    InitializeListHead(&w->FreeSlots);
}

NTSTATUS UwStartWriteThread(UwDeviceExtension *x, IRP *irp, int fromDispatch)
{
    (void)fromDispatch;
    UwWritePath *w = W(x);
    if (!Started(x))
        return STATUS_DELETE_PENDING;
    NTSTATUS status = UwCreateWorker(&w->Worker, UwAllocateWriteSlots, WriteThread);
    if (!NT_SUCCESS(status))
        return status;
    if (!irp)
        return STATUS_SUCCESS;
    /* before it is queued, so that its completion clears the busy bit; a suspended device is
     * woken and the write goes out after D0 */
    UwCheckActivity(x, NULL, UW_BUSY_WRITE);
    return UwQueueRequest(&w->Lock, &w->Queue, irp, CancelWrite, QUEUED(x), &w->Worker.Kick);
}

NTSTATUS UwStopWriteThread(UwDeviceExtension *x) { return UwStopWorker(&W(x)->Worker, CancelQueue); }

void UwPauseWriting(UwDeviceExtension *x, int pause)
{
    /* only a pause is waited for (by the power policy) */
    UwSignalPause(&W(x)->Worker, &W(x)->Worker.Thread, pause, pause);
}

void UwPurgeWrites(UwDeviceExtension *x) { UwPurgeWorker(&W(x)->Worker, CancelQueue); }

void UwUplink(UwDeviceExtension *x, int on)
{
    UwWritePath *w = W(x);
    if (!w->Worker.Thread.Object) {
        UwStore(&w->UplinkOn, on ? 1 : 0);
        return;
    }
    if (!on)
        KeClearEvent(&w->Drained);
    KeSetEvent(on ? &w->UplinkOnEvent : &w->UplinkOffEvent, 0, FALSE);
}

NTSTATUS UwDispatchWrite(DEVICE_OBJECT *device, IRP *irp)
{
    NTSTATUS status;
    UwDeviceExtension *x = UwAdmitRequest(device, irp, &status);
    if (!x)
        return status;
    InterlockedIncrement(&x->WriteIrps);
    ULONG length = WriteLength(irp);
    BOOLEAN opened = UwLoad(&x->Opened) != 0;
    if (!Started(x)) {
        /* opened but not started (stopping, failed): the data cannot go anywhere, and saying it
         * went would lose it unseen */
        status = opened ? STATUS_DEVICE_NOT_READY : STATUS_DELETE_PENDING;
    } else if (!opened) {
        status = STATUS_DELETE_PENDING;
    } else if (UwLoad(&x->GeneralIrps) == 0) {
        status = STATUS_CANCELLED;
    } else if (length == 0) {
        status = STATUS_SUCCESS;
    } else if (irp->MdlAddress && irp->MdlAddress->Next) {
        status = STATUS_INVALID_PARAMETER; /* one transfer takes one run of memory */
    } else {
        status = UwStartWriteThread(x, irp, 1);
    }
    if (status != STATUS_PENDING)
        UwCompleteRequestNow(&W(x)->Worker, irp, status);
    return status;
}
