/* The adapter's answers to information requests: almost all from the adapter record at once; the
 * link speed may be asked of the modem, in which case the request is pended until its reply, a
 * reset, a surprise removal or the halt. */
#include "lunetra_oid.h"
#include "mp_adapter.h"
#include "mp_packet.h"
#include "uw_device.h"
#include "uw_qmux.h"

#include <stdio.h>
#include <string.h>

static const ULONG SupportedList[] = {OID_GEN_SUPPORTED_LIST, OID_GEN_HARDWARE_STATUS, OID_GEN_MEDIA_SUPPORTED,
    OID_GEN_MEDIA_IN_USE, OID_GEN_CURRENT_LOOKAHEAD, OID_GEN_MAXIMUM_LOOKAHEAD, OID_GEN_MAXIMUM_FRAME_SIZE,
    OID_GEN_MAXIMUM_TOTAL_SIZE, OID_GEN_TRANSMIT_BLOCK_SIZE, OID_GEN_RECEIVE_BLOCK_SIZE, OID_GEN_MAC_OPTIONS,
    OID_GEN_TRANSMIT_BUFFER_SPACE, OID_GEN_RECEIVE_BUFFER_SPACE, OID_GEN_VENDOR_DRIVER_VERSION, OID_GEN_DRIVER_VERSION,
    OID_GEN_MAXIMUM_SEND_PACKETS, OID_PNP_CAPABILITIES, OID_802_3_PERMANENT_ADDRESS, OID_802_3_CURRENT_ADDRESS,
    OID_802_3_MULTICAST_LIST, OID_802_3_MAXIMUM_LIST_SIZE, OID_GEN_CURRENT_PACKET_FILTER, OID_GEN_SUPPORTED_GUIDS,
    OID_GEN_VENDOR_ID, OID_PNP_QUERY_POWER, OID_PNP_SET_POWER, OID_GEN_LINK_SPEED, OID_GEN_VENDOR_DESCRIPTION,
    OID_GEN_PROTOCOL_OPTIONS, OID_GEN_MEDIA_CONNECT_STATUS, OID_GEN_PHYSICAL_MEDIUM, OID_GEN_XMIT_OK, OID_GEN_RCV_OK,
    OID_GEN_XMIT_ERROR, OID_GEN_RCV_ERROR, OID_GEN_RCV_NO_BUFFER, OID_GEN_BROADCAST_FRAMES_XMIT,
    OID_GEN_BROADCAST_FRAMES_RCV, OID_802_3_MAC_OPTIONS, OID_802_3_RCV_ERROR_ALIGNMENT, OID_802_3_XMIT_ONE_COLLISION,
    OID_802_3_XMIT_MORE_COLLISIONS};

/* ---- pended requests ---------------------------------------------------------------------------------- */

static void FreeNode(AdapterContext *adapter, MpOidRequest *node)
{
    node->Buffer = NULL;
    node->Written = node->Needed = NULL;
    KIRQL irql;
    KeAcquireSpinLock(&adapter->OidLock, &irql);
    InsertTailList(&adapter->OidFree, &node->Link);
    InterlockedDecrement(&adapter->OidsOutstanding);
    KeReleaseSpinLock(&adapter->OidLock, irql);
}

static void Complete(AdapterContext *adapter, MpOidRequest *node, NDIS_STATUS status)
{
    ULONG isSet = node->IsSet;
    FreeNode(adapter, node);
    if (isSet)
        NdisMSetInformationComplete(adapter->MiniportHandle, status);
    else
        NdisMQueryInformationComplete(adapter->MiniportHandle, status);
}

static NDIS_STATUS CopyAnswer(void *buffer, ULONG length, ULONG *written, ULONG *needed, const void *answer, ULONG size)
{
    if (!buffer || length < size) {
        *needed = size;
        return NDIS_STATUS_BUFFER_TOO_SHORT;
    }
    memcpy(buffer, answer, size);
    *written = size;
    return NDIS_STATUS_SUCCESS;
}

static ULONG Speed(ULONG a, ULONG b) { return (a > b ? a : b) / 100; }

static void AnswerSpeed(AdapterContext *adapter, MpOidRequest *node)
{
    ULONG speed = Speed(MP_GET(adapter->TxRate), MP_GET(adapter->RxRate));
    NDIS_STATUS status = CopyAnswer(node->Buffer, node->Length, node->Written, node->Needed, &speed, 4);
    Complete(adapter, node, status);
}

static NTSTATUS SendDone(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    AdapterContext *adapter = context;
    NTSTATUS status = irp->IoStatus.Status;
    IoFreeIrp(irp);
    /* completions come back in sending order: the first sent node is this one's */
    KIRQL irql;
    KeAcquireSpinLock(&adapter->OidLock, &irql);
    MpOidRequest *node = NULL;
    if (!IsListEmpty(&adapter->OidSent)) {
        node = CONTAINING_RECORD(RemoveHeadList(&adapter->OidSent), MpOidRequest, Link);
        if (NT_SUCCESS(status))
            InsertTailList(&adapter->OidWaiting, &node->Link);
    }
    KeReleaseSpinLock(&adapter->OidLock, irql);
    if (node && !NT_SUCCESS(status))
        Complete(adapter, node, NDIS_STATUS_FAILURE);
    IoReleaseRemoveLock(&adapter->RemoveLock, irp);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

static NDIS_STATUS LinkSpeed(AdapterContext *adapter, void *buffer, ULONG length, ULONG *written, ULONG *needed)
{
    int reporting = __atomic_load_n(&adapter->ActiveReports, __ATOMIC_SEQ_CST) & 1;
    if (reporting && MP_GET(adapter->MaxTxRate) != 0xFFFFFFFFu && MP_GET(adapter->MaxRxRate) != 0xFFFFFFFFu) {
        ULONG speed = Speed(MP_GET(adapter->MaxTxRate), MP_GET(adapter->MaxRxRate));
        return CopyAnswer(buffer, length, written, needed, &speed, 4);
    }
    if (!reporting && MP_GET(adapter->MediaState) == 0)
        MPWdsSetEventReport(adapter, 1);
    if (!MpUsable(adapter))
        return NDIS_STATUS_NOT_ACCEPTED;
    KIRQL irql;
    KeAcquireSpinLock(&adapter->OidLock, &irql);
    MpOidRequest *node = NULL;
    if (!IsListEmpty(&adapter->OidFree)) {
        node = CONTAINING_RECORD(RemoveHeadList(&adapter->OidFree), MpOidRequest, Link);
        InterlockedIncrement(&adapter->OidsOutstanding);
        if (++adapter->OidRequestId == 0)
            adapter->OidRequestId = 1;
    }
    KeReleaseSpinLock(&adapter->OidLock, irql);
    if (!node)
        return NDIS_STATUS_RESOURCES;
    node->Buffer = buffer;
    node->Length = length;
    node->Written = written;
    node->Needed = needed;
    node->Oid = OID_GEN_LINK_SPEED;
    node->IsSet = 0;
    node->Service = UW_QMI_SERVICE_WDS;
    node->ClientId = MpLoad8(&adapter->QmiClientId);
    node->TransactionId = (USHORT)InterlockedIncrement(&adapter->SduTransactionCounter);
    UwQmiWriter w;
    UwQmiBegin(&w, node->Message, 16 + adapter->MPCtrlSendSize, 0, node->Service, node->ClientId, 0,
        node->TransactionId, 0x0023);
    size_t messageLength = UwQmiEnd(&w);
    if (!node->ClientId || MP_GET(adapter->MediaState) != 0) {
        const ULONG zero = 0;
        NDIS_STATUS status = CopyAnswer(buffer, length, written, needed, &zero, 4);
        FreeNode(adapter, node);
        return status;
    }
    IRP *irp = adapter->UsbLayer ? IoAllocateIrp((char)(adapter->UsbLayer->StackSize + 1), FALSE) : NULL;
    if (!irp || !NT_SUCCESS(IoAcquireRemoveLock(&adapter->RemoveLock, irp))) {
        IoFreeIrp(irp);
        FreeNode(adapter, node);
        return STATUS_UNSUCCESSFUL;
    }
    irp->AssociatedIrp.SystemBuffer = node->Message;
    IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_UWDEV_SEND_CONTROL;
    next->Parameters.DeviceIoControl.InputBufferLength = (ULONG)messageLength;
    IoSetCompletionRoutine(irp, SendDone, adapter, TRUE, TRUE, TRUE);
    KeAcquireSpinLock(&adapter->OidLock, &irql);
    InsertTailList(&adapter->OidSent, &node->Link);
    KeReleaseSpinLock(&adapter->OidLock, irql);
    UwCallDevice(adapter->UsbLayer, irp);
    return NDIS_STATUS_PENDING;
}

int MPAnswerLinkSpeed(
    AdapterContext *adapter, UCHAR clientId, USHORT transactionId, int failed, const UCHAR *rates, USHORT length)
{
    KIRQL irql;
    KeAcquireSpinLock(&adapter->OidLock, &irql);
    MpOidRequest *node = NULL;
    for (LIST_ENTRY *e = adapter->OidWaiting.Flink; e != &adapter->OidWaiting; e = e->Flink) {
        MpOidRequest *n = CONTAINING_RECORD(e, MpOidRequest, Link);
        if (n->Service == UW_QMI_SERVICE_WDS && n->ClientId == clientId && n->TransactionId == transactionId) {
            RemoveEntryList(e);
            node = n;
            break;
        }
    }
    KeReleaseSpinLock(&adapter->OidLock, irql);
    if (!node)
        return 0;
    if (failed || !rates || length < 16) {
        MP_SET(adapter->TxRate, 0);
        MP_SET(adapter->RxRate, 0);
        MP_SET(adapter->MaxTxRate, 0);
        MP_SET(adapter->MaxRxRate, 0);
    } else {
        ULONG tx = UwGetU32(rates), rx = UwGetU32(rates + 4), maxTx = UwGetU32(rates + 8), maxRx = UwGetU32(rates + 12);
        MP_SET(adapter->TxRate, tx == 0xFFFFFFFFu ? maxTx : tx);
        MP_SET(adapter->RxRate, rx == 0xFFFFFFFFu ? maxRx : rx);
        MP_SET(adapter->MaxTxRate, maxTx == 0 ? tx : maxTx);
        MP_SET(adapter->MaxRxRate, maxRx == 0 ? rx : maxRx);
    }
    AnswerSpeed(adapter, node);
    return 1;
}

void MPFailPendingOids(AdapterContext *adapter)
{
    for (;;) {
        KIRQL irql;
        KeAcquireSpinLock(&adapter->OidLock, &irql);
        MpOidRequest *node = NULL;
        if (!IsListEmpty(&adapter->OidWaiting))
            node = CONTAINING_RECORD(RemoveHeadList(&adapter->OidWaiting), MpOidRequest, Link);
        else if (!IsListEmpty(&adapter->OidSent))
            node = CONTAINING_RECORD(RemoveHeadList(&adapter->OidSent), MpOidRequest, Link);
        KeReleaseSpinLock(&adapter->OidLock, irql);
        if (!node)
            return;
        Complete(adapter, node, NDIS_STATUS_NOT_ACCEPTED);
    }
}

/* ---- queries ---------------------------------------------------------------------------------------------- */

static void PowerQuery(AdapterContext *adapter, ULONG state)
{
    if (MP_GET(adapter->MediaState) == 0 && MpLoad8(&adapter->SystemAsleep) && state > 1) {
        MPIndicateDisconnect(adapter);
        MPClearStatistics(adapter);
    }
}

NDIS_STATUS MPQueryInformation(
    NDIS_HANDLE context, ULONG oid, void *buffer, ULONG length, ULONG *written, ULONG *needed)
{
    AdapterContext *adapter = context;
    if (!written || !needed)
        return NDIS_STATUS_INVALID_DATA;
    *written = *needed = 0;
    ULONG value = 0;
    const void *answer = &value;
    ULONG size = 4;
    uint64_t counter;
    char description[256];
    UCHAR capabilities[16] = {0};
    switch (oid) {
    case OID_GEN_SUPPORTED_LIST:
        answer = SupportedList;
        size = sizeof SupportedList;
        break;
    case OID_GEN_HARDWARE_STATUS:
    case OID_GEN_MEDIA_SUPPORTED:
    case OID_GEN_MEDIA_IN_USE:
    case OID_GEN_PHYSICAL_MEDIUM:
    case OID_GEN_RCV_NO_BUFFER:
    case OID_802_3_MAC_OPTIONS:
    case OID_802_3_RCV_ERROR_ALIGNMENT:
    case OID_802_3_XMIT_ONE_COLLISION:
    case OID_802_3_XMIT_MORE_COLLISIONS:
        break;
    case OID_GEN_MAXIMUM_LOOKAHEAD:
    case OID_GEN_MAXIMUM_FRAME_SIZE:
    case OID_GEN_CURRENT_LOOKAHEAD:
        value = 1500;
        break;
    case OID_GEN_LINK_SPEED:
        return LinkSpeed(adapter, buffer, length, written, needed);
    case OID_GEN_TRANSMIT_BUFFER_SPACE:
        value = __atomic_load_n(&adapter->SendsPending, __ATOMIC_SEQ_CST) == 0 ? 1514 : 0;
        break;
    case OID_GEN_RECEIVE_BUFFER_SPACE:
    case OID_GEN_TRANSMIT_BLOCK_SIZE:
    case OID_GEN_RECEIVE_BLOCK_SIZE:
    case OID_GEN_MAXIMUM_TOTAL_SIZE:
        value = 1514;
        break;
    case OID_GEN_VENDOR_ID:
        value = 0x00A0C600;
        break;
    case OID_GEN_VENDOR_DESCRIPTION:
        if (adapter->Manufacturer && adapter->Msisdn && strlen(adapter->Manufacturer) + strlen(adapter->Msisdn) < 254) {
            size = (ULONG)snprintf(description, sizeof description, "%s[%s]", adapter->Manufacturer, adapter->Msisdn);
            answer = description;
        } else {
            answer = "USB WWAN MINIPORT";
            size = 18;
        }
        break;
    case OID_GEN_CURRENT_PACKET_FILTER:
        value = adapter->PacketFilter;
        break;
    case OID_GEN_DRIVER_VERSION:
        value = 0x0501;
        size = 2;
        break;
    case OID_GEN_PROTOCOL_OPTIONS:
        value = 3;
        break;
    case OID_GEN_MAC_OPTIONS:
        value = 0x24D;
        break;
    case OID_GEN_MEDIA_CONNECT_STATUS:
        value = (ULONG)MP_GET(adapter->MediaState);
        break;
    case OID_GEN_MAXIMUM_SEND_PACKETS:
        value = adapter->MPMaxDataSends;
        break;
    case OID_GEN_VENDOR_DRIVER_VERSION:
        value = 0x00010000;
        break;
    case OID_GEN_SUPPORTED_GUIDS:
        size = 0;
        break;
    case OID_GEN_VLAN_ID:
        value = adapter->VlanId;
        break;
    case OID_GEN_XMIT_OK:
    case OID_GEN_BROADCAST_FRAMES_XMIT:
    case OID_GEN_RCV_OK:
    case OID_GEN_BROADCAST_FRAMES_RCV:
        counter = oid == OID_GEN_XMIT_OK || oid == OID_GEN_BROADCAST_FRAMES_XMIT ? MP_GET(adapter->TxOk)
                                                                                 : MP_GET(adapter->RxOk);
        answer = &counter; /* the low half first: a 4-byte buffer takes it */
        size = length >= 1 && length < 8 ? 4 : 8;
        break;
    case OID_GEN_XMIT_ERROR:
        value = (ULONG)MP_GET(adapter->TxErrors);
        break;
    case OID_GEN_RCV_ERROR:
        value = (ULONG)MP_GET(adapter->RxErrors) + (ULONG)MP_GET(adapter->RxDropped);
        break;
    case OID_802_3_PERMANENT_ADDRESS:
        answer = adapter->PermanentAddress;
        size = 6;
        break;
    case OID_802_3_CURRENT_ADDRESS:
        answer = adapter->CurrentAddress;
        size = 6;
        break;
    case OID_802_3_MULTICAST_LIST:
        answer = adapter->MulticastList;
        size = adapter->MulticastCount * 6;
        break;
    case OID_802_3_MAXIMUM_LIST_SIZE:
        value = 32;
        break;
    case OID_PNP_CAPABILITIES:
        answer = capabilities;
        size = sizeof capabilities;
        break;
    case OID_PNP_QUERY_POWER:
        if (!buffer || length < 4) {
            *needed = 4;
            return NDIS_STATUS_BUFFER_TOO_SHORT;
        }
        PowerQuery(adapter, *(const ULONG *)buffer);
        return NDIS_STATUS_SUCCESS;
    default:
        return NDIS_STATUS_NOT_SUPPORTED;
    }
    if (size == 0)
        return NDIS_STATUS_SUCCESS;
    return CopyAnswer(buffer, length, written, needed, answer, size);
}

/* ---- sets ---------------------------------------------------------------------------------------------------- */

static NDIS_STATUS SetU32(const void *buffer, ULONG length, ULONG *read, ULONG *needed, ULONG *out)
{
    if (length != 4 || !buffer) {
        *needed = 4;
        return NDIS_STATUS_INVALID_LENGTH;
    }
    memcpy(out, buffer, 4);
    *read = 4;
    return NDIS_STATUS_SUCCESS;
}

NDIS_STATUS MPSetInformation(NDIS_HANDLE context, ULONG oid, void *buffer, ULONG length, ULONG *read, ULONG *needed)
{
    AdapterContext *adapter = context;
    if (!read || !needed)
        return NDIS_STATUS_INVALID_DATA;
    *read = *needed = 0;
    ULONG value;
    NDIS_STATUS status;
    switch (oid) {
    case OID_GEN_CURRENT_PACKET_FILTER:
        status = SetU32(buffer, length, read, needed, &value);
        if (status != NDIS_STATUS_SUCCESS)
            return status;
        if (value & ~0x2Fu)
            return NDIS_STATUS_NOT_SUPPORTED;
        adapter->PacketFilter = value;
        return NDIS_STATUS_SUCCESS;
    case OID_GEN_CURRENT_LOOKAHEAD:
        return SetU32(buffer, length, read, needed, &adapter->Lookahead);
    case OID_GEN_TRANSPORT_HEADER_OFFSET:
        status = SetU32(buffer, length, read, needed, &value);
        if (status == NDIS_STATUS_SUCCESS) {
            adapter->HeaderProtocol = (USHORT)value;
            adapter->HeaderOffset = (USHORT)(value >> 16);
        }
        return status;
    case OID_GEN_PROTOCOL_OPTIONS:
        return NDIS_STATUS_SUCCESS;
    case OID_GEN_MACHINE_NAME:
        return NDIS_STATUS_INVALID_OID;
    case OID_GEN_VLAN_ID:
        return SetU32(buffer, length, read, needed, &adapter->VlanId);
    case OID_802_3_MULTICAST_LIST:
        *needed = 6;
        *read = length;
        if (length % 6)
            return NDIS_STATUS_INVALID_LENGTH;
        if (length > sizeof adapter->MulticastList) {
            *needed = sizeof adapter->MulticastList;
            return NDIS_STATUS_MULTICAST_FULL;
        }
        memset(adapter->MulticastList, 0, sizeof adapter->MulticastList);
        if (length && buffer)
            memcpy(adapter->MulticastList, buffer, length);
        adapter->MulticastCount = length / 6;
        return NDIS_STATUS_SUCCESS;
    case OID_PNP_SET_POWER:
        if (length >= 4 && buffer) {
            if (adapter->UsbLayer)
                UwSetPowerState(adapter->UsbLayer, *(const LONG *)buffer); /* tells MPSetPowerState */
            else
                MPSetPowerState(adapter, *(const LONG *)buffer);
        }
        return NDIS_STATUS_SUCCESS;
    default:
        return NDIS_STATUS_NOT_SUPPORTED;
    }
}
