/* What the bulk read and write paths share (uw_worker.h). */
#include "uw_device.h"

#include <string.h>

void UwInitializeWorker(UwWorker *w, UwDeviceExtension *x, KEVENT *finishedEvent, volatile LONG *requests)
{
    w->Extension = x;
    w->FinishedEvent = finishedEvent;
    w->Requests = requests;
    KeInitializeSpinLock(&w->FinishLock);
    InitializeListHead(&w->Finished);
    KEVENT *sync[] = {&w->Kick, &w->Purge, &w->Pause, &w->Resume};
    for (size_t i = 0; i < sizeof sync / sizeof sync[0]; ++i)
        KeInitializeEvent(sync[i], SynchronizationEvent, FALSE);
    KEVENT *notification[] = {&w->PauseAck, &w->PurgeDone, &w->Thread.Started, &w->Thread.Ended, &w->Thread.Stop};
    for (size_t i = 0; i < sizeof notification / sizeof notification[0]; ++i)
        KeInitializeEvent(notification[i], NotificationEvent, FALSE);
}

NTSTATUS UwCreateWorker(UwWorker *w, NTSTATUS (*prepare)(UwDeviceExtension *x), PKSTART_ROUTINE routine)
{
    if (w->Thread.Object)
        return STATUS_SUCCESS;
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        return STATUS_UNSUCCESSFUL;
    if (InterlockedCompareExchange(&w->Creating, 1, 0) != 0)
        return STATUS_SUCCESS;
    NTSTATUS status = prepare(w->Extension);
    if (NT_SUCCESS(status))
        status = UwStartThread(&w->Thread, routine, w->Extension);
    UwStore(&w->Creating, 0);
    return NT_SUCCESS(status) ? STATUS_SUCCESS : status;
}

NTSTATUS UwStopWorker(UwWorker *w, UwCancelQueue cancelQueue)
{
    NTSTATUS status = UwStopThread(&w->Thread);
    cancelQueue(w->Extension);
    return status;
}

void UwPurgeWorker(UwWorker *w, UwCancelQueue cancelQueue)
{
    if (w->Thread.Object) {
        KeClearEvent(&w->PurgeDone);
        KeSetEvent(&w->Purge, 0, FALSE);
        /* a cleanup sent from the miniport's reset timer only starts the purge: the reset waits
         * for the adapter to be quiet before it goes on */
        if (KeGetCurrentIrql() == PASSIVE_LEVEL)
            KeWaitForSingleObject(&w->PurgeDone, Executive, KernelMode, FALSE, NULL);
    } else {
        cancelQueue(w->Extension);
    }
}

BOOLEAN UwSignalPause(UwWorker *w, UwThread *running, int pause, int clearAck)
{
    UwDeviceExtension *x = w->Extension;
    if (!__atomic_load_n(&running->Object, __ATOMIC_SEQ_CST))
        return FALSE;
    if (!pause && (UwLoad(&x->Removing) || UwLoad(&x->Removed)))
        return FALSE;
    if (clearAck)
        KeClearEvent(&w->PauseAck);
    KeSetEvent(pause ? &w->Pause : &w->Resume, 0, FALSE);
    return TRUE;
}

void UwWaitPauseAck(UwWorker *w)
{
    for (;;) {
        LARGE_INTEGER step;
        step.QuadPart = -100 * 10000LL;
        if (KeWaitForSingleObject(&w->PauseAck, Executive, KernelMode, FALSE, &step) == STATUS_WAIT_0)
            return;
        if (!__atomic_load_n(&w->Thread.Object, __ATOMIC_SEQ_CST))
            return;
    }
}

NTSTATUS UwQueueRequest(
    KSPIN_LOCK *lock, LIST_ENTRY *queue, IRP *irp, PDRIVER_CANCEL cancel, void *marker, KEVENT *wake)
{
    KIRQL irql;
    KeAcquireSpinLock(lock, &irql);
    if (irp->Cancel) {
        KeReleaseSpinLock(lock, irql);
        return STATUS_CANCELLED;
    }
    IoSetCancelRoutine(irp, cancel);
    if (irp->Cancel && IoSetCancelRoutine(irp, NULL)) {
        KeReleaseSpinLock(lock, irql);
        return STATUS_CANCELLED;
    }
    IoMarkIrpPending(irp);
    irp->IoStatus.Information = 0;
    BOOLEAN wasEmpty = IsListEmpty(queue);
    InsertTailList(queue, &irp->Tail.Overlay.ListEntry);
    if (marker)
        irp->Tail.Overlay.DriverContext[3] = marker;
    KeReleaseSpinLock(lock, irql);
    if (wasEmpty)
        KeSetEvent(wake, 0, FALSE);
    return STATUS_PENDING;
}

void UwFinishRequest(UwWorker *w, IRP *irp, NTSTATUS status, ULONG_PTR information)
{
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = status == STATUS_CANCELLED ? 0 : information;
    ExInterlockedInsertTailList(&w->Finished, &irp->Tail.Overlay.ListEntry, &w->FinishLock);
    KeSetEvent(w->FinishedEvent, 0, FALSE);
}

static void Completed(UwWorker *w, IRP *irp)
{
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    IoReleaseRemoveLock(&w->Extension->RemoveLock, irp);
    InterlockedDecrement(w->Requests);
}

void UwCompleteFinished(UwWorker *w)
{
    LIST_ENTRY *e;
    while ((e = ExInterlockedRemoveHeadList(&w->Finished, &w->FinishLock)) != NULL)
        Completed(w, CONTAINING_RECORD(e, IRP, Tail.Overlay.ListEntry));
}

void UwCompleteRequestNow(UwWorker *w, IRP *irp, NTSTATUS status)
{
    irp->IoStatus.Status = status;
    irp->IoStatus.Information = 0;
    Completed(w, irp);
}

UwDeviceExtension *UwAdmitRequest(DEVICE_OBJECT *device, IRP *irp, NTSTATUS *status)
{
    UwDeviceExtension *x = device ? UwExt(device) : NULL;
    *status = x && x->LowerDevice ? IoAcquireRemoveLock(&x->RemoveLock, irp) : STATUS_DELETE_PENDING;
    if (NT_SUCCESS(*status))
        return x;
    irp->IoStatus.Status = *status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return NULL;
}

void UwBuildBulkTransfer(UwDeviceExtension *x, IRP *irp, URB *urb, UCHAR pipeIndex, ULONG flags, void *buffer,
    ULONG length, PIO_COMPLETION_ROUTINE done, void *context)
{
    USBD_PIPE_INFORMATION *pipe = &x->Interfaces[x->DataInterface]->Pipes[pipeIndex];
    memset(urb, 0, sizeof *urb);
    urb->Hdr.Length = sizeof *urb;
    urb->Hdr.Function = URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER;
    urb->u.UrbBulkOrInterruptTransfer.PipeHandle = pipe->PipeHandle;
    urb->u.UrbBulkOrInterruptTransfer.TransferFlags = flags;
    urb->u.UrbBulkOrInterruptTransfer.TransferBuffer = buffer;
    urb->u.UrbBulkOrInterruptTransfer.TransferBufferLength = length;
    IoReuseIrp(irp, STATUS_SUCCESS);
    IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
    next->Parameters.Others.Argument1 = urb;
    IoSetCompletionRoutine(irp, done, context, TRUE, TRUE, TRUE);
}
