/* The interrupt thread (notifications and the completion of finished IRPs), the response
 * counters, the queue of control reads and the encapsulated commands and responses. */
#include "uw_interrupt.h"

#include "uw_qmux.h"

#include <string.h>

/* One record per device key. Every extension that passes the same key to UwUseSharedRecord points
   into the same record, and the interface number is the index into both arrays, so a notification
   taken by one extension can wake another. Records stay linked until UwFreeSharedRecords, and the
   extensions keep plain pointers into them, so none may use its record after that call. */
typedef struct SharedRecord
{
    LIST_ENTRY Link;
    /* Shorter keys are filled up with zero bytes and longer ones cut at 16, so keys that differ
       only after byte 16 share a record. */
    UCHAR Key[16];
    KEVENT Events[UW_MAX_INTERFACES];
    volatile LONG Counters[UW_MAX_INTERFACES];
} SharedRecord;

static KSPIN_LOCK g_sharedLock;
static LIST_ENTRY g_shared;
/* 0 is untouched, 1 means that one caller is setting the globals up, 2 means ready. */
static volatile LONG g_sharedReady;
/* Held while an extension switches to a shared record and while a counter is picked, so that the
   choice and the change of the count belong together. */
static KSPIN_LOCK g_counterLock;

/* The caller that moves the flag from 0 to 1 does the set-up; one that arrives meanwhile spins
   until it reads 2. The 2 has to be stored last, or a second caller could walk a list head whose
   links are not set yet. */
static void EnsureShared(void)
{
    if (InterlockedCompareExchange(&g_sharedReady, 1, 0) == 0) {
        KeInitializeSpinLock(&g_sharedLock);
        KeInitializeSpinLock(&g_counterLock);
        InitializeListHead(&g_shared);
        InterlockedExchange(&g_sharedReady, 2);
    }
    while (__atomic_load_n(&g_sharedReady, __ATOMIC_SEQ_CST) != 2) { }
}

/* A negative due time is relative and counts units of 100 ns: Ms(5000) gives -50000000, five
   seconds from now. */
static LARGE_INTEGER Ms(int64_t ms)
{
    LARGE_INTEGER t;
    t.QuadPart = -ms * 10000;
    return t;
}

void UwInitializeInterrupt(UwDeviceExtension *x)
{
    EnsureShared();
    memset(&x->InterruptThread, 0, sizeof x->InterruptThread);
    /* Notification events stay set once signalled, so a thread that starts waiting late still sees
       them. */
    KeInitializeEvent(&x->InterruptThread.Started, NotificationEvent, FALSE);
    KeInitializeEvent(&x->InterruptThread.Ended, NotificationEvent, FALSE);
    KeInitializeEvent(&x->InterruptThread.Stop, NotificationEvent, FALSE);
    /* Synchronization events are consumed by the wait they satisfy, and several sets before that
       wait count as one. The interrupt thread therefore drains whole lists when it wakes and does
       not count wake-ups. */
    KEVENT *events[] = {&x->InterruptCompleted, &x->Pause, &x->ResumeInterrupt, &x->ReadDoneEvent, &x->WriteDoneEvent,
        &x->Reserved7, &x->IdleExpired, &x->IdleCallback, &x->IdleCompleted, &x->IdleDone, &x->InterruptOwn,
        &x->PauseAck};
    for (size_t i = 0; i < sizeof events / sizeof events[0]; ++i)
        KeInitializeEvent(events[i], SynchronizationEvent, FALSE);
    KeInitializeSpinLock(&x->ResponseLock);
    InitializeListHead(&x->ResponseReads);
    KeInitializeEvent(&x->OwnResponseEvent, NotificationEvent, FALSE);
    /* The extension counts for itself until UwUseSharedRecord points both fields into a shared
       record. */
    x->ResponseCounter = &x->OwnResponseCounter;
    x->ResponseEventInUse = &x->OwnResponseEvent;
}

/* The notification buffer is the target of the interrupt transfer, so the interrupt thread must
   have ended before this runs. */
void UwFreeInterruptResources(UwDeviceExtension *x)
{
    ExFreePoolWithTag(x->NotificationBuffer, UW_TAG);
    x->NotificationBuffer = NULL;
    ExFreePoolWithTag(x->ResponseBuffer, UW_TAG);
    x->ResponseBuffer = NULL;
    if (x->ResponseLock.Initialized)
        KeDestroySpinLock(&x->ResponseLock);
}

/* The event changes when a shared record is adopted; a waiter has to fetch it again after
   DispatchOwn was set. */
KEVENT *UwResponseEvent(UwDeviceExtension *x) { return x->ResponseEventInUse; }

UCHAR UwCommandInterface(UwDeviceExtension *x) { return x->EcmMode ? x->ControlInterface : x->DataInterface; }

/* ---- shared records and counters -------------------------------------------------------------------- */

NTSTATUS UwUseSharedRecord(UwDeviceExtension *x, const UCHAR *key, UCHAR length)
{
    /* Looks the key up, creates the record when there is none, and then points the extension at
       the slot of its data interface. On STATUS_NO_MEMORY the extension keeps the counter and
       event it had. */
    EnsureShared();
    UCHAR padded[16] = {0};
    memcpy(padded, key, length > 16 ? 16 : length);
    SharedRecord *found = NULL;
    KIRQL irql;
    KeAcquireSpinLock(&g_sharedLock, &irql);
    for (LIST_ENTRY *e = g_shared.Flink; e != &g_shared; e = e->Flink) {
        SharedRecord *r = CONTAINING_RECORD(e, SharedRecord, Link);
        if (memcmp(r->Key, padded, 16) == 0) {
            found = r;
            break;
        }
    }
    KeReleaseSpinLock(&g_sharedLock, irql);
    if (!found) {
        SharedRecord *r = ExAllocatePoolWithTag(NonPagedPool, sizeof *r, UW_TAG);
        if (!r)
            return STATUS_NO_MEMORY;
        memset(r, 0, sizeof *r);
        memcpy(r->Key, padded, 16);
        for (int i = 0; i < UW_MAX_INTERFACES; ++i)
            KeInitializeEvent(&r->Events[i], NotificationEvent, FALSE);
        KeAcquireSpinLock(&g_sharedLock, &irql);
        InsertTailList(&g_shared, &r->Link);
        KeReleaseSpinLock(&g_sharedLock, irql);
        found = r;
    }
    /* An interface number outside the arrays falls back to slot 0, which keeps the index in
       bounds. */
    UCHAR i = x->DataInterface < UW_MAX_INTERFACES ? x->DataInterface : 0;
    /* Under this lock UwSignalResponse sees the extension either before or after the switch, and
       so takes the counter and the event from the same place. */
    KeAcquireSpinLock(&g_counterLock, &irql);
    x->ResponseCounter = &found->Counters[i];
    x->ResponseEventInUse = &found->Events[i];
    x->Shared = found;
    KeReleaseSpinLock(&g_counterLock, irql);
    KeSetEvent(&x->DispatchOwn, 0, FALSE); /* the dispatch thread takes the new event */
    return STATUS_SUCCESS;
}

/* The records move to a local list under the lock and are freed after its release, which keeps the
   time under the spin lock short. The global list is left empty and can be filled again. */
void UwFreeSharedRecords(void)
{
    EnsureShared();
    KIRQL irql;
    KeAcquireSpinLock(&g_sharedLock, &irql);
    LIST_ENTRY all;
    InitializeListHead(&all);
    while (!IsListEmpty(&g_shared))
        InsertTailList(&all, RemoveHeadList(&g_shared));
    KeReleaseSpinLock(&g_sharedLock, irql);
    while (!IsListEmpty(&all))
        ExFreePoolWithTag(CONTAINING_RECORD(RemoveHeadList(&all), SharedRecord, Link), UW_TAG);
}

/* The number comes out of the device's notification, so it is checked before it indexes the
   arrays. Without a shared record any number in range raises the extension's one counter. */
void UwSignalResponse(UwDeviceExtension *x, USHORT interfaceNumber)
{
    if (interfaceNumber >= UW_MAX_INTERFACES)
        return;
    KIRQL irql;
    KeAcquireSpinLock(&g_counterLock, &irql);
    volatile LONG *counter;
    KEVENT *event;
    if (x->Shared) {
        SharedRecord *r = x->Shared;
        counter = &r->Counters[interfaceNumber];
        event = &r->Events[interfaceNumber];
    } else {
        counter = &x->OwnResponseCounter;
        event = &x->OwnResponseEvent;
    }
    /* The count goes up before the event is set; a thread woken the other way round could find
       zero and go back to waiting. */
    InterlockedIncrement(counter);
    KeReleaseSpinLock(&g_counterLock, irql);
    KeSetEvent(event, 0, FALSE);
}

/* A number of UW_MAX_INTERFACES or more means every slot of the shared record, which is how
   SuspendPaths calls it. Without a shared record the number plays no part and the one counter is
   cleared. */
void UwResetResponseCounter(UwDeviceExtension *x, ULONG interfaceNumber)
{
    KIRQL irql;
    KeAcquireSpinLock(&g_counterLock, &irql);
    if (x->Shared) {
        SharedRecord *r = x->Shared;
        for (ULONG i = 0; i < UW_MAX_INTERFACES; ++i)
            if (interfaceNumber >= UW_MAX_INTERFACES || i == interfaceNumber)
                InterlockedExchange(&r->Counters[i], 0);
    } else {
        InterlockedExchange(&x->OwnResponseCounter, 0);
    }
    KeReleaseSpinLock(&g_counterLock, irql);
}

/* ---- control reads, commands, responses ------------------------------------------------------------ */

static void CancelResponseRead(DEVICE_OBJECT *device, IRP *irp)
{
    /* A cancel routine is entered with the cancel spin lock held. It is given back first, at the
       level saved in the IRP, so that the two spin locks are not nested. */
    IoReleaseCancelSpinLock(irp->CancelIrql);
    UwDeviceExtension *x = UwExt(device);
    KIRQL irql;
    KeAcquireSpinLock(&x->ResponseLock, &irql);
    /* The IRP is still linked here: TakeResponseRead passes over an IRP whose cancel routine was
       already taken away, and leaves the unlinking to this line. */
    RemoveEntryList(&irp->Tail.Overlay.ListEntry);
    KeReleaseSpinLock(&x->ResponseLock, irql);
    UwFinishLater(x, irp, STATUS_CANCELLED, 0);
}

NTSTATUS UwQueueResponseRead(DEVICE_OBJECT *device, IRP *irp)
{
    /* Takes the IRP over in both outcomes: with STATUS_PENDING it is queued, with STATUS_CANCELLED
       it is already completed, so the caller must not complete it again. */
    UwDeviceExtension *x = UwExt(device);
    KIRQL irql;
    KeAcquireSpinLock(&x->ResponseLock, &irql);
    if (irp->Cancel) {
        KeReleaseSpinLock(&x->ResponseLock, irql);
        UwCompleteIrp(x, irp, STATUS_CANCELLED, 0);
        return STATUS_CANCELLED;
    }
    /* Marked pending before it is linked, because another thread can take and complete it as soon
       as the lock is released. */
    IoMarkIrpPending(irp);
    IoSetCancelRoutine(irp, CancelResponseRead);
    InsertTailList(&x->ResponseReads, &irp->Tail.Overlay.ListEntry);
    KeReleaseSpinLock(&x->ResponseLock, irql);
    /* responses left with the modem while no read waited are fetched now */
    if (__atomic_load_n(x->ResponseCounter, __ATOMIC_SEQ_CST) > 0)
        KeSetEvent(x->ResponseEventInUse, 0, FALSE);
    return STATUS_PENDING;
}

/* Only a snapshot: the read can be cancelled right after, so TakeResponseRead may still return
   NULL. */
static int HasResponseRead(UwDeviceExtension *x)
{
    KIRQL irql;
    KeAcquireSpinLock(&x->ResponseLock, &irql);
    int waiting = !IsListEmpty(&x->ResponseReads);
    KeReleaseSpinLock(&x->ResponseLock, irql);
    return waiting;
}

/* Hands out the oldest read that is not being cancelled. A non-NULL result of IoSetCancelRoutine
   proves that cancellation has not claimed the IRP; with NULL the cancel routine owns it, and the
   search moves on. The caller must finish the IRP it gets. */
static IRP *TakeResponseRead(UwDeviceExtension *x)
{
    KIRQL irql;
    KeAcquireSpinLock(&x->ResponseLock, &irql);
    IRP *taken = NULL;
    for (LIST_ENTRY *e = x->ResponseReads.Flink; e != &x->ResponseReads; e = e->Flink) {
        IRP *irp = CONTAINING_RECORD(e, IRP, Tail.Overlay.ListEntry);
        if (IoSetCancelRoutine(irp, NULL)) {
            RemoveEntryList(e);
            taken = irp;
            break;
        }
    }
    KeReleaseSpinLock(&x->ResponseLock, irql);
    return taken;
}

/* Reads that their cancel routine has already claimed are not returned by TakeResponseRead and are
   finished there. */
void UwCancelResponseReads(UwDeviceExtension *x)
{
    IRP *irp;
    while ((irp = TakeResponseRead(x)) != NULL)
        UwFinishLater(x, irp, STATUS_CANCELLED, 0);
}

NTSTATUS UwSendEncapsulatedCommand(DEVICE_OBJECT *device, UCHAR interfaceNumber, IRP *irp)
{
    /* Builds one buffer with eight header bytes and the caller's data behind them, so 12 input
       bytes allocate 20. The IRP is only read here; completing it with the returned status stays
       with the caller. */
    UwDeviceExtension *x = UwExt(device);
    if (!(UwLoad(&x->State) & UW_STATE_CONFIGURED))
        return STATUS_DELETE_PENDING;
    IO_STACK_LOCATION *location = IoGetCurrentIrpStackLocation(irp);
    ULONG length = location->Parameters.DeviceIoControl.InputBufferLength;
    /* The length has to fit the 16-bit field at offset 6: 65535 passes, 65536 is refused and not
       cut to 0. An empty command needs no system buffer. */
    if (length > 0xFFFF || (length && !irp->AssociatedIrp.SystemBuffer))
        return STATUS_INVALID_PARAMETER;
    UCHAR *request = ExAllocatePoolWithTag(NonPagedPool, 8 + length, UW_TAG);
    if (!request)
        return STATUS_INSUFFICIENT_RESOURCES;
    request[0] = 0x21;
    request[1] = 0x00;
    UwPutU16(request + 2, 0);
    UwPutU16(request + 4, interfaceNumber);
    UwPutU16(request + 6, (uint16_t)length);
    if (length)
        memcpy(request + 8, irp->AssociatedIrp.SystemBuffer, length);
    ULONG moved = 0;
    NTSTATUS status = UwClassVendorRequest(device, request, length, &moved);
    ExFreePoolWithTag(request, UW_TAG);
    return status;
}

NTSTATUS UwGetEncapsulatedResponse(DEVICE_OBJECT *device, UCHAR interfaceNumber)
{
    /* Fetches one response and gives it to the oldest queued read. Success also covers an empty
       answer and a missing reader, so UwReadResponses counts those down as well. */
    UwDeviceExtension *x = UwExt(device);
    if (!(UwLoad(&x->State) & UW_STATE_CONFIGURED))
        return STATUS_UNSUCCESSFUL;
    /* Allocated on first use and kept until UwFreeInterruptResources. Each call reuses it, so
       calls for one extension must not overlap. */
    if (!x->ResponseBuffer) {
        x->ResponseBuffer = ExAllocatePoolWithTag(NonPagedPool, 8 + UW_MAX_RESPONSE, UW_TAG);
        if (!x->ResponseBuffer)
            return STATUS_INSUFFICIENT_RESOURCES;
    }
    UCHAR *request = x->ResponseBuffer;
    request[0] = 0xA1;
    request[1] = 0x01;
    UwPutU16(request + 2, 0);
    UwPutU16(request + 4, interfaceNumber);
    UwPutU16(request + 6, UW_MAX_RESPONSE);
    ULONG moved = 0;
    NTSTATUS status = UwClassVendorRequest(device, request, UW_MAX_RESPONSE, &moved);
    /* A reported length beyond the data area is treated as a failure, since the copy below relies
       on it. */
    if (!NT_SUCCESS(status) || moved > UW_MAX_RESPONSE)
        return STATUS_UNSUCCESSFUL;
    if (moved == 0)
        return STATUS_SUCCESS; /* nothing was waiting after all */
    IRP *irp = TakeResponseRead(x);
    if (!irp)
        return STATUS_SUCCESS; /* no reader: the response is lost */
    /* With 300 bytes received and room for 256, the read gets the first 256 and ends with
       STATUS_BUFFER_TOO_SMALL. The other 44 are dropped, as the next fetch overwrites the buffer. */
    ULONG room = IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.OutputBufferLength;
    ULONG copied = moved <= room ? moved : room;
    if (copied && irp->AssociatedIrp.SystemBuffer)
        memcpy(irp->AssociatedIrp.SystemBuffer, request + 8, copied);
    UwFinishLater(x, irp, moved <= room ? STATUS_SUCCESS : STATUS_BUFFER_TOO_SMALL, copied);
    return STATUS_SUCCESS;
}

/* Fetches one response per round until the count, the state or the supply of reads runs out. With
   a count of 3 and two reads queued it stops at 1; the next UwQueueResponseRead sees that count
   and sets the event again. */
void UwReadResponses(DEVICE_OBJECT *device)
{
    UwDeviceExtension *x = UwExt(device);
    if (UwLoad(&x->StopResponses))
        return;
    for (;;) {
        /* Read anew each round because UwUseSharedRecord can switch it. The local copy makes sure
           that the counter tested is also the one counted down. */
        volatile LONG *counter = x->ResponseCounter;
        if (__atomic_load_n(counter, __ATOMIC_SEQ_CST) <= 0 || __atomic_load_n(&x->HeldCleanup, __ATOMIC_SEQ_CST)
            || !(UwLoad(&x->State) & UW_STATE_CONFIGURED) || UwLoad(&x->StopResponses))
            break;
        /* A response fetched with no read waiting would be lost; the modem keeps it until a
         * read is queued. */
        if (!HasResponseRead(x))
            break;
        NTSTATUS status = UwGetEncapsulatedResponse(device, UwCommandInterface(x));
        if (!NT_SUCCESS(status) && status != STATUS_CANCELLED) {
            /* With NumOfRetriesOnError at 3, the fourth failure in a row resets the interrupt
               pipe. If that works on a started device, the count is dropped and the loop ends.
               Otherwise the configured bit is cleared, which ends the loop too and makes further
               encapsulated commands fail. */
            if (++x->ResponseErrors > x->Config.NumOfRetriesOnError) {
                if (NT_SUCCESS(UwResetInterruptPipe(device, 1)) && (UwLoad(&x->State) & UW_STARTED) == UW_STARTED) {
                    InterlockedExchange(counter, 0);
                    x->ResponseErrors = 0;
                } else {
                    x->ResponseErrors = x->Config.NumOfRetriesOnError;
                    __atomic_and_fetch(&x->State, ~(LONG)UW_STATE_CONFIGURED, __ATOMIC_SEQ_CST);
                }
            }
            UwSleep(x, 5);
        } else {
            x->ResponseErrors = 0;
        }
        if (NT_SUCCESS(status)) {
            /* UwResetResponseCounter can zero the count while a response is being fetched; the
               decrement then gives -1, which is put back to 0. */
            if (InterlockedDecrement(counter) < 0)
                InterlockedExchange(counter, 0);
        } else {
            UwSleep(x, 10);
        }
    }
}

/* ---- interrupt thread ----------------------------------------------------------------------------- */

static int HasInterruptPipe(UwDeviceExtension *x)
{
    /* The interface number is checked before it indexes Interfaces. SubmitInterrupt uses the
       pointer without a test and relies on this result. */
    return x->InterruptIndex != UW_NO_PIPE && x->ControlInterface < UW_MAX_INTERFACES
        && x->Interfaces[x->ControlInterface];
}

static NTSTATUS InterruptDone(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    (void)irp;
    /* The completion routine only wakes the thread, which does the real work in
       InterruptCompleted. Returning STATUS_MORE_PROCESSING_REQUIRED keeps the IRP with the driver
       for the next transfer. */
    UwDeviceExtension *x = context;
    UwRestartIdleTimer(x, 0, FALSE);
    KeSetEvent(&x->InterruptCompleted, 0, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

/* There is one IRP, one URB and one buffer, all reused, so this may run only while
   InterruptPending is 0. */
static void SubmitInterrupt(UwDeviceExtension *x)
{
    USBD_PIPE_INFORMATION *pipe = &x->Interfaces[x->ControlInterface]->Pipes[x->InterruptIndex];
    IoReuseIrp(x->InterruptIrp, STATUS_SUCCESS);
    memset(x->InterruptUrb, 0, sizeof *x->InterruptUrb);
    x->InterruptUrb->Hdr.Length = sizeof *x->InterruptUrb;
    x->InterruptUrb->Hdr.Function = URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER;
    x->InterruptUrb->u.UrbBulkOrInterruptTransfer.PipeHandle = pipe->PipeHandle;
    x->InterruptUrb->u.UrbBulkOrInterruptTransfer.TransferFlags = USBD_TRANSFER_DIRECTION_IN | USBD_SHORT_TRANSFER_OK;
    x->InterruptUrb->u.UrbBulkOrInterruptTransfer.TransferBuffer = x->NotificationBuffer;
    x->InterruptUrb->u.UrbBulkOrInterruptTransfer.TransferBufferLength = x->NotificationLength;
    IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(x->InterruptIrp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
    next->Parameters.Others.Argument1 = x->InterruptUrb;
    IoSetCompletionRoutine(x->InterruptIrp, InterruptDone, x, TRUE, TRUE, TRUE);
    /* Stays 1 until the thread has handled the completion, not just until the completion routine
       ran, so the loop cannot reuse the IRP and URB before their results were read. */
    InterlockedExchange(&x->InterruptPending, 1);
    IoCallDriver(x->LowerDevice, x->InterruptIrp);
}

void UwActOnNotification(UwDeviceExtension *x)
{
    /* After the transfer this field holds the number of bytes received. The header takes 8: the
       kind at offset 1, a value at 2, the interface at 4; data starts at 8. */
    ULONG length = x->InterruptUrb->u.UrbBulkOrInterruptTransfer.TransferBufferLength;
    if (length < 8 || length > x->NotificationLength)
        return;
    const UCHAR *n = x->NotificationBuffer;
    switch (n[1]) {
    case CDC_RESPONSE_AVAILABLE:
        UwSignalResponse(x, UwGetU16(n + 4));
        break;
    case CDC_NETWORK_CONNECTION:
        if (UwGetU16(n + 2) == 0)
            InterlockedIncrement(&x->DisconnectNotices); /* the in-driver QMI client acts on it */
        break;
    case CDC_CONNECTION_SPEED_CHANGE:
        /* The two 32-bit rates lie at offsets 8 and 12, so 16 bytes are needed. */
        if (length >= 16)
            UwDataRates(x, UwGetU32(n + 8), UwGetU32(n + 12));
        break;
    default: /* serial state and the rest */
        break;
    }
}

/* After an interrupt transfer ended: 1 when the thread must end. */
static int InterruptCompleted(DEVICE_OBJECT *device, int stopping)
{
    UwDeviceExtension *x = UwExt(device);
    InterlockedExchange(&x->InterruptPending, 0);
    /* The exchange gives one acknowledgement per pause. It comes after InterruptPending was
       cleared, so the waiter knows that the lower driver no longer has the transfer. */
    if (InterlockedExchange(&x->PauseWaiting, 0))
        KeSetEvent(&x->PauseAck, 0, FALSE);
    NTSTATUS status = x->InterruptIrp->IoStatus.Status;
    int32_t usb = x->InterruptUrb->Hdr.Status;
    /* A device that is gone is reported either in the URB or in the IRP. Both become
       STATUS_NO_SUCH_DEVICE, which keeps UwPowerInterruptEvent from submitting idle requests. */
    InterlockedExchange(&x->InterruptStatus,
        (usb == USBD_STATUS_DEVICE_GONE || usb == USBD_STATUS_XACT_ERROR || status == STATUS_NO_SUCH_DEVICE)
            ? STATUS_NO_SUCH_DEVICE
            : status);
    if (stopping)
        return 1;
    if (status == STATUS_CANCELLED)
        return 0; /* asked for by a pause; not a failure of the device */
    if (!NT_SUCCESS(status) || !USBD_SUCCESS(usb)) {
        if ((UwLoad(&x->State) & UW_STARTED) == UW_STARTED)
            UwResetInterruptPipe(device, 0);
        /* The third failure in a row stops new transfers, a disconnected device does so at once.
           The resume event clears the stop and the failure count. */
        if (++x->InterruptFailures >= 3 || status == STATUS_DEVICE_NOT_CONNECTED)
            InterlockedExchange(&x->NotificationsStopped, 1);
        UwSleep(x, 4);
        return 0;
    }
    x->InterruptFailures = 0;
    UwActOnNotification(x);
    return 0;
}

static void UwInterruptThread(void *context)
{
    DEVICE_OBJECT *device = context;
    UwDeviceExtension *x = UwExt(device);
    /* The thread also runs without an interrupt pipe, because finished reads, writes and power
       events are handled here too. */
    int pipe = HasInterruptPipe(x);
    KWAIT_BLOCK *blocks = ExAllocatePoolWithTag(NonPagedPool, sizeof(KWAIT_BLOCK) * 13, UW_TAG);
    if (pipe) {
        x->InterruptUrb = ExAllocatePoolWithTag(NonPagedPool, sizeof(URB), UW_TAG);
        x->InterruptIrp = IoAllocateIrp((char)(x->LowerDevice->StackSize + 1), FALSE);
    }
    if (!blocks || (pipe && (!x->InterruptUrb || !x->InterruptIrp))) {
        ExFreePoolWithTag(blocks, UW_TAG);
        ExFreePoolWithTag(x->InterruptUrb, UW_TAG);
        IoFreeIrp(x->InterruptIrp);
        x->InterruptUrb = NULL;
        x->InterruptIrp = NULL;
        /* Set on failure as well, so that a waiter on Started is released. */
        KeSetEvent(&x->InterruptThread.Started, 0, FALSE);
        PsTerminateSystemThread(STATUS_NO_MEMORY);
    }
    KeSetPriorityThread(KeGetCurrentThread(), pipe ? 31 : 8);
    /* The positions are the index values tested below, and 8 to 11 are passed on to
       UwPowerInterruptEvent, so the order must not change alone. WaitAny reports the lowest
       signalled entry: with the completion first, a finished transfer is handled before a stop or
       a pause. */
    void *objects[13] = {&x->InterruptCompleted, &x->InterruptThread.Stop, &x->Pause, &x->ResumeInterrupt,
        &x->ReadDoneEvent, &x->WriteDoneEvent, &x->GeneralDoneEvent, &x->Reserved7, &x->IdleExpired, &x->IdleCallback,
        &x->IdleCompleted, &x->IdleDone, &x->InterruptOwn};
    KeSetEvent(&x->InterruptThread.Started, 0, FALSE);
    int stopping = 0;
    for (;;) {
        /* Tried on every turn, also after a timeout, so a transfer that failed is submitted again
           until NotificationsStopped is set. */
        if (!stopping && pipe && !UwLoad(&x->InterruptPending) && !UwLoad(&x->NotificationsStopped))
            SubmitInterrupt(x);
        LARGE_INTEGER five = Ms(5000);
        NTSTATUS index = KeWaitForMultipleObjects(13, objects, WaitAny, Executive, KernelMode, FALSE, &five, blocks);
        if (index == 0) {
            if (InterruptCompleted(device, stopping))
                break;
        } else if (index == 1) {
            stopping = 1;
            /* The thread may not leave while the lower driver holds the IRP, since the IRP and URB
               are freed after the loop. */
            if (pipe && UwLoad(&x->InterruptPending)) {
                IoCancelIrp(x->InterruptIrp);
                continue; /* ends when the transfer came back */
            }
            break;
        } else if (index == 2) {
            /* Set before the cancel, so that the loop does not submit again once the cancelled
               transfer comes back. */
            InterlockedExchange(&x->NotificationsStopped, 1);
            if (pipe && UwLoad(&x->InterruptPending)) {
                InterlockedExchange(&x->PauseWaiting, 1);
                IoCancelIrp(x->InterruptIrp);
            } else {
                KeSetEvent(&x->PauseAck, 0, FALSE);
            }
        } else if (index == 3) {
            InterlockedExchange(&x->NotificationsStopped, 0);
            InterlockedExchange(&x->InterruptStatus, 0);
            x->InterruptFailures = 0;
            UwRestartIdleTimer(x, 0, FALSE);
        } else if (index == 4) {
            UwDrainReadDone(x);
        } else if (index == 5) {
            UwDrainWriteDone(x);
        } else if (index == 6) {
            UwDrainGeneral(x);
        } else if (index >= 8 && index <= 11) {
            UwPowerInterruptEvent(x, index);
        }
    }
    /* Work whose event was set but not yet handled is finished here, since no later turn will do
       it. */
    UwDrainIdleCompletions(x);
    UwDrainGeneral(x);
    UwDrainReadDone(x);
    UwDrainWriteDone(x);
    ExFreePoolWithTag(blocks, UW_TAG);
    ExFreePoolWithTag(x->InterruptUrb, UW_TAG);
    IoFreeIrp(x->InterruptIrp);
    x->InterruptUrb = NULL;
    x->InterruptIrp = NULL;
    /* The last touch of the extension by this thread; after it a waiter may release what the
       thread used. */
    KeSetEvent(&x->InterruptThread.Ended, 0, FALSE);
    PsTerminateSystemThread(STATUS_SUCCESS);
}

NTSTATUS UwStartInterruptThread(DEVICE_OBJECT *device)
{
    UwDeviceExtension *x = UwExt(device);
    /* A thread that already exists is only told to resume. */
    if (x->InterruptThread.Object) {
        UwResumeInterrupt(x);
        return STATUS_SUCCESS;
    }
    if (HasInterruptPipe(x) && !x->NotificationBuffer) {
        USHORT size = x->Interfaces[x->ControlInterface]->Pipes[x->InterruptIndex].MaximumPacketSize;
        /* Room for at least the 8 header bytes that UwActOnNotification asks for: a packet size of
           2 gives a buffer of 8. */
        if (size < 8)
            size = 8;
        x->NotificationBuffer = ExAllocatePoolWithTag(NonPagedPool, size, UW_TAG);
        if (!x->NotificationBuffer)
            return STATUS_INSUFFICIENT_RESOURCES;
        memset(x->NotificationBuffer, 0, size);
        x->NotificationLength = size;
    }
    return UwStartThread(&x->InterruptThread, UwInterruptThread, device);
}

NTSTATUS UwStopInterruptThread(UwDeviceExtension *x) { return UwStopThread(&x->InterruptThread); }

void UwPauseInterrupt(UwDeviceExtension *x, BOOLEAN wait)
{
    if (!__atomic_load_n(&x->InterruptThread.Object, __ATOMIC_SEQ_CST))
        return;
    /* Cleared before the request, so that a leftover acknowledgement cannot end this wait. The
       wait has no time limit and the interrupt thread answers it, so that thread must not call
       this with wait set. */
    KeClearEvent(&x->PauseAck);
    KeSetEvent(&x->Pause, 0, FALSE);
    if (wait)
        KeWaitForSingleObject(&x->PauseAck, Executive, KernelMode, FALSE, NULL);
}

void UwResumeInterrupt(UwDeviceExtension *x)
{
    /* A device being removed stays paused. */
    if (UwLoad(&x->Removed) || UwLoad(&x->Removing))
        return;
    KeSetEvent(&x->ResumeInterrupt, 0, FALSE);
}
