/* The driver as a QMI client of its own modem: the CTL requests that learn the service versions,
 * register the instance, hand out client ids, agree on the data format and keep in step; the WDA,
 * DMS and WDS requests of the set-up; and the handling of every reply and indication that is the
 * driver's. Every announced length is checked against the bytes that were received. */
#include "mp_adapter.h"
#include "mp_packet.h"
#include "uw_qmux.h"

#include <string.h>

#define MESSAGE_CAPACITY 128

/* Up to four small TLVs for a request. */
typedef struct Tlvs
{
    int Count;
    struct
    {
        UCHAR Type;
        USHORT Length;
        UCHAR Value[8];
    } Item[4];
} Tlvs;

static void AddTlv(Tlvs *t, UCHAR type, const void *value, USHORT length)
{
    t->Item[t->Count].Type = type;
    t->Item[t->Count].Length = length;
    memcpy(t->Item[t->Count].Value, value, length);
    t->Count++;
}

static void AddU8(Tlvs *t, UCHAR type, UCHAR value) { AddTlv(t, type, &value, 1); }

static void AddU32(Tlvs *t, UCHAR type, ULONG value)
{
    UCHAR v[4];
    UwPutU32(v, value);
    AddTlv(t, type, v, 4);
}

static NTSTATUS SendDone(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    AdapterContext *adapter = context;
    ExFreePoolWithTag(irp->AssociatedIrp.SystemBuffer, MP_TAG_CLIENT);
    IoFreeIrp(irp);
    IoReleaseRemoveLock(&adapter->RemoveLock, irp);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

/* Builds and sends one QMUX message; the completion only frees it. */
static NTSTATUS Send(
    AdapterContext *adapter, UCHAR service, UCHAR clientId, USHORT transactionId, USHORT messageId, const Tlvs *tlvs)
{
    if (!adapter->UsbLayer)
        return STATUS_UNSUCCESSFUL;
    UCHAR *message = ExAllocatePoolWithTag(NonPagedPool, MESSAGE_CAPACITY, MP_TAG_CLIENT);
    IRP *irp = IoAllocateIrp((char)(adapter->UsbLayer->StackSize + 1), FALSE);
    if (!message || !irp || !NT_SUCCESS(IoAcquireRemoveLock(&adapter->RemoveLock, irp))) {
        ExFreePool(message);
        IoFreeIrp(irp);
        return NDIS_STATUS_RESOURCES;
    }
    UwQmiWriter w;
    UwQmiBegin(&w, message, MESSAGE_CAPACITY, 0, service, clientId, 0, transactionId, messageId);
    for (int i = 0; tlvs && i < tlvs->Count; ++i)
        UwQmiAddTlv(&w, tlvs->Item[i].Type, tlvs->Item[i].Value, tlvs->Item[i].Length);
    size_t length = UwQmiEnd(&w);
    irp->AssociatedIrp.SystemBuffer = message;
    IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_UWDEV_SEND_CONTROL;
    next->Parameters.DeviceIoControl.InputBufferLength = (ULONG)length;
    IoSetCompletionRoutine(irp, SendDone, adapter, TRUE, TRUE, TRUE);
    UwCallDevice(adapter->UsbLayer, irp);
    return STATUS_SUCCESS;
}

static USHORT NextSduTransaction(AdapterContext *adapter)
{
    USHORT id = (USHORT)InterlockedIncrement(&adapter->SduTransactionCounter);
    return id ? id : (USHORT)InterlockedIncrement(&adapter->SduTransactionCounter);
}

/* A request of the driver's current client. */
static NTSTATUS SendDriverRequest(AdapterContext *adapter, USHORT messageId, const Tlvs *tlvs)
{
    return Send(adapter, MpLoad8(&adapter->QmiClientService), MpLoad8(&adapter->QmiClientId),
        NextSduTransaction(adapter), messageId, tlvs);
}

static BOOLEAN WaitMs(KEVENT *event, LONG ms)
{
    LARGE_INTEGER timeout = MpRelativeMs(ms);
    return KeWaitForSingleObject(event, Executive, KernelMode, FALSE, &timeout) == STATUS_WAIT_0;
}

/* ---- CTL ----------------------------------------------------------------------------------------------- */

/* Sends a CTL request and waits up to ms for event, which its reply sets. A reply that comes
 * later finds no request and is ignored. */
static NTSTATUS CtlTransact(
    AdapterContext *adapter, ClientFile *file, USHORT messageId, const Tlvs *tlvs, KEVENT *event, LONG ms)
{
    CtlRequest *request = ExAllocatePoolWithTag(NonPagedPool, sizeof *request, MP_TAG_CLIENT);
    if (!request)
        return NDIS_STATUS_RESOURCES;
    LONG id = InterlockedIncrement(&adapter->CtlTransactionCounter);
    if (id >= 256)
        InterlockedExchange(&adapter->CtlTransactionCounter, 0);
    request->TransactionId = (UCHAR)id;
    /* a reply being handled as the wait runs out still uses the file after its owner gave up */
    request->File = file ? MPHoldFile(file) : NULL;

    KeClearEvent(event);
    KIRQL irql;
    KeAcquireSpinLock(&adapter->QmiLock, &irql);
    InsertTailList(&adapter->PendingCtlRequests, &request->Link);
    KeReleaseSpinLock(&adapter->QmiLock, irql);

    NTSTATUS sent = Send(adapter, UW_QMI_SERVICE_CTL, 0, request->TransactionId, messageId, tlvs);
    if (NT_SUCCESS(sent) && WaitMs(event, ms))
        return STATUS_SUCCESS;
    /* no reply: the request is forgotten, unless the reply is being handled right now */
    KeAcquireSpinLock(&adapter->QmiLock, &irql);
    int mine = 0;
    for (LIST_ENTRY *e = adapter->PendingCtlRequests.Flink; e != &adapter->PendingCtlRequests; e = e->Flink)
        if (e == &request->Link) {
            RemoveEntryList(e);
            mine = 1;
            break;
        }
    KeReleaseSpinLock(&adapter->QmiLock, irql);
    if (mine) {
        if (request->File)
            MPReleaseFile(request->File);
        ExFreePoolWithTag(request, MP_TAG_CLIENT);
    }
    return NT_SUCCESS(sent) ? STATUS_UNSUCCESSFUL : sent;
}

static USHORT CtlMajor(AdapterContext *adapter) { return adapter->ServiceVersions[0].Major; }

/* The checks of the retried CTL requests; STATUS_SUCCESS when the request may go. */
static NTSTATUS MayRetry(AdapterContext *adapter, int deviceCheck)
{
    if (!MpUsable(adapter))
        return STATUS_UNSUCCESSFUL;
    if (deviceCheck && (!adapter->UsbLayer || UwDeviceGone(adapter->UsbLayer)))
        return NDIS_STATUS_ADAPTER_REMOVED;
    return CtlMajor(adapter) > 1 ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS;
}

static NTSTATUS Retried(
    AdapterContext *adapter, int deviceCheck, USHORT messageId, const Tlvs *tlvs, KEVENT *event, LONG ms)
{
    NTSTATUS status = STATUS_UNSUCCESSFUL;
    for (LONG attempt = 0; attempt < adapter->QmiRetries && !NT_SUCCESS(status); ++attempt) {
        NTSTATUS allowed = MayRetry(adapter, deviceCheck);
        if (!NT_SUCCESS(allowed))
            return allowed;
        status = CtlTransact(adapter, NULL, messageId, tlvs, event, ms);
    }
    return status;
}

NTSTATUS MPCtlGetVersionInfo(AdapterContext *adapter)
{
    Tlvs t = {0};
    AddU8(&t, 0x01, 0xFF);
    return Retried(adapter, 1, 0x0021, &t, &adapter->VersionInfoDone, 1000);
}

NTSTATUS MPCtlSync(AdapterContext *adapter) { return Retried(adapter, 1, 0x0027, NULL, &adapter->SyncDone, 1000); }

NTSTATUS MPCtlSetInstance(AdapterContext *adapter)
{
    Tlvs t = {0};
    AddU8(&t, 0x01, (UCHAR)adapter->InstanceSlot);
    NTSTATUS status = Retried(adapter, 0, 0x0020, &t, &adapter->SetInstanceDone, 500);
    if (NT_SUCCESS(status) && !adapter->KeyDigitsValid && adapter->QmiLinkId != 0xF0000000u) {
        if (!adapter->AddressOverridden) {
            adapter->PermanentAddress[4] = (UCHAR)(adapter->QmiLinkId >> 8);
            adapter->PermanentAddress[5] = (UCHAR)adapter->QmiLinkId;
            memcpy(adapter->CurrentAddress, adapter->PermanentAddress, 6);
        }
        memcpy(adapter->GatewayAddress, adapter->PermanentAddress, 5);
        adapter->GatewayAddress[5] = (UCHAR)adapter->SecondInstanceSlot;
    }
    return status;
}

NTSTATUS MPCtlGetClientId(AdapterContext *adapter, UCHAR service, ClientFile *file)
{
    if ((file ? file->ClientId : MpLoad8(&adapter->QmiClientId)) != 0 || (file && service == 0)
        || CtlMajor(adapter) >= 2)
        return STATUS_UNSUCCESSFUL;
    Tlvs t = {0};
    AddU8(&t, 0x01, service);
    return CtlTransact(adapter, file, 0x0022, &t, file ? &file->ClientIdEvent : &adapter->ClientIdDone, 5000);
}

NTSTATUS MPCtlReleaseClientId(AdapterContext *adapter, UCHAR service, ClientFile *file)
{
    UCHAR value[2] = {service, file ? file->ClientId : MpLoad8(&adapter->QmiClientId)};
    if (!value[1] || (__atomic_load_n(&adapter->Flags, __ATOMIC_SEQ_CST) & MP_FLAG_REMOVED) || CtlMajor(adapter) >= 2)
        return STATUS_UNSUCCESSFUL;
    Tlvs t = {0};
    AddTlv(&t, 0x01, value, 2);
    return CtlTransact(adapter, file, 0x0023, &t, file ? &file->ReleaseEvent : &adapter->ClientIdReleased, 5000);
}

NTSTATUS MPCtlSetDataFormat(AdapterContext *adapter)
{
    if (CtlMajor(adapter) >= 2)
        return STATUS_UNSUCCESSFUL;
    Tlvs t = {0};
    AddU8(&t, 0x01, adapter->QosSupported ? 1 : 0);
    if (adapter->LinkProtoSupported) {
        UCHAR proto[2];
        UwPutU16(proto, 3);
        AddTlv(&t, 0x10, proto, 2);
    }
    if (adapter->UWMPEnableTLP)
        AddU8(&t, 0x11, 1);
    NTSTATUS status = CtlTransact(adapter, NULL, 0x0026, &t, &adapter->DataFormatDone, 2000);
    if (!NT_SUCCESS(status))
        MpStore8((UCHAR *)&adapter->QosEnabled, 0);
    return status;
}

/* The version list and its addendum; entries that do not fit in what was received are not read. */
static void ParseVersions(AdapterContext *adapter, const UwQmiMessage *m)
{
    const uint8_t *v;
    uint16_t n;
    if (UwQmiFindTlv(m->Tlvs, m->TlvLength, 0x01, &v, &n) != 1 || n < 1)
        return;
    for (int s = 0; s < 255; ++s)
        adapter->ServiceVersions[s].Listed = 0;
    for (size_t i = 0, count = v[0]; i < count && 1 + (i + 1) * 5 <= n; ++i) {
        const uint8_t *e = v + 1 + i * 5;
        if (e[0] == 0xFF)
            continue;
        adapter->ServiceVersions[e[0]].Major = UwGetU16(e + 1);
        adapter->ServiceVersions[e[0]].Minor = UwGetU16(e + 3);
        adapter->ServiceVersions[e[0]].Listed = 1;
    }
    if (UwQmiFindTlv(m->Tlvs, m->TlvLength, 0x10, &v, &n) == 1 && n >= 1 && 1u + v[0] + 1 <= n) {
        size_t label = v[0];
        memcpy(adapter->VersionLabel, v + 1, label);
        adapter->VersionLabel[label] = 0;
        const uint8_t *entries = v + 1 + label + 1;
        size_t left = n - (label + 2);
        for (size_t i = 0, count = v[1 + label]; i < count && (i + 1) * 5 <= left; ++i) {
            const uint8_t *e = entries + i * 5;
            if (e[0] == 0xFF)
                continue;
            adapter->ServiceVersions[e[0]].AddendumMajor = UwGetU16(e + 1);
            adapter->ServiceVersions[e[0]].AddendumMinor = UwGetU16(e + 3);
        }
    }
    const MpServiceVersion *ctl = &adapter->ServiceVersions[0];
    adapter->QosSupported = adapter->ServiceVersions[UW_QMI_SERVICE_QOS].Listed && adapter->UWDevDisableQoS < 2;
    adapter->WdaSupported = adapter->ServiceVersions[UW_QMI_SERVICE_WDA].Listed;
    adapter->LinkProtoSupported = ctl->Major != 0 && ctl->Minor >= 3 && adapter->UWDevDisableIPMode == 0;
}

BOOLEAN MPWdsAtLeast19(AdapterContext *adapter)
{
    const MpServiceVersion *wds = &adapter->ServiceVersions[UW_QMI_SERVICE_WDS];
    return wds->Major != 0 && wds->Minor > 8;
}

static void CtlDataFormatReply(AdapterContext *adapter, const UwQmiMessage *m, uint16_t result)
{
    MpStore8((UCHAR *)&adapter->QosEnabled, result == 0 ? adapter->QosSupported : 0);
    const uint8_t *p = m->Tlvs, *end = m->Tlvs + m->TlvLength;
    while (end - p >= 3 && UwGetU16(p + 1) <= end - p - 3) {
        uint16_t n = UwGetU16(p + 1);
        const uint8_t *v = p + 3;
        if (p[0] == 0x10 && n >= 2 && adapter->LinkProtoSupported)
            adapter->RawIpMode = UwGetU16(v) == 2;
        else if (p[0] == 0x11 && n >= 1) {
            if (v[0] == 1) {
                adapter->UplinkTlp = 1;
                adapter->AggregatedUplink = 1;
            } else if (v[0] == 0) {
                adapter->UplinkTlp = 0;
            }
        } else if (p[0] == 0x12 && n >= 1)
            MpStore8((UCHAR *)&adapter->QosEnabled, v[0] == 1 && adapter->QosSupported);
        p += 3 + n;
    }
    KeSetEvent(&adapter->DataFormatDone, 0, FALSE);
}

/* The file of this adapter that holds a client id of a service loses it, under the global lock:
 * the driver's own files may be deregistered meanwhile. */
static void RevokeFileClient(AdapterContext *adapter, UCHAR service, UCHAR clientId)
{
    KIRQL irql;
    KeAcquireSpinLock(&g_mp.GlobalLock->Lock, &irql);
    for (LIST_ENTRY *e = g_mp.ClientFiles.Flink; e != &g_mp.ClientFiles; e = e->Flink) {
        ClientFile *f = CONTAINING_RECORD(e, ClientFile, Link);
        if (f->Adapter == adapter && f->Kind != MP_FILE_CONTROL && f->ServiceType == service
            && f->ClientId == clientId) {
            MpStore8((UCHAR *)&f->ClientId, 0); /* the IPv6 client reads its own without the lock */
            f->ServiceType = 1;
            break;
        }
    }
    KeReleaseSpinLock(&g_mp.GlobalLock->Lock, irql);
}

static void CtlIndication(AdapterContext *adapter, const UwQmiMessage *m)
{
    const uint8_t *v;
    uint16_t n;
    if (m->MessageId == 0x0027) {
        InterlockedIncrement(&adapter->CtlSyncCount);
    } else if (m->MessageId == 0x0024 && UwQmiFindTlv(m->Tlvs, m->TlvLength, 0x01, &v, &n) == 1 && n >= 2) {
        if (v[0] == MpLoad8(&adapter->QmiClientService) && v[1] == MpLoad8(&adapter->QmiClientId) && v[1]) {
            MpStore8(&adapter->QmiClientId, 0);
            MpStore8(&adapter->QmiClientService, 1);
        } else {
            RevokeFileClient(adapter, v[0], v[1]);
        }
    }
}

void MPHandleCtlMessage(AdapterContext *adapter, const UCHAR *sdu, ULONG length)
{
    UwQmiMessage m;
    if (!UwQmiParse(UW_QMI_SERVICE_CTL, sdu, length, &m))
        return;
    if (m.Flags & 2) {
        CtlIndication(adapter, &m);
        return;
    }
    if (!(m.Flags & 1))
        return;
    KIRQL irql;
    KeAcquireSpinLock(&adapter->QmiLock, &irql);
    CtlRequest *request = NULL;
    for (LIST_ENTRY *e = adapter->PendingCtlRequests.Flink; e != &adapter->PendingCtlRequests; e = e->Flink) {
        CtlRequest *r = CONTAINING_RECORD(e, CtlRequest, Link);
        if (r->TransactionId == (UCHAR)m.TransactionId) {
            RemoveEntryList(e);
            request = r;
            break;
        }
    }
    KeReleaseSpinLock(&adapter->QmiLock, irql);
    if (!request)
        return;
    ClientFile *file = request->File;
    uint16_t result = 1, error = 0;
    UwQmiResult(&m, &result, &error);
    const uint8_t *v;
    uint16_t n;
    switch (m.MessageId) {
    case 0x0020:
        if (result == 0 && UwQmiFindTlv(m.Tlvs, m.TlvLength, 0x01, &v, &n) == 1 && n >= 2)
            adapter->QmiLinkId = UwGetU16(v);
        KeSetEvent(&adapter->SetInstanceDone, 0, FALSE);
        break;
    case 0x0021:
        if (result == 0)
            ParseVersions(adapter, &m);
        KeSetEvent(&adapter->VersionInfoDone, 0, FALSE);
        break;
    case 0x0022:
        if (result == 0 && UwQmiFindTlv(m.Tlvs, m.TlvLength, 0x01, &v, &n) == 1 && n >= 2) {
            if (file) {
                file->ServiceType = v[0];
                MpStore8((UCHAR *)&file->ClientId, v[1]);
            } else {
                MpStore8(&adapter->QmiClientService, v[0]);
                MpStore8(&adapter->QmiClientId, v[1]);
            }
        }
        KeSetEvent(file ? &file->ClientIdEvent : &adapter->ClientIdDone, 0, FALSE);
        break;
    case 0x0023:
        if (result == 0 && UwQmiFindTlv(m.Tlvs, m.TlvLength, 0x01, &v, &n) == 1 && n >= 2) {
            if (file && v[0] == file->ServiceType && v[1] == file->ClientId) {
                file->ClientId = 0;
                file->ServiceType = 0;
                KeSetEvent(&file->ReleaseEvent, 0, FALSE);
            } else if (!file && v[0] == MpLoad8(&adapter->QmiClientService) && v[1] == MpLoad8(&adapter->QmiClientId)) {
                MpStore8(&adapter->QmiClientId, 0);
                MpStore8(&adapter->QmiClientService, 0);
                KeSetEvent(&adapter->ClientIdReleased, 0, FALSE);
            }
        }
        break;
    case 0x0026:
        CtlDataFormatReply(adapter, &m, result);
        break;
    case 0x0027:
        if (result == 0) {
            InterlockedExchange(&adapter->CtlSyncCount, 0);
            KeSetEvent(&adapter->SyncDone, 0, FALSE);
        }
        break;
    default:
        break;
    }
    if (file)
        MPReleaseFile(file);
    ExFreePoolWithTag(request, MP_TAG_CLIENT);
}

/* ---- WDA, DMS, WDS requests ------------------------------------------------------------------------------ */

static void WdaSetDataFormat(AdapterContext *adapter, int ncm)
{
    Tlvs t = {0};
    if (adapter->QosSupported)
        AddU8(&t, 0x10, 1);
    if (adapter->LinkProtoSupported)
        AddU32(&t, 0x11, 2);
    if (ncm)
        AddU32(&t, 0x12, 2);
    else if (adapter->UWMPEnableTLP)
        AddU32(&t, 0x12, 1);
    AddU32(&t, 0x13, adapter->UWMPEnableMBIMDL ? 2 : 1);
    KeClearEvent(&adapter->DmsWdaDone);
    if (NT_SUCCESS(SendDriverRequest(adapter, 0x0020, &t)))
        WaitMs(&adapter->DmsWdaDone, 5000);
}

static void QueryIdentity(AdapterContext *adapter)
{
    static const USHORT queries[3] = {0x0021, 0x0024, 0x0025};
    const MpServiceVersion *wds = &adapter->ServiceVersions[UW_QMI_SERVICE_WDS];
    for (int i = 0; i < 3; ++i) {
        if (queries[i] == 0x0025 && !(wds->Major != 0 && wds->Minor >= 2))
            break;
        KeClearEvent(&adapter->DmsWdaDone);
        if (NT_SUCCESS(SendDriverRequest(adapter, queries[i], NULL)))
            WaitMs(&adapter->DmsWdaDone, 5000);
    }
}

void MPWdsSetIpFamily(AdapterContext *adapter, UCHAR clientId, UCHAR family)
{
    if (!MPWdsAtLeast19(adapter) || !clientId)
        return;
    Tlvs t = {0};
    AddU8(&t, 0x01, family);
    Send(adapter, UW_QMI_SERVICE_WDS, clientId, NextSduTransaction(adapter), 0x004D, &t);
}

void MPWdsSetEventReport(AdapterContext *adapter, int on)
{
    UCHAR active = __atomic_load_n(&adapter->ActiveReports, __ATOMIC_SEQ_CST);
    if ((on && !MpLoad8(&adapter->QmiClientId)) || (!on && !(active & 1)))
        return;
    Tlvs t = {0};
    AddU8(&t, 0x10, on ? 1 : 0);
    const UCHAR statistics[5] = {0};
    AddTlv(&t, 0x11, statistics, 5);
    __atomic_store_n(&adapter->RequestedReports, (UCHAR)(on ? 1 : 0), __ATOMIC_SEQ_CST);
    SendDriverRequest(adapter, 0x0001, &t);
}

void MPQosSetEventReport(AdapterContext *adapter, UCHAR clientId)
{
    Tlvs t = {0};
    AddU8(&t, 0x10, 1); /* global flow reporting */
    Send(adapter, UW_QMI_SERVICE_QOS, clientId, NextSduTransaction(adapter), 0x0001, &t);
}

void MPWdsGetPacketServiceStatus(AdapterContext *adapter, int ipv6)
{
    if (!MPWdsAtLeast19(adapter))
        return;
    if (!ipv6) {
        if (MpLoad8(&adapter->QmiClientId))
            SendDriverRequest(adapter, 0x0022, NULL);
        return;
    }
    const UCHAR id = MpLoad8((UCHAR *)&adapter->Ipv6ClientId);
    if (id)
        Send(adapter, UW_QMI_SERVICE_WDS, id, NextSduTransaction(adapter), 0x0022, NULL);
}

void MPWdsGetRuntimeSettings(AdapterContext *adapter)
{
    if (!MP_GET(adapter->Ipv4Connected) || MP_GET(adapter->Ipv4Address) || !MpLoad8(&adapter->QmiClientId))
        return;
    Tlvs t = {0};
    AddU32(&t, 0x10, 0x100);
    KeClearEvent(&adapter->RuntimeDone);
    if (NT_SUCCESS(SendDriverRequest(adapter, 0x002D, &t)))
        WaitMs(&adapter->RuntimeDone, 500);
}

/* ---- replies and indications for the driver's client ------------------------------------------------- */

static void KeepString(char **field, const uint8_t *v, uint16_t n)
{
    if (*field)
        return;
    char *copy = ExAllocatePoolWithTag(NonPagedPool, (size_t)n + 2, MP_TAG_CLIENT);
    if (!copy)
        return;
    memcpy(copy, v, n);
    copy[n] = copy[n + 1] = 0;
    *field = copy;
}

static void DmsReply(AdapterContext *adapter, const UwQmiMessage *m, uint16_t result)
{
    const uint8_t *v;
    uint16_t n;
    if (result == 0) {
        if ((m->MessageId == 0x0021 || m->MessageId == 0x0024)
            && UwQmiFindTlv(m->Tlvs, m->TlvLength, 0x01, &v, &n) == 1)
            KeepString(m->MessageId == 0x0021 ? &adapter->Manufacturer : &adapter->Msisdn, v, n);
        if (m->MessageId == 0x0025) {
            char *fields[3] = {adapter->Esn, adapter->Imei, adapter->Meid};
            for (UCHAR i = 0; i < 3; ++i)
                if (UwQmiFindTlv(m->Tlvs, m->TlvLength, (uint8_t)(0x10 + i), &v, &n) == 1 && n < 24) {
                    memcpy(fields[i], v, n);
                    fields[i][n] = 0;
                }
        }
    }
    KeSetEvent(&adapter->DmsWdaDone, 0, FALSE);
}

static void WdaReply(AdapterContext *adapter, const UwQmiMessage *m, uint16_t result)
{
    if (m->MessageId != 0x0020)
        return;
    const uint8_t *p = m->Tlvs, *end = m->Tlvs + m->TlvLength;
    while (result == 0 && end - p >= 3 && UwGetU16(p + 1) <= end - p - 3) {
        uint16_t n = UwGetU16(p + 1);
        const uint8_t *v = p + 3;
        ULONG value = n >= 4 ? UwGetU32(v) : n >= 1 ? v[0] : 0;
        if (n >= 1) {
            if (p[0] == 0x10)
                MpStore8((UCHAR *)&adapter->QosEnabled, adapter->QosSupported && value == 1);
            else if (p[0] == 0x11 && adapter->LinkProtoSupported)
                adapter->RawIpMode = value == 2;
            else if (p[0] == 0x12) {
                if (adapter->UWMPEnableTLP) {
                    adapter->UplinkTlp = value == 1;
                    if (value == 1)
                        adapter->AggregatedUplink = 1;
                }
                if (adapter->UWMPEnableMBIMUL)
                    adapter->UplinkNcm = value > 1;
            } else if (p[0] == 0x13) {
                if (adapter->UWMPEnableMBIMDL && value == 2)
                    adapter->DownlinkNcm = 1;
                if (value == 1)
                    adapter->DownlinkTlp = 1;
            }
        }
        p += 3 + n;
    }
    KeSetEvent(&adapter->DmsWdaDone, 0, FALSE);
}

static void RuntimeSettingsReply(AdapterContext *adapter, const UwQmiMessage *m, uint16_t result)
{
    if (result != 0) {
        MP_SET(adapter->Ipv4Address, 0);
        if (MPWdsAtLeast19(adapter))
            MP_SET(adapter->Ipv6Active, 1);
    } else if (adapter->LinkProtoSupported) {
        /* the first TLV after the result */
        const uint8_t *p = m->Tlvs, *end = m->Tlvs + m->TlvLength;
        int afterResult = 0;
        MP_SET(adapter->Ipv4Address, 0);
        while (end - p >= 3 && UwGetU16(p + 1) <= end - p - 3) {
            uint16_t n = UwGetU16(p + 1);
            if (afterResult) {
                if (p[0] == 0x1E && n >= 4) {
                    ULONG address = UwGetU32(p + 3);
                    if (address == 0xFFFFFFFFu) {
                        MP_SET(adapter->Ipv6Active, 1);
                    } else {
                        /* in memory as in an IPv4 header: the most significant byte first */
                        ULONG network;
                        UCHAR *bytes = (UCHAR *)&network;
                        bytes[0] = (UCHAR)(address >> 24);
                        bytes[1] = (UCHAR)(address >> 16);
                        bytes[2] = (UCHAR)(address >> 8);
                        bytes[3] = (UCHAR)address;
                        MP_SET(adapter->Ipv4Address, network);
                        if (MPWdsAtLeast19(adapter))
                            MP_SET(adapter->Ipv6Active, 1);
                    }
                } else if (p[0] == 0x25) {
                    MP_SET(adapter->Ipv6Active, 1);
                }
                break;
            }
            afterResult = p[0] == 0x02;
            p += 3 + n;
        }
    }
    KeSetEvent(&adapter->RuntimeDone, 0, FALSE);
}

static ULONG OrElse(ULONG value, ULONG ifUnknown, ULONG replacement)
{
    return value == ifUnknown ? replacement : value;
}

static void EventReport(AdapterContext *adapter, const UwQmiMessage *m)
{
    const uint8_t *p = m->Tlvs, *end = m->Tlvs + m->TlvLength;
    while (end - p >= 3 && UwGetU16(p + 1) <= end - p - 3) {
        uint16_t n = UwGetU16(p + 1);
        if (p[0] == 0x16 && n >= 8) {
            MP_SET(adapter->TxRate, OrElse(UwGetU32(p + 3), 0xFFFFFFFFu, MP_GET(adapter->MaxTxRate)));
            MP_SET(adapter->RxRate, OrElse(UwGetU32(p + 7), 0xFFFFFFFFu, MP_GET(adapter->MaxRxRate)));
        } else if (p[0] < 0x10 || p[0] > 0x15) {
            break;
        }
        p += 3 + n;
    }
}

void MPClientPacketServiceStatus(AdapterContext *adapter, const UwQmiMessage *m, int indication, int ipv6Client)
{
    KeSetEvent(&adapter->QmiEvent, 0, FALSE);
    const uint8_t *v;
    uint16_t n;
    const int says6 = UwQmiFindTlv(m->Tlvs, m->TlvLength, 0x12, &v, &n) == 1 && n >= 1 && v[0] == 6;
    if (indication && says6 != ipv6Client)
        return; /* each family is followed by its own client */
    if (UwQmiFindTlv(m->Tlvs, m->TlvLength, 0x01, &v, &n) != 1 || n < 1)
        return;
    MPPacketServiceStatus(adapter, ipv6Client || says6, v[0], indication && n >= 2 ? v[1] : 0, indication);
}

static void WdsMessage(AdapterContext *adapter, const UwQmiMessage *m, uint16_t result, uint16_t error, int indication)
{
    if (indication) {
        if (m->MessageId == 0x0001)
            EventReport(adapter, m);
        else if (m->MessageId == 0x0022)
            MPClientPacketServiceStatus(adapter, m, 1, 0);
        return;
    }
    switch (m->MessageId) {
    case 0x0001:
        if (result == 0)
            __atomic_store_n(&adapter->ActiveReports, __atomic_load_n(&adapter->RequestedReports, __ATOMIC_SEQ_CST),
                __ATOMIC_SEQ_CST);
        break;
    case 0x0022:
        if (result == 0 && m->TlvLength)
            MPClientPacketServiceStatus(adapter, m, 0, 0);
        break;
    case 0x002D:
        RuntimeSettingsReply(adapter, m, result);
        break;
    case 0x004D:
        if (result == 0 || error == 26) /* 26: the preference was already in effect */
            MP_SET(adapter->IpFamilyPrefOk, 1);
        break;
    default:
        break;
    }
}

int MPHandleDriverMessage(AdapterContext *adapter, const UCHAR *message, ULONG length)
{
    UwQmux q;
    UwQmiMessage m;
    UCHAR service = MpLoad8(&adapter->QmiClientService), client = MpLoad8(&adapter->QmiClientId);
    if (!UwQmuxParse(message, length, &q) || q.Service == UW_QMI_SERVICE_CTL || !client || q.Service != service
        || (q.ClientId != client && q.ClientId != UW_QMI_BROADCAST))
        return 0;
    if (!UwQmiParse(q.Service, q.Sdu, q.SduLength, &m))
        return 1; /* the driver's, but unreadable: dropped */
    int indication = (m.Flags & 6) == 4;
    uint16_t result = 1, error = 0;
    if (!indication && !UwQmiResult(&m, &result, &error))
        result = 1;
    if (q.Service == UW_QMI_SERVICE_DMS && q.ClientId != UW_QMI_BROADCAST && !indication)
        DmsReply(adapter, &m, result);
    else if (q.Service == UW_QMI_SERVICE_WDA && !indication)
        WdaReply(adapter, &m, result);
    else if (q.Service == UW_QMI_SERVICE_WDS && !indication && m.MessageId == 0x0023) {
        const uint8_t *v = NULL;
        uint16_t n = 0;
        UwQmiFindTlv(m.Tlvs, m.TlvLength, 0x01, &v, &n);
        MPAnswerLinkSpeed(adapter, q.ClientId, m.TransactionId, result != 0, v, n);
    } else if (q.Service == UW_QMI_SERVICE_WDS)
        WdsMessage(adapter, &m, result, error, indication);
    return 1;
}

/* ---- set-up ------------------------------------------------------------------------------------------------ */

static void SetUpWda(AdapterContext *adapter)
{
    if (NT_SUCCESS(MPCtlGetClientId(adapter, UW_QMI_SERVICE_WDA, NULL)) && MpLoad8(&adapter->QmiClientId)) {
        WdaSetDataFormat(adapter, adapter->UWMPEnableMBIMUL != 0);
        if (adapter->UWMPEnableMBIMUL && !adapter->UplinkNcm && adapter->UWMPEnableTLP)
            WdaSetDataFormat(adapter, 0);
        MPCtlReleaseClientId(adapter, UW_QMI_SERVICE_WDA, NULL);
    }
}

static void SetUpClients(AdapterContext *adapter)
{
    if (adapter->WdaSupported)
        SetUpWda(adapter);
    if (adapter->UsbLayer && adapter->DownlinkTlp)
        UwExt(adapter->UsbLayer)->DownlinkAggregation = 1;
    MpStore8(&adapter->QmiClientId, 0);

    if (NT_SUCCESS(MPCtlGetClientId(adapter, UW_QMI_SERVICE_DMS, NULL)) && MpLoad8(&adapter->QmiClientId)) {
        QueryIdentity(adapter);
        MPCtlReleaseClientId(adapter, UW_QMI_SERVICE_DMS, NULL);
    }
    MpStore8(&adapter->QmiClientId, 0);

    if (NT_SUCCESS(MPCtlGetClientId(adapter, UW_QMI_SERVICE_WDS, NULL)) && MpLoad8(&adapter->QmiClientId)) {
        MPCtlSetInstance(adapter);
        if ((adapter->QosSupported || adapter->LinkProtoSupported) && !adapter->WdaSupported)
            MPCtlSetDataFormat(adapter);
        MPWdsSetIpFamily(adapter, MpLoad8(&adapter->QmiClientId), 4);
        MPStartIpv6Client(adapter);
    }
}

BOOLEAN MPEnsureQmiReady(AdapterContext *adapter, LONG attempts)
{
    LONG inside = InterlockedIncrement(&adapter->QmiInitCallers);
    if (inside > 2) {
        InterlockedDecrement(&adapter->QmiInitCallers);
        return MpLoad8(&adapter->QmiClientId) != 0;
    }
    if (inside == 2) {
        /* one set-up at a time: the later caller takes the first one's outcome */
        for (int step = 0; step < 400 && MpUsable(adapter) && !MpLoad8(&adapter->QmiClientId); ++step) {
            if (InterlockedCompareExchange(&adapter->QmiInitCallers, 1, 1) == 1)
                break;
            LARGE_INTEGER pause = MpRelativeMs(300);
            KeDelayExecutionThread(KernelMode, FALSE, &pause);
        }
        if (MpLoad8(&adapter->QmiClientId) || InterlockedCompareExchange(&adapter->QmiInitCallers, 1, 1) != 1) {
            InterlockedDecrement(&adapter->QmiInitCallers);
            return MpLoad8(&adapter->QmiClientId) != 0;
        }
    }
    adapter->QmiRetries = attempts;
    if (MpLoad8(&adapter->QmiClientId)) {
        InterlockedDecrement(&adapter->QmiInitCallers);
        return TRUE;
    }
    BOOLEAN result = TRUE;
    if (KeGetCurrentIrql() == PASSIVE_LEVEL) {
        NTSTATUS status = MPCtlGetVersionInfo(adapter);
        const MpServiceVersion *ctl = &adapter->ServiceVersions[0];
        if (NT_SUCCESS(status) && ctl->Major != 0 && ctl->Minor > 3)
            status = MPCtlSync(adapter);
        if (!NT_SUCCESS(status))
            result = status != NDIS_STATUS_ADAPTER_REMOVED;
        else
            SetUpClients(adapter);
    }
    if (MpLoad8((UCHAR *)&adapter->QosEnabled))
        MPStartQos(adapter);
    MP_SET(adapter->QmiInitialized, 1);
    InterlockedDecrement(&adapter->QmiInitCallers);
    return result;
}

/* ---- forgetting the data session ------------------------------------------------------------------------ */

/* The notice is for the user-mode clients: it goes to each WDS service file by its own client id
 * (a client reads the same bytes as from a broadcast). The IPv6 client is the driver's own, and
 * its state was just forgotten with the rest. */
void MPNotifyFilesDisconnected(AdapterContext *adapter)
{
    UCHAR ids[MP_MAX_FILES];
    int count = 0;
    KIRQL irql;
    KeAcquireSpinLock(&g_mp.GlobalLock->Lock, &irql);
    for (LIST_ENTRY *e = g_mp.ClientFiles.Flink; e != &g_mp.ClientFiles && count < MP_MAX_FILES; e = e->Flink) {
        ClientFile *f = CONTAINING_RECORD(e, ClientFile, Link);
        const UCHAR id = MpLoad8((UCHAR *)&f->ClientId);
        if (f->Adapter == adapter && f->Kind == MP_FILE_SERVICE && f->ServiceType == UW_QMI_SERVICE_WDS && id)
            ids[count++] = id;
    }
    KeReleaseSpinLock(&g_mp.GlobalLock->Lock, irql);
    for (int i = 0; i < count; ++i)
        for (UCHAR family = 4; family <= 6; family += 2) {
            UCHAR buffer[48];
            UwQmiWriter w;
            UwQmiBegin(&w, buffer, sizeof buffer, 0x80, UW_QMI_SERVICE_WDS, ids[i], 0x04, 0, 0x0022);
            const UCHAR status[2] = {1, 0};
            UwQmiAddTlv(&w, 0x01, status, 2);
            UwQmiAddU8(&w, 0x12, family);
            size_t n = UwQmiEnd(&w);
            if (n)
                MPDeliverToFiles(adapter, buffer, (ULONG)n);
        }
}

void MPResetQmiState(AdapterContext *adapter)
{
    if (MP_GET(adapter->MediaState) == 0) {
        MP_SET(adapter->Ipv4Connected, 0);
        MP_SET(adapter->Ipv6Connected, 0);
        MP_SET(adapter->Ipv4Address, 0);
        MP_SET(adapter->Ipv6Active, 0);
        MPIndicateDisconnect(adapter);
        MPNotifyFilesDisconnected(adapter);
        MPClearStatistics(adapter);
        if (adapter->UsbLayer)
            KeSetEvent(&UwExt(adapter->UsbLayer)->ReadingDisabled, 0, FALSE);
    }
    MpStore8(&adapter->QmiClientService, 0);
    MpStore8(&adapter->QmiClientId, 0);
}

void MPFreeQmiClient(AdapterContext *adapter)
{
    if (adapter->Manufacturer)
        ExFreePoolWithTag(adapter->Manufacturer, MP_TAG_CLIENT);
    if (adapter->Msisdn)
        ExFreePoolWithTag(adapter->Msisdn, MP_TAG_CLIENT);
    adapter->Manufacturer = adapter->Msisdn = NULL;
}
