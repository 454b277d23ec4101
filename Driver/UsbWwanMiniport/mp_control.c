/* The control devices of an adapter: the control file that hands out service files, the service
 * files that carry one user-mode client's QMI service messages, the control reads that are kept
 * posted on the control channel and the routing of what they bring. */
#include "mp_adapter.h"
#include "uw_qmux.h"

#include <stdio.h>
#include <string.h>

#include "lunetra_devsock.h"

/* Indexes into a file's WriterEvents and, at the same time, the cases the writer thread switches
   on. objects[i] points at WriterEvents[i], so a wake with STATUS_WAIT_0 + 3 is W_NEW_WRITE; a new
   value has to keep both uses in step. */
enum
{
    W_DONE,
    W_CANCEL_CURRENT,
    W_COMPLETE_QUEUED,
    /* Has no case in the switch: waking the thread is enough, because the top of its loop looks at
       WriteQueue. */
    W_NEW_WRITE,
    W_TERMINATE,
    /* Cancels the queued writes and the send in flight once, and the thread carries on afterwards. */
    W_PURGE,
    /* Latches WriterStopped, so queued writes are cancelled from then on, but the thread stays
       until W_TERMINATE. */
    W_STOP
};

/* A buffer for one control read. It moves from ControlFree to ControlPosted to ControlReceived and
   back under ControlLock, and is on no list while MPRouteControlMessages works on it. The read's
   SystemBuffer is Message, which is how ControlReadDone finds its way back to the record. */
typedef struct MpControlBuffer
{
    LIST_ENTRY Link;
    /* Status and Bytes are filled in when the read completes, but not for a cancelled read, whose
       buffer goes straight back to ControlFree. */
    NTSTATUS Status;
    ULONG Bytes;
    UCHAR Message[1];
} MpControlBuffer;

/* One received service message waiting in RxQueue, without its QMUX header. It is allocated at the
   offset of Data plus Length, so the one-byte array is only a starting point. */
typedef struct MpRxEntry
{
    LIST_ENTRY Link;
    ULONG Length;
    UCHAR Data[1];
} MpRxEntry;

/* The saved IRQL stays with each holder: the shared field would be written before the lock is held. */
static KIRQL GlobalLock(void)
{
    KIRQL irql;
    /* Innermost of the locks: a cancel routine enters with the cancel lock held and then takes
       this one through FindByDevice. Taking the cancel lock or LockFile while holding it could
       therefore deadlock. */
    KeAcquireSpinLock(&g_mp.GlobalLock->Lock, &irql);
    return irql;
}
static void GlobalUnlock(KIRQL irql) { KeReleaseSpinLock(&g_mp.GlobalLock->Lock, irql); }

/* Completes the request and hands the status back, so a dispatch routine can return it in the same
   statement. The request no longer belongs to the caller afterwards. */
static NTSTATUS Finish(IRP *irp, NTSTATUS status, ULONG_PTR information)
{
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

/* Takes both locks a queue change needs; the cancel lock first, as the cancel routines hold it. */
static KIRQL LockFile(ClientFile *file)
{
    KIRQL irql;
    IoAcquireCancelSpinLock(&irql);
    /* The cancel lock has already raised the IRQL to DISPATCH_LEVEL, which the DPC-level variant
       relies on. The IRQL to return to is the one saved by the cancel lock. */
    KeAcquireSpinLockAtDpcLevel(&file->FileLock);
    return irql;
}

/* Releases in the reverse order, so the IRQL drops only when both locks are free. */
static void UnlockFile(ClientFile *file, KIRQL irql)
{
    KeReleaseSpinLockFromDpcLevel(&file->FileLock);
    IoReleaseCancelSpinLock(irql);
}

/* Finds the file a request was sent to, or NULL. It takes no reference: an open file is kept by
   its open count, which MPDeregisterControlDevices waits on before it unlists and releases the
   file. */
static ClientFile *FindByDevice(DEVICE_OBJECT *device)
{
    ClientFile *found = NULL;
    KIRQL held = GlobalLock();
    for (LIST_ENTRY *e = g_mp.ClientFiles.Flink; e != &g_mp.ClientFiles; e = e->Flink) {
        ClientFile *f = CONTAINING_RECORD(e, ClientFile, Link);
        if (device && f->DeviceObject == device) { /* the driver's own files have none */
            found = f;
            break;
        }
    }
    GlobalUnlock(held);
    return found;
}

/* With the file locked: a request whose cancel routine could be taken back moves to the
 * completed list with its result. 0 when the cancel routine already has it. */
static int MoveToCompleted(ClientFile *file, IRP *irp, NTSTATUS status, ULONG_PTR information)
{
    /* NULL means the cancel routine has been taken off to run. That routine unlinks the request
       and completes it, so touching the entry here as well would unlink it twice. */
    if (!IoSetCancelRoutine(irp, NULL))
        return 0;
    /* Also works for a parked notify request, whose entry is linked to itself. */
    RemoveEntryList(&irp->Tail.Overlay.ListEntry);
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    InsertTailList(&file->CompletedRequests, &irp->Tail.Overlay.ListEntry);
    return 1;
}

/* Completes what MoveToCompleted and the cancel routines have collected. The list is emptied into
   a private one under the locks and completed after they are dropped, because completion can run
   other code that needs those locks. Two callers at once are fine, as a request ends up on just
   one private list. */
static void CompleteQueued(ClientFile *file)
{
    LIST_ENTRY done;
    InitializeListHead(&done);
    KIRQL irql = LockFile(file);
    while (!IsListEmpty(&file->CompletedRequests))
        InsertTailList(&done, RemoveHeadList(&file->CompletedRequests));
    UnlockFile(file, irql);
    while (!IsListEmpty(&done)) {
        IRP *irp = CONTAINING_RECORD(RemoveHeadList(&done), IRP, Tail.Overlay.ListEntry);
        InitializeListHead(&irp->Tail.Overlay.ListEntry);
        IoCompleteRequest(irp, IO_NO_INCREMENT);
    }
}

/* Needs the file locked. It moves the list's requests to CompletedRequests as cancelled, and a
   later CompleteQueued finishes them. A request whose cancel routine is already running stays on
   the list for that routine. */
static void CancelList(ClientFile *file, LIST_ENTRY *list)
{
    for (LIST_ENTRY *e = list->Flink; e != list;) {
        IRP *irp = CONTAINING_RECORD(e, IRP, Tail.Overlay.ListEntry);
        /* Step on before the move: MoveToCompleted relinks this entry into another list, and
           following it afterwards would walk that one. */
        e = e->Flink;
        MoveToCompleted(file, irp, STATUS_CANCELLED, 0);
    }
}

/* Needs the file locked, except in MPReleaseFile, where the last reference is gone and nobody else
   can reach the queue. */
static void DropReceived(ClientFile *file)
{
    while (!IsListEmpty(&file->RxQueue))
        ExFreePoolWithTag(CONTAINING_RECORD(RemoveHeadList(&file->RxQueue), MpRxEntry, Link), MP_TAG_CLIENT);
    file->RxCount = 0;
}

/* The caller must know that the file is still alive. The callers here take the reference under the
   global lock while the file is listed. */
ClientFile *MPHoldFile(ClientFile *file)
{
    InterlockedIncrement(&file->References);
    return file;
}

/* The count starts at 1 for the place in g_mp.ClientFiles, which MPDeregisterControlDevices gives
   up after unlinking the file. If a delivery holds the file at that moment, the count goes 2, 1, 0
   and the delivery's own release frees it. */
void MPReleaseFile(ClientFile *file)
{
    if (InterlockedDecrement(&file->References) != 0)
        return;
    /* a delivery that picked the file before it was unlisted may have queued one more message */
    DropReceived(file);
    KeDestroySpinLock(&file->FileLock);
    ExFreePoolWithTag(file, MP_TAG_CLIENT);
}

/* Cancels the pending reads and queued writes, drops the received messages and completes what
 * is final. */
static void PurgeFile(ClientFile *file)
{
    KIRQL irql = LockFile(file);
    CancelList(file, &file->PendingReads);
    CancelList(file, &file->WriteQueue);
    DropReceived(file);
    UnlockFile(file, irql);
    /* Completed here and not through the writer thread, since Close and MPDeregisterControlDevices
       call this after that thread was stopped. */
    CompleteQueued(file);
}

/* ---- cancel routines --------------------------------------------------------------------------- */

static void ReadOrNotifyCancel(DEVICE_OBJECT *device, IRP *irp)
{
    ClientFile *file = FindByDevice(device);
    if (!file) {
        IoReleaseCancelSpinLock(irp->CancelIrql);
        return;
    }
    /* The cancel lock is already held on entry, so this gives the same order as LockFile.
       CancelIrql is the IRQL from before that lock. */
    KeAcquireSpinLockAtDpcLevel(&file->FileLock);
    /* Forget a cancelled notify request at once, so that CancelNotify or the removal notice can't
       pick it up and a new wait is accepted. */
    if (file->PendingNotify == irp)
        file->PendingNotify = NULL;
    /* A read leaves PendingReads here; a notify request is on no list and its self-linked entry
       makes this harmless. */
    RemoveEntryList(&irp->Tail.Overlay.ListEntry);
    irp->IoStatus.Status = STATUS_CANCELLED;
    irp->IoStatus.Information = 0;
    InsertTailList(&file->CompletedRequests, &irp->Tail.Overlay.ListEntry);
    KeReleaseSpinLockFromDpcLevel(&file->FileLock);
    IoReleaseCancelSpinLock(irp->CancelIrql);
    /* With a writer thread running, the completion is left to it. A control file has none, so its
       request is completed right here. */
    if (file->Writer.Object)
        KeSetEvent(&file->WriterEvents[W_COMPLETE_QUEUED], 0, FALSE);
    else
        CompleteQueued(file);
}

static void WriteCancel(DEVICE_OBJECT *device, IRP *irp)
{
    ClientFile *file = FindByDevice(device);
    if (!file) {
        IoReleaseCancelSpinLock(irp->CancelIrql);
        return;
    }
    KeAcquireSpinLockAtDpcLevel(&file->FileLock);
    /* A write in flight has no queue to leave: the writer thread has unlinked it and tracks it in
       CurrentWrite. It can't be completed until the layer returns the send made for it. */
    int current = file->CurrentWrite == irp && file->WriteInFlight;
    if (current) {
        /* completes when the layer gives the send back */
        IoSetCancelRoutine(irp, WriteCancel);
    } else {
        RemoveEntryList(&irp->Tail.Overlay.ListEntry);
        irp->IoStatus.Status = STATUS_CANCELLED;
        irp->IoStatus.Information = 0;
        InsertTailList(&file->CompletedRequests, &irp->Tail.Overlay.ListEntry);
    }
    KeReleaseSpinLockFromDpcLevel(&file->FileLock);
    IoReleaseCancelSpinLock(irp->CancelIrql);
    /* The writer thread finishes the job: it cancels the send for a current write, or completes
       the list for one that was still queued. */
    KeSetEvent(&file->WriterEvents[current ? W_CANCEL_CURRENT : W_COMPLETE_QUEUED], 0, FALSE);
}

/* Queues irp on list with its cancel routine; FALSE (and the request completed as cancelled)
 * when it was cancelled already. Takes the file's locks. */
static BOOLEAN Enqueue(ClientFile *file, LIST_ENTRY *list, IRP *irp, PDRIVER_CANCEL cancel, int *wasEmpty)
{
    KIRQL irql = LockFile(file);
    /* The flag is tested under the cancel lock, under which a cancel sets it and picks up the
       routine. A cancel thus either shows here or finds the routine set below; without the lock it
       could fall between the two and be lost. */
    if (irp->Cancel) {
        UnlockFile(file, irql);
        Finish(irp, STATUS_CANCELLED, 0);
        return FALSE;
    }
    /* Read before the insert, so the caller can tell the step from empty to non-empty and wake the
       writer just for that. */
    if (wasEmpty)
        *wasEmpty = IsListEmpty(list);
    IoSetCancelRoutine(irp, cancel);
    /* Must come before the unlock, because another thread may complete the request as soon as the
       locks are free. */
    IoMarkIrpPending(irp);
    InsertTailList(list, &irp->Tail.Overlay.ListEntry);
    UnlockFile(file, irql);
    return TRUE;
}

/* ---- the writer thread -------------------------------------------------------------------------- */

static NTSTATUS SendDone(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    (void)irp;
    /* Just signals: the bookkeeping is done by WriteDone in the writer thread, so this may run in
       whatever context the layer completes from. */
    KeSetEvent(&((ClientFile *)context)->WriterEvents[W_DONE], 0, FALSE);
    /* Keeps the send with the writer thread, which owns it and reuses it for the next write. */
    return STATUS_MORE_PROCESSING_REQUIRED;
}

/* The layer gave the send back: the client's write completes with its status. */
static void WriteDone(ClientFile *file, IRP *send)
{
    InterlockedExchange(&file->WriteInFlight, 0);
    NTSTATUS status = send->IoStatus.Status;
    if (NT_SUCCESS(status) || status == STATUS_CANCELLED) {
        /* The count is of failures in a row: a success clears it, and so does a cancel, which says
           nothing about the layer's health. */
        file->WriteFailures = 0;
    } else if (++file->WriteFailures > file->MaxWriteFailures) {
        InterlockedExchange(&file->WriterStopped, 1);
        file->WriteFailures = file->MaxWriteFailures;
    }
    KIRQL irql = LockFile(file);
    IRP *irp = file->CurrentWrite;
    /* Cleared under the locks together with the cancel routine, so that WriteCancel no longer
       takes this write for the current one. */
    file->CurrentWrite = NULL;
    if (irp)
        IoSetCancelRoutine(irp, NULL); /* a cancel routine that ran only asked for this */
    UnlockFile(file, irql);
    /* The client gets the length of its own message, not that of the send, which is 6 header bytes
       longer. */
    if (irp)
        Finish(irp, status, IoGetCurrentIrpStackLocation(irp)->Parameters.Write.Length);
}

/* Sends a file's queued writes one at a time. A pass of the loop either cancels the queue or, with
   nothing in flight, starts the next write, and then sleeps until one of the writer events is set.
   Since WriteInFlight allows one send at a time, a single IRP and a single staging buffer serve
   the whole life of the thread. */
static void WriterThread(void *context)
{
    ClientFile *file = context;
    AdapterContext *adapter = file->Adapter;
    DEVICE_OBJECT *layer = adapter->UsbLayer;
    /* A wait on more than three objects needs wait blocks supplied by the caller. */
    KWAIT_BLOCK *blocks = ExAllocatePoolWithTag(NonPagedPool, MP_WRITER_EVENTS * sizeof *blocks, MP_TAG_CLIENT);
    IRP *send = layer ? IoAllocateIrp((char)(layer->StackSize + 1), FALSE) : NULL;
    /* The remove lock is held for as long as the thread lives, so the adapter's removal waits for
       it. The tag 32 has to match the release at the end. */
    if (!blocks || !send || !NT_SUCCESS(IoAcquireRemoveLock(&adapter->RemoveLock, (void *)32))) {
        IoFreeIrp(send);
        ExFreePool(blocks);
        /* Both events are set on failure too, so a thread waiting for the start or the end isn't
           left hanging. */
        KeSetEvent(&file->Writer.Started, 0, FALSE);
        KeSetEvent(&file->Writer.Ended, 0, FALSE);
        PsTerminateSystemThread(STATUS_UNSUCCESSFUL);
        return;
    }
    UCHAR *staging = NULL;
    ULONG stagingSize = 0;
    int terminate = 0, purge = 0;
    void *objects[MP_WRITER_EVENTS];
    for (int i = 0; i < MP_WRITER_EVENTS; ++i)
        objects[i] = &file->WriterEvents[i];
    KeSetEvent(&file->Writer.Started, 0, FALSE);
    for (;;) {
        if (file->WriterStopped || purge || UwDeviceGone(layer)) {
            /* A purge is done once and sending resumes, whereas WriterStopped and a lost device
               bring the loop back here on later passes. */
            purge = 0;
            KIRQL irql = LockFile(file);
            CancelList(file, &file->WriteQueue);
            UnlockFile(file, irql);
            CompleteQueued(file);
            /* The one way out of the loop. W_TERMINATE also sets WriterStopped, so the next pass
               is sure to come here, and the queue is emptied before the thread ends. */
            if (terminate)
                break;
        } else if (!file->WriteInFlight) {
            KIRQL irql = LockFile(file);
            IRP *irp = NULL;
            if (!IsListEmpty(&file->WriteQueue)) {
                irp = CONTAINING_RECORD(file->WriteQueue.Flink, IRP, Tail.Overlay.ListEntry);
                RemoveEntryList(&irp->Tail.Overlay.ListEntry);
                /* Linked to itself, so a later RemoveEntryList on this request changes no list. */
                InitializeListHead(&irp->Tail.Overlay.ListEntry);
                file->CurrentWrite = irp;
            }
            UnlockFile(file, irql);
            if (irp) {
                ULONG length = IoGetCurrentIrpStackLocation(irp)->Parameters.Write.Length;
                /* The buffer grows when a longer write comes and is otherwise reused. A 20-byte
                   message needs 27 bytes here, of which 26 are sent. */
                if (length + 7 > stagingSize) {
                    ExFreePool(staging);
                    staging = ExAllocatePoolWithTag(NonPagedPool, length + 7, MP_TAG_CLIENT);
                    stagingSize = staging ? length + 7 : 0;
                }
                if (!staging) {
                    irql = LockFile(file);
                    file->CurrentWrite = NULL;
                    /* A NULL routine means WriteCancel already has the request and completes it,
                       so it must not be finished a second time. */
                    int mine = IoSetCancelRoutine(irp, NULL) != NULL;
                    UnlockFile(file, irql);
                    if (mine)
                        Finish(irp, STATUS_NO_MEMORY, 0);
                    /* Goes straight to the next write without waiting: W_NEW_WRITE is set only for
                       an empty queue, so writes already queued would otherwise sit there with no
                       wake-up. */
                    continue;
                }
                /* The 6-byte QMUX header goes in front of the client's message: type 1, the
                   length, flags, service and client ID. The length field leaves out the type byte,
                   so for a 20-byte message it is 25 while the transfer is 26 bytes. */
                staging[0] = 1;
                UwPutU16(staging + 1, (uint16_t)(length + 5));
                staging[3] = 0;
                staging[4] = file->ServiceType;
                staging[5] = file->ClientId;
                memcpy(staging + 6, irp->AssociatedIrp.SystemBuffer, length);
                /* Must come first: it resets the IRP from the last send and would wipe the buffer
                   pointer and the stack location set below. */
                IoReuseIrp(send, STATUS_SUCCESS);
                send->AssociatedIrp.SystemBuffer = staging;
                IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(send);
                next->MajorFunction = IRP_MJ_DEVICE_CONTROL;
                next->Parameters.DeviceIoControl.IoControlCode = IOCTL_UWDEV_SEND_CONTROL;
                next->Parameters.DeviceIoControl.InputBufferLength = length + 6;
                next->DeviceObject = file->DeviceObject;
                /* Asks for the callback on success, error and cancel. If one were left out, W_DONE
                   would not be set for it and WriteInFlight would block later writes. */
                IoSetCompletionRoutine(send, SendDone, file, TRUE, TRUE, TRUE);
                /* Set before the call, so that a cancel arriving while the layer has the send sees
                   it in flight and leaves the completion to WriteDone. */
                InterlockedExchange(&file->WriteInFlight, 1);
                UwCallDevice(layer, send);
            }
        }
        NTSTATUS woke =
            KeWaitForMultipleObjects(MP_WRITER_EVENTS, objects, WaitAny, Executive, KernelMode, FALSE, NULL, blocks);
        switch ((int)(woke - STATUS_WAIT_0)) {
        case W_DONE:
            WriteDone(file, send);
            break;
        case W_CANCEL_CURRENT:
            /* The send may have been dealt with before this event was seen, and then there is
               nothing to cancel. Otherwise the client's write still ends through W_DONE, with the
               status the layer gives. */
            if (file->WriteInFlight)
                IoCancelIrp(send);
            break;
        case W_COMPLETE_QUEUED:
            CompleteQueued(file);
            break;
        case W_TERMINATE:
            terminate = 1;
            InterlockedExchange(&file->WriterStopped, 1);
            /* The send has to be back before the thread goes on, as the IRP and the staging buffer
               are freed after the loop and the layer may still be using both. */
            if (file->WriteInFlight) {
                IoCancelIrp(send);
                KeWaitForSingleObject(&file->WriterEvents[W_DONE], Executive, KernelMode, FALSE, NULL);
                WriteDone(file, send);
            }
            break;
        case W_PURGE:
            if (file->WriteInFlight)
                IoCancelIrp(send);
            /* Acted on at the top of the loop. The cancelled send isn't waited for; it comes back
               through W_DONE as usual. */
            purge = 1;
            break;
        case W_STOP:
            InterlockedExchange(&file->WriterStopped, 1);
            break;
        default:
            break;
        }
    }
    IoFreeIrp(send);
    ExFreePool(blocks);
    ExFreePool(staging);
    /* The last use of file. The remove lock below is released through the local adapter pointer. */
    KeSetEvent(&file->Writer.Ended, 0, FALSE);
    IoReleaseRemoveLock(&adapter->RemoveLock, (void *)32);
    PsTerminateSystemThread(STATUS_SUCCESS);
}

static NTSTATUS StartWriter(ClientFile *file)
{
    /* The exchange lets one of two concurrent starters through. The IRQL is tested first, so a
       call refused for it doesn't leave WriterStarting set. */
    if (KeGetCurrentIrql() != PASSIVE_LEVEL || InterlockedExchange(&file->WriterStarting, 1))
        return STATUS_UNSUCCESSFUL;
    InterlockedExchange(&file->WriterStopped, 0);
    file->WriteFailures = 0;
    /* A W_TERMINATE left over from an earlier run would end the new thread at once, so the events
       are cleared before it starts. */
    for (int i = 0; i < MP_WRITER_EVENTS; ++i)
        KeClearEvent(&file->WriterEvents[i]);
    NTSTATUS status = UwStartThread(&file->Writer, WriterThread, file);
    InterlockedExchange(&file->WriterStarting, 0);
    return status;
}

static void StopWriter(ClientFile *file)
{
    if (!file->Writer.Object)
        return;
    /* The thread sleeps on its WriterEvents and not on Writer.Stop, so this event is what makes it
       leave its loop. */
    KeSetEvent(&file->WriterEvents[W_TERMINATE], 0, FALSE);
    UwStopThread(&file->Writer);
}

/* ---- reads and writes of service files ------------------------------------------------------------ */

NTSTATUS MPServiceFileWrite(DEVICE_OBJECT *device, IRP *irp)
{
    ClientFile *file = FindByDevice(device);
    if (!file || !file->Ready)
        return Finish(irp, STATUS_UNSUCCESSFUL, 0);
    ULONG length = IoGetCurrentIrpStackLocation(irp)->Parameters.Write.Length;
    if (length == 0)
        return Finish(irp, STATUS_SUCCESS, 0);
    if (!irp->AssociatedIrp.SystemBuffer)
        return Finish(irp, STATUS_INVALID_PARAMETER, 0);
    if (irp->Cancel)
        return Finish(irp, STATUS_CANCELLED, 0);
    /* A zero ClientId means that no client ID has been assigned, and a message shorter than its
       own header can't be sent. */
    if (file->Closing || file->Kind != MP_FILE_SERVICE || !file->ClientId || !file->ServiceType
        || length < UW_QMI_SDU_HEADER)
        return Finish(irp, STATUS_UNSUCCESSFUL, 0);
    int wasEmpty = 0;
    /* Enqueue has already completed the request when it returns FALSE, so it must not be touched
       again. */
    if (!Enqueue(file, &file->WriteQueue, irp, WriteCancel, &wasEmpty))
        return STATUS_CANCELLED;
    /* A queue that wasn't empty needs no event: the writer looks at it again after each finished
       send. */
    if (wasEmpty)
        KeSetEvent(&file->WriterEvents[W_NEW_WRITE], 0, FALSE);
    return STATUS_PENDING;
}

NTSTATUS MPServiceFileRead(DEVICE_OBJECT *device, IRP *irp)
{
    ClientFile *file = FindByDevice(device);
    if (!file || !file->Ready || file->Kind != MP_FILE_SERVICE || !file->ClientId)
        return Finish(irp, STATUS_UNSUCCESSFUL, 0);
    ULONG length = IoGetCurrentIrpStackLocation(irp)->Parameters.Read.Length;
    if (length == 0)
        return Finish(irp, STATUS_SUCCESS, 0);
    if (!irp->AssociatedIrp.SystemBuffer)
        return Finish(irp, STATUS_INVALID_PARAMETER, 0);
    if (file->Closing)
        return Finish(irp, STATUS_UNSUCCESSFUL, 0);
    /* Held from the look at RxQueue to the insert into PendingReads. Otherwise a message could be
       queued in between, and the read would wait although there was something to read. */
    KIRQL irql = LockFile(file);
    if (irp->Cancel) {
        UnlockFile(file, irql);
        return Finish(irp, STATUS_CANCELLED, 0);
    }
    IoMarkIrpPending(irp);
    if (!IsListEmpty(&file->RxQueue)) {
        MpRxEntry *entry = CONTAINING_RECORD(RemoveHeadList(&file->RxQueue), MpRxEntry, Link);
        /* A message that doesn't fit goes back to the head, so neither it nor the order is lost. A
           32-byte read of a 40-byte message fails, and a later read with at least 40 bytes gets it
           whole. */
        if (entry->Length > length) {
            InsertHeadList(&file->RxQueue, &entry->Link);
            UnlockFile(file, irql);
            return Finish(irp, STATUS_BUFFER_TOO_SMALL, 0);
        }
        --file->RxCount;
        UnlockFile(file, irql);
        /* The entry is unlinked and belongs to this call alone, so the copy needs no lock. */
        memcpy(irp->AssociatedIrp.SystemBuffer, entry->Data, entry->Length);
        ULONG n = entry->Length;
        ExFreePoolWithTag(entry, MP_TAG_CLIENT);
        Finish(irp, STATUS_SUCCESS, n);
        /* The request was marked pending above, so STATUS_PENDING goes back although it is already
           complete. */
        return STATUS_PENDING;
    }
    IoSetCancelRoutine(irp, ReadOrNotifyCancel);
    InsertTailList(&file->PendingReads, &irp->Tail.Overlay.ListEntry);
    UnlockFile(file, irql);
    return STATUS_PENDING;
}

/* One file's share of a received service message: the first waiting read takes it, else it is
 * kept (a client that never reads loses its oldest message at the bound). */
static void DeliverToFile(ClientFile *file, const UCHAR *sdu, ULONG length)
{
    int completed = 0, taken = 0;
    KIRQL irql = LockFile(file);
    /* Reads that are too small fail one after another until one has room. With a 50-byte message
       and waiting reads of 20 and 64 bytes, the first ends as STATUS_BUFFER_TOO_SMALL with 0 bytes
       and the second gets all 50. */
    while (!taken && !IsListEmpty(&file->PendingReads)) {
        IRP *irp = CONTAINING_RECORD(file->PendingReads.Flink, IRP, Tail.Overlay.ListEntry);
        ULONG room = IoGetCurrentIrpStackLocation(irp)->Parameters.Read.Length;
        if (room >= length)
            memcpy(irp->AssociatedIrp.SystemBuffer, sdu, length);
        /* A read that its cancel routine has claimed stays at the head of the list, so looping on
           would meet it again. The message is kept in RxQueue instead. */
        if (!MoveToCompleted(
                file, irp, room >= length ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL, room >= length ? length : 0))
            break;
        completed = 1;
        taken = room >= length;
    }
    MpRxEntry *entry = NULL;
    if (!taken) {
        entry = ExAllocatePoolWithTag(NonPagedPool, offsetof(MpRxEntry, Data) + length, MP_TAG_CLIENT);
        /* Without memory the message is lost and the file carries on. */
        if (entry) {
            entry->Length = length;
            memcpy(entry->Data, sdu, length);
            /* The oldest entry goes only once the new one is allocated, so a failed allocation
               doesn't cost a message that was already kept. The count stays at MP_RX_QUEUE_MAX. */
            if (file->RxCount >= MP_RX_QUEUE_MAX) {
                ExFreePoolWithTag(CONTAINING_RECORD(RemoveHeadList(&file->RxQueue), MpRxEntry, Link), MP_TAG_CLIENT);
                --file->RxCount;
                ++file->RxDropped;
            }
            InsertTailList(&file->RxQueue, &entry->Link);
            ++file->RxCount;
        }
    }
    UnlockFile(file, irql);
    /* The reads are completed by the writer thread, outside the locks and outside the routing of
       control messages. */
    if (completed)
        KeSetEvent(&file->WriterEvents[W_COMPLETE_QUEUED], 0, FALSE);
    if (entry)
        KeSetEvent(&file->RxEvent, 0, FALSE);
}

void MPDeliverToFiles(AdapterContext *adapter, const UCHAR *message, ULONG length)
{
    UwQmux q;
    if (length < UW_QMUX_HEADER + 3 || !UwQmuxParse(message, length, &q) || q.SduLength < 1)
        return;
    int broadcast = q.ClientId == UW_QMI_BROADCAST;
    /* The bits masked by 6 tell a QMI service message's kind: 0 is a request, 2 a response, 4 an
       indication. Only an indication makes sense for every client, so a broadcast of another kind
       is dropped. */
    if (broadcast && (q.Sdu[0] & 6) != 4)
        return;
    /* The files are collected with a reference each and served after the global lock is dropped,
       because DeliverToFile takes the cancel lock, which must come before it. */
    ClientFile *targets[MP_MAX_FILES];
    int count = 0;
    KIRQL held = GlobalLock();
    for (LIST_ENTRY *e = g_mp.ClientFiles.Flink; e != &g_mp.ClientFiles && count < MP_MAX_FILES; e = e->Flink) {
        ClientFile *f = CONTAINING_RECORD(e, ClientFile, Link);
        /* A file with no client ID takes no messages. Clearing ClientId under this lock is how
           Close and MPNotifyClientsRemoved stop deliveries. */
        if (f->Adapter != adapter || f->Kind == MP_FILE_CONTROL || f->ServiceType != q.Service || !f->ClientId)
            continue;
        if (broadcast || f->ClientId == q.ClientId)
            targets[count++] = MPHoldFile(f);
    }
    GlobalUnlock(held);
    for (int i = 0; i < count; ++i) {
        DeliverToFile(targets[i], q.Sdu, (ULONG)q.SduLength);
        MPReleaseFile(targets[i]);
    }
}

/* ---- the control channel: posted reads and routing ------------------------------------------------- */

static NTSTATUS ControlReadDone(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    AdapterContext *adapter = context;
    /* The read's own buffer: reads posted by the control thread and the main thread at once
     * need not reach the layer, nor come back, in the order they were listed. */
    MpControlBuffer *b = CONTAINING_RECORD((UCHAR *)irp->AssociatedIrp.SystemBuffer, MpControlBuffer, Message);
    KIRQL irql;
    KeAcquireSpinLock(&adapter->ControlLock, &irql);
    /* The buffer is still on ControlPosted, where it was put before the read was sent. */
    RemoveEntryList(&b->Link);
    /* A cancelled read brought nothing, so its buffer is free again and no longer counted. Other
       results, errors included, go to MPRouteControlMessages, which does both later;
       ControlReadsPosted therefore also covers buffers received but not yet routed. */
    if (irp->IoStatus.Status == STATUS_CANCELLED) {
        InsertTailList(&adapter->ControlFree, &b->Link);
        InterlockedDecrement(&adapter->ControlReadsPosted);
    } else {
        b->Status = irp->IoStatus.Status;
        b->Bytes = (ULONG)irp->IoStatus.Information;
        InsertTailList(&adapter->ControlReceived, &b->Link);
    }
    KeReleaseSpinLock(&adapter->ControlLock, irql);
    KeSetEvent(&adapter->ControlWork, 0, FALSE);
    /* From here on irp serves only as the tag the remove lock was taken with. That lock is given
       up last, since adapter is used up to this point. */
    IoFreeIrp(irp);
    IoReleaseRemoveLock(&adapter->RemoveLock, irp);
    /* The IRP has just been freed, so completion processing must stop here. */
    return STATUS_MORE_PROCESSING_REQUIRED;
}

/* Turns the buffers on ControlFree into reads at the layer until none is left, the adapter is no
   longer usable or a resource is missing. After a failure the buffer is put back for a later call
   to try again. */
void MPPostControlReads(AdapterContext *adapter)
{
    int posted = 0;
    while (MpUsable(adapter) && adapter->UsbLayer) {
        KIRQL irql;
        KeAcquireSpinLock(&adapter->ControlLock, &irql);
        MpControlBuffer *b = NULL;
        if (!IsListEmpty(&adapter->ControlFree)) {
            b = CONTAINING_RECORD(RemoveHeadList(&adapter->ControlFree), MpControlBuffer, Link);
            /* Listed and counted before the read is sent: ControlReadDone may run before
               UwCallDevice returns, and it unlinks the buffer. */
            InsertTailList(&adapter->ControlPosted, &b->Link);
            InterlockedIncrement(&adapter->ControlReadsPosted);
        }
        KeReleaseSpinLock(&adapter->ControlLock, irql);
        if (!b)
            break;
        IRP *irp = IoAllocateIrp((char)(adapter->UsbLayer->StackSize + 1), FALSE);
        if (!irp || !NT_SUCCESS(IoAcquireRemoveLock(&adapter->RemoveLock, irp))) {
            IoFreeIrp(irp);
            KeAcquireSpinLock(&adapter->ControlLock, &irql);
            RemoveEntryList(&b->Link);
            InsertTailList(&adapter->ControlFree, &b->Link);
            InterlockedDecrement(&adapter->ControlReadsPosted);
            KeReleaseSpinLock(&adapter->ControlLock, irql);
            break;
        }
        irp->AssociatedIrp.SystemBuffer = b->Message;
        IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(irp);
        next->MajorFunction = IRP_MJ_DEVICE_CONTROL;
        next->Parameters.DeviceIoControl.IoControlCode = IOCTL_UWDEV_READ_CONTROL;
        /* MPRouteControlMessages checks the received byte count against this same size, so the two
           must change together. */
        next->Parameters.DeviceIoControl.OutputBufferLength = adapter->MPCtrlReceiveSize + 20;
        IoSetCompletionRoutine(irp, ControlReadDone, adapter, TRUE, TRUE, TRUE);
        UwCallDevice(adapter->UsbLayer, irp);
        posted = 1;
    }
    if (posted)
        KeSetEvent(&adapter->ReadsPosted, 0, FALSE);
}

/* Empties ControlReceived in order of arrival. The lock is taken afresh for each buffer so that
   the handlers run without it. Used buffers go back to ControlFree and are not posted again here;
   that is up to MPPostControlReads. */
void MPRouteControlMessages(AdapterContext *adapter)
{
    for (;;) {
        KIRQL irql;
        KeAcquireSpinLock(&adapter->ControlLock, &irql);
        MpControlBuffer *b = NULL;
        if (!IsListEmpty(&adapter->ControlReceived))
            b = CONTAINING_RECORD(RemoveHeadList(&adapter->ControlReceived), MpControlBuffer, Link);
        KeReleaseSpinLock(&adapter->ControlLock, irql);
        if (!b)
            return;
        UwQmux q;
        /* A count larger than the read asked for is taken as 0, so the parser doesn't run past the
           buffer. */
        ULONG bytes = b->Bytes <= adapter->MPCtrlReceiveSize + 20 ? b->Bytes : 0;
        if (NT_SUCCESS(b->Status) && UwQmuxParse(b->Message, bytes, &q)) {
            /* Control service messages have their own handler. For other services the driver's own
               clients look first, and a message they take doesn't reach the files, except for a
               broadcast, which goes to both. */
            if (q.Service == UW_QMI_SERVICE_CTL)
                MPHandleCtlMessage(adapter, q.Sdu, (ULONG)q.SduLength);
            else if (!MPHandleDriverMessage(adapter, b->Message, bytes) || q.ClientId == UW_QMI_BROADCAST)
                MPDeliverToFiles(adapter, b->Message, bytes);
        }
        /* Only now may the buffer be reused, as the handlers above read straight from it. */
        KeAcquireSpinLock(&adapter->ControlLock, &irql);
        InsertTailList(&adapter->ControlFree, &b->Link);
        InterlockedDecrement(&adapter->ControlReadsPosted);
        KeReleaseSpinLock(&adapter->ControlLock, irql);
    }
}

/* ---- create, close, cleanup and the IOCTLs -------------------------------------------------------- */

static NTSTATUS Create(ClientFile *file)
{
    if (!file->Ready) {
        KIRQL held = GlobalLock();
        ++file->OpenCount;
        GlobalUnlock(held);
        return STATUS_SUCCESS;
    }
    KIRQL held = GlobalLock();
    /* Counted before the checks, so that MPDeregisterControlDevices waits for an open still in
       progress. The count also shows whether somebody has the file open already. */
    LONG opens = ++file->OpenCount;
    KeClearEvent(&file->OpenCountZero);
    GlobalUnlock(held);
    LONG flags = __atomic_load_n(&file->Adapter->Flags, __ATOMIC_SEQ_CST);
    NTSTATUS status = STATUS_SUCCESS;
    if (!(flags & MP_FLAG_READY) || (flags & MP_NOT_USABLE))
        status = STATUS_UNSUCCESSFUL;
    else if (file->Kind == MP_FILE_SERVICE) {
        /* A service file can be opened only after GetServiceFile has claimed it, and by one opener
           at a time. */
        if (!file->InUse)
            status = STATUS_UNSUCCESSFUL;
        else if (opens > 1)
            status = STATUS_DEVICE_BUSY;
        else {
            file->ReclaimMark = 0;
            status = StartWriter(file);
        }
    }
    held = GlobalLock();
    /* A refused open is followed by no close, so its count is taken back here. */
    if (!NT_SUCCESS(status) || status == STATUS_DEVICE_BUSY)
        --file->OpenCount;
    if (file->OpenCount == 0)
        KeSetEvent(&file->OpenCountZero, 0, FALSE);
    GlobalUnlock(held);
    return status;
}

static void CancelNotify(ClientFile *file)
{
    KIRQL irql = LockFile(file);
    IRP *notify = file->PendingNotify;
    file->PendingNotify = NULL;
    /* Not ours when its cancel routine is already running; that routine then completes the
       request. */
    int mine = notify && MoveToCompleted(file, notify, STATUS_CANCELLED, 0);
    UnlockFile(file, irql);
    if (mine)
        CompleteQueued(file);
}

/* Undoes an open. The client ID is released while the file still holds it, then cleared so
   deliveries pass the file by. Only after that is the writer stopped and the rest purged, when
   neither new messages nor the thread can refill the lists. */
static void Close(ClientFile *file)
{
    if (file->Ready && file->Kind == MP_FILE_SERVICE) {
        if (file->ClientId)
            MPCtlReleaseClientId(file->Adapter, file->ServiceType, file);
        /* MPDeliverToFiles and GetServiceFile read these two under the global lock. */
        KIRQL held = GlobalLock();
        file->InUse = 0;
        file->ClientId = 0;
        GlobalUnlock(held);
        StopWriter(file);
        PurgeFile(file);
    }
    if (file->Ready)
        CancelNotify(file);
    KIRQL held = GlobalLock();
    if (file->OpenCount > 0)
        --file->OpenCount;
    if (file->OpenCount == 0)
        KeSetEvent(&file->OpenCountZero, 0, FALSE);
    GlobalUnlock(held);
}

static NTSTATUS GetServiceFile(ClientFile *control, IRP *irp, const UCHAR *in, ULONG inLength, ULONG outLength)
{
    if (control->Kind != MP_FILE_CONTROL)
        return STATUS_UNSUCCESSFUL;
    if (inLength < 1 || !in)
        return STATUS_INVALID_PARAMETER;
    UCHAR service = in[0];
    AdapterContext *adapter = control->Adapter;
    KIRQL held = GlobalLock();
    /* A control file handles one such request at a time; a second is refused, not queued. */
    if (control->PendingServiceFileRequest) {
        GlobalUnlock(held);
        return STATUS_UNSUCCESSFUL;
    }
    control->PendingServiceFileRequest = irp;
    ClientFile *claimed = NULL;
    int seen = 0;
    for (LIST_ENTRY *e = g_mp.ClientFiles.Flink; e != &g_mp.ClientFiles && !claimed; e = e->Flink) {
        ClientFile *f = CONTAINING_RECORD(e, ClientFile, Link);
        /* The search starts behind the control file: MPRegisterControlDevices lists it first and
           its service files after it. */
        if (f == control)
            seen = 1;
        else if (seen && f->Adapter == adapter && f->Kind == MP_FILE_SERVICE && !f->InUse && !f->ClientId)
            claimed = f;
    }
    /* Claimed before the lock is dropped, so that a request running at the same time can't pick
       the same file. */
    if (claimed)
        claimed->InUse = 1;
    else
        control->PendingServiceFileRequest = NULL;
    GlobalUnlock(held);
    if (!claimed)
        return STATUS_UNSUCCESSFUL;

    NTSTATUS status = STATUS_UNSUCCESSFUL;
    ULONG_PTR information = 0;
    if (MPEnsureQmiReady(adapter, 120)) {
        MPCtlGetClientId(adapter, service, claimed);
        /* The client gets the last part of the link: for \DosDevices\Global\abc_5 that is abc_5.
           Six bytes are copied with the terminator, so the output must hold 6, and 5 is reported. */
        const char *slash = strrchr(claimed->DosName, '\\');
        const char *name = slash ? slash + 1 : claimed->DosName;
        size_t length = strlen(name);
        /* MPCtlGetClientId's result shows in ClientId, where zero means that none was assigned. */
        if (claimed->ClientId && length && length + 1 <= outLength) {
            memcpy(irp->AssociatedIrp.SystemBuffer, name, length + 1);
            information = length;
            status = STATUS_SUCCESS;
        }
    }
    held = GlobalLock();
    control->PendingServiceFileRequest = NULL;
    /* A claim that brought no client ID is given back, so a later request can use the file. */
    if (!claimed->ClientId)
        claimed->InUse = 0;
    GlobalUnlock(held);
    irp->IoStatus.Information = information;
    return status;
}

static NTSTATUS DeviceControl(ClientFile *file, IRP *irp)
{
    IO_STACK_LOCATION *l = IoGetCurrentIrpStackLocation(irp);
    ULONG code = l->Parameters.DeviceIoControl.IoControlCode;
    ULONG in = l->Parameters.DeviceIoControl.InputBufferLength;
    ULONG out = l->Parameters.DeviceIoControl.OutputBufferLength;
    UCHAR *buffer = irp->AssociatedIrp.SystemBuffer;
    AdapterContext *adapter = file->Adapter;
    if (!file->Ready)
        return Finish(irp, STATUS_UNSUCCESSFUL, 0);
    switch (code) {
    case IOCTL_UWDEV_WAIT_NOTIFY: {
        if (out < 4)
            return Finish(irp, STATUS_BUFFER_TOO_SMALL, 0);
        if (!buffer)
            return Finish(irp, STATUS_INVALID_PARAMETER, 0);
        if (file->Closing)
            return Finish(irp, STATUS_UNSUCCESSFUL, 0);
        KIRQL irql = LockFile(file);
        /* One waiter per file. A second one gets the value 2 in its output, whereas 1 is what the
           removal notice writes. */
        if (file->PendingNotify) {
            UnlockFile(file, irql);
            UwPutU32(buffer, 2);
            return Finish(irp, STATUS_UNSUCCESSFUL, 4);
        }
        if (irp->Cancel) {
            UnlockFile(file, irql);
            return Finish(irp, STATUS_CANCELLED, 0);
        }
        file->PendingNotify = irp;
        IoSetCancelRoutine(irp, ReadOrNotifyCancel);
        IoMarkIrpPending(irp);
        /* parked on the completed list's neighbour: only the removal notice or a cancel moves it */
        InitializeListHead(&irp->Tail.Overlay.ListEntry);
        UnlockFile(file, irql);
        return STATUS_PENDING;
    }
    case IOCTL_UW_GET_VERSION_INFO:
        if (in < 1 || out < 8 || !buffer || buffer[0] == 0xFF)
            return Finish(irp, STATUS_INVALID_PARAMETER, 0);
        else {
            /* Looked up before the output is written: with buffered I/O the input and output share
               one buffer, and the next line overwrites the service byte. */
            MpServiceVersion *v = &adapter->ServiceVersions[buffer[0]];
            UwPutU16(buffer, v->Major);
            UwPutU16(buffer + 2, v->Minor);
            UwPutU16(buffer + 4, v->AddendumMajor);
            UwPutU16(buffer + 6, v->AddendumMinor);
            /* The label fills what room is left after the 8 version bytes, up to 255. An output of
               100 bytes gets 92 of the label and reports 100. */
            ULONG label = out - 8 < 255 ? out - 8 : 255;
            memcpy(buffer + 8, adapter->VersionLabel, label);
            return Finish(irp, STATUS_SUCCESS, 8 + label);
        }
    case IOCTL_UW_SET_DEBUG_MASK:
        if (in < 4 || !buffer)
            return Finish(irp, STATUS_UNSUCCESSFUL, 0);
        /* On a service file the request succeeds and changes nothing. */
        if (file->Kind != MP_FILE_CONTROL)
            return Finish(irp, STATUS_SUCCESS, 0);
        else {
            /* Read before the previous value is written into the same buffer. For example,
               0x00120003 gives DebugMask 0x120000 and DebugLevel 3. */
            ULONG value = UwGetU32(buffer);
            adapter->DebugMask = value & 0xFF0000;
            adapter->DebugLevel = value & 0xF;
            ULONG previous = adapter->UwDriverDebugMask;
            adapter->UwDriverDebugMask = value;
            /* the previous value only where the caller's output has room for it */
            if (out < 4)
                return Finish(irp, STATUS_SUCCESS, 0);
            UwPutU32(buffer, previous);
            return Finish(irp, STATUS_SUCCESS, 4);
        }
    case IOCTL_UW_GET_SERVICE_FILE: {
        NTSTATUS status = GetServiceFile(file, irp, buffer, in, out);
        return Finish(irp, status, NT_SUCCESS(status) ? irp->IoStatus.Information : 0);
    }
    case IOCTL_UW_GET_CLIENT_ID:
        if (file->Kind != MP_FILE_SERVICE || out < 1 || !buffer)
            return Finish(irp, STATUS_UNSUCCESSFUL, 0);
        buffer[0] = file->ClientId;
        return Finish(irp, STATUS_SUCCESS, 1);
    case IOCTL_UW_GET_SERVICE_VERSION:
        if (in < 1 || out < 4 || !buffer || buffer[0] == 0xFF)
            return Finish(irp, STATUS_INVALID_PARAMETER, 0);
        else {
            MpServiceVersion *v = &adapter->ServiceVersions[buffer[0]];
            UwPutU16(buffer, v->Major);
            UwPutU16(buffer + 2, v->Minor);
            return Finish(irp, STATUS_SUCCESS, 4);
        }
    case IOCTL_UW_GET_MEID: {
        size_t length = 0;
        /* Stops one short of the array's size, so the scan ends even if no terminator is found. */
        while (length < sizeof adapter->Meid - 1 && adapter->Meid[length])
            ++length;
        if (!length || !buffer || out < length + 1)
            return Finish(irp, STATUS_UNSUCCESSFUL, 0);
        /* The terminator is copied as well, which is why the output needs one byte more than the
           length reported. */
        memcpy(buffer, adapter->Meid, length + 1);
        return Finish(irp, STATUS_SUCCESS, length);
    }
    default:
        return Finish(irp, STATUS_UNSUCCESSFUL, 0);
    }
}

NTSTATUS MPControlDispatch(DEVICE_OBJECT *device, IRP *irp)
{
    ClientFile *file = FindByDevice(device);
    if (!file)
        return Finish(irp, STATUS_UNSUCCESSFUL, 0);
    IO_STACK_LOCATION *l = IoGetCurrentIrpStackLocation(irp);
    /* Once removal was announced, new work is refused, but handles must still be able to close or
       the wait for OpenCountZero would not end. Reads and writes don't come through here and test
       Closing themselves. */
    if (file->Closing && l->MajorFunction != IRP_MJ_CLOSE && l->MajorFunction != IRP_MJ_CLEANUP
        && !(l->MajorFunction == IRP_MJ_DEVICE_CONTROL
            && l->Parameters.DeviceIoControl.IoControlCode == IOCTL_UW_SET_DEBUG_MASK))
        return Finish(irp, STATUS_UNSUCCESSFUL, 0);
    switch (l->MajorFunction) {
    case IRP_MJ_CREATE:
        return Finish(irp, Create(file), 0);
    case IRP_MJ_CLOSE:
        Close(file);
        return Finish(irp, STATUS_SUCCESS, 0);
    case IRP_MJ_CLEANUP:
        /* Cleanup ends what the handle's requests are waiting for. The client ID and the writer
           thread stay until the close. */
        if (file->Ready) {
            CancelNotify(file);
            if (file->Kind == MP_FILE_SERVICE)
                PurgeFile(file);
        }
        return Finish(irp, STATUS_SUCCESS, 0);
    case IRP_MJ_DEVICE_CONTROL:
        return DeviceControl(file, irp);
    default:
        return Finish(irp, STATUS_UNSUCCESSFUL, 0);
    }
}

/* ---- registration, removal ----------------------------------------------------------------------- */

static ClientFile *MPCreateClientFile(
    UCHAR kind, AdapterContext *adapter, NDIS_HANDLE handle, DEVICE_OBJECT *device, const char *dosName)
{
    ClientFile *file = ExAllocatePoolWithTag(NonPagedPool, sizeof *file, MP_TAG_CLIENT);
    if (!file)
        return NULL;
    memset(file, 0, sizeof *file);
    file->Kind = kind;
    file->Adapter = adapter;
    file->DeviceHandle = handle;
    file->DeviceObject = device;
    if (dosName)
        snprintf(file->DosName, sizeof file->DosName, "%s", dosName);
    LIST_ENTRY *lists[] = {&file->PendingReads, &file->WriteQueue, &file->RxQueue, &file->CompletedRequests};
    for (size_t i = 0; i < 4; ++i)
        InitializeListHead(lists[i]);
    KeInitializeSpinLock(&file->FileLock);
    KeInitializeEvent(&file->ClientIdEvent, SynchronizationEvent, FALSE);
    KeInitializeEvent(&file->ReleaseEvent, SynchronizationEvent, FALSE);
    KeInitializeEvent(&file->RxEvent, SynchronizationEvent, FALSE);
    /* Starts set, so that removing a file that was never opened doesn't wait. */
    KeInitializeEvent(&file->OpenCountZero, NotificationEvent, TRUE);
    /* These reset themselves when a wait takes them, so one signal is handled once. */
    for (int i = 0; i < MP_WRITER_EVENTS; ++i)
        KeInitializeEvent(&file->WriterEvents[i], SynchronizationEvent, FALSE);
    KeInitializeEvent(&file->Writer.Started, NotificationEvent, FALSE);
    KeInitializeEvent(&file->Writer.Ended, NotificationEvent, FALSE);
    KeInitializeEvent(&file->Writer.Stop, NotificationEvent, FALSE);
    file->MaxWriteFailures = 6;
    /* This reference belongs to the place in the list. */
    file->References = 1;
    /* the socket stands in the runtime folder, which only the service's own user reaches */
    file->Ready = device != NULL;
    /* Listed last, when its lists, lock and events are ready, because deliveries can find it from
       here on. */
    KIRQL held = GlobalLock();
    InsertTailList(&g_mp.ClientFiles, &file->Link);
    GlobalUnlock(held);
    return file;
}

/* A file for the driver's own use. With no device it is never Ready and FindByDevice can't return
   it; its messages are picked up with MPTakeReceived. */
ClientFile *MPCreateInternalFile(AdapterContext *adapter, UCHAR kind)
{
    return MPCreateClientFile(kind, adapter, NULL, NULL, NULL);
}

/* Returns the first queued message that fits, or 0 when the queue runs out. Unlike a client's read
   it throws away what is too long: with a capacity of 64 and messages of 80 and 30 bytes queued,
   the first is dropped and 30 is returned. */
ULONG MPTakeReceived(ClientFile *file, UCHAR *out, ULONG capacity)
{
    for (;;) {
        KIRQL irql = LockFile(file);
        MpRxEntry *entry = NULL;
        if (!IsListEmpty(&file->RxQueue)) {
            entry = CONTAINING_RECORD(RemoveHeadList(&file->RxQueue), MpRxEntry, Link);
            --file->RxCount;
        }
        UnlockFile(file, irql);
        if (!entry)
            return 0;
        const ULONG length = entry->Length;
        if (length <= capacity)
            memcpy(out, entry->Data, length);
        ExFreePoolWithTag(entry, MP_TAG_CLIENT);
        if (length <= capacity)
            return length;
    }
}

/* On success out owns an allocated buffer, which the caller has to free with RtlFreeUnicodeString. */
static int MakeName(NDIS_STRING *out, const char *text)
{
    ANSI_STRING a;
    RtlInitAnsiString(&a, text);
    return NT_SUCCESS(RtlAnsiStringToUnicodeString(out, &a, TRUE));
}

/* Registers count devices for the adapter, the first as its control file and the rest as service
   files. Opens, closes and IOCTLs share one dispatcher, while reads and writes go to their own
   routines. */
NTSTATUS MPRegisterControlDevices(NDIS_HANDLE wrapperContext, AdapterContext *adapter, ULONG count)
{
    PDRIVER_DISPATCH table[IRP_MJ_MAXIMUM_FUNCTION + 1];
    memset(table, 0, sizeof table);
    table[IRP_MJ_CREATE] = table[IRP_MJ_CLOSE] = table[IRP_MJ_DEVICE_CONTROL] = table[IRP_MJ_CLEANUP] =
        MPControlDispatch;
    table[IRP_MJ_READ] = MPServiceFileRead;
    table[IRP_MJ_WRITE] = MPServiceFileWrite;
    const char *id = adapter->NetCfgInstanceId.Buffer ? adapter->NetCfgInstanceId.Buffer : "";
    NTSTATUS last = STATUS_UNSUCCESSFUL;
    for (ULONG i = 0; i < count; ++i) {
        DEVICE_OBJECT *device = NULL;
        NDIS_HANDLE handle = NULL;
        char link[256];
        last = STATUS_UNSUCCESSFUL;
        int namesOk = 1;
        /* A name may be taken already, so the next number is tried, up to 1001 times. The number
           is kept in the adapter, so the next device goes on from there and doesn't repeat the
           ones that failed. */
        for (int attempt = 0; attempt < 1001 && !device; ++attempt) {
            LONG n = ++adapter->NextDeviceNumber;
            char deviceName[256];
            snprintf(deviceName, sizeof deviceName, "\\Device\\%s_%u", id, (unsigned)n);
            snprintf(link, sizeof link, "\\DosDevices\\Global\\%s_%u", id, (unsigned)n);
            NDIS_STRING uDevice, uLink;
            if (!MakeName(&uDevice, deviceName)) {
                namesOk = 0;
                break;
            }
            if (!MakeName(&uLink, link)) {
                /* The first name was already allocated and has to go when the second fails. */
                RtlFreeUnicodeString(&uDevice);
                namesOk = 0;
                break;
            }
            if (NdisMRegisterDevice(g_mp.Wrapper, &uDevice, &uLink, table, &device, &handle) != NDIS_STATUS_SUCCESS)
                device = NULL;
            RtlFreeUnicodeString(&uDevice);
            RtlFreeUnicodeString(&uLink);
        }
        if (!namesOk)
            break;
        if (!device)
            continue;
        /* Buffered I/O gives reads and writes the SystemBuffer that the service file routines work
           on. */
        device->Flags |= DO_BUFFERED_IO;
        /* The file takes over the device handle and gives it back in MPDeregisterControlDevices.
           Without a file it has no owner and is deregistered here. */
        if (!MPCreateClientFile(i == 0 ? MP_FILE_CONTROL : MP_FILE_SERVICE, adapter, handle, device, link)) {
            NdisMDeregisterDevice(handle);
            continue;
        }
        last = STATUS_SUCCESS;
        /* Only the control file's link is recorded; clients get the names of service files through
           GetServiceFile. */
        if (i == 0) {
            NDIS_STATUS status;
            NDIS_HANDLE configuration;
            NdisOpenConfiguration(&status, &configuration, wrapperContext);
            if (status == NDIS_STATUS_SUCCESS) {
                WriteControlFileName(configuration, link);
                NdisCloseConfiguration(configuration);
            }
        }
    }
    return last;
}

/* Removes the adapter's files, narrowed to one file or one device where only or device is given.
   The list may change while the lock is dropped, so each round searches from its head again and
   the loop ends when nothing matches. */
void MPDeregisterControlDevices(AdapterContext *adapter, ClientFile *only, DEVICE_OBJECT *device)
{
    for (;;) {
        ClientFile *file = NULL;
        KIRQL held = GlobalLock();
        for (LIST_ENTRY *e = g_mp.ClientFiles.Flink; e != &g_mp.ClientFiles; e = e->Flink) {
            ClientFile *f = CONTAINING_RECORD(e, ClientFile, Link);
            if (f->Adapter == adapter && (!only || f == only) && (!device || f->DeviceObject == device)) {
                file = f;
                break;
            }
        }
        GlobalUnlock(held);
        if (!file)
            return;
        /* Stopping and purging come before the wait, so that requests still pending are completed
           and don't keep a handle from closing. */
        StopWriter(file);
        PurgeFile(file);
        KeWaitForSingleObject(&file->OpenCountZero, Executive, KernelMode, FALSE, NULL);
        if (file->DeviceHandle)
            NdisMDeregisterDevice(file->DeviceHandle);
        held = GlobalLock();
        /* Unlisted after the last close and after the device is gone. A delivery that holds a
           reference keeps the memory valid until its own release. */
        RemoveEntryList(&file->Link);
        GlobalUnlock(held);
        MPReleaseFile(file);
    }
}

/* Tells the adapter's clients that it is going: a waiting notify request is answered and Closing
   makes new requests fail. Without release, client IDs, waiting reads and queued writes stay as
   they are; with it they are cleared or cancelled too. */
void MPNotifyClientsRemoved(AdapterContext *adapter, int release)
{
    /* the cancel routines take the global lock inside the cancel lock: collect first */
    ClientFile *files[MP_MAX_FILES];
    int count = 0;
    KIRQL held = GlobalLock();
    for (LIST_ENTRY *e = g_mp.ClientFiles.Flink; e != &g_mp.ClientFiles && count < MP_MAX_FILES; e = e->Flink) {
        ClientFile *f = CONTAINING_RECORD(e, ClientFile, Link);
        if (f->Adapter != adapter)
            continue;
        files[count++] = MPHoldFile(f);
        /* deliveries pick their files by these, under this lock */
        if (release) {
            f->InUse = 0;
            f->ClientId = 0;
        }
    }
    GlobalUnlock(held);
    for (int i = 0; i < count; ++i) {
        ClientFile *f = files[i];
        KIRQL irql = LockFile(f);
        IRP *notify = f->PendingNotify;
        f->PendingNotify = NULL;
        /* Written while the request is still ours to touch under the file's locks; the 4 bytes are
           reported by the move below. */
        if (notify && notify->AssociatedIrp.SystemBuffer)
            UwPutU32(notify->AssociatedIrp.SystemBuffer, 1);
        if (notify)
            MoveToCompleted(f, notify, STATUS_SUCCESS, 4);
        /* Set under the file's locks, together with taking the notify request away. */
        InterlockedExchange(&f->Closing, 1);
        if (release) {
            CancelList(f, &f->PendingReads);
            CancelList(f, &f->WriteQueue);
            DropReceived(f);
        }
        UnlockFile(f, irql);
        if (f->Writer.Object)
            KeSetEvent(&f->WriterEvents[W_COMPLETE_QUEUED], 0, FALSE);
        MPReleaseFile(f);
    }
}
