/* The IPv6 client: with WDS 1.9 or later the modem reports each IP family to the clients that
 * prefer it, so the driver keeps a second WDS client, on a thread of its own, that prefers IPv6
 * and turns what the modem says about the IPv6 session into the media rules. */
#include "mp_adapter.h"

enum
{
    IPV6_IDLE,
    IPV6_STARTING,
    IPV6_STOPPED
};

#define IPV6_MESSAGE_CAPACITY 512 /* more than any status or preference reply it reads */

void MPIpv6Handle(AdapterContext *adapter, const UCHAR *sdu, ULONG length)
{
    UwQmiMessage m;
    if (!UwQmiParse(UW_QMI_SERVICE_WDS, sdu, length, &m))
        return;
    const int indication = (m.Flags & 6) == 4;
    uint16_t result = 1, error = 0;
    if (!indication && !UwQmiResult(&m, &result, &error))
        result = 1;
    if (m.MessageId == 0x0022 && (indication || (result == 0 && m.TlvLength)))
        MPClientPacketServiceStatus(adapter, &m, indication, 1);
    else if (m.MessageId == 0x004D && !indication) {
        if (result == 0 || error == 26) /* 26: already in effect */
            MpStore8((UCHAR *)&adapter->Ipv6PrefOk, 1);
        MP_SET(adapter->Ipv6Pending, 0);
    }
}

/* Waits for what the modem sends the client until told to end. */
static void Serve(AdapterContext *adapter, ClientFile *file)
{
    UCHAR *message = ExAllocatePoolWithTag(NonPagedPool, IPV6_MESSAGE_CAPACITY, MP_TAG_CLIENT);
    if (!message)
        return;
    void *objects[2] = {&adapter->Ipv6Thread.Stop, &file->RxEvent};
    while (KeWaitForMultipleObjects(2, objects, WaitAny, Executive, KernelMode, FALSE, NULL, NULL) != STATUS_WAIT_0) {
        ULONG n;
        while ((n = MPTakeReceived(file, message, IPV6_MESSAGE_CAPACITY)) != 0)
            MPIpv6Handle(adapter, message, n);
    }
    ExFreePoolWithTag(message, MP_TAG_CLIENT);
}

static void Ipv6ClientThread(void *context)
{
    AdapterContext *adapter = context;
    KeSetEvent(&adapter->Ipv6Thread.Started, 0, FALSE);
    ClientFile *file = MPCreateInternalFile(adapter, MP_FILE_IPV6);
    if (file && NT_SUCCESS(MPCtlGetClientId(adapter, UW_QMI_SERVICE_WDS, file)) && MpLoad8((UCHAR *)&file->ClientId)) {
        const UCHAR id = MpLoad8((UCHAR *)&file->ClientId);
        MpStore8((UCHAR *)&adapter->Ipv6ClientId, id);
        MPWdsSetIpFamily(adapter, id, 6);
        Serve(adapter, file);
        MP_SET(adapter->Ipv6Pending, 0);
        MpStore8((UCHAR *)&adapter->Ipv6ClientId, 0);
        MPCtlReleaseClientId(adapter, UW_QMI_SERVICE_WDS, file);
    }
    /* a delivery still working on the file keeps it until that delivery is done */
    if (file)
        MPDeregisterControlDevices(adapter, file, NULL);
    MP_SET(adapter->Ipv6Pending, 0);
    KeSetEvent(&adapter->Ipv6Thread.Ended, 0, FALSE);
    PsTerminateSystemThread(STATUS_SUCCESS);
}

void MPStartIpv6Client(AdapterContext *adapter)
{
    if (KeGetCurrentIrql() != PASSIVE_LEVEL || !MPWdsAtLeast19(adapter)
        || InterlockedCompareExchange(&adapter->Ipv6State, IPV6_STARTING, IPV6_IDLE) != IPV6_IDLE)
        return;
    UwThread *t = &adapter->Ipv6Thread;
    if (__atomic_load_n(&t->Object, __ATOMIC_SEQ_CST) && KeReadStateEvent(&t->Ended))
        UwStopThread(t); /* one that gave up: its place is free again */
    if (!__atomic_load_n(&t->Object, __ATOMIC_SEQ_CST)) {
        MP_SET(adapter->Ipv6Pending, 1);
        if (!NT_SUCCESS(UwStartThread(t, Ipv6ClientThread, adapter)))
            MP_SET(adapter->Ipv6Pending, 0);
    }
    InterlockedCompareExchange(&adapter->Ipv6State, IPV6_IDLE, IPV6_STARTING);
}

void MPStopIpv6Client(AdapterContext *adapter)
{
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        return;
    while (InterlockedCompareExchange(&adapter->Ipv6State, IPV6_STOPPED, IPV6_IDLE) == IPV6_STARTING) {
        LARGE_INTEGER pause = MpRelativeMs(10);
        KeDelayExecutionThread(KernelMode, FALSE, &pause);
    }
    UwStopThread(&adapter->Ipv6Thread);
}

void MPEndIpv6Client(AdapterContext *adapter)
{
    InterlockedCompareExchange(&adapter->Ipv6State, IPV6_STOPPED, IPV6_IDLE);
    KeSetEvent(&adapter->Ipv6Thread.Stop, 0, FALSE);
}
