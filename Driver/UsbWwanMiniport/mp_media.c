/* The adapter's main and control threads and the media state: when the adapter tells NDIS that
 * it is connected or disconnected, the delayed reconnect after a reconfiguration, and the sweep
 * that reclaims service files handed out and never opened. */
#include "mp_adapter.h"
#include "mp_packet.h"
#include "uw_qmux.h"

#define RECONNECT_GAP_100NS 100000000LL /* 10 s */

static void Indicate(AdapterContext *adapter, NDIS_STATUS status)
{
    NdisMIndicateStatus(adapter->MiniportHandle, status, NULL, 0);
    NdisMIndicateStatusComplete(adapter->MiniportHandle);
}

static void Pause(LONG ms)
{
    LARGE_INTEGER t = MpRelativeMs(ms);
    KeDelayExecutionThread(KernelMode, FALSE, &t);
}

static void DisableReading(AdapterContext *adapter)
{
    if (adapter->UsbLayer)
        KeSetEvent(&UwExt(adapter->UsbLayer)->ReadingDisabled, 0, FALSE);
}

void MPConnectionLost(AdapterContext *adapter)
{
    MPIndicateDisconnect(adapter);
    MPClearStatistics(adapter);
    DisableReading(adapter);
    MPDropQosFlows(adapter);
}

static void ConnectHandling(AdapterContext *adapter)
{
    adapter->ConnectPending = 1;
    if (!MP_GET(adapter->QmiInitialized))
        return; /* the periodic check asks again once QMI is set up */
    adapter->ConnectPending = 0;
    if (adapter->RawIpMode) {
        MPWdsGetRuntimeSettings(adapter);
        if (!MP_GET(adapter->Ipv4Address) && !MP_GET(adapter->Ipv6Active))
            return;
    }
    LARGE_INTEGER now;
    KeQuerySystemTime(&now);
    if (MP_GET(adapter->MediaState) == 1) {
        KIRQL irql;
        KeAcquireSpinLock(&adapter->QmiLock, &irql);
        MP_SET(adapter->MediaState, 0);
        KeReleaseSpinLock(&adapter->QmiLock, irql);
        adapter->LastConnectTime = (uint64_t)now.QuadPart;
    } else if ((uint64_t)now.QuadPart - adapter->LastConnectTime >= RECONNECT_GAP_100NS) {
        /* a long-connected adapter is bounced so that the stack renews its addresses */
        Indicate(adapter, NDIS_STATUS_MEDIA_DISCONNECT);
        Pause(500);
        KeQuerySystemTime(&now);
        adapter->LastConnectTime = (uint64_t)now.QuadPart;
    }
    KeSetEvent(&adapter->ControlWork, 0, FALSE);
    if (adapter->UsbLayer)
        KeSetEvent(&UwExt(adapter->UsbLayer)->ReadingEnabled, 0, FALSE);
    Pause(5);
    KIRQL irql;
    KeAcquireSpinLock(&adapter->QmiLock, &irql);
    adapter->ConnectCount++;
    KeReleaseSpinLock(&adapter->QmiLock, irql);
    Indicate(adapter, NDIS_STATUS_MEDIA_CONNECT);
}

static void PeriodicChecks(AdapterContext *adapter)
{
    if (!MpUsable(adapter))
        return;
    if (MpLoad8(&adapter->QmiClientId) && __atomic_load_n(&adapter->CtlSyncCount, __ATOMIC_SEQ_CST) > 0) {
        /* the modem lost its state: forget ours and set QMI up again */
        MPResetQmiState(adapter);
        KeSetEvent(&adapter->QmiEvent, 0, FALSE);
        InterlockedDecrement(&adapter->CtlSyncCount);
    }
    if (adapter->ConnectPending && MpLoad8(&adapter->QmiClientId)
        && MpLoad8(&adapter->QmiClientService) == UW_QMI_SERVICE_WDS) {
        adapter->ConnectPending = 0;
        MPWdsGetPacketServiceStatus(adapter, 0);
        MPWdsGetPacketServiceStatus(adapter, 1);
    }
}

/* A service file handed out and never opened loses its client id at the second sweep. */
static void IdleFileSweep(AdapterContext *adapter)
{
    for (;;) {
        ClientFile *reclaim = NULL;
        KIRQL irql;
        KeAcquireSpinLock(&g_mp.GlobalLock->Lock, &irql);
        for (LIST_ENTRY *e = g_mp.ClientFiles.Flink; e != &g_mp.ClientFiles; e = e->Flink) {
            ClientFile *f = CONTAINING_RECORD(e, ClientFile, Link);
            if (f->Adapter != adapter || f->Kind != MP_FILE_SERVICE || f->OpenCount != 0 || !f->InUse)
                continue;
            if (!f->ReclaimMark) {
                f->ReclaimMark = 1;
                continue;
            }
            f->ReclaimMark = 0;
            f->InUse = 0;
            reclaim = f;
            break;
        }
        KeReleaseSpinLock(&g_mp.GlobalLock->Lock, irql);
        if (!reclaim)
            return;
        if (reclaim->ClientId)
            MPCtlReleaseClientId(adapter, reclaim->ServiceType, reclaim);
        reclaim->ServiceType = 0;
        reclaim->ClientId = 0;
    }
}

/* ---- packet service status ------------------------------------------------------------------------------ */

void MPCancelReconfig(AdapterContext *adapter)
{
    KIRQL irql;
    KeAcquireSpinLock(&adapter->QmiLock, &irql);
    LONG armed = MP_GET(adapter->ReconfigArmed);
    BOOLEAN cancelled = FALSE;
    if (armed)
        NdisMCancelTimer(&adapter->ReconfigTimer, &cancelled);
    MP_SET(adapter->ReconfigArmed, 0);
    KeReleaseSpinLock(&adapter->QmiLock, irql);
    if (!armed)
        return;
    if (cancelled) {
        IoReleaseRemoveLock(&adapter->RemoveLock, &adapter->ReconfigTimer);
        InterlockedDecrement(&adapter->TimerCount);
    } else {
        /* it is running now: let it finish */
        NdisWaitEvent(&adapter->ReconfigDone, adapter->ReconfigDelay);
        NdisResetEvent(&adapter->ReconfigDone);
    }
}

void MPReconfigTimer(AdapterContext *adapter)
{
    KIRQL irql;
    KeAcquireSpinLock(&adapter->QmiLock, &irql);
    KeSetEvent(&adapter->ConnectEvent, 0, FALSE);
    NdisSetEvent(&adapter->ReconfigDone);
    MP_SET(adapter->ReconfigArmed, 0);
    KeReleaseSpinLock(&adapter->QmiLock, irql);
    IoReleaseRemoveLock(&adapter->RemoveLock, &adapter->ReconfigTimer);
    InterlockedDecrement(&adapter->TimerCount);
}

static void Reconfigure(AdapterContext *adapter)
{
    MPIndicateDisconnect(adapter);
    if (!NT_SUCCESS(IoAcquireRemoveLock(&adapter->RemoveLock, &adapter->ReconfigTimer)))
        return;
    MPClearStatistics(adapter);
    DisableReading(adapter);
    KIRQL irql;
    KeAcquireSpinLock(&adapter->QmiLock, &irql);
    InterlockedIncrement(&adapter->TimerCount);
    MP_SET(adapter->ReconfigArmed, 1);
    NdisResetEvent(&adapter->ReconfigDone);
    NdisMSetTimer(&adapter->ReconfigTimer, adapter->ReconfigDelay);
    KeReleaseSpinLock(&adapter->QmiLock, irql);
}

/* The IPv6 client's own word that its session is up is what lets a raw-IP adapter carry IPv6
 * when no IPv4 session brought the runtime settings that would allow it. */
static void FamilyUp(AdapterContext *adapter, int ipv6)
{
    if (ipv6) {
        MP_SET(adapter->Ipv6Connected, (UCHAR)1);
        MP_SET(adapter->Ipv6Active, (UCHAR)1);
    } else {
        MP_SET(adapter->Ipv4Connected, (UCHAR)1);
    }
}

static void FamilyDown(AdapterContext *adapter, int ipv6)
{
    if (ipv6) {
        MP_SET(adapter->Ipv6Connected, (UCHAR)0);
        MP_SET(adapter->Ipv6Active, (UCHAR)0);
    } else {
        MP_SET(adapter->Ipv4Connected, (UCHAR)0);
        MP_SET(adapter->Ipv4Address, 0);
    }
}

void MPPacketServiceStatus(AdapterContext *adapter, int ipv6, UCHAR status, UCHAR reconfigure, int indication)
{
    if (!indication) {
        if (status == 2) {
            FamilyUp(adapter, ipv6);
            KeSetEvent(&adapter->ConnectEvent, 0, FALSE);
        } else {
            FamilyDown(adapter, ipv6);
            MPConnectionLost(adapter);
        }
        return;
    }
    MPCancelReconfig(adapter);
    if (status == 2) {
        FamilyUp(adapter, ipv6);
        if (!reconfigure)
            KeSetEvent(&adapter->ConnectEvent, 0, FALSE);
        else
            Reconfigure(adapter);
        return;
    }
    FamilyDown(adapter, ipv6);
    MPConnectionLost(adapter);
    /* a family that is still connected answers connected and brings the media back */
    if (!ipv6)
        MPWdsSetEventReport(adapter, 0);
    MPWdsGetPacketServiceStatus(adapter, !ipv6);
}

/* ---- the threads ------------------------------------------------------------------------------------------- */

void MPControlWork(AdapterContext *adapter)
{
    MPPostControlReads(adapter);
    MPRouteControlMessages(adapter);
    MPPostControlReads(adapter);
    MPCompleteSends(adapter);
    MPPostReceives(adapter);
}

static void MPControlThread(void *context)
{
    AdapterContext *adapter = context;
    void *objects[2] = {&adapter->ControlThread.Stop, &adapter->ControlWork};
    KeSetEvent(&adapter->ControlThread.Started, 0, FALSE);
    while (KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, NULL, NULL) != STATUS_WAIT_0)
        MPControlWork(adapter);
    KeSetEvent(&adapter->ControlThread.Ended, 0, FALSE);
    PsTerminateSystemThread(STATUS_SUCCESS);
}

enum
{
    MAIN_QMI,
    MAIN_TERMINATE,
    MAIN_CONNECT,
    MAIN_HANG_CHECK,
    MAIN_SEND,
    MAIN_EVENTS
};

static void MPMainThread(void *context)
{
    AdapterContext *adapter = context;
    KWAIT_BLOCK *blocks = ExAllocatePoolWithTag(NonPagedPool, sizeof(KWAIT_BLOCK) * MAIN_EVENTS, MP_TAG_CLIENT);
    if (!blocks || !NT_SUCCESS(UwStartThread(&adapter->ControlThread, MPControlThread, adapter))) {
        ExFreePool(blocks);
        KeSetEvent(&adapter->MainThread.Started, 0, FALSE);
        PsTerminateSystemThread(STATUS_UNSUCCESSFUL);
        return;
    }
    void *objects[MAIN_EVENTS] = {&adapter->QmiEvent, &adapter->MainThread.Stop, &adapter->ConnectEvent,
        &adapter->HangCheckEvent, &adapter->SendEvent};
    KeSetEvent(&adapter->MainThread.Started, 0, FALSE);
    for (;;) {
        LARGE_INTEGER timeout = MpRelativeMs(500);
        NTSTATUS woke =
            KeWaitForMultipleObjects(MAIN_EVENTS, objects, WaitAny, Executive, KernelMode, FALSE, &timeout, blocks);
        if (woke == STATUS_WAIT_0 + MAIN_TERMINATE)
            break;
        switch (woke) {
        case STATUS_WAIT_0 + MAIN_QMI:
            MPControlWork(adapter);
            MPEnsureQmiReady(adapter, 120);
            break;
        case STATUS_WAIT_0 + MAIN_CONNECT:
            ConnectHandling(adapter);
            break;
        case STATUS_WAIT_0 + MAIN_HANG_CHECK:
            IdleFileSweep(adapter);
            break;
        case STATUS_WAIT_0 + MAIN_SEND:
            MPSendDispatch(adapter);
            break;
        default:
            PeriodicChecks(adapter);
            break;
        }
    }
    ExFreePoolWithTag(blocks, MP_TAG_CLIENT);
    KeSetEvent(&adapter->MainThread.Ended, 0, FALSE);
    PsTerminateSystemThread(STATUS_SUCCESS);
}

static void InitThreadRecord(UwThread *t)
{
    KeInitializeEvent(&t->Started, NotificationEvent, FALSE);
    KeInitializeEvent(&t->Ended, NotificationEvent, FALSE);
    KeInitializeEvent(&t->Stop, NotificationEvent, FALSE);
}

void MPInitializeQmi(AdapterContext *adapter)
{
    InitThreadRecord(&adapter->MainThread);
    InitThreadRecord(&adapter->ControlThread);
    InitThreadRecord(&adapter->Ipv6Thread);
    KEVENT *synchronization[] = {&adapter->QmiEvent, &adapter->HangCheckEvent, &adapter->ControlWork,
        &adapter->VersionInfoDone, &adapter->ClientIdDone, &adapter->ClientIdReleased, &adapter->SetInstanceDone,
        &adapter->DataFormatDone, &adapter->SyncDone, &adapter->DmsWdaDone, &adapter->RuntimeDone,
        &adapter->ConnectEvent};
    for (size_t i = 0; i < sizeof synchronization / sizeof synchronization[0]; ++i)
        KeInitializeEvent(synchronization[i], SynchronizationEvent, FALSE);
    KeInitializeEvent(&adapter->ReadsPosted, NotificationEvent, FALSE);
}

NTSTATUS MPStartThreads(AdapterContext *adapter)
{
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        return STATUS_UNSUCCESSFUL;
    NTSTATUS status = UwStartThread(&adapter->MainThread, MPMainThread, adapter);
    if (NT_SUCCESS(status) && adapter->ControlThread.Object) {
        KeSetEvent(&adapter->ControlWork, 0, FALSE);
        KeWaitForSingleObject(&adapter->ReadsPosted, Executive, KernelMode, FALSE, NULL);
        KeClearEvent(&adapter->ReadsPosted);
    }
    return status;
}

void MPStopThreads(AdapterContext *adapter)
{
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        return;
    UwStopThread(&adapter->MainThread);
    UwStopThread(&adapter->ControlThread);
}
