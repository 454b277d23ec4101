/* The adapter's QoS threads: the classifier, which moves pending sends onto their flows, and the
 * QoS send thread, which serves the flows round robin. They run while the data format puts a QoS
 * header on every uplink frame; the flow table they share is guarded by the send lock. */
#include "mp_adapter.h"
#include "mp_packet.h"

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
    InterlockedExchange(&adapter->QosState, QOS_IDLE);
}

/* The classifier first: it drops the flow table as it ends, and sends still queued there fail
 * rather than wait for a send thread that is gone. */
void MPStopQos(AdapterContext *adapter)
{
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        return;
    while (InterlockedCompareExchange(&adapter->QosState, QOS_STOPPED, QOS_IDLE) == QOS_STARTING) {
        LARGE_INTEGER pause = MpRelativeMs(10);
        KeDelayExecutionThread(KernelMode, FALSE, &pause);
    }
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
