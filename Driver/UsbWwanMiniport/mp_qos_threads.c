/* The adapter's QoS threads: the indication thread, which keeps the flow table from the modem's
 * flow reports, the classifier, which moves pending sends onto their flows, and the QoS send
 * thread, which serves the flows round robin. They run while the data format puts a QoS header on
 * every uplink frame; the flow table they share is guarded by the send lock. */
#include "mp_adapter.h"
#include "mp_packet.h"
#include "uw_qmux.h"

enum
{
    QOS_IDLE,
    QOS_STARTING,
    QOS_STOPPED
};

static void QosSendThread(void *context)
{
    AdapterContext *a = context;
    void *objects[2] = {&a->QosSendThread.Stop, &a->QosSendEvent};
    KeSetEvent(&a->QosSendThread.Started, 0, FALSE);
    while (KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, NULL, NULL) != STATUS_WAIT_0)
        MPQosSendTurn(a);
    KeSetEvent(&a->QosSendThread.Ended, 0, FALSE);
    PsTerminateSystemThread(STATUS_SUCCESS);
}

static void ClassifierThread(void *context)
{
    AdapterContext *a = context;
    if (!NT_SUCCESS(UwStartThread(&a->QosSendThread, QosSendThread, a))) {
        KeSetEvent(&a->ClassifierThread.Started, 0, FALSE);
        PsTerminateSystemThread(STATUS_UNSUCCESSFUL);
        return;
    }
    void *objects[2] = {&a->ClassifierThread.Stop, &a->ClassifyEvent};
    KeSetEvent(&a->ClassifierThread.Started, 0, FALSE);
    for (;;) {
        KIRQL irql;
        KeAcquireSpinLock(&a->SendLock, &irql);
        const BOOLEAN waiting = !IsListEmpty(&a->SendPending);
        KeReleaseSpinLock(&a->SendLock, irql);
        if (MpLoad8((UCHAR *)&a->QosEnabled) && waiting)
            KeSetEvent(&a->ClassifyEvent, 0, FALSE);
        if (KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, NULL, NULL) == STATUS_WAIT_0)
            break;
        MPClassifyPending(a);
    }
    MPDropQosFlows(a);
    KeSetEvent(&a->ClassifierThread.Ended, 0, FALSE);
    PsTerminateSystemThread(STATUS_SUCCESS);
}

/* Ends the indication thread from any point of its life. */
static void EndIndicationThread(AdapterContext *a, ClientFile *file, UCHAR *report, NTSTATUS status)
{
    if (file) {
        if (file->ClientId)
            MPCtlReleaseClientId(a, UW_QMI_SERVICE_QOS, file);
        MPDeregisterControlDevices(a, file, NULL);
    }
    ExFreePool(report);
    KeSetEvent(&a->QosIndicationThread.Started, 0, FALSE);
    KeSetEvent(&a->QosIndicationThread.Ended, 0, FALSE);
    PsTerminateSystemThread(status);
}

/* A QOS client of the driver's own, on an internal client file, takes the modem's flow reports. */
static void QosIndicationThread(void *context)
{
    AdapterContext *a = context;
    /* the largest service message a control read can bring */
    const ULONG capacity = a->MPCtrlReceiveSize + 20;
    UCHAR *report =
        KeGetCurrentIrql() == PASSIVE_LEVEL ? ExAllocatePoolWithTag(NonPagedPool, capacity, MP_TAG_CLIENT) : NULL;
    ClientFile *file = report ? MPCreateInternalFile(a, MP_FILE_QOS) : NULL;
    if (!file || !NT_SUCCESS(MPCtlGetClientId(a, UW_QMI_SERVICE_QOS, file))) {
        EndIndicationThread(a, file, report, STATUS_UNSUCCESSFUL);
        return;
    }
    if (file->ClientId)
        MPQosSetEventReport(a, file->ClientId);
    KeSetPriorityThread(KeGetCurrentThread(), 27);
    void *objects[2] = {&a->QosIndicationThread.Stop, &file->RxEvent};
    KeSetEvent(&a->QosIndicationThread.Started, 0, FALSE);
    do {
        ULONG n;
        while ((n = MPTakeReceived(file, report, capacity)) != 0)
            MPQosFlowReport(a, report, n);
    } while (KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, NULL, NULL) != STATUS_WAIT_0);
    EndIndicationThread(a, file, report, STATUS_SUCCESS);
}

void MPStartQos(AdapterContext *adapter)
{
    /* a set-up on the main thread may overlap the one of initialisation, or halt: one starts the
     * threads, and none once they were stopped */
    if (KeGetCurrentIrql() != PASSIVE_LEVEL
        || InterlockedCompareExchange(&adapter->QosState, QOS_STARTING, QOS_IDLE) != QOS_IDLE)
        return;
    KIRQL irql;
    KeAcquireSpinLock(&adapter->SendLock, &irql);
    adapter->QosTable.DisableQos = adapter->UWDevDisableQoS;
    KeReleaseSpinLock(&adapter->SendLock, irql);
    /* a classifier whose send thread could not start has ended */
    if (NT_SUCCESS(UwStartThread(&adapter->ClassifierThread, ClassifierThread, adapter))
        && !__atomic_load_n(&adapter->QosSendThread.Object, __ATOMIC_SEQ_CST))
        UwStopThread(&adapter->ClassifierThread);
    UwStartThread(&adapter->QosIndicationThread, QosIndicationThread, adapter);
    InterlockedExchange(&adapter->QosState, QOS_IDLE);
}

/* The indication thread first, so that no report fills the table again; then the classifier: it
 * drops the flow table as it ends, and sends still queued there fail rather than wait for a send
 * thread that is gone. */
void MPStopQos(AdapterContext *adapter)
{
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        return;
    while (InterlockedCompareExchange(&adapter->QosState, QOS_STOPPED, QOS_IDLE) == QOS_STARTING) {
        LARGE_INTEGER pause = MpRelativeMs(10);
        KeDelayExecutionThread(KernelMode, FALSE, &pause);
    }
    UwStopThread(&adapter->QosIndicationThread);
    UwStopThread(&adapter->ClassifierThread);
    UwStopThread(&adapter->QosSendThread);
    MPDropQosFlows(adapter);
}

void MPQosFlowEvent(AdapterContext *adapter, const UCHAR *value, ULONG length)
{
    KIRQL irql;
    KeAcquireSpinLock(&adapter->SendLock, &irql);
    MpQosFlowEvent(&adapter->QosTable, value, length);
    KeReleaseSpinLock(&adapter->SendLock, irql);
    /* an enabled or deleted flow may have packets to send */
    KeSetEvent(&adapter->QosSendEvent, 0, FALSE);
}

void MPQosFlowReport(AdapterContext *adapter, const UCHAR *sdu, ULONG length)
{
    KIRQL irql;
    KeAcquireSpinLock(&adapter->SendLock, &irql);
    const int applied = MpQosEventReport(&adapter->QosTable, sdu, length);
    KeReleaseSpinLock(&adapter->SendLock, irql);
    if (applied)
        KeSetEvent(&adapter->QosSendEvent, 0, FALSE);
}
