/* The USB function layer instance: creation, the private dispatch table, the IRP queue and its
 * dispatch thread, the PnP requests of the upper edge, open, close, cleanup and the thread
 * protocol every layer thread follows. */
#include "uw_device.h"

#include "mp_adapter.h"
#include "uw_interrupt.h"

#include <string.h>

static volatile LONG g_creating;

/* Negative due times are relative in the kernel and count units of 100 ns, so Ms(300) yields
   -3000000, which is 300 ms from now. A positive value would be read as an absolute system time. */
static LARGE_INTEGER Ms(int64_t ms)
{
    LARGE_INTEGER t;
    t.QuadPart = -ms * 10000;
    return t;
}

/* Blocks the calling thread for at least the given time, so it must not be called at
   DISPATCH_LEVEL or with a spin lock held. */
void UwSleep(UwDeviceExtension *x, ULONG milliseconds)
{
    (void)x;
    LARGE_INTEGER t = Ms(milliseconds);
    KeDelayExecutionThread(KernelMode, FALSE, &t);
}

/* ---- thread protocol ------------------------------------------------------------------------------- */

NTSTATUS UwStartThread(UwThread *t, PKSTART_ROUTINE routine, void *context)
{
    /* Both the thread creation and the wait for Started below need PASSIVE_LEVEL; at a higher IRQL
       nothing has been touched yet when the call fails. */
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        return STATUS_UNSUCCESSFUL;
    /* A repeated start of a running thread succeeds without creating a second one. */
    if (t->Handle || t->Object)
        return STATUS_SUCCESS;
    /* These are notification events, so signals from an earlier run are still set. They are
       cleared before the thread exists; clearing them afterwards could wipe out the new thread's
       own Started signal and leave the wait below hanging. */
    KeClearEvent(&t->Started);
    KeClearEvent(&t->Ended);
    KeClearEvent(&t->Stop);
    OBJECT_ATTRIBUTES attributes = {OBJ_KERNEL_HANDLE};
    HANDLE handle;
    NTSTATUS status = PsCreateSystemThread(&handle, THREAD_ALL_ACCESS, &attributes, NULL, NULL, routine, context);
    if (!NT_SUCCESS(status))
        return status;
    /* There is no timeout, so a thread routine has to set Started on each of its paths, failures
       included. UwDispatchThread does so even when it cannot allocate its wait blocks, and the
       start then still reports success. */
    KeWaitForSingleObject(&t->Started, Executive, KernelMode, FALSE, NULL);
    /* The reference keeps the thread object valid after its handle is closed. UwStopThread waits
       on this object and drops the reference. */
    void *object = NULL;
    if (NT_SUCCESS(ObReferenceObjectByHandle(handle, THREAD_ALL_ACCESS, NULL, KernelMode, &object, NULL)))
        __atomic_store_n(&t->Object, object, __ATOMIC_SEQ_CST); /* pausers look at it from other threads */
    ZwClose(handle);
    return STATUS_SUCCESS;
}

/* Returns success once the thread has terminated, or at once if none was started. A thread must
   not call this on itself, because it would wait for its own end. */
NTSTATUS UwStopThread(UwThread *t)
{
    if (KeGetCurrentIrql() != PASSIVE_LEVEL) {
        /* Waiting is not allowed at this IRQL, so the thread is merely told to stop. Object keeps
           its reference, and a later call at PASSIVE_LEVEL still has to wait and release it. */
        KeSetEvent(&t->Stop, 0, FALSE);
        return STATUS_UNSUCCESSFUL;
    }
    /* The counter elects one owner among concurrent callers: the first gets 1 and does the work, a
       second gets 2 and goes to the polling loop. Without this, two callers could both dereference
       the same object. */
    if (InterlockedIncrement(&t->Stopping) == 1) {
        if (t->Object) {
            KeSetEvent(&t->Stop, 0, FALSE);
            /* The thread object is signalled when the thread has really terminated, which is later
               than its Ended event. After this wait none of its code is running, so memory it used
               can be released. */
            KeWaitForSingleObject(t->Object, Executive, KernelMode, FALSE, NULL);
            ObDereferenceObject(t->Object);
            /* Clearing Object comes last: it releases the callers polling below and lets
               UwStartThread create a new thread. */
            __atomic_store_n(&t->Object, NULL, __ATOMIC_SEQ_CST);
        }
        InterlockedDecrement(&t->Stopping);
        return STATUS_SUCCESS;
    }
    /* This caller is not the owner. It gives its count back, then looks every 300 ms until the
       owner has cleared Object, so that it too returns only after the thread is gone. */
    InterlockedDecrement(&t->Stopping);
    while (__atomic_load_n(&t->Object, __ATOMIC_SEQ_CST)) {
        LARGE_INTEGER p = Ms(300);
        KeDelayExecutionThread(KernelMode, FALSE, &p);
    }
    return STATUS_SUCCESS;
}

/* The zeroed Object makes UwStopThread a successful no-op for a thread that was never started.
   Notification events stay set until cleared, so a Stop sent while the thread is busy is not lost. */
static void InitThread(UwThread *t)
{
    memset(t, 0, sizeof *t);
    KeInitializeEvent(&t->Started, NotificationEvent, FALSE);
    KeInitializeEvent(&t->Ended, NotificationEvent, FALSE);
    KeInitializeEvent(&t->Stop, NotificationEvent, FALSE);
}

/* ---- completion ----------------------------------------------------------------------------------- */

void UwCompleteIrp(UwDeviceExtension *x, IRP *irp, NTSTATUS status, ULONG_PTR information)
{
    /* The result must be stored before IoCompleteRequest, after which the IRP may already be
       freed. Its address is used afterwards just as the tag that matches the remove lock acquired
       in Enter. Releasing the lock and lowering GeneralIrps undo exactly what Enter took. */
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    IoReleaseRemoveLock(&x->RemoveLock, irp);
    InterlockedDecrement(&x->GeneralIrps);
}

/* Moves an IRP to the general completion list; the interrupt thread completes it. */
void UwFinishLater(UwDeviceExtension *x, IRP *irp, NTSTATUS status, ULONG_PTR information)
{
    /* The status travels inside the IRP, since UwDrainGeneral completes it without knowing why it
       was queued. */
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = information;
    KIRQL irql;
    KeAcquireSpinLock(&x->GeneralDoneLock, &irql);
    /* The link is the same ListEntry the dispatch queue uses, so an IRP must be unlinked from that
       queue before it comes here; otherwise both lists are corrupted. */
    InsertTailList(&x->GeneralDone, &irp->Tail.Overlay.ListEntry);
    KeReleaseSpinLock(&x->GeneralDoneLock, irql);
    KeSetEvent(&x->GeneralDoneEvent, 0, FALSE);
}

/* Empties the whole list in one call, which matters because GeneralDoneEvent resets itself:
   several insertions may produce a single wake-up. */
void UwDrainGeneral(UwDeviceExtension *x)
{
    for (;;) {
        KIRQL irql;
        KeAcquireSpinLock(&x->GeneralDoneLock, &irql);
        LIST_ENTRY *e = IsListEmpty(&x->GeneralDone) ? NULL : RemoveHeadList(&x->GeneralDone);
        /* The lock is dropped before completing, because completion routines run inside
           IoCompleteRequest and may send new requests or finish others that need this lock. */
        KeReleaseSpinLock(&x->GeneralDoneLock, irql);
        if (!e)
            return;
        IRP *irp = CONTAINING_RECORD(e, IRP, Tail.Overlay.ListEntry);
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        IoReleaseRemoveLock(&x->RemoveLock, irp);
        InterlockedDecrement(&x->GeneralIrps);
    }
}

/* ---- dispatch ------------------------------------------------------------------------------------- */

NTSTATUS UwCallDevice(DEVICE_OBJECT *device, IRP *irp)
{
    /* The private counterpart of IoCallDriver: it routes through the table in the extension
       instead of the driver object's. With no device there is no remove lock or count to give
       back, so the IRP is completed directly. */
    if (!device) {
        IoSetCancelRoutine(irp, NULL);
        irp->IoStatus.Status = STATUS_UNSUCCESSFUL;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return STATUS_UNSUCCESSFUL;
    }
    /* Moves to the location the caller has filled in, as IoCallDriver would. The caller must have
       prepared the next stack location, since the major function is read from it. */
    IoSetNextIrpStackLocation(irp);
    IO_STACK_LOCATION *location = IoGetCurrentIrpStackLocation(irp);
    location->DeviceObject = device;
    PDRIVER_DISPATCH entry = UwExt(device)->Dispatch[location->MajorFunction];
    /* An empty table slot ends the request here. The IRP has been completed in this case too, so
       the caller must not touch it after the return. */
    if (!entry) {
        IoSetCancelRoutine(irp, NULL);
        irp->IoStatus.Status = STATUS_NOT_IMPLEMENTED;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return STATUS_NOT_IMPLEMENTED;
    }
    return entry(device, irp);
}

/* Hands the IRP to the lower driver and gives up this layer's lock and count as soon as the call
   returns, even if the lower driver still has the request pending. The IRP is not dereferenced
   after the call; its address serves as the lock tag. */
static NTSTATUS PassDown(UwDeviceExtension *x, IRP *irp)
{
    IoCopyCurrentIrpStackLocationToNext(irp);
    NTSTATUS status = IoCallDriver(x->LowerDevice, irp);
    IoReleaseRemoveLock(&x->RemoveLock, irp);
    InterlockedDecrement(&x->GeneralIrps);
    return status;
}

static void CancelResponseQueue(UwDeviceExtension *x) { UwCancelResponseReads(x); }

static NTSTATUS PnpRequest(DEVICE_OBJECT *device, IRP *irp)
{
    UwDeviceExtension *x = UwExt(device);
    UCHAR minor = IoGetCurrentIrpStackLocation(irp)->MinorFunction;
    /* These three minor codes change the instance; the others go down the stack without taking
       PnpLock. */
    if (minor != IRP_MN_QUERY_REMOVE_DEVICE && minor != IRP_MN_SURPRISE_REMOVAL && minor != IRP_MN_REMOVE_DEVICE)
        return PassDown(x, irp);
    KeWaitForSingleObject(&x->PnpLock, Executive, KernelMode, FALSE, NULL);
    switch (minor) {
    case IRP_MN_QUERY_REMOVE_DEVICE: {
        /* Clearing and setting are separate atomic steps, so bits changed by other threads
           survive. For example 0x45 (configured, working, opened) becomes 0x40 and then 0x50,
           after which a new UwOpen is refused because the started bits are missing. */
        __atomic_and_fetch(&x->State, ~(LONG)(UW_STATE_CONFIGURED | UW_STATE_WORKING), __ATOMIC_SEQ_CST);
        __atomic_or_fetch(&x->State, UW_STATE_REMOVAL_PENDING, __ATOMIC_SEQ_CST);
        UwStore(&x->Removing, 1);
        /* The lock is released before the completion, whose routines may run arbitrary code of the
           upper drivers. */
        KeSetEvent(&x->PnpLock, 0, FALSE);
        UwCompleteIrp(x, irp, STATUS_SUCCESS, 0);
        return STATUS_SUCCESS;
    }
    case IRP_MN_SURPRISE_REMOVAL:
        __atomic_and_fetch(&x->State, ~(LONG)(UW_STATE_CONFIGURED | UW_STATE_WORKING), __ATOMIC_SEQ_CST);
        __atomic_or_fetch(&x->State, UW_STATE_REMOVAL_PENDING, __ATOMIC_SEQ_CST);
        CancelResponseQueue(x);
        UwStopReadThread(x);
        UwStopWriteThread(x);
        /* The interrupt thread is paused here and not ended; the remove request that follows stops
           it for good. */
        UwPauseInterrupt(x, TRUE);
        UwStopIdleTimer(x, 0, TRUE);
        KeWaitForSingleObject(&x->ConfigMutex, Executive, KernelMode, FALSE, NULL);
        UwStore(&x->Removing, 1);
        UwResetResponseCounter(x, UW_MAX_INTERFACES);
        KeSetEvent(&x->ConfigMutex, 0, FALSE);
        KeSetEvent(&x->PnpLock, 0, FALSE);
        UwCompleteIrp(x, irp, STATUS_SUCCESS, 0);
        return STATUS_SUCCESS;
    default: /* IRP_MN_REMOVE_DEVICE */
        /* The locks nest in the order PnpLock, ConfigMutex, CreateEvent. Other code that needs
           more than one of them has to keep this order to avoid a deadlock. */
        KeWaitForSingleObject(&x->ConfigMutex, Executive, KernelMode, FALSE, NULL);
        /* Without a configuration handle no configuration was selected, so there are no pipes to
           abort. */
        if (x->ConfigHandle) {
            UwAbortPipe(device, x->BulkOutIndex, x->DataInterface);
            UwAbortPipe(device, x->BulkInIndex, x->DataInterface);
        }
        __atomic_and_fetch(&x->State, ~(LONG)(UW_STATE_CONFIGURED | UW_STATE_WORKING), __ATOMIC_SEQ_CST);
        __atomic_or_fetch(&x->State, UW_STATE_REMOVED, __ATOMIC_SEQ_CST);
        UwStore(&x->Removed, 1);
        UwStore(&x->Removing, 1);
        /* CreateEvent is shared by all instances, so no other instance can be created while this
           one is being torn down. */
        KeWaitForSingleObject(&g_mp.CreateEvent, Executive, KernelMode, FALSE, NULL);
        UwResetResponseCounter(x, UW_MAX_INTERFACES);
        UwStopReadThread(x);
        UwStopWriteThread(x);
        UwStopInterruptThread(x);
        /* the idle timer and an idle request hold the remove lock; the thread that finishes
         * idle requests has ended */
        UwStopIdleTimer(x, 0, TRUE);
        /* The threads have ended, so nothing new is produced and nobody else empties these lists.
           They are emptied before the wait on the remove lock below, which would never return if a
           request left on them still held it. */
        UwDrainIdleCompletions(x);
        UwDrainReadDone(x);
        UwDrainWriteDone(x);
        UwResetResponseCounter(x, UW_MAX_INTERFACES);
        /* The remove request does its accounting by hand instead of through UwCompleteIrp, because
           its release must also wait for all other holders. From then on IoAcquireRemoveLock
           fails, and Enter turns new requests away. */
        InterlockedDecrement(&x->GeneralIrps);
        IoReleaseRemoveLockAndWait(&x->RemoveLock, irp);
        KeSetEvent(&g_mp.CreateEvent, 0, FALSE);
        KeSetEvent(&x->ConfigMutex, 0, FALSE);
        KeSetEvent(&x->PnpLock, 0, FALSE);
        /* Completed last, after the three locks are free and with no further use of the extension. */
        irp->IoStatus.Status = STATUS_SUCCESS;
        irp->IoStatus.Information = 0;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return STATUS_SUCCESS;
    }
}

/* Holds a cleanup request until the data paths purged; none run before they are built, so the
 * acknowledgements are given here at once for paths that are not running. */
static NTSTATUS UwCleanup(DEVICE_OBJECT *device, IRP *irp, int keep)
{
    UwDeviceExtension *x = UwExt(device);
    if (keep) {
        /* marked before it is published: another thread may complete and free it at once */
        IoMarkIrpPending(irp);
        /* One cleanup can be held at a time. A second one gets STATUS_CANCELLED and loses its
           pending mark again, because UwDispatchIrp completes it at once with that status. */
        if (InterlockedCompareExchangePointer((void *volatile *)&x->HeldCleanup, irp, NULL) != NULL) {
            IoGetCurrentIrpStackLocation(irp)->Control &= (UCHAR)~SL_PENDING_RETURNED;
            return STATUS_CANCELLED;
        }
    }
    if (x->ConfigHandle) {
        UwAbortPipe(device, x->BulkOutIndex, x->DataInterface);
        UwAbortPipe(device, x->BulkInIndex, x->DataInterface);
    }
    UwPurgeReads(x);
    UwPurgeWrites(x);
    /* The three bits together make 0xB, the full set, so this call itself releases the held
       cleanup. The pending status returned below therefore forbids the caller any further use of
       the IRP. */
    UwAcknowledgeCleanup(x, 0x1 | 0x8 | 0x2);
    return STATUS_PENDING;
}

/* Collects acknowledgements until bits 0x1, 0x2 and 0x8 are all present. With 0x1 and then 0x8 the
   value is 0x9 and the cleanup stays held; adding 0x2 gives 0xB and releases it. Repeating a bit
   changes nothing. */
void UwAcknowledgeCleanup(UwDeviceExtension *x, LONG bits)
{
    LONG now = __atomic_or_fetch(&x->CleanupBits, bits, __ATOMIC_SEQ_CST);
    if ((now & 0xB) != 0xB)
        return;
    /* The exchange hands the IRP to a single caller even if two of them see the full set, so it is
       finished once. The bits are then reset for the next cleanup. */
    IRP *held = InterlockedExchangePointer((void *volatile *)&x->HeldCleanup, NULL);
    __atomic_store_n(&x->CleanupBits, 0, __ATOMIC_SEQ_CST);
    if (held)
        UwFinishLater(x, held, STATUS_SUCCESS, 0);
}

/* Expects an IRP that Enter has admitted. Each path must give the lock and count back once:
   through UwCompleteIrp, PassDown, or the handler that keeps the IRP. It is called from the
   dispatch thread for queued requests and from UwDispatchGeneral on the sender's thread. */
static NTSTATUS UwDispatchIrp(DEVICE_OBJECT *device, IRP *irp)
{
    UwDeviceExtension *x = UwExt(device);
    IO_STACK_LOCATION *location = IoGetCurrentIrpStackLocation(irp);
    NTSTATUS status;
    switch (location->MajorFunction) {
    case IRP_MJ_DEVICE_CONTROL:
        switch (location->Parameters.DeviceIoControl.IoControlCode) {
        case IOCTL_UWDEV_SEND_CONTROL:
            status = UwSendEncapsulatedCommand(device, UwCommandInterface(x), irp);
            break;
        /* UwDispatchQueued diverts control reads to the response list before they get this far, so
           one that arrives here came by the direct route and is refused. */
        case IOCTL_UWDEV_READ_CONTROL:
            status = STATUS_UNSUCCESSFUL;
            break;
        case IOCTL_UWDEV_LOOPBACK_DATA_PKT:
            status = irp->AssociatedIrp.SystemBuffer ? UwLoopbackPacket(device, irp->AssociatedIrp.SystemBuffer,
                         location->Parameters.DeviceIoControl.OutputBufferLength)
                                                     : STATUS_INVALID_PARAMETER;
            break;
        default:
            status = STATUS_INVALID_PARAMETER;
            break;
        }
        break;
    case IRP_MJ_CLEANUP:
        status = UwCleanup(device, irp, 1);
        if (status == STATUS_PENDING)
            return STATUS_PENDING; /* marked, and possibly completed already */
        break;
    /* The power and PnP handlers settle the IRP themselves, so their result must bypass the common
       completion below. */
    case IRP_MJ_POWER:
        return UwDispatchPower(x, irp);
    case IRP_MJ_PNP:
        return PnpRequest(device, irp);
    default:
        return PassDown(x, irp);
    }
    if (status == STATUS_PENDING) {
        IoMarkIrpPending(irp);
        return STATUS_PENDING;
    }
    UwCompleteIrp(x, irp, status, 0);
    return status;
}

/* Takes the remove lock and counts the IRP; a request that cannot enter is completed here. Close
 * is counted like the rest, so that every completion releases what its entry took. */
static NTSTATUS Enter(UwDeviceExtension *x, IRP *irp)
{
    /* A missing instance is reported like one being removed. On failure the IRP is already
       completed, and the caller may do nothing but return the status. */
    NTSTATUS status = x ? IoAcquireRemoveLock(&x->RemoveLock, irp) : STATUS_DELETE_PENDING;
    if (!NT_SUCCESS(status)) {
        irp->IoStatus.Status = status;
        IoCompleteRequest(irp, IO_NO_INCREMENT);
        return status;
    }
    /* Counted only after the lock is held, so a refused request leaves GeneralIrps unchanged. */
    InterlockedIncrement(&x->GeneralIrps);
    return STATUS_SUCCESS;
}

/* Runs the request at once on the caller's thread, without the queue. An instance that has no
   lower device is treated as missing, since unhandled requests would have nowhere to go. */
NTSTATUS UwDispatchGeneral(DEVICE_OBJECT *device, IRP *irp)
{
    UwDeviceExtension *x = device ? UwExt(device) : NULL;
    NTSTATUS status = Enter(x && x->LowerDevice ? x : NULL, irp);
    return NT_SUCCESS(status) ? UwDispatchIrp(device, irp) : status;
}

static void UwCancelQueuedIrp(DEVICE_OBJECT *device, IRP *irp)
{
    /* The I/O manager calls this with the system-wide cancel lock held. It is released first, so
       the queue lock is never taken inside it. */
    IoReleaseCancelSpinLock(irp->CancelIrql);
    UwDeviceExtension *x = UwExt(device);
    KIRQL irql;
    KeAcquireSpinLock(&x->QueueLock, &irql);
    /* DriverContext[3] equals x just while the IRP is linked in this queue. Test and unlink happen
       under one lock; if someone else has already taken the IRP off, its links belong to another
       list and must be left alone. */
    int queued = irp->Tail.Overlay.DriverContext[3] == x;
    if (queued) {
        RemoveEntryList(&irp->Tail.Overlay.ListEntry);
        irp->Tail.Overlay.DriverContext[3] = NULL;
    }
    KeReleaseSpinLock(&x->QueueLock, irql);
    if (queued)
        UwFinishLater(x, irp, STATUS_CANCELLED, 0);
}

static NTSTATUS UwQueueIrp(UwDeviceExtension *x, IRP *irp)
{
    KIRQL irql;
    KeAcquireSpinLock(&x->QueueLock, &irql);
    /* An IRP cancelled before it arrives never enters the queue and is completed on the spot. */
    if (irp->Cancel) {
        KeReleaseSpinLock(&x->QueueLock, irql);
        UwCompleteIrp(x, irp, STATUS_CANCELLED, 0);
        return STATUS_CANCELLED;
    }
    /* The pending mark must be set before the lock is released, because the dispatch thread may
       then take and complete the IRP before this function returns. */
    IoMarkIrpPending(irp);
    IoSetCancelRoutine(irp, UwCancelQueuedIrp);
    irp->Tail.Overlay.DriverContext[3] = x;
    /* Power requests overtake other work but keep their own order. With P1, P2, D1 queued, a new
       P3 is placed after P2, giving P1, P2, P3, D1. */
    if (IoGetCurrentIrpStackLocation(irp)->MajorFunction == IRP_MJ_POWER) {
        LIST_ENTRY *after = &x->Queue;
        while (after->Flink != &x->Queue) {
            IRP *next = CONTAINING_RECORD(after->Flink, IRP, Tail.Overlay.ListEntry);
            if (IoGetCurrentIrpStackLocation(next)->MajorFunction != IRP_MJ_POWER)
                break;
            after = after->Flink;
        }
        /* InsertHeadList links directly behind the given entry. If the queue is empty or starts
           with a request of another kind, that entry is the list head and the IRP becomes the
           first. */
        InsertHeadList(after, &irp->Tail.Overlay.ListEntry);
    } else {
        InsertTailList(&x->Queue, &irp->Tail.Overlay.ListEntry);
    }
    KeReleaseSpinLock(&x->QueueLock, irql);
    KeSetEvent(&x->NewIrp, 0, FALSE);
    return STATUS_PENDING;
}

NTSTATUS UwDispatchQueued(DEVICE_OBJECT *device, IRP *irp)
{
    UwDeviceExtension *x = device ? UwExt(device) : NULL;
    NTSTATUS status = Enter(x, irp);
    if (!NT_SUCCESS(status))
        return status;
    IO_STACK_LOCATION *location = IoGetCurrentIrpStackLocation(irp);
    /* Device controls need an instance that is fully started or still open. One that is open but
       has lost its started bits continues to accept them; when neither holds, the request fails at
       once instead of waiting in the queue. */
    if (location->MajorFunction == IRP_MJ_DEVICE_CONTROL && (UwLoad(&x->State) & UW_STARTED) != UW_STARTED
        && !UwLoad(&x->Opened)) {
        UwCompleteIrp(x, irp, STATUS_DELETE_PENDING, 0);
        return STATUS_DELETE_PENDING;
    }
    /* Control reads wait for a response from the device and may stay outstanding for long, so they
       go to their own list and do not block the queue. */
    if (location->MajorFunction == IRP_MJ_DEVICE_CONTROL
        && location->Parameters.DeviceIoControl.IoControlCode == IOCTL_UWDEV_READ_CONTROL)
        return UwQueueResponseRead(device, irp);
    /* The state changes now, before the request reaches the head of the queue, so requests
       arriving meanwhile already see the removal. PnpRequest repeats the bit changes later, which
       is harmless. */
    if (location->MajorFunction == IRP_MJ_PNP && location->MinorFunction == IRP_MN_SURPRISE_REMOVAL) {
        __atomic_and_fetch(&x->State, ~(LONG)(UW_STATE_CONFIGURED | UW_STATE_WORKING), __ATOMIC_SEQ_CST);
        __atomic_or_fetch(&x->State, UW_STATE_REMOVAL_PENDING, __ATOMIC_SEQ_CST);
        UwPauseInterrupt(x, FALSE);
        UwStore(&x->StopResponses, 1);
        UwResetResponseCounter(x, UW_MAX_INTERFACES);
    }
    return UwQueueIrp(x, irp);
}

static int IsControlIoctl(IRP *irp)
{
    IO_STACK_LOCATION *l = IoGetCurrentIrpStackLocation(irp);
    return l->MajorFunction == IRP_MJ_DEVICE_CONTROL
        && (l->Parameters.DeviceIoControl.IoControlCode == IOCTL_UWDEV_SEND_CONTROL
            || l->Parameters.DeviceIoControl.IoControlCode == IOCTL_UWDEV_READ_CONTROL);
}

/* Cancels the queued IRPs; control requests stay unless all is set. */
static void CancelQueued(UwDeviceExtension *x, int all)
{
    LIST_ENTRY cancelled;
    InitializeListHead(&cancelled);
    KIRQL irql;
    KeAcquireSpinLock(&x->QueueLock, &irql);
    LIST_ENTRY *e = x->Queue.Flink;
    while (e != &x->Queue) {
        IRP *irp = CONTAINING_RECORD(e, IRP, Tail.Overlay.ListEntry);
        /* The successor is read before the entry is moved, since relinking it overwrites Flink. */
        e = e->Flink;
        if (!all && IsControlIoctl(irp))
            continue;
        /* A NULL result means the cancel routine has already been claimed for this IRP. It will
           wait for QueueLock, find the marker still set and finish the IRP itself, so the entry
           must stay linked and marked. */
        if (!IoSetCancelRoutine(irp, NULL))
            continue;
        RemoveEntryList(&irp->Tail.Overlay.ListEntry);
        irp->Tail.Overlay.DriverContext[3] = NULL;
        InsertTailList(&cancelled, &irp->Tail.Overlay.ListEntry);
    }
    KeReleaseSpinLock(&x->QueueLock, irql);
    /* The IRPs are finished from a private list after the queue lock is released, so
       GeneralDoneLock is never taken inside QueueLock here. */
    while (!IsListEmpty(&cancelled)) {
        IRP *irp = CONTAINING_RECORD(RemoveHeadList(&cancelled), IRP, Tail.Overlay.ListEntry);
        UwFinishLater(x, irp, STATUS_CANCELLED, 0);
    }
}

/* Takes queued IRPs one at a time; a remove request waits behind the others. */
static void TakeQueue(DEVICE_OBJECT *device)
{
    UwDeviceExtension *x = UwExt(device);
    for (;;) {
        KIRQL irql;
        KeAcquireSpinLock(&x->QueueLock, &irql);
        /* CurrentIrp keeps dispatching strictly one at a time. */
        if (IsListEmpty(&x->Queue) || x->CurrentIrp) {
            KeReleaseSpinLock(&x->QueueLock, irql);
            return;
        }
        IRP *irp = CONTAINING_RECORD(x->Queue.Flink, IRP, Tail.Overlay.ListEntry);
        IO_STACK_LOCATION *l = IoGetCurrentIrpStackLocation(irp);
        /* The remove request counts as one itself. A value of 2 means another request is still in
           flight, for example a held cleanup, so the removal is moved to the tail and the others
           get their turn. */
        if (l->MajorFunction == IRP_MJ_PNP && l->MinorFunction == IRP_MN_REMOVE_DEVICE
            && __atomic_load_n(&x->GeneralIrps, __ATOMIC_SEQ_CST) > 1) {
            RemoveEntryList(&irp->Tail.Overlay.ListEntry);
            InsertTailList(&x->Queue, &irp->Tail.Overlay.ListEntry);
            /* If the request is the head again after moving to the tail, it is the sole entry.
               Returning then avoids spinning on it at high priority. */
            int alone = x->Queue.Flink == &irp->Tail.Overlay.ListEntry;
            KeReleaseSpinLock(&x->QueueLock, irql);
            UwPowerBeforeRemove(x);
            if (alone)
                return; /* retried when something else finishes or at the next turn */
            continue;
        }
        /* Called with QueueLock held, so the check may neither wait nor take that lock. If it asks
           for a delay, the IRP stays at its place in the queue. */
        if (UwCheckActivity(x, irp, UW_BUSY_DISPATCH)) {
            KeReleaseSpinLock(&x->QueueLock, irql);
            return; /* taken again once the device is back in D0 */
        }
        RemoveEntryList(&irp->Tail.Overlay.ListEntry);
        irp->Tail.Overlay.DriverContext[3] = NULL;
        /* Set in the same locked section as the unlink, so QueueIdle cannot see an empty queue
           while this IRP is on its way to its handler. */
        x->CurrentIrp = irp;
        /* Decided before dispatching, because afterwards the IRP and its stack location may be
           gone. */
        int remove = l->MajorFunction == IRP_MJ_PNP && l->MinorFunction == IRP_MN_REMOVE_DEVICE;
        KeReleaseSpinLock(&x->QueueLock, irql);
        BOOLEAN cancelling = !IoSetCancelRoutine(irp, NULL);
        if (!cancelling)
            UwDispatchIrp(device, irp);
        KeAcquireSpinLock(&x->QueueLock, &irql);
        x->CurrentIrp = NULL;
        KeReleaseSpinLock(&x->QueueLock, irql);
        /* A remove request has already stopped the idle timer, so it must not be started again. */
        if (!remove)
            UwRestartIdleTimer(x, UW_BUSY_DISPATCH, cancelling);
    }
}

/* Both conditions are read under one lock; an IRP moving from the queue to CurrentIrp is therefore
   seen in one place or the other. */
static int QueueIdle(UwDeviceExtension *x)
{
    KIRQL irql;
    KeAcquireSpinLock(&x->QueueLock, &irql);
    int idle = IsListEmpty(&x->Queue) && !x->CurrentIrp;
    KeReleaseSpinLock(&x->QueueLock, irql);
    return idle;
}

static void UwDispatchThread(void *context)
{
    DEVICE_OBJECT *device = context;
    UwDeviceExtension *x = UwExt(device);
    /* The position in this array is the wait result used in the switch below: 5 to 8 are the power
       events, 9 to 14 the six TargetNotify events. Inserting or moving an entry means renumbering
       the cases and both counts of 17. */
    void *objects[17] = {&x->DispatchOwn, &x->DispatchThread.Stop, &x->NewIrp, UwResponseEvent(x), &x->CancelQueue,
        &x->Suspend, &x->Resume, &x->ResumeAfterReset, &x->Wake, &x->TargetNotify[0], &x->TargetNotify[1],
        &x->TargetNotify[2], &x->TargetNotify[3], &x->TargetNotify[4], &x->TargetNotify[5], &x->ReadingEnabled,
        &x->ReadingDisabled};
    /* A thread has built-in wait blocks for three objects only; waiting on 17 needs a
       caller-supplied array, which has to be nonpaged. */
    KWAIT_BLOCK *blocks = ExAllocatePoolWithTag(NonPagedPool, sizeof(KWAIT_BLOCK) * 17, UW_TAG);
    if (!blocks) {
        /* Started is set even on failure, or UwStartThread would wait forever.
           PsTerminateSystemThread does not return, so the code below never runs without the
           blocks. */
        KeSetEvent(&x->DispatchThread.Started, 0, FALSE);
        KeSetEvent(&x->DispatchThread.Ended, 0, FALSE);
        PsTerminateSystemThread(STATUS_NO_MEMORY);
    }
    KeSetPriorityThread(KeGetCurrentThread(), 24);
    int stopping = 0;
    for (;;) {
        /* The queue is served before each wait, so most events merely have to wake the thread.
           Once stopping, it dispatches nothing more, and leaves the loop when the queue is empty. */
        if (!stopping) {
            UwReadResponses(device);
            TakeQueue(device);
        } else {
            CancelQueued(x, 0);
            if (QueueIdle(x))
                break;
        }
        KeSetEvent(&x->DispatchThread.Started, 0, FALSE);
        objects[3] = UwResponseEvent(x); /* the shared record's once the device key is known */
        /* The one-second timeout gives a deferred remove request another try even if no event
           arrives. STATUS_TIMEOUT is 0x102, which reaches the default case and matches neither
           index range. */
        LARGE_INTEGER second = Ms(1000);
        NTSTATUS index = KeWaitForMultipleObjects(17, objects, WaitAny, Executive, KernelMode, FALSE, &second, blocks);
        switch (index) {
        case 0:
        case 2:
            /* Cleared before the queue is scanned at the top of the loop. An IRP queued after the
               clear sets the event again, so its wake-up cannot be lost. */
            KeClearEvent(objects[index]);
            break;
        case 1:
            /* Left set, this notification event would satisfy every later wait and turn the
               stopping phase into a busy loop. */
            KeClearEvent(&x->DispatchThread.Stop);
            UwCancelResponseReads(x);
            stopping = 1;
            break;
        case 3:
            KeClearEvent(objects[3]);
            UwReadResponses(device);
            break;
        case 4:
            KeClearEvent(&x->CancelQueue);
            CancelQueued(x, 0);
            /* The answer to CancelQueue: by now the cancelled IRPs have been moved to the
               completion list, though they may not be completed yet. */
            KeSetEvent(&x->QueueCancelled, 0, FALSE);
            break;
        case 15:
            KeClearEvent(&x->ReadingEnabled);
            UwStore(&x->ReadingOn, 1);
            KeSetEvent(&x->Read.L2Kick, 0, FALSE);
            break;
        case 16:
            KeClearEvent(&x->ReadingDisabled);
            UwStore(&x->ReadingOn, 0);
            break;
        default:
            if (index >= 5 && index <= 14)
                KeClearEvent(objects[index]);
            /* Four of these events have work attached; the TargetNotify events are just cleared
               and cause another pass. */
            if (index >= 5 && index <= 8)
                UwPowerDispatchEvent(device, index);
            break;
        }
    }
    ExFreePoolWithTag(blocks, UW_TAG);
    KeSetEvent(&x->DispatchThread.Ended, 0, FALSE);
    PsTerminateSystemThread(STATUS_SUCCESS);
}

NTSTATUS UwStartDispatchThread(UwDeviceExtension *x)
{
    return UwStartThread(&x->DispatchThread, UwDispatchThread, x->UwDevice);
}

NTSTATUS UwStopDispatchThread(UwDeviceExtension *x) { return UwStopThread(&x->DispatchThread); }

/* ---- creation, open, close, freeing ---------------------------------------------------------------- */

DEVICE_OBJECT *UwCreateDevice(
    NDIS_HANDLE wrapperContext, DEVICE_OBJECT *pdo, DEVICE_OBJECT *fdo, DEVICE_OBJECT *lower, ULONG qosMode)
{
    InterlockedExchange(&g_creating, 1);
    /* An auto-reset event used as a driver-wide lock: it serializes creations with each other and
       with the removal of any instance. */
    KeWaitForSingleObject(&g_mp.CreateEvent, Executive, KernelMode, FALSE, NULL);
    DEVICE_OBJECT *device = NULL;
    UwDeviceExtension *x = NULL;
    if (!NT_SUCCESS(ReadVendorConfig(wrapperContext)))
        goto failed;
    /* The device object comes from pool and not from IoCreateDevice, so the I/O manager does not
       know it. Requests must be sent with UwCallDevice, and the memory is freed in UwDeleteDevice. */
    device = ExAllocatePoolWithTag(NonPagedPool, sizeof *device, UW_TAG_DEVICE);
    x = ExAllocatePoolWithTag(NonPagedPool, sizeof *x, UW_TAG_EXTENSION);
    if (!device || !x)
        goto failed;
    memset(device, 0, sizeof *device);
    memset(x, 0, sizeof *x);
    device->DriverObject = g_mp.DriverObject;
    device->DeviceType = FILE_DEVICE_UNKNOWN;
    device->StackSize = fdo ? fdo->StackSize : 2;
    device->Flags = (DO_DEVICE_INITIALIZING | DO_DIRECT_IO) & ~(ULONG)DO_EXCLUSIVE;
    device->DeviceExtension = x;
    x->Pdo = pdo;
    x->Fdo = fdo;
    x->LowerDevice = lower;
    x->UwDevice = device;
    x->Name = "uwm";
    /* A private copy, taken while CreateEvent is still held, so the settings of a later creation
       do not change this instance. */
    x->Config = g_vendorConfig;
    x->QosMode = qosMode;
    x->WdmLevel = 3;
    UwInitializeReadPath(x);
    UwInitializeWritePath(x);
    /* Zero is a valid pipe index and interface number, so the zeroed memory cannot express that
       nothing was found yet. */
    x->BulkInIndex = x->BulkOutIndex = x->InterruptIndex = x->ControlInterface = UW_NO_PIPE;
    IoInitializeRemoveLock(&x->RemoveLock, 0, 0, 0);
    KeInitializeSpinLock(&x->QueueLock);
    InitializeListHead(&x->Queue);
    KeInitializeSpinLock(&x->GeneralDoneLock);
    InitializeListHead(&x->GeneralDone);
    /* This event resets itself when a wait succeeds, whereas the notification events below stay
       set until code clears them. */
    KeInitializeEvent(&x->GeneralDoneEvent, SynchronizationEvent, FALSE);
    InitThread(&x->DispatchThread);
    KEVENT *events[] = {&x->DispatchOwn, &x->NewIrp, &x->CancelQueue, &x->QueueCancelled, &x->Suspend, &x->Resume,
        &x->ResumeAfterReset, &x->Wake, &x->ReadingEnabled, &x->ReadingDisabled};
    for (size_t i = 0; i < sizeof events / sizeof events[0]; ++i)
        KeInitializeEvent(events[i], NotificationEvent, FALSE);
    for (int i = 0; i < 6; ++i)
        KeInitializeEvent(&x->TargetNotify[i], NotificationEvent, FALSE);
    /* These two serve as locks and therefore start signalled, meaning free. They have no owner: a
       thread that waits twice without setting the event in between blocks itself. */
    KeInitializeEvent(&x->PnpLock, SynchronizationEvent, TRUE);
    KeInitializeEvent(&x->ConfigMutex, SynchronizationEvent, TRUE);
    UwInitializeInterrupt(x);
    UwInitializePower(x);
    device->Flags &= ~(ULONG)DO_DEVICE_INITIALIZING;
    device->Flags |= DO_POWER_PAGABLE;
    /* Started last, because the new thread uses the queue, the events and the response state
       immediately, before UwStartThread returns. */
    if (!NT_SUCCESS(UwStartDispatchThread(x)))
        goto failed;
    KeSetEvent(&g_mp.CreateEvent, 0, FALSE);
    InterlockedExchange(&g_creating, 0);
    return device;

failed:
    if (x) {
        UwFreeInterruptResources(x);
        KeDestroySpinLock(&x->QueueLock);
        KeDestroySpinLock(&x->GeneralDoneLock);
    }
    ExFreePoolWithTag(x, UW_TAG_EXTENSION);
    ExFreePoolWithTag(device, UW_TAG_DEVICE);
    /* Released on the failure path as well; otherwise the next creation or removal would wait
       forever. */
    KeSetEvent(&g_mp.CreateEvent, 0, FALSE);
    InterlockedExchange(&g_creating, 0);
    return NULL;
}

NTSTATUS UwOpen(DEVICE_OBJECT *device)
{
    UwDeviceExtension *x = UwExt(device);
    if (UwLoad(&x->Opened))
        return STATUS_DEVICE_BUSY;
    LONG state = UwLoad(&x->State);
    /* Opening needs both started bits. State 0x5 passes, while 0x1 or the 0x10 left by a
       query-remove is refused. */
    if (((state & UW_STATE_REMOVAL_PENDING) && (state & UW_STATE_REMOVED)) || (state & UW_STARTED) != UW_STARTED)
        return STATUS_DELETE_PENDING;
    /* The inbound pipe must reset successfully, and a failure returns before any state has
       changed, so the open can be tried again. The result for the outbound pipe is ignored. */
    if (!NT_SUCCESS(UwResetBulkInPipe(device, 1)))
        return STATUS_UNSUCCESSFUL;
    UwResetBulkOutPipe(device, 1);
    __atomic_or_fetch(&x->State, UW_STATE_OPENED, __ATOMIC_SEQ_CST);
    UwSetIdleState(device, x->DataInterface, 0);
    UwStore(&x->Opened, 1);
    /* Dropping DTR before raising it gives the device a fresh transition even if the signal was
       left on by an earlier session. */
    UwClearDtr(device);
    UwSetDtr(device);
    UwStartReadThread(x, NULL);
    UwStartWriteThread(x, NULL, 0);
    UwRestartIdleTimer(x, 0, FALSE);
    return STATUS_SUCCESS;
}

/* Opened is cleared before the data threads are stopped, and then all queued requests are
   cancelled, control requests included. The cancelled IRPs go to the completion list, so they may
   still be outstanding when this returns. */
NTSTATUS UwClose(DEVICE_OBJECT *device)
{
    UwDeviceExtension *x = UwExt(device);
    UwClearDtr(device);
    __atomic_and_fetch(&x->State, ~(LONG)UW_STATE_OPENED, __ATOMIC_SEQ_CST);
    UwStore(&x->Opened, 0);
    UwStopReadThread(x);
    UwStopWriteThread(x);
    CancelQueued(x, 1);
    UwCancelResponseReads(x);
    UwSetIdleState(device, x->DataInterface, 1);
    return STATUS_SUCCESS;
}

/* The order matters: requests are cancelled and the threads stopped first, then the finished
   transfers are drained, and the buffers they used are freed after that. */
void UwFreeDeviceResources(DEVICE_OBJECT *device)
{
    UwDeviceExtension *x = UwExt(device);
    CancelQueued(x, 1);
    UwCancelResponseReads(x);
    UwStopReadThread(x);
    UwStopWriteThread(x);
    UwStopInterruptThread(x);
    UwDrainReadDone(x);
    UwDrainWriteDone(x);
    UwFreeReadBuffers(x);
    UwFreeWriteSlots(x);
    UwFreeInterfaces(x);
    ExFreePoolWithTag(x->ConfigDescriptor, UW_TAG);
    x->ConfigDescriptor = NULL;
    UwFreeInterruptResources(x);
    /* The interrupt thread that normally completes this list has been stopped above, so the IRPs
       cancelled at the start are completed here while the extension still exists. */
    UwDrainGeneral(x);
}

/* Releases memory without stopping anything, so the instance's threads, including the dispatch
   thread, must have ended and no IRP may still refer to the extension. */
void UwDeleteDevice(DEVICE_OBJECT *device)
{
    if (!device)
        return;
    UwDeviceExtension *x = UwExt(device);
    UwFreePower(x);
    KeDestroySpinLock(&x->QueueLock);
    KeDestroySpinLock(&x->GeneralDoneLock);
    ExFreePoolWithTag(x, UW_TAG_EXTENSION);
    ExFreePoolWithTag(device, UW_TAG_DEVICE);
}

void UwUnload(DRIVER_OBJECT *driver)
{
    (void)driver;
    UwFreeSharedRecords();
}

/* Removes the map entries of one device, or the whole map when device is NULL. */
void UwRemoveFilterEntry(DEVICE_OBJECT *device)
{
    KIRQL irql;
    KeAcquireSpinLock(&g_mp.AdapterListLock, &irql);
    LIST_ENTRY *e = g_mp.DeviceMap.Flink;
    LIST_ENTRY gone;
    InitializeListHead(&gone);
    while (e != &g_mp.DeviceMap) {
        MpDeviceMapEntry *m = CONTAINING_RECORD(e, MpDeviceMapEntry, Link);
        e = e->Flink;
        if (!device || m->Device == device) {
            RemoveEntryList(&m->Link);
            /* Entries are collected under the lock and freed after it is released, which keeps the
               time at raised IRQL short. */
            InsertTailList(&gone, &m->Link);
        }
    }
    KeReleaseSpinLock(&g_mp.AdapterListLock, irql);
    while (!IsListEmpty(&gone))
        ExFreePoolWithTag(CONTAINING_RECORD(RemoveHeadList(&gone), MpDeviceMapEntry, Link), MP_TAG_DEVICE_MAP);
}
