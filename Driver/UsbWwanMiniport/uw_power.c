/* Power states of the USB function layer: the upper edge's adapter power changes, the power
 * filter, the device capabilities, and selective suspend (idle timer, idle request to the hub,
 * device power IRPs of its own and the wake-up on activity). */
#include "uw_power.h"

#include "mp_adapter.h"
#include "uw_device.h"
#include "uw_interrupt.h"

#include <stdio.h>
#include <string.h>

extern LONG g_uwSystemPowerState;

static UwPowerState *P(UwDeviceExtension *x) { return &x->Power; }

/* Compared with the whole mask, so that every bit of UW_STARTED has to be set. */
static int Started(UwDeviceExtension *x) { return (UwLoad(&x->State) & UW_STARTED) == UW_STARTED; }

static LONG DeviceState(UwDeviceExtension *x) { return UwLoad(&x->DevicePowerState); }

static void SetDeviceState(UwDeviceExtension *x, LONG state) { UwStore(&x->DevicePowerState, state); }

static int SystemBeyondS0OrAsleep(UwDeviceExtension *x)
{
    /* The asleep flag can be set before the system state changes, because the filter already sets
       it when a sleep state is only queried. */
    return UwLoad(&x->SystemPowerState) > PowerSystemWorking || UwLoad(&P(x)->SystemAsleep);
}

/* ---- set-up ------------------------------------------------------------------------------------------ */

static void IdleTimerDpc(KDPC *dpc, void *context, void *arg1, void *arg2);

/* Clears the whole power record, so it has to run before the timer, the lists or the lock are
   used. */
void UwInitializePower(UwDeviceExtension *x)
{
    UwPowerState *p = P(x);
    memset(p, 0, sizeof *p);
    KeInitializeSpinLock(&p->Lock);
    KeInitializeTimer(&p->IdleTimer);
    KeInitializeDpc(&p->IdleDpc, IdleTimerDpc, x);
    InitializeListHead(&p->FreeRequests);
    InitializeListHead(&p->PendingRequests);
    /* The power requests are a fixed set of records that move between the free and the pending
       list; asking for power takes no allocation for them. */
    for (int i = 0; i < UW_POWER_REQUESTS; ++i)
        InsertTailList(&p->FreeRequests, &p->Requests[i].Link);
    p->SelectiveSuspend = 1;
    p->IdleSeconds = UW_IDLE_SECONDS;
    p->IdleDeviceState = PowerDeviceD2;
    UwStore(&p->LastSubmit, STATUS_SUCCESS);
    UwStore(&x->SystemPowerState, PowerSystemWorking);
    SetDeviceState(x, PowerDeviceD0);
}

void UwFreePower(UwDeviceExtension *x)
{
    /* The DPC takes the power lock, so it must have run before the lock is destroyed. */
    KeFlushQueuedDpcs(); /* a timer DPC queued before the timer was stopped */
    if (P(x)->Lock.Initialized)
        KeDestroySpinLock(&P(x)->Lock);
}

static NTSTATUS Signal(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    (void)irp;
    /* Keeps the IRP from being completed further: UwQueryCapabilities still reads its status and
       frees it after the wait. */
    KeSetEvent(context, 0, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

void UwQueryCapabilities(UwDeviceExtension *x)
{
    /* Fills the capabilities from the lower device and corrects them. When the IRP cannot be
       allocated or fails, the prepared values go through the same corrections, so the record is
       usable either way. */
    UwPowerState *p = P(x);
    DEVICE_CAPABILITIES *c = &p->Capabilities;
    memset(c, 0, sizeof *c);
    c->Size = 64;
    c->Version = 1;
    c->Address = 0xFFFFFFFFu;
    c->UINumber = 0xFFFFFFFFu;
    IRP *irp = x->LowerDevice ? IoAllocateIrp((char)(x->LowerDevice->StackSize + 1), FALSE) : NULL;
    if (irp) {
        KEVENT done;
        KeInitializeEvent(&done, NotificationEvent, FALSE);
        IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(irp);
        next->MajorFunction = IRP_MJ_PNP;
        next->MinorFunction = IRP_MN_QUERY_CAPABILITIES;
        next->Parameters.Others.Argument1 = c;
        /* Preset so that a request no driver handles comes back as a failure. */
        irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
        IoSetCompletionRoutine(irp, Signal, &done, TRUE, TRUE, TRUE);
        IoCallDriver(x->LowerDevice, irp);
        KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, NULL);
        if (!NT_SUCCESS(irp->IoStatus.Status)) /* the record as prepared */
            memset(c->DeviceState, 0, sizeof c->DeviceState);
        IoFreeIrp(irp);
    }
    /* The last system state whose device state is below D3 decides. With D0 for working, D1 for
       the first sleep state and D3 after that, the idle state is D1. If only the working state's
       D0 qualifies, or the last match is unspecified, D2 is used. */
    LONG idle = PowerDeviceUnspecified;
    for (int s = 0; s < PowerSystemMaximum; ++s)
        if (c->DeviceState[s] < PowerDeviceD3)
            idle = c->DeviceState[s];
    p->IdleDeviceState = idle == PowerDeviceD0 || idle == PowerDeviceUnspecified ? PowerDeviceD2 : idle;
    c->D1Latency = 4000;
    c->D2Latency = 5000;
    c->DeviceState[PowerSystemWorking] = PowerDeviceD0;
    /* One sleep state listed as D0 or unspecified makes the whole range unreliable, so all states
       from the first sleep state to shutdown become D3, including those that had a valid entry. A
       second pass would change nothing, hence the break. */
    for (int s = PowerSystemSleeping1; s <= PowerSystemSleeping3; ++s) {
        if (c->DeviceState[s] == PowerDeviceD0 || c->DeviceState[s] == PowerDeviceUnspecified) {
            for (int t = PowerSystemSleeping1; t <= PowerSystemShutdown; ++t)
                c->DeviceState[t] = PowerDeviceD3;
            break;
        }
    }
}

/* ---- adapter power from the upper edge -------------------------------------------------------------- */

NTSTATUS UwSetPowerState(DEVICE_OBJECT *device, LONG state)
{
    if (!device)
        return STATUS_INVALID_PARAMETER;
    UwDeviceExtension *x = UwExt(device);
    UwPowerState *p = P(x);
    /* Read before the new request is stored, as the choice of the resume event depends on the
       state being left. */
    LONG previous = UwLoad(&p->RequestedState);
    KEVENT *signal;
    if (state <= PowerDeviceUnspecified) {
        state = PowerDeviceUnspecified;
        UwStore(&x->StopResponses, 0);
        signal = &x->Resume;
    } else if (state == PowerDeviceD0) {
        UwStore(&x->StopResponses, 0);
        /* The pipes are taken as reset only when a D1 to D3 request is being left and the suspend
           was not the layer's own idle suspend. Leaving D3 with Suspended set and IdleSuspended
           clear signals ResumeAfterReset; after an idle suspend it is the plain Resume. */
        int afterReset = previous >= PowerDeviceD1 && previous <= PowerDeviceD3 && UwLoad(&p->Suspended)
            && !UwLoad(&p->IdleSuspended);
        signal = afterReset ? &x->ResumeAfterReset : &x->Resume;
    } else {
        /* Values beyond D3 are treated as D3. */
        if (state > PowerDeviceD3)
            state = PowerDeviceD3;
        /* Set before the suspend event, so that UwReadResponses stops fetching even before the
           paths are paused. */
        UwStore(&x->StopResponses, 1);
        signal = &x->Suspend;
    }
    UwStore(&p->RequestedState, state);
    /* stored before the paths are told, so that they resume into the new state */
    SetDeviceState(x, state);
    KeSetEvent(signal, 0, FALSE);
    if (x->Adapter)
        MPSetPowerState(x->Adapter, state);
    return STATUS_SUCCESS;
}

/* Waits until the write thread took the pause: a write queued just before must not reach a
 * device on its way down. */
static void PauseWritingAndWait(UwDeviceExtension *x)
{
    /* Waits only when the write thread exists, since otherwise nobody would acknowledge. */
    UwPauseWriting(x, 1);
    if (__atomic_load_n(&x->Write.Worker.Thread.Object, __ATOMIC_SEQ_CST))
        UwWaitPauseAck(&x->Write.Worker);
}

static void SuspendPaths(UwDeviceExtension *x, int dropDtr, BOOLEAN waitForInterrupt)
{
    /* DTR is dropped first, while the paths to the device still run. Writing is always waited for,
       the interrupt transfer only when the caller asks for it. The counters are cleared last,
       after the source of new counts was told to pause. */
    if (dropDtr)
        UwClearDtr(x->UwDevice);
    UwPauseReading(x, 1);
    PauseWritingAndWait(x);
    UwPauseInterrupt(x, waitForInterrupt);
    UwResetResponseCounter(x, UW_MAX_INTERFACES);
}

static void ResumePaths(UwDeviceExtension *x)
{
    UwPowerState *p = P(x);
    /* Opens the way for the next suspend, which both UwPowerDispatchEvent and EnterLowPower refuse
       while this is 1. */
    UwStore(&p->SuspendRequested, 0);
    UwEnableDownlinkTlp(x->UwDevice, x->DataInterface);
    UwStore(&p->IdleSuspended, 0);
    /* Cleared before the interrupt thread resumes: that thread then restarts the idle timer, and
       UwRestartIdleTimer does not arm it while Suspended is set. */
    UwStore(&p->Suspended, 0);
    UwPauseReading(x, 0);
    UwPauseWriting(x, 0);
    UwResumeInterrupt(x);
    UwSetDtr(x->UwDevice);
}

static void CancelIdleRequest(UwDeviceExtension *x);

void UwPowerDispatchEvent(DEVICE_OBJECT *device, int index)
{
    /* Runs the suspend (5), the resume (6), the resume that resets the pipes first (7) and the
       wake-up on activity (8). */
    UwDeviceExtension *x = UwExt(device);
    UwPowerState *p = P(x);
    switch (index) {
    case 5:
        if (InterlockedCompareExchange(&p->SuspendRequested, 1, 0) != 0)
            return; /* once until the next resume */
        UwStore(&p->Suspended, 1);
        SuspendPaths(x, UwLoad(&p->RequestedState) == PowerDeviceD3 && SystemBeyondS0OrAsleep(x), FALSE);
        return;
    case 7:
        /* The bulk pipes are reset only when the interrupt pipe could be; the paths are resumed in
           either case. */
        if (NT_SUCCESS(UwResetInterruptPipe(device, 1))) {
            UwResetBulkInPipe(device, 1);
            UwResetBulkOutPipe(device, 1);
        }
        ResumePaths(x);
        return;
    case 6:
        ResumePaths(x);
        return;
    case 8:
        /* Ending the idle request is what wakes the device: its completion goes to
           ProcessIdleCompletion, which asks for D0. Without an outstanding request nothing happens
           here. */
        if (UwLoad(&p->Suspended))
            CancelIdleRequest(x);
        return;
    default:
        return;
    }
}

/* ---- the power filter ---------------------------------------------------------------------------------- */

static void ApplySystemFlag(UwDeviceExtension *x, AdapterContext *adapter, LONG state)
{
    /* Working or below clears the flags, the third sleep state and deeper sets them, and the two
       lighter sleep states leave them as they are. The layer may be missing, the adapter may not. */
    if (state <= PowerSystemWorking) {
        if (x)
            UwStore(&P(x)->SystemAsleep, 0);
        MpStore8(&adapter->SystemAsleep, 0);
    } else if (state >= PowerSystemSleeping3) {
        if (x)
            UwStore(&P(x)->SystemAsleep, 1);
        MpStore8(&adapter->SystemAsleep, 1);
    }
}

static void CompleteWith(IRP *irp, NTSTATUS status)
{
    /* Comes before the completion, after which the IRP may no longer exist. */
    PoStartNextPowerIrp(irp);
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
}

NTSTATUS DispatchFilter(DEVICE_OBJECT *device, IRP *irp)
{
    /* Each IRP ends in one of three ways: it goes to the USB layer's own power entry, to the
       handler saved for its major function, or it is completed as not implemented. */
    if (!device) {
        printf("<%s> DispatchFilter: NIL DO\n", "uwm");
        CompleteWith(irp, STATUS_NOT_IMPLEMENTED);
        return STATUS_NOT_IMPLEMENTED;
    }
    IO_STACK_LOCATION *l = IoGetCurrentIrpStackLocation(irp);
    /* Recorded for every device object that comes through here, whether or not an adapter belongs
       to it. */
    if (l->MajorFunction == IRP_MJ_POWER && l->MinorFunction == IRP_MN_SET_POWER
        && l->Parameters.Power.Type == SystemPowerState)
        UwStore(&g_uwSystemPowerState, l->Parameters.Power.State);
    AdapterContext *adapter = NULL;
    KIRQL irql;
    KeAcquireSpinLock(&g_mp.AdapterListLock, &irql);
    for (LIST_ENTRY *e = g_mp.DeviceMap.Flink; e != &g_mp.DeviceMap; e = e->Flink) {
        MpDeviceMapEntry *m = CONTAINING_RECORD(e, MpDeviceMapEntry, Link);
        if (m->Device == device) {
            adapter = m->Adapter;
            break;
        }
    }
    KeReleaseSpinLock(&g_mp.AdapterListLock, irql);
    if (adapter && l->MajorFunction == IRP_MJ_POWER) {
        DEVICE_OBJECT *layer = adapter->UsbLayer;
        UwDeviceExtension *x = layer ? UwExt(layer) : NULL;
        LONG state = l->Parameters.Power.State;
        /* Only a set request updates the stored system states. A query moves the asleep flag
           alone, so that idle suspend already stops while the system is still asking. */
        if (l->MinorFunction == IRP_MN_SET_POWER && l->Parameters.Power.Type == SystemPowerState) {
            __atomic_store_n(&adapter->LastSystemState, state, __ATOMIC_SEQ_CST);
            if (x)
                UwStore(&x->SystemPowerState, state);
            ApplySystemFlag(x, adapter, state);
        } else if (l->MinorFunction == IRP_MN_QUERY_POWER) {
            if (l->Parameters.Power.Type == SystemPowerState)
                ApplySystemFlag(x, adapter, state);
            else if (l->Parameters.Power.Type != DevicePowerState)
                printf("<%s> DispatchFilter: QRY-unknownPwr\n", adapter->DebugName);
        }
        /* UwTakeOwnPowerRequest stands last because it uses up the pending record when it matches.
           A device power IRP that the layer did not ask for finds no record and goes to the saved
           handler. */
        if (l->MinorFunction == IRP_MN_SET_POWER && l->Parameters.Power.Type == DevicePowerState && layer
            && UwTakeOwnPowerRequest(layer, irp)) {
            PDRIVER_DISPATCH entry = x->Dispatch[IRP_MJ_POWER];
            if (!entry) {
                CompleteWith(irp, STATUS_NOT_IMPLEMENTED);
                return STATUS_NOT_IMPLEMENTED;
            }
            return entry(layer, irp);
        }
    }
    /* The major function is checked before it indexes the table. */
    PDRIVER_DISPATCH saved = l->MajorFunction <= IRP_MJ_MAXIMUM_FUNCTION ? g_mp.SavedDispatch[l->MajorFunction] : NULL;
    if (!saved) {
        CompleteWith(irp, STATUS_NOT_IMPLEMENTED);
        return STATUS_NOT_IMPLEMENTED;
    }
    return saved(device, irp);
}

/* Tells whether a device SET_POWER IRP answers RequestDevicePower. Only the device state is
   compared, so of two pending requests for D0 the older record is used up first, and the two are
   interchangeable. The record returns to the free list at once. */
BOOLEAN UwTakeOwnPowerRequest(DEVICE_OBJECT *device, IRP *irp)
{
    IO_STACK_LOCATION *l = IoGetCurrentIrpStackLocation(irp);
    if (l->MinorFunction != IRP_MN_SET_POWER || l->Parameters.Power.Type != DevicePowerState)
        return FALSE;
    UwPowerState *p = P(UwExt(device));
    BOOLEAN found = FALSE;
    KIRQL irql;
    KeAcquireSpinLock(&p->Lock, &irql);
    for (LIST_ENTRY *e = p->PendingRequests.Flink; e != &p->PendingRequests; e = e->Flink) {
        UwPowerRequest *r = CONTAINING_RECORD(e, UwPowerRequest, Link);
        if (r->DeviceState == l->Parameters.Power.State) {
            RemoveEntryList(e);
            InsertTailList(&p->FreeRequests, e);
            found = TRUE;
            break;
        }
    }
    KeReleaseSpinLock(&p->Lock, irql);
    return found;
}

/* ---- device power IRPs of the layer's own ------------------------------------------------------------ */

typedef struct PowerWait
{
    /* The remove lock is taken with this record as its tag, which keeps the extension alive until
       OwnRequestDone. */
    UwDeviceExtension *Extension;
    KEVENT Done;
    NTSTATUS Status;
    /* Decides who frees the record: the waiter when set, OwnRequestDone when clear. */
    int Wait;
} PowerWait;

static void OwnRequestDone(DEVICE_OBJECT *device, UCHAR minor, POWER_STATE state, void *context, IO_STATUS_BLOCK *iosb)
{
    (void)device;
    (void)minor;
    (void)state;
    PowerWait *w = context;
    /* Copied out first: once Done is set or the record is freed, w may no longer be read. Below it
       serves only as the tag of the remove lock. */
    UwDeviceExtension *x = w->Extension;
    if (w->Wait) {
        /* The status has to be in place before the event lets the waiter read it. */
        w->Status = iosb->Status;
        KeSetEvent(&w->Done, 0, FALSE); /* the waiter frees the record */
    } else {
        ExFreePoolWithTag(w, UW_TAG);
    }
    IoReleaseRemoveLock(&x->RemoveLock, w);
}

/* Asks for a device SET_POWER of its own to state; with wait, until it completes. The request
 * is recognised by the filter through a pending record. */
static NTSTATUS RequestDevicePower(UwDeviceExtension *x, LONG state, int wait)
{
    /* Takes the wait record, the remove lock and a pending record in that order; each failure
       gives back what was taken before it. */
    UwPowerState *p = P(x);
    PowerWait *w = ExAllocatePoolWithTag(NonPagedPool, sizeof *w, UW_TAG);
    if (!w)
        return STATUS_INSUFFICIENT_RESOURCES;
    memset(w, 0, sizeof *w);
    w->Extension = x;
    w->Wait = wait;
    KeInitializeEvent(&w->Done, NotificationEvent, FALSE);
    NTSTATUS status = IoAcquireRemoveLock(&x->RemoveLock, w);
    if (!NT_SUCCESS(status)) {
        ExFreePoolWithTag(w, UW_TAG);
        return status;
    }
    UwPowerRequest *record = NULL;
    KIRQL irql;
    /* The record must be pending before the power IRP is requested, because the IRP can reach
       DispatchFilter before PoRequestPowerIrp returns. Without it the filter would pass the IRP to
       the saved handler. */
    KeAcquireSpinLock(&p->Lock, &irql);
    if (!IsListEmpty(&p->FreeRequests)) {
        record = CONTAINING_RECORD(RemoveHeadList(&p->FreeRequests), UwPowerRequest, Link);
        record->DeviceState = state;
        InsertTailList(&p->PendingRequests, &record->Link);
    }
    KeReleaseSpinLock(&p->Lock, irql);
    /* All UW_POWER_REQUESTS records are in use; the request fails and does not wait for one. */
    if (!record) {
        IoReleaseRemoveLock(&x->RemoveLock, w);
        ExFreePoolWithTag(w, UW_TAG);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    POWER_STATE ps;
    ps.DeviceState = (DEVICE_POWER_STATE)state;
    status = PoRequestPowerIrp(x->Pdo, IRP_MN_SET_POWER, ps, OwnRequestDone, w, NULL);
    /* Any other status means that no IRP was sent and OwnRequestDone will not run, so everything
       is undone here. */
    if (status != STATUS_PENDING) {
        KeAcquireSpinLock(&p->Lock, &irql);
        RemoveEntryList(&record->Link);
        InsertTailList(&p->FreeRequests, &record->Link);
        KeReleaseSpinLock(&p->Lock, irql);
        IoReleaseRemoveLock(&x->RemoveLock, w);
        ExFreePoolWithTag(w, UW_TAG);
        return status;
    }
    if (!wait)
        return STATUS_PENDING;
    /* The wait is cut into one-second pieces but has no overall limit. It cannot be left early,
       since OwnRequestDone still writes to the record. */
    for (;;) {
        LARGE_INTEGER second;
        second.QuadPart = -10000000LL;
        if (KeWaitForSingleObject(&w->Done, Executive, KernelMode, FALSE, &second) == STATUS_WAIT_0)
            break;
    }
    status = w->Status;
    ExFreePoolWithTag(w, UW_TAG);
    return status;
}

static void EnterIdleState(UwDeviceExtension *x)
{
    /* Waits until the low-power request has completed. IdleSuspended is set only on success, and
       it later makes UwSetPowerState choose the plain resume. */
    UwPowerState *p = P(x);
    if (!Started(x) || UwLoad(&p->SystemAsleep))
        return;
    if (NT_SUCCESS(RequestDevicePower(x, p->IdleDeviceState, 1)))
        UwStore(&p->IdleSuspended, 1);
}

/* Called by the hub when the device may suspend. */
static void IdleCallback(void *context)
{
    UwDeviceExtension *x = context;
    UwPowerState *p = P(x);
    if (!Started(x))
        return;
    KIRQL irql;
    /* While this count is above zero, TakeIdleCompletions leaves a finished idle request in its
       slot. Otherwise the interrupt thread could ask for D0 while the low-power request is still
       under way. */
    KeAcquireSpinLock(&p->Lock, &irql);
    p->CompletionsDeferred++;
    KeReleaseSpinLock(&p->Lock, irql);
    KeSetEvent(&x->IdleCallback, 0, FALSE);
    EnterIdleState(x);
    KeAcquireSpinLock(&p->Lock, &irql);
    p->CompletionsDeferred--;
    KeReleaseSpinLock(&p->Lock, irql);
    /* A completion held back during the callback is picked up now. */
    KeSetEvent(&x->IdleDone, 0, FALSE);
}

static void EnterLowPower(UwDeviceExtension *x, LONG s)
{
    /* Only two low states are used for the paths: D1 and D2 become D2, anything deeper becomes D3. */
    UwPowerState *p = P(x);
    LONG requested = s > PowerDeviceD2 ? PowerDeviceD3 : PowerDeviceD2;
    UwStore(&p->RequestedState, requested);
    UwStore(&x->StopResponses, 1);
    /* The same flag as in UwPowerDispatchEvent: whichever gets here first pauses the paths, the
       other skips that. Here the interrupt transfer is waited for, because the power IRP goes down
       to the device right after. */
    if (InterlockedCompareExchange(&p->SuspendRequested, 1, 0) == 0) {
        UwStore(&p->Suspended, 1);
        UwSetIdleState(x->UwDevice, x->DataInterface, 1);
        SuspendPaths(x, requested == PowerDeviceD3 && SystemBeyondS0OrAsleep(x), TRUE);
    }
    SetDeviceState(x, requested);
    if (x->Adapter)
        MPSetPowerState(x->Adapter, requested);
}

/* Gives back the remove lock reference and the count that the IRP must already hold when it enters
   UwDispatchPower. The IRP is only a tag here, so this may follow its completion. */
static void ReleasePowerIrp(UwDeviceExtension *x, IRP *irp)
{
    IoReleaseRemoveLock(&x->RemoveLock, irp);
    InterlockedDecrement(&x->GeneralIrps);
}

static NTSTATUS LowPowerDone(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    UwDeviceExtension *x = context;
    /* On failure the state that UwDispatchPower stored before sending the IRP remains. */
    if (NT_SUCCESS(irp->IoStatus.Status))
        SetDeviceState(x, IoGetCurrentIrpStackLocation(irp)->Parameters.Power.State);
    PoStartNextPowerIrp(irp);
    ReleasePowerIrp(x, irp);
    return STATUS_SUCCESS;
}

static void WakeWork(DEVICE_OBJECT *device, void *context)
{
    (void)device;
    IRP *irp = context;
    /* Both values are read from the IRP up front, because it is gone after IoCompleteRequest. */
    UwDeviceExtension *x = irp->Tail.Overlay.DriverContext[0];
    IO_WORKITEM *item = irp->Tail.Overlay.DriverContext[1];
    UwPowerState *p = P(x);
    /* Cleared before UwSetPowerState, which then finds Suspended at 0 and signals the plain
       resume. The idle timer below needs it cleared as well, or it would not be armed. */
    UwStore(&p->IdleSuspended, 0);
    UwStore(&p->Suspended, 0);
    SetDeviceState(x, PowerDeviceD0);
    UwSetPowerState(x->UwDevice, PowerDeviceD0);
    PoStartNextPowerIrp(irp);
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    UwRestartIdleTimer(x, 0, FALSE);
    ReleasePowerIrp(x, irp);
    IoFreeWorkItem(item);
}

static NTSTATUS WakeDone(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    UwDeviceExtension *x = context;
    /* Completion routines can run at dispatch level, so the resume moves to a work item and the
       IRP is held until WakeWork completes it. Without an item, or when the lower driver failed,
       the IRP simply goes on and the stored device state does not change. */
    IO_WORKITEM *item = NT_SUCCESS(irp->IoStatus.Status) ? IoAllocateWorkItem(x->Fdo) : NULL;
    if (!item) {
        PoStartNextPowerIrp(irp);
        ReleasePowerIrp(x, irp);
        return STATUS_SUCCESS;
    }
    irp->Tail.Overlay.DriverContext[0] = x;
    irp->Tail.Overlay.DriverContext[1] = item;
    IoQueueWorkItem(item, WakeWork, DelayedWorkQueue, irp);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS UwDispatchPower(UwDeviceExtension *x, IRP *irp)
{
    /* On the way down the layer's paths are paused first and the lower driver follows; on the way
       up the lower driver goes first and WakeDone resumes the paths. Each route ends in one
       ReleasePowerIrp. */
    IO_STACK_LOCATION *l = IoGetCurrentIrpStackLocation(irp);
    if (l->MinorFunction != IRP_MN_SET_POWER || l->Parameters.Power.Type != DevicePowerState) {
        PoStartNextPowerIrp(irp);
        IoSkipCurrentIrpStackLocation(irp);
        NTSTATUS status = PoCallDriver(x->LowerDevice, irp);
        ReleasePowerIrp(x, irp);
        return status;
    }
    LONG s = l->Parameters.Power.State;
    if (s != PowerDeviceD0) {
        /* Paths are paused only on the step out of D0. A move from D2 to D3 just updates the state
           and goes down. */
        if (DeviceState(x) == PowerDeviceD0 && s > PowerDeviceD0) {
            UwStore(&P(x)->Suspended, 1);
            if (Started(x))
                EnterLowPower(x, s);
        }
        SetDeviceState(x, s);
        IoCopyCurrentIrpStackLocationToNext(irp);
        IoSetCompletionRoutine(irp, LowPowerDone, x, TRUE, TRUE, TRUE);
    } else if (DeviceState(x) == PowerDeviceD0) {
        PoStartNextPowerIrp(irp);
        IoSkipCurrentIrpStackLocation(irp);
        NTSTATUS status = PoCallDriver(x->LowerDevice, irp);
        ReleasePowerIrp(x, irp);
        return status;
    } else {
        IoCopyCurrentIrpStackLocationToNext(irp);
        IoSetCompletionRoutine(irp, WakeDone, x, TRUE, TRUE, TRUE);
    }
    /* Marked before the call because the completion routine can finish the IRP before PoCallDriver
       returns. For the same reason the IRP is not looked at afterwards and the result is always
       STATUS_PENDING. */
    IoMarkIrpPending(irp);
    PoCallDriver(x->LowerDevice, irp);
    return STATUS_PENDING;
}

/* ---- the idle timer -------------------------------------------------------------------------------------- */

static LARGE_INTEGER IdleTime(UwPowerState *p)
{
    LARGE_INTEGER due;
    /* The product is formed in 64 bits: 300 seconds give -3000000000, more than a 32-bit value
       holds. */
    due.QuadPart = -(int64_t)p->IdleSeconds * 10000000LL;
    return due;
}

static void IdleTimerDpc(KDPC *dpc, void *context, void *arg1, void *arg2)
{
    (void)dpc;
    (void)arg1;
    (void)arg2;
    /* An armed timer owns one remove lock reference. TimerArmed, read under the lock, tells
       whether it is this routine that has to give it back. */
    UwDeviceExtension *x = context;
    UwPowerState *p = P(x);
    KIRQL irql;
    KeAcquireSpinLock(&p->Lock, &irql);
    if (p->TimerArmed && KeCancelTimer(&p->IdleTimer)) {
        /* restarted after it fired: it keeps running, with its reference */
        KeSetTimer(&p->IdleTimer, IdleTime(p), &p->IdleDpc);
        KeReleaseSpinLock(&p->Lock, irql);
        return;
    }
    int armed = p->TimerArmed;
    p->TimerArmed = 0;
    /* Set only when the timer was still armed; UwSubmitIdleRequest refuses to act without it. */
    p->TimerExpired = armed;
    KeReleaseSpinLock(&p->Lock, irql);
    if (!armed)
        return; /* cancelled after it fired; the canceller gave the reference back */
    KeSetEvent(&x->IdleExpired, 0, FALSE);
    /* Given back last, as the extension may go away once the reference is released. */
    IoReleaseRemoveLock(&x->RemoveLock, &p->IdleTimer);
}

void UwRestartIdleTimer(UwDeviceExtension *x, LONG bitsToClear, BOOLEAN onlyIfExpired)
{
    /* Ends the activities in bitsToClear and starts the timer if nothing else speaks against it.
       With BusyBits at 3, clearing 1 leaves 2 and the timer is not touched. With onlyIfExpired a
       running timer keeps its due time; without it the full idle time starts again. */
    UwPowerState *p = P(x);
    KIRQL irql;
    KeAcquireSpinLock(&p->Lock, &irql);
    p->BusyBits &= ~bitsToClear;
    if (x->WdmLevel >= 2 && p->IdleSeconds > 2 && p->SelectiveSuspend && !UwLoad(&p->Suspended) && Started(x)
        && !p->IdleIrp && !UwLoad(&p->SystemAsleep) && !p->BusyBits) {
        /* Only the step from unarmed to armed takes a reference; setting a running timer again
           goes on using the one it has. */
        int arm = !p->TimerArmed;
        if (arm && NT_SUCCESS(IoAcquireRemoveLock(&x->RemoveLock, &p->IdleTimer)))
            p->TimerArmed = 1;
        else if (arm)
            arm = 0, onlyIfExpired = TRUE; /* removal under way: leave it unarmed */
        if (arm || (p->TimerArmed && !onlyIfExpired)) {
            p->TimerExpired = 0;
            KeSetTimer(&p->IdleTimer, IdleTime(p), &p->IdleDpc);
        }
    }
    KeReleaseSpinLock(&p->Lock, irql);
}

/* Under the power lock: stops an armed timer; 1 when it was still pending. */
static int CancelTimerLocked(UwDeviceExtension *x)
{
    UwPowerState *p = P(x);
    /* When KeCancelTimer fails, the timer has already fired. TimerArmed then stays set, and the
       DPC gives the reference back. */
    if (!p->TimerArmed || !KeCancelTimer(&p->IdleTimer))
        return 0;
    p->TimerArmed = 0;
    IoReleaseRemoveLock(&x->RemoveLock, &p->IdleTimer);
    return 1;
}

static void CancelIdleRequest(UwDeviceExtension *x)
{
    UwPowerState *p = P(x);
    KIRQL irql;
    KeAcquireSpinLock(&p->Lock, &irql);
    IRP *irp = p->IdleIrp;
    /* Counted in while the IRP is still published, so that ProcessIdleCompletion does not free it
       during IoCancelIrp. */
    if (irp)
        p->IdleCancellers++;
    KeReleaseSpinLock(&p->Lock, irql);
    if (!irp)
        return;
    /* Called without the lock, because the cancelled IRP can complete inside the call and
       IdleRequestDone takes the same lock. */
    IoCancelIrp(irp);
    KeAcquireSpinLock(&p->Lock, &irql);
    p->IdleCancellers--;
    KeReleaseSpinLock(&p->Lock, irql);
}

void UwStopIdleTimer(UwDeviceExtension *x, LONG bitsToSet, BOOLEAN cancelIdle)
{
    UwPowerState *p = P(x);
    KIRQL irql;
    KeAcquireSpinLock(&p->Lock, &irql);
    /* Set under the lock that UwSubmitIdleRequest holds for its last check, so a request is either
       refused there or already visible to CancelIdleRequest. */
    p->BusyBits |= bitsToSet;
    int stopped = CancelTimerLocked(x);
    KeReleaseSpinLock(&p->Lock, irql);
    /* A timer stopped in time means that no idle request was due yet, so there is nothing to
       cancel. */
    if (!stopped && cancelIdle)
        CancelIdleRequest(x);
}

/* ---- the idle request --------------------------------------------------------------------------------- */

static void ProcessIdleCompletion(UwDeviceExtension *x, IRP *irp)
{
    /* Runs on the interrupt thread once the hub has returned the idle request: wakes the device if
       it sleeps, then releases all that the request held. */
    UwPowerState *p = P(x);
    LONG state = DeviceState(x);
    /* a device on its way out is not woken: nothing would run the wake-up */
    int leaving = UwLoad(&x->Removing) || (UwLoad(&x->State) & UW_STATE_REMOVAL_PENDING);
    if (!leaving && !UwLoad(&p->SystemAsleep) && state > PowerDeviceD0 && state <= PowerDeviceD3)
        RequestDevicePower(x, PowerDeviceD0, 0);
    KIRQL irql;
    KeAcquireSpinLock(&p->Lock, &irql);
    /* a canceller still inside IoCancelIrp keeps the IRP alive until it is out */
    while (p->IdleCancellers) {
        /* The canceller needs the lock to count itself out, so it is released and the processor
           offered to other threads between two looks. */
        KeReleaseSpinLock(&p->Lock, irql);
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        KeDelayExecutionThread(KernelMode, FALSE, &zero);
        KeAcquireSpinLock(&p->Lock, &irql);
    }
    USB_IDLE_CALLBACK_INFO *info = p->IdleInfo;
    /* Cleared under the same hold of the lock that saw no cancellers, so no new one can pick the
       IRP up before it is freed. */
    p->IdleIrp = NULL;
    p->IdleInfo = NULL;
    KeReleaseSpinLock(&p->Lock, irql);
    ExFreePoolWithTag(info, UW_TAG);
    /* Has to follow the clearing of IdleIrp, since the timer is not armed while a request is
       outstanding. */
    UwRestartIdleTimer(x, 0, FALSE);
    if (UwLoad(&p->SystemAsleep))
        UwSetPowerState(x->UwDevice, PowerDeviceD3);
    /* Counterpart of the reference and the count taken in UwSubmitIdleRequest. */
    IoReleaseRemoveLock(&x->RemoveLock, irp);
    InterlockedDecrement(&x->GeneralIrps);
    IoFreeIrp(irp);
}

static NTSTATUS IdleRequestDone(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    /* Only parks the IRP and wakes the interrupt thread; the processing can delay and so does not
       belong in a completion routine. */
    UwDeviceExtension *x = context;
    UwPowerState *p = P(x);
    /* one idle request at a time: its finished slot needs no allocation */
    KIRQL irql;
    KeAcquireSpinLock(&p->Lock, &irql);
    p->IdleFinished = irp;
    KeReleaseSpinLock(&p->Lock, irql);
    KeSetEvent(&x->IdleCompleted, 0, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

/* Processes the finished idle request unless the idle callback is running. */
static void TakeIdleCompletions(UwDeviceExtension *x, int evenIfDeferred)
{
    UwPowerState *p = P(x);
    KIRQL irql;
    KeAcquireSpinLock(&p->Lock, &irql);
    IRP *irp = NULL;
    if (evenIfDeferred || !p->CompletionsDeferred) {
        /* Emptied under the lock, so that one completion is processed once even when both idle
           events were set. */
        irp = p->IdleFinished;
        p->IdleFinished = NULL;
    }
    KeReleaseSpinLock(&p->Lock, irql);
    if (irp)
        ProcessIdleCompletion(x, irp);
}

/* Used when the interrupt thread ends: no later event would bring a deferred completion back, so
   it is taken regardless. */
void UwDrainIdleCompletions(UwDeviceExtension *x) { TakeIdleCompletions(x, 1); }

NTSTATUS UwSubmitIdleRequest(UwDeviceExtension *x)
{
    /* Checks the conditions, builds the request without the lock, then checks again under it
       before the request is published. */
    UwPowerState *p = P(x);
    KIRQL irql;
    KeAcquireSpinLock(&p->Lock, &irql);
    int expired = p->TimerExpired;
    int busy = p->IdleIrp || p->BusyBits;
    KeReleaseSpinLock(&p->Lock, irql);
    /* The device must be able to wake the system from its present state: a SystemWake of the third
       sleep state passes while the system is working, an unspecified one does not. */
    if (!expired || (LONG)p->Capabilities.SystemWake < UwLoad(&x->SystemPowerState) || !p->SelectiveSuspend
        || UwLoad(&p->SystemAsleep) || DeviceState(x) != PowerDeviceD0)
        return STATUS_POWER_STATE_INVALID;
    if (busy)
        return STATUS_DEVICE_BUSY;
    USB_IDLE_CALLBACK_INFO *info = ExAllocatePoolWithTag(NonPagedPool, sizeof *info, UW_TAG);
    IRP *irp = IoAllocateIrp((char)(x->UwDevice->StackSize + 1), FALSE);
    if (!info || !irp) {
        ExFreePoolWithTag(info, UW_TAG);
        IoFreeIrp(irp);
        return STATUS_INSUFFICIENT_RESOURCES;
    }
    info->IdleCallback = IdleCallback;
    info->IdleContext = x;
    IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_IDLE_NOTIFICATION;
    next->Parameters.DeviceIoControl.InputBufferLength = sizeof *info;
    next->Parameters.DeviceIoControl.Type3InputBuffer = info;
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    IoSetCompletionRoutine(irp, IdleRequestDone, x, TRUE, TRUE, TRUE);
    KeAcquireSpinLock(&p->Lock, &irql);
    /* Activity may have come in during the allocations. Publishing the IRP under the same lock
       means that any later activity finds it and can cancel it. */
    int refused = p->BusyBits || DeviceState(x) != PowerDeviceD0 || p->IdleIrp;
    if (!refused) {
        CancelTimerLocked(x);
        p->IdleIrp = irp;
        p->IdleInfo = info;
    }
    KeReleaseSpinLock(&p->Lock, irql);
    if (refused || !NT_SUCCESS(IoAcquireRemoveLock(&x->RemoveLock, irp))) {
        /* The request was published but could not get its reference, so it is withdrawn before it
           is freed. */
        if (!refused) {
            KeAcquireSpinLock(&p->Lock, &irql);
            p->IdleIrp = NULL;
            p->IdleInfo = NULL;
            KeReleaseSpinLock(&p->Lock, irql);
        }
        ExFreePoolWithTag(info, UW_TAG);
        IoFreeIrp(irp);
        return STATUS_UNSUCCESSFUL;
    }
    InterlockedIncrement(&x->GeneralIrps);
    /* From here the IRP belongs to the completion path and may already be gone when the call
       returns. */
    return IoCallDriver(x->LowerDevice, irp);
}

void UwPowerInterruptEvent(UwDeviceExtension *x, int index)
{
    UwPowerState *p = P(x);
    switch (index) {
    case 8: {
        /* STATUS_DELETE_PENDING sticks: once a submission returned it, LastSubmit is no longer
           overwritten and no further request is made. */
        NTSTATUS last = UwLoad(&p->LastSubmit);
        if (last != STATUS_DELETE_PENDING && UwLoad(&x->InterruptStatus) != STATUS_NO_SUCH_DEVICE)
            UwStore(&p->LastSubmit, UwSubmitIdleRequest(x));
        return;
    }
    case 10:
    case 11:
        /* A completion and the end of the callback lead to the same look at the slot; whichever
           comes second finds it ready. */
        TakeIdleCompletions(x, 0);
        return;
    default: /* 9: the callback counts itself in under the lock */
        return;
    }
}

/* ---- activity ------------------------------------------------------------------------------------------- */

BOOLEAN UwCheckActivity(UwDeviceExtension *x, IRP *irp, LONG busyBit)
{
    /* A call without an IRP counts as activity. TRUE means that the device is suspended and a
       wake-up was asked for, and busyBit is then not set. FALSE lets the caller go on; if there
       was activity, busyBit now holds the idle timer off until UwRestartIdleTimer clears it. */
    int activity = !irp;
    if (irp) {
        IO_STACK_LOCATION *l = IoGetCurrentIrpStackLocation(irp);
        int pipe = x->InterruptIndex != UW_NO_PIPE;
        switch (l->MajorFunction) {
        case IRP_MJ_CREATE:
        case IRP_MJ_WRITE:
        case IRP_MJ_CLEANUP:
            activity = 1;
            break;
        case IRP_MJ_CLOSE:
            /* Closing, like the two control requests below, counts only on a device with an
               interrupt pipe. */
            activity = pipe;
            break;
        case IRP_MJ_DEVICE_CONTROL:
            activity = pipe
                && (l->Parameters.DeviceIoControl.IoControlCode == IOCTL_UWDEV_SEND_CONTROL
                    || l->Parameters.DeviceIoControl.IoControlCode == IOCTL_UWDEV_READ_CONTROL);
            break;
        default:
            break;
        }
    }
    if (!activity)
        return FALSE;
    if (UwLoad(&P(x)->Suspended)) {
        KeSetEvent(&x->Wake, 0, FALSE);
        return TRUE;
    }
    /* Stops the timer, or cancels the idle request if one is already out. */
    UwStopIdleTimer(x, busyBit, TRUE);
    return FALSE;
}

void UwPowerBeforeRemove(UwDeviceExtension *x)
{
    /* A suspended device is woken for the removal. Otherwise the timer and any idle request are
       stopped, which also gives back the remove lock references they hold. No busy bit is set, as
       no activity follows that would clear it. */
    if (UwLoad(&P(x)->Suspended))
        KeSetEvent(&x->Wake, 0, FALSE);
    else
        UwStopIdleTimer(x, 0, TRUE);
}
