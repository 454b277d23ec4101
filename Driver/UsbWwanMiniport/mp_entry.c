/* Driver entry and the adapter's life: initialise, halt, reset, surprise removal, unload. */
#include "mp_adapter.h"
#include "mp_packet.h"
#include "uw_device.h"

#include <stdio.h>
#include <string.h>

MpDriver g_mp;

static void MPResetTimerCallback(void *s1, void *context, void *s2, void *s3);
static void MPReconfigTimerCallback(void *s1, void *context, void *s2, void *s3);

/* ---- driver ---------------------------------------------------------------------------------------- */

NTSTATUS DriverEntry(DRIVER_OBJECT *driver, UNICODE_STRING *registryPath)
{
    memset(g_mp.Slots, 0, sizeof g_mp.Slots);
    g_mp.DriverObject = driver;
    KeInitializeEvent(&g_mp.CreateEvent, SynchronizationEvent, TRUE);
    InitializeListHead(&g_mp.ClientFiles);
    InitializeListHead(&g_mp.Adapters);
    InitializeListHead(&g_mp.DeviceMap);
    KeInitializeSpinLock(&g_mp.AdapterListLock);
    g_mp.AdapterCounter = 0;
    g_mp.MacCounter = 0;
    if (!NT_SUCCESS(RtlUnicodeStringToAnsiString(&g_mp.RegistryPathAnsi, registryPath, TRUE)))
        return STATUS_UNSUCCESSFUL;

    NdisInitializeWrapper(&g_mp.Wrapper, driver, registryPath, NULL);
    NDIS_MINIPORT_CHARACTERISTICS chars;
    memset(&chars, 0, sizeof chars);
    chars.MajorNdisVersion = 5;
    chars.MinorNdisVersion = 1;
    chars.CheckForHangHandler = MPCheckForHang;
    chars.HaltHandler = MPHalt;
    chars.InitializeHandler = MPInitialize;
    chars.ResetHandler = MPReset;
    chars.QueryInformationHandler = MPQueryInformation;
    chars.SetInformationHandler = MPSetInformation;
    chars.PnPEventNotifyHandler = MPPnPEventNotify;
    chars.SendPacketsHandler = MPSendPackets;
    chars.ReturnPacketHandler = MPReturnPacket;
    chars.AdapterShutdownHandler = MPShutdown;
    /* the information handlers and the packet path fill their four slots where they are built */

    NDIS_STATUS status = NdisAllocateMemoryWithTag((void **)&g_mp.GlobalLock, sizeof *g_mp.GlobalLock, MP_TAG_GLOBAL);
    if (status != NDIS_STATUS_SUCCESS) {
        NdisTerminateWrapper(g_mp.Wrapper, NULL);
        RtlFreeAnsiString(&g_mp.RegistryPathAnsi);
        return status;
    }
    KeInitializeSpinLock(&g_mp.GlobalLock->Lock);
    status = NdisMRegisterMiniport(g_mp.Wrapper, &chars, sizeof chars);
    if (status != NDIS_STATUS_SUCCESS) {
        NdisTerminateWrapper(g_mp.Wrapper, NULL);
        KeDestroySpinLock(&g_mp.GlobalLock->Lock);
        NdisFreeMemory(g_mp.GlobalLock, sizeof *g_mp.GlobalLock, 0);
        g_mp.GlobalLock = NULL;
        RtlFreeAnsiString(&g_mp.RegistryPathAnsi);
        return status;
    }
    memcpy(g_mp.SavedDispatch, driver->MajorFunction, sizeof g_mp.SavedDispatch);
    driver->MajorFunction[IRP_MJ_POWER] = DispatchFilter;
    NdisMRegisterUnloadHandler(g_mp.Wrapper, MPUnload);
    return STATUS_SUCCESS;
}

void MPUnload(DRIVER_OBJECT *driver)
{
    UwUnload(driver);
    UwRemoveFilterEntry(NULL);
    if (g_mp.GlobalLock) {
        KeDestroySpinLock(&g_mp.GlobalLock->Lock);
        NdisFreeMemory(g_mp.GlobalLock, sizeof *g_mp.GlobalLock, 0);
        g_mp.GlobalLock = NULL;
    }
    RtlFreeAnsiString(&g_mp.RegistryPathAnsi);
    KeDestroySpinLock(&g_mp.AdapterListLock);
}

/* ---- shared operations ------------------------------------------------------------------------------ */

BOOLEAN MPIsQuiescent(AdapterContext *adapter, const char *tag)
{
    (void)tag;
    KIRQL irql;
    KeAcquireSpinLock(&adapter->QmiLock, &irql);
    int ctlEmpty = IsListEmpty(&adapter->PendingCtlRequests);
    KeReleaseSpinLock(&adapter->QmiLock, irql);
    if (__atomic_load_n(&adapter->OidsOutstanding, __ATOMIC_SEQ_CST)
        || __atomic_load_n(&adapter->ControlReadsPosted, __ATOMIC_SEQ_CST)
        || __atomic_load_n(&adapter->SendsPending, __ATOMIC_SEQ_CST)
        || __atomic_load_n(&adapter->ReceivesPosted, __ATOMIC_SEQ_CST) || !ctlEmpty)
        return FALSE;
    InterlockedExchange(&adapter->OidsOutstanding, 0);
    InterlockedExchange(&adapter->ControlReadsPosted, 0);
    InterlockedExchange(&adapter->SendsPending, 0);
    InterlockedExchange(&adapter->ReceivesPosted, 0);
    return TRUE;
}

static NTSTATUS PnpDone(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    (void)irp;
    KeSetEvent(context, 0, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

static void SendPnp(AdapterContext *adapter, UCHAR minor)
{
    IRP *irp = IoAllocateIrp((char)(adapter->UsbLayer->StackSize + 2), FALSE);
    if (!irp)
        return;
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_PNP;
    next->MinorFunction = minor;
    irp->IoStatus.Status = STATUS_NOT_IMPLEMENTED;
    IoSetCompletionRoutine(irp, PnpDone, &done, TRUE, TRUE, TRUE);
    UwCallDevice(adapter->UsbLayer, irp);
    KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, NULL);
    IoFreeIrp(irp);
}

void MPSendPnpToUsbLayer(AdapterContext *adapter, int kind, int final)
{
    if (!adapter->UsbLayer || adapter->UsbLayerRemoved)
        return;
    SendPnp(adapter, kind == 0 ? IRP_MN_QUERY_REMOVE_DEVICE : IRP_MN_SURPRISE_REMOVAL);
    if (final) {
        SendPnp(adapter, IRP_MN_REMOVE_DEVICE);
        adapter->UsbLayerRemoved = 1;
    }
}

void MPIndicateDisconnect(AdapterContext *adapter)
{
    KIRQL irql;
    KeAcquireSpinLock(&adapter->QmiLock, &irql);
    MP_SET(adapter->MediaState, 1);
    adapter->ConnectCount = 0;
    MP_SET(adapter->Ipv4Connected, 0);
    MP_SET(adapter->Ipv4Address, 0);
    KeReleaseSpinLock(&adapter->QmiLock, irql);
    NdisMIndicateStatus(adapter->MiniportHandle, NDIS_STATUS_MEDIA_DISCONNECT, NULL, 0);
    NdisMIndicateStatusComplete(adapter->MiniportHandle);
}

void MPSetPowerState(AdapterContext *adapter, LONG state)
{
    /* the power filter, the OID path and the USB layer's threads all come here */
    if (state >= 4 && __atomic_load_n(&adapter->LastSystemState, __ATOMIC_SEQ_CST) > 1
        && MP_GET(adapter->MediaState) == 0)
        MPIndicateDisconnect(adapter);
    if (state == 4) {
        MpStore8(&adapter->QmiClientId, 0);
        MpStore8(&adapter->QmiClientService, 0);
    }
    __atomic_store_n(&adapter->LastDeviceState, state, __ATOMIC_SEQ_CST);
}

/* ---- addresses and slots ----------------------------------------------------------------------------- */

static int ReadKeyDigits(AdapterContext *adapter, USHORT *digits)
{
    UCHAR buffer[512];
    ULONG length = 0;
    if (!NT_SUCCESS(IoGetDeviceProperty(adapter->Pdo, DevicePropertyDriverKeyName, sizeof buffer, buffer, &length)))
        return 0;
    if (length > sizeof buffer)
        length = sizeof buffer;
    for (ULONG i = 0; i < length; ++i)
        if (buffer[i] == 0)
            buffer[i] = ' ';
    USHORT value = 0;
    int found = 0;
    for (ULONG i = length; i > 0 && found < 4; --i) {
        UCHAR ch = buffer[i - 1];
        if (ch >= '0' && ch <= '9')
            value |= (USHORT)((ch - '0') << (4 * found++));
    }
    *digits = value;
    return 1;
}

NDIS_STATUS MPAssignMacAddress(AdapterContext *adapter, int take)
{
    KIRQL irql;
    if (!take) {
        KeAcquireSpinLock(&g_mp.AdapterListLock, &irql);
        if (adapter->InstanceSlot < MP_SLOTS)
            g_mp.Slots[adapter->InstanceSlot] = 0;
        if (adapter->SecondInstanceSlot < MP_SLOTS)
            g_mp.Slots[adapter->SecondInstanceSlot] = 0;
        KeReleaseSpinLock(&g_mp.AdapterListLock, irql);
        adapter->InstanceSlot = adapter->SecondInstanceSlot = MP_NO_SLOT;
        return NDIS_STATUS_SUCCESS;
    }
    USHORT digits;
    if (ReadKeyDigits(adapter, &digits)) {
        adapter->KeyDigits = digits;
        adapter->KeyDigitsValid = 1;
        UCHAR h = (UCHAR)(digits >> 8), l = (UCHAR)digits;
        if (!adapter->AddressOverridden) {
            const UCHAR mac[6] = {0x00, 0xA0, 0xC6, 0x00, h, l};
            memcpy(adapter->PermanentAddress, mac, 6);
            memcpy(adapter->CurrentAddress, mac, 6);
        }
        const UCHAR gateway[6] = {0x02, 0x50, 0xF3, 0x00, h, l};
        memcpy(adapter->GatewayAddress, gateway, 6);
        return NDIS_STATUS_SUCCESS;
    }
    KeAcquireSpinLock(&g_mp.AdapterListLock, &irql);
    for (int i = 0; i < MP_SLOTS; ++i) {
        if (g_mp.Slots[i])
            continue;
        if (adapter->InstanceSlot == MP_NO_SLOT) {
            adapter->InstanceSlot = (USHORT)i;
        } else {
            adapter->SecondInstanceSlot = (USHORT)i;
            break;
        }
    }
    if (adapter->InstanceSlot < MP_SLOTS)
        g_mp.Slots[adapter->InstanceSlot] = 1;
    if (adapter->SecondInstanceSlot < MP_SLOTS)
        g_mp.Slots[adapter->SecondInstanceSlot] = 1;
    KeReleaseSpinLock(&g_mp.AdapterListLock, irql);
    return adapter->InstanceSlot == MP_NO_SLOT ? NDIS_STATUS_RESOURCES : NDIS_STATUS_SUCCESS;
}

/* ---- initialisation and freeing ------------------------------------------------------------------------ */

static void DropReference(AdapterContext *adapter)
{
    if (InterlockedDecrement(&adapter->RefCount) == 0)
        NdisSetEvent(&adapter->NoRefsEvent);
}

static void FreeUsbLayer(AdapterContext *adapter)
{
    DEVICE_OBJECT *layer = adapter->UsbLayer;
    if (!layer)
        return;
    UwStopDispatchThread(UwExt(layer));
    UwFreeDeviceResources(layer);
    UwDeleteDevice(layer);
    adapter->UsbLayer = NULL;
    adapter->UsbLayerRemoved = 1;
}

static void MPFreeAdapter(AdapterContext *adapter)
{
    MPAssignMacAddress(adapter, 0);
    MPFreePacketPath(adapter);
    MPSendPnpToUsbLayer(adapter, 0, 1);
    FreeUsbLayer(adapter);
    NdisFreeMemory(adapter->ControlBlock, 0, 0);
    NdisFreeMemory(adapter->OidBlock, 0, 0);
    NdisFreeMemory(adapter->LinkHeaderBlock, 0, 0);
    if (adapter->NetCfgInstanceId.Buffer)
        RtlFreeAnsiString(&adapter->NetCfgInstanceId);
    MPFreeQmiClient(adapter);
    IoReleaseRemoveLockAndWait(&adapter->RemoveLock, adapter);
    KSPIN_LOCK *locks[] = {
        &adapter->SendLock, &adapter->ReceiveLock, &adapter->ControlLock, &adapter->OidLock, &adapter->QmiLock};
    for (size_t i = 0; i < sizeof locks / sizeof locks[0]; ++i)
        KeDestroySpinLock(locks[i]);
    NdisFreeMemory(adapter, sizeof *adapter, 0);
}

/* One block of count records of size bytes, each beginning with its list links, on list. */
static NDIS_STATUS AllocateBlock(void **block, ULONG count, ULONG size, LIST_ENTRY *list)
{
    size = (size + 7u) & ~7u; /* each record starts aligned for its links */
    NDIS_STATUS status = NdisAllocateMemoryWithTag(block, count * size, MP_TAG_ADAPTER);
    if (status != NDIS_STATUS_SUCCESS)
        return status;
    memset(*block, 0, (size_t)count * size);
    for (ULONG i = 0; list && i < count; ++i)
        InsertTailList(list, (LIST_ENTRY *)((UCHAR *)*block + (size_t)i * size));
    return NDIS_STATUS_SUCCESS;
}

static NDIS_STATUS AllocateResources(AdapterContext *adapter)
{
    NDIS_STATUS status = MPAllocatePacketPath(adapter);
    if (status != NDIS_STATUS_SUCCESS)
        return status;
    /* control receive buffer: links, IRP status, bytes received, message area */
    ULONG controlSize = (ULONG)(sizeof(LIST_ENTRY) + 8 + adapter->MPCtrlReceiveSize + 24);
    status = AllocateBlock(&adapter->ControlBlock, adapter->MPMaxCtrlReceives, controlSize, &adapter->ControlFree);
    if (status == NDIS_STATUS_SUCCESS)
        status = AllocateBlock(&adapter->OidBlock, adapter->MPMaxCtrlSends,
            (ULONG)(sizeof(MpOidRequest) + 16 + adapter->MPCtrlSendSize), &adapter->OidFree);
    if (status == NDIS_STATUS_SUCCESS && adapter->MPLLHeaderBytes)
        status = AllocateBlock(&adapter->LinkHeaderBlock, adapter->MPMaxDataSends, adapter->MPLLHeaderBytes, NULL);
    return status;
}

static NDIS_STATUS StartUsbLayer(AdapterContext *adapter, NDIS_HANDLE wrapperContext)
{
    DEVICE_OBJECT *layer =
        UwCreateDevice(wrapperContext, adapter->Pdo, adapter->Fdo, adapter->NextDevice, adapter->UWDevDisableQoS);
    if (!layer)
        return STATUS_UNSUCCESSFUL;
    UwDeviceExtension *x = UwExt(layer);
    x->Adapter = adapter;
    for (int i = 0; i <= IRP_MJ_MAXIMUM_FUNCTION; ++i)
        x->Dispatch[i] = UwDispatchGeneral;
    x->Dispatch[IRP_MJ_READ] = UwDispatchRead;
    x->Dispatch[IRP_MJ_WRITE] = UwDispatchWrite;
    x->Dispatch[IRP_MJ_DEVICE_CONTROL] = UwDispatchQueued;
    x->Dispatch[IRP_MJ_POWER] = UwDispatchQueued;
    x->Dispatch[IRP_MJ_PNP] = UwDispatchQueued;
    x->Unload = UwUnload;
    if (!NT_SUCCESS(UwStart(layer))) {
        UwStopDispatchThread(x);
        UwFreeDeviceResources(layer);
        UwDeleteDevice(layer);
        return STATUS_UNSUCCESSFUL;
    }
    __atomic_or_fetch(&x->State, UW_STARTED, __ATOMIC_SEQ_CST);
    UwStore(&x->Removing, 0);
    UwStore(&x->Removed, 0);
    (void)UwOpen(layer);
    adapter->UsbLayer = layer;
    return NDIS_STATUS_SUCCESS;
}

static NDIS_STATUS Configure(AdapterContext *adapter, NDIS_HANDLE miniportHandle, NDIS_HANDLE wrapperContext)
{
    NdisMGetDeviceProperty(miniportHandle, &adapter->Pdo, &adapter->Fdo, &adapter->NextDevice, NULL, NULL);
    adapter->MiniportHandle = miniportHandle;
    NDIS_STATUS status;
    NDIS_HANDLE configuration;
    NdisOpenConfiguration(&status, &configuration, wrapperContext);
    if (status != NDIS_STATUS_SUCCESS)
        return STATUS_UNSUCCESSFUL;
    LONG n = InterlockedIncrement(&g_mp.MacCounter) - 1;
    const UCHAR mac[6] = {0x00, 0xA0, 0xC6, 0x00, 0x00, (UCHAR)n};
    memcpy(adapter->PermanentAddress, mac, 6);
    void *address;
    ULONG length;
    NdisReadNetworkAddress(&status, &address, &length, configuration);
    if (status == NDIS_STATUS_SUCCESS && length == 6) {
        memcpy(adapter->PermanentAddress, address, 6);
        memcpy(adapter->CurrentAddress, address, 6);
        adapter->AddressOverridden = 1;
    } else {
        memcpy(adapter->CurrentAddress, adapter->PermanentAddress, 6);
    }
    NdisCloseConfiguration(configuration);

    status = ReadAdapterParameters(miniportHandle, wrapperContext, adapter);
    if (!NT_SUCCESS(status))
        return status;
    adapter->DebugLevel = adapter->UwDriverDebugMask & 0xF;
    adapter->DebugMask = adapter->UwDriverDebugMask & 0xFF0000;
    status = AllocateResources(adapter);
    if (status != NDIS_STATUS_SUCCESS)
        return status;
    NdisMSetAttributesEx(miniportHandle, adapter, 0, NDIS_ATTRIBUTE_DESERIALIZE | NDIS_ATTRIBUTE_SURPRISE_REMOVE_OK,
        NdisInterfaceInternal);
    status = MPAssignMacAddress(adapter, 1);
    if (status != NDIS_STATUS_SUCCESS)
        return status;
    status = StartUsbLayer(adapter, wrapperContext);
    if (status != NDIS_STATUS_SUCCESS)
        return status;

    KIRQL irql;
    MpDeviceMapEntry *entry;
    if (NdisAllocateMemoryWithTag((void **)&entry, sizeof *entry, MP_TAG_DEVICE_MAP) == NDIS_STATUS_SUCCESS) {
        entry->Device = adapter->Fdo;
        entry->Adapter = adapter;
        KeAcquireSpinLock(&g_mp.AdapterListLock, &irql);
        InsertTailList(&g_mp.DeviceMap, &entry->Link);
        KeReleaseSpinLock(&g_mp.AdapterListLock, irql);
    }
    KeAcquireSpinLock(&g_mp.AdapterListLock, &irql);
    InsertTailList(&g_mp.Adapters, &adapter->Link);
    KeReleaseSpinLock(&g_mp.AdapterListLock, irql);
    return NDIS_STATUS_SUCCESS;
}

/* The record's own parts, before any configuration: lists, locks, events, timers, the QMI and
 * packet-path state. */
void MPInitializeAdapterRecord(AdapterContext *adapter, NDIS_HANDLE miniportHandle)
{
    adapter->InstanceSlot = adapter->SecondInstanceSlot = MP_NO_SLOT;
    adapter->QmiLinkId = 0xF0000000u;
    MP_SET(adapter->TxRate, 0xFFFFFFFFu);
    MP_SET(adapter->RxRate, 0xFFFFFFFFu);
    MP_SET(adapter->MediaState, 1);
    MpStore8(&adapter->QmiClientService, 1);
    adapter->LastDeviceState = 1;
    LIST_ENTRY *lists[] = {&adapter->Link, &adapter->SendPending, &adapter->ReceiveFree, &adapter->ReceivePosted,
        &adapter->ControlFree, &adapter->ControlPosted, &adapter->ControlReceived, &adapter->OidFree,
        &adapter->PendingCtlRequests, &adapter->OidSent, &adapter->OidWaiting};
    for (size_t i = 0; i < sizeof lists / sizeof lists[0]; ++i)
        InitializeListHead(lists[i]);
    KSPIN_LOCK *locks[] = {
        &adapter->SendLock, &adapter->ReceiveLock, &adapter->ControlLock, &adapter->OidLock, &adapter->QmiLock};
    for (size_t i = 0; i < sizeof locks / sizeof locks[0]; ++i)
        KeInitializeSpinLock(locks[i]);
    NdisInitializeEvent(&adapter->NoRefsEvent);
    NdisInitializeEvent(&adapter->ReconfigDone);
    NdisMInitializeTimer(&adapter->ResetTimer, miniportHandle, MPResetTimerCallback, adapter);
    NdisMInitializeTimer(&adapter->ReconfigTimer, miniportHandle, MPReconfigTimerCallback, adapter);
    MPInitializeQmi(adapter);
    MPInitializePacketPath(adapter);
}

NDIS_STATUS MPInitialize(NDIS_STATUS *openError, ULONG *selectedMedium, NDIS_MEDIUM *media, ULONG mediaCount,
    NDIS_HANDLE miniportHandle, NDIS_HANDLE wrapperContext)
{
    (void)openError;
    ULONG medium = 0;
    while (medium < mediaCount && media[medium] != NdisMedium802_3)
        ++medium;
    if (medium == mediaCount)
        return NDIS_STATUS_UNSUPPORTED_MEDIA;
    *selectedMedium = medium;

    AdapterContext *adapter;
    if (NdisAllocateMemoryWithTag((void **)&adapter, sizeof *adapter, MP_TAG_ADAPTER) != NDIS_STATUS_SUCCESS)
        return NDIS_STATUS_RESOURCES;
    memset(adapter, 0, sizeof *adapter);
    IoInitializeRemoveLock(&adapter->RemoveLock, MP_TAG_ADAPTER, 0, 0);
    if (!NT_SUCCESS(IoAcquireRemoveLock(&adapter->RemoveLock, adapter))) {
        NdisFreeMemory(adapter, sizeof *adapter, 0);
        return STATUS_UNSUCCESSFUL;
    }
    MPInitializeAdapterRecord(adapter, miniportHandle);

    adapter->RefCount = 1;
    adapter->InstanceNumber = InterlockedIncrement(&g_mp.AdapterCounter);
    snprintf(adapter->DebugName, sizeof adapter->DebugName, "uwnt%04d", (int)adapter->InstanceNumber);

    NDIS_STATUS status = Configure(adapter, miniportHandle, wrapperContext);
    if (status != NDIS_STATUS_SUCCESS) {
        KIRQL irql;
        KeAcquireSpinLock(&g_mp.AdapterListLock, &irql);
        if (!IsListEmpty(&adapter->Link) && adapter->Link.Flink != &adapter->Link)
            RemoveEntryList(&adapter->Link);
        KeReleaseSpinLock(&g_mp.AdapterListLock, irql);
        DropReference(adapter);
        MPFreeAdapter(adapter);
        return status;
    }
    if (!NT_SUCCESS(MPRegisterControlDevices(wrapperContext, adapter, adapter->MPNumClients)))
        MPDeregisterControlDevices(adapter, NULL, NULL);
    MPIndicateDisconnect(adapter);
    /* the main thread starts the control thread, which posts the control reads QMI needs */
    MPStartThreads(adapter);
    MPEnsureQmiReady(adapter, 1);
    KeSetEvent(&adapter->QmiEvent, 0, FALSE);
    __atomic_or_fetch(&adapter->Flags, MP_FLAG_READY, __ATOMIC_SEQ_CST);
    return NDIS_STATUS_SUCCESS;
}

/* ---- halt, removal, shutdown --------------------------------------------------------------------------- */

void MPHalt(NDIS_HANDLE context)
{
    AdapterContext *adapter = context;
    __atomic_and_fetch(&adapter->Flags, ~(LONG)MP_FLAG_READY, __ATOMIC_SEQ_CST);
    __atomic_or_fetch(&adapter->Flags, MP_FLAG_HALTING, __ATOMIC_SEQ_CST);
    MPStopIpv6Client(adapter); /* it gives its client id back while the modem still answers */
    if (adapter->UsbLayer)
        UwClearDtr(adapter->UsbLayer);
    MPNotifyClientsRemoved(adapter, 1);
    MpStore8(&adapter->QmiClientId, 0);
    BOOLEAN cancelled;
    NdisMCancelTimer(&adapter->ResetTimer, &cancelled);
    if (cancelled)
        InterlockedDecrement(&adapter->TimerCount);
    MPCancelReconfig(adapter);
    MPFailPendingOids(adapter);
    MPStopQos(adapter);
    if (adapter->UsbLayer)
        UwClose(adapter->UsbLayer);
    MPSendPnpToUsbLayer(adapter, 2, 0);
    DropReference(adapter);
    NdisWaitEvent(&adapter->NoRefsEvent, 0);
    while (!MPIsQuiescent(adapter, "MPHalt"))
        NdisMSleep(1000000);
    MPStopThreads(adapter);
    MPDeregisterControlDevices(adapter, NULL, NULL);
    KIRQL irql;
    KeAcquireSpinLock(&g_mp.AdapterListLock, &irql);
    RemoveEntryList(&adapter->Link);
    KeReleaseSpinLock(&g_mp.AdapterListLock, irql);
    UwRemoveFilterEntry(adapter->Fdo);
    MPFreeAdapter(adapter);
}

void MPPnPEventNotify(NDIS_HANDLE context, NDIS_DEVICE_PNP_EVENT event, void *data, ULONG length)
{
    (void)data;
    (void)length;
    AdapterContext *adapter = context;
    if (event != NdisDevicePnPEventSurpriseRemoved)
        return;
    __atomic_and_fetch(&adapter->Flags, ~(LONG)MP_FLAG_READY, __ATOMIC_SEQ_CST);
    __atomic_or_fetch(&adapter->Flags, MP_FLAG_REMOVED, __ATOMIC_SEQ_CST);
    MPNotifyClientsRemoved(adapter, 0);
    MPIndicateDisconnect(adapter);
    MPFailPendingOids(adapter);
    MPSendPnpToUsbLayer(adapter, 2, 0);
    MPEndIpv6Client(adapter);
}

void MPShutdown(NDIS_HANDLE adapter) { (void)adapter; }

BOOLEAN MPCheckForHang(NDIS_HANDLE context)
{
    AdapterContext *adapter = context;
    KeSetEvent(&adapter->HangCheckEvent, 0, FALSE);
    return FALSE;
}

/* ---- reset ----------------------------------------------------------------------------------------------- */

static void ArmReset(AdapterContext *adapter, LONG state, ULONG ms)
{
    adapter->ResetState = state;
    InterlockedIncrement(&adapter->TimerCount);
    NdisMSetTimer(&adapter->ResetTimer, ms);
}

NDIS_STATUS MPReset(BOOLEAN *addressingReset, NDIS_HANDLE context)
{
    AdapterContext *adapter = context;
    if (__atomic_load_n(&adapter->Flags, __ATOMIC_SEQ_CST) & MP_FLAG_RESET)
        return NDIS_STATUS_RESET_IN_PROGRESS;
    *addressingReset = FALSE;
    adapter->ResetTries = 0;
    if (MPIsQuiescent(adapter, "MPReset")) {
        __atomic_or_fetch(&adapter->Flags, MP_FLAG_RESET, __ATOMIC_SEQ_CST);
        ArmReset(adapter, 4, 1);
    } else {
        ArmReset(adapter, 0, 500);
    }
    return NDIS_STATUS_PENDING;
}

static NTSTATUS FreeOnCompletion(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    (void)context;
    IoFreeIrp(irp);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

static void SendCleanupToUsbLayer(AdapterContext *adapter)
{
    if (!adapter->UsbLayer)
        return;
    IRP *irp = IoAllocateIrp((char)(adapter->UsbLayer->StackSize + 1), FALSE);
    if (!irp)
        return;
    IoGetNextIrpStackLocation(irp)->MajorFunction = IRP_MJ_CLEANUP;
    IoSetCompletionRoutine(irp, FreeOnCompletion, NULL, TRUE, TRUE, TRUE);
    UwCallDevice(adapter->UsbLayer, irp);
}

static int TooManyTries(AdapterContext *adapter)
{
    if (++adapter->ResetTries <= 25)
        return 0;
    ArmReset(adapter, 3, 1);
    return 1;
}

static void MPResetTimerCallback(void *s1, void *context, void *s2, void *s3)
{
    (void)s1;
    (void)s2;
    (void)s3;
    AdapterContext *adapter = context;
    InterlockedIncrement(&adapter->RefCount);
    switch (adapter->ResetState) {
    case 0:
        __atomic_or_fetch(&adapter->Flags, MP_FLAG_RESET, __ATOMIC_SEQ_CST);
        SendCleanupToUsbLayer(adapter);
        ArmReset(adapter, 5, 500);
        break;
    case 5:
        if (MPIsQuiescent(adapter, "Dpc"))
            ArmReset(adapter, 4, 1);
        else if (!TooManyTries(adapter)) {
            MPFailPendingOids(adapter);
            ArmReset(adapter, 5, 500);
        }
        break;
    case 4:
        __atomic_and_fetch(&adapter->Flags, ~(LONG)MP_FLAG_RESET, __ATOMIC_SEQ_CST);
        if (!TooManyTries(adapter))
            ArmReset(adapter, 2, 500);
        break;
    case 2:
        if (TooManyTries(adapter))
            break;
        if (IsListEmpty(&adapter->ReceiveFree) && IsListEmpty(&adapter->ControlFree))
            ArmReset(adapter, 1, 1);
        else
            ArmReset(adapter, 2, 500);
        break;
    case 1:
        NdisMResetComplete(adapter->MiniportHandle, NDIS_STATUS_SUCCESS, FALSE);
        break;
    default: /* 3 */
        __atomic_and_fetch(&adapter->Flags, ~(LONG)MP_FLAG_RESET, __ATOMIC_SEQ_CST);
        NdisMResetComplete(adapter->MiniportHandle, NDIS_STATUS_FAILURE, FALSE);
        break;
    }
    InterlockedDecrement(&adapter->TimerCount);
    DropReference(adapter);
}

static void MPReconfigTimerCallback(void *s1, void *context, void *s2, void *s3)
{
    (void)s1;
    (void)s2;
    (void)s3;
    MPReconfigTimer(context);
}
