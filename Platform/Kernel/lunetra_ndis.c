/* The NDIS services and the host side of lunetra_ndis.h. The adapter's configuration is a key
 * of the machine registry hive (PlatformCore's registry). */
#include "lunetra_ndis.h"

#include "lunetra_registry.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- strings ---------------------------------------------------------------------------------------- */

static const ULONG StringTag = 0x5453444Eu; /* "NDST" */

void RtlInitAnsiString(ANSI_STRING *out, const char *text)
{
    size_t n = text ? strlen(text) : 0;
    out->Buffer = (char *)text;
    out->Length = (USHORT)n;
    out->MaximumLength = (USHORT)(text ? n + 1 : 0);
}

NTSTATUS RtlAnsiStringToUnicodeString(UNICODE_STRING *out, const ANSI_STRING *in, BOOLEAN allocate)
{
    size_t bytes = (size_t)in->Length * 2;
    if (bytes + 2 > 0xFFFF)
        return STATUS_INVALID_PARAMETER;
    if (allocate) {
        out->Buffer = ExAllocatePoolWithTag(PagedPool, bytes + 2, StringTag);
        if (!out->Buffer)
            return STATUS_NO_MEMORY;
        out->MaximumLength = (USHORT)(bytes + 2);
    } else if (out->MaximumLength < bytes) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    for (USHORT i = 0; i < in->Length; ++i)
        out->Buffer[i] = (unsigned char)in->Buffer[i];
    if (out->MaximumLength >= bytes + 2)
        out->Buffer[in->Length] = 0;
    out->Length = (USHORT)bytes;
    return STATUS_SUCCESS;
}

NTSTATUS RtlUnicodeStringToAnsiString(ANSI_STRING *out, const UNICODE_STRING *in, BOOLEAN allocate)
{
    size_t chars = in->Length / 2;
    if (allocate) {
        out->Buffer = ExAllocatePoolWithTag(PagedPool, chars + 1, StringTag);
        if (!out->Buffer)
            return STATUS_NO_MEMORY;
        out->MaximumLength = (USHORT)(chars + 1);
    } else if (out->MaximumLength < chars + 1) {
        return STATUS_BUFFER_TOO_SMALL;
    }
    for (size_t i = 0; i < chars; ++i)
        out->Buffer[i] = in->Buffer[i] < 0x100 ? (char)in->Buffer[i] : '?';
    out->Buffer[chars] = 0;
    out->Length = (USHORT)chars;
    return STATUS_SUCCESS;
}

void RtlFreeUnicodeString(UNICODE_STRING *s)
{
    ExFreePoolWithTag(s->Buffer, StringTag);
    s->Buffer = NULL;
    s->Length = s->MaximumLength = 0;
}

void RtlFreeAnsiString(ANSI_STRING *s)
{
    ExFreePoolWithTag(s->Buffer, StringTag);
    s->Buffer = NULL;
    s->Length = s->MaximumLength = 0;
}

void LkInitConstString(NDIS_STRING *out, uint16_t *storage, size_t capacity, const char *text)
{
    size_t n = 0;
    while (text[n] && n + 1 < capacity) {
        storage[n] = (unsigned char)text[n];
        ++n;
    }
    storage[n] = 0;
    out->Buffer = storage;
    out->Length = (USHORT)(n * 2);
    out->MaximumLength = (USHORT)(n * 2 + 2);
}

static void Narrow(const NDIS_STRING *s, char *out, size_t capacity)
{
    size_t n = s->Length / 2;
    if (n >= capacity)
        n = capacity - 1;
    for (size_t i = 0; i < n; ++i)
        out[i] = s->Buffer[i] < 0x80 ? (char)s->Buffer[i] : '?';
    out[n] = 0;
}

/* ---- host records --------------------------------------------------------------------------------- */

struct LkNdisAdapter
{
    char Key[512];
    int HasKey;
    char DriverKey[512];
    int HasDriverKey;
    NDIS_MEDIUM Media[8];
    ULONG MediaCount;
    DEVICE_OBJECT *Pdo;
    DEVICE_OBJECT *Fdo;
    DEVICE_OBJECT *Lower;
    NDIS_HANDLE Context;
    int Initialized;
    ULONG Selected;
    ULONG AttributeFlags;
    KSPIN_LOCK Lock;
    NDIS_STATUS Media_;
    int MediaEvents;
    int InfoCompletions;
    NDIS_STATUS InfoStatus;
    NDIS_STATUS MediaLog[64];
    uint64_t MediaTimes[64];
    KEVENT ResetDone;
    NDIS_STATUS ResetStatus;
    int ErrorEntries;
    ULONG ErrorCode;
    ULONG ErrorValues[4];
    ULONG ErrorCount;
};

typedef struct ConfigParameter
{
    LIST_ENTRY Link;
    NDIS_CONFIGURATION_PARAMETER Parameter;
    uint16_t Text[];
} ConfigParameter;

typedef struct Configuration
{
    char Key[512];
    LIST_ENTRY Parameters;
} Configuration;

static DRIVER_OBJECT g_driver;
static NDIS_MINIPORT_CHARACTERISTICS g_characteristics;
static PDRIVER_UNLOAD g_unload;
static int g_wrapper;

/* ---- configuration --------------------------------------------------------------------------------- */

void NdisOpenConfiguration(NDIS_STATUS *status, NDIS_HANDLE *configuration, NDIS_HANDLE wrapperContext)
{
    LkNdisAdapter *adapter = wrapperContext;
    *configuration = NULL;
    if (!adapter || !adapter->HasKey) {
        *status = NDIS_STATUS_FAILURE;
        return;
    }
    Configuration *c = malloc(sizeof *c);
    if (!c) {
        *status = NDIS_STATUS_RESOURCES;
        return;
    }
    snprintf(c->Key, sizeof c->Key, "%s", adapter->Key);
    InitializeListHead(&c->Parameters);
    *configuration = c;
    *status = NDIS_STATUS_SUCCESS;
}

void NdisCloseConfiguration(NDIS_HANDLE configuration)
{
    Configuration *c = configuration;
    if (!c)
        return;
    while (!IsListEmpty(&c->Parameters))
        free(CONTAINING_RECORD(RemoveHeadList(&c->Parameters), ConfigParameter, Link));
    free(c);
}

void NdisReadConfiguration(NDIS_STATUS *status, NDIS_CONFIGURATION_PARAMETER **parameter, NDIS_HANDLE configuration,
    NDIS_STRING *keyword, NDIS_PARAMETER_TYPE type)
{
    Configuration *c = configuration;
    char name[256];
    Narrow(keyword, name, sizeof name);
    *status = NDIS_STATUS_FAILURE;
    *parameter = NULL;
    if (type == NdisParameterString) {
        char text[1024];
        if (!lunetra_registry_get_string(LUNETRA_HIVE_MACHINE, c->Key, name, text, sizeof text))
            return;
        size_t n = strlen(text);
        ConfigParameter *p = malloc(sizeof *p + (n + 1) * sizeof(uint16_t));
        if (!p) {
            *status = NDIS_STATUS_RESOURCES;
            return;
        }
        p->Parameter.ParameterType = NdisParameterString;
        LkInitConstString(&p->Parameter.ParameterData.StringData, p->Text, n + 1, text);
        InsertTailList(&c->Parameters, &p->Link);
        *parameter = &p->Parameter;
        *status = NDIS_STATUS_SUCCESS;
        return;
    }
    uint32_t value;
    if (!lunetra_registry_get_dword(LUNETRA_HIVE_MACHINE, c->Key, name, &value))
        return;
    ConfigParameter *p = malloc(sizeof *p);
    if (!p) {
        *status = NDIS_STATUS_RESOURCES;
        return;
    }
    p->Parameter.ParameterType = NdisParameterInteger;
    p->Parameter.ParameterData.IntegerData = value;
    InsertTailList(&c->Parameters, &p->Link);
    *parameter = &p->Parameter;
    *status = NDIS_STATUS_SUCCESS;
}

void NdisWriteConfiguration(
    NDIS_STATUS *status, NDIS_HANDLE configuration, NDIS_STRING *keyword, NDIS_CONFIGURATION_PARAMETER *value)
{
    Configuration *c = configuration;
    char name[256];
    Narrow(keyword, name, sizeof name);
    int rc;
    if (value->ParameterType == NdisParameterString) {
        char text[1024];
        Narrow(&value->ParameterData.StringData, text, sizeof text);
        rc = lunetra_registry_set_string(LUNETRA_HIVE_MACHINE, c->Key, name, text);
    } else {
        rc = lunetra_registry_set_dword(LUNETRA_HIVE_MACHINE, c->Key, name, value->ParameterData.IntegerData);
    }
    *status = rc == 0 ? NDIS_STATUS_SUCCESS : NDIS_STATUS_FAILURE;
}

static int HexDigit(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'a' && ch <= 'f')
        return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return -1;
}

void NdisReadNetworkAddress(NDIS_STATUS *status, void **address, ULONG *length, NDIS_HANDLE configuration)
{
    Configuration *c = configuration;
    static _Thread_local UCHAR bytes[16];
    char text[128];
    *status = NDIS_STATUS_FAILURE;
    *length = 0;
    if (!lunetra_registry_get_string(LUNETRA_HIVE_MACHINE, c->Key, "NetworkAddress", text, sizeof text))
        return;
    ULONG n = 0;
    int half = -1;
    for (const char *p = text; *p; ++p) {
        int d = HexDigit(*p);
        if (d < 0) {
            if (*p == '-' || *p == ':')
                continue;
            return;
        }
        if (half < 0) {
            half = d;
        } else {
            if (n == sizeof bytes)
                return;
            bytes[n++] = (UCHAR)(half << 4 | d);
            half = -1;
        }
    }
    if (half >= 0 || n == 0)
        return;
    *address = bytes;
    *length = n;
    *status = NDIS_STATUS_SUCCESS;
}

/* ---- registration ------------------------------------------------------------------------------------ */

static NTSTATUS NdisOwnDispatch(DEVICE_OBJECT *device, IRP *irp)
{
    (void)device;
    irp->IoStatus.Status = STATUS_NOT_IMPLEMENTED;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return STATUS_NOT_IMPLEMENTED;
}

void NdisInitializeWrapper(NDIS_HANDLE *wrapper, DRIVER_OBJECT *driver, UNICODE_STRING *registryPath, void *unused)
{
    (void)driver;
    (void)registryPath;
    (void)unused;
    g_wrapper = 1;
    *wrapper = &g_wrapper;
}

void NdisTerminateWrapper(NDIS_HANDLE wrapper, void *unused)
{
    (void)wrapper;
    (void)unused;
    g_wrapper = 0;
}

NDIS_STATUS NdisMRegisterMiniport(NDIS_HANDLE wrapper, NDIS_MINIPORT_CHARACTERISTICS *characteristics, ULONG size)
{
    if (wrapper != &g_wrapper || size < sizeof *characteristics || characteristics->MajorNdisVersion != 5)
        return NDIS_STATUS_FAILURE;
    g_characteristics = *characteristics;
    for (int i = 0; i <= IRP_MJ_MAXIMUM_FUNCTION; ++i)
        g_driver.MajorFunction[i] = NdisOwnDispatch;
    return NDIS_STATUS_SUCCESS;
}

void NdisMRegisterUnloadHandler(NDIS_HANDLE wrapper, PDRIVER_UNLOAD unload)
{
    (void)wrapper;
    g_unload = unload;
}

NTSTATUS LkNdisLoadDriver(LkDriverEntry entry, const char *registryPath)
{
    memset(&g_driver, 0, sizeof g_driver);
    memset(&g_characteristics, 0, sizeof g_characteristics);
    g_unload = NULL;
    ANSI_STRING a;
    RtlInitAnsiString(&a, registryPath);
    UNICODE_STRING path;
    NTSTATUS status = RtlAnsiStringToUnicodeString(&path, &a, TRUE);
    if (!NT_SUCCESS(status))
        return status;
    status = entry(&g_driver, &path);
    RtlFreeUnicodeString(&path);
    return status;
}

void LkNdisUnloadDriver(void)
{
    if (g_unload)
        g_unload(&g_driver);
    g_unload = NULL;
    memset(&g_characteristics, 0, sizeof g_characteristics);
}

DRIVER_OBJECT *LkNdisDriverObject(void) { return &g_driver; }
const NDIS_MINIPORT_CHARACTERISTICS *LkNdisCharacteristics(void) { return &g_characteristics; }

void NdisMSetAttributesEx(
    NDIS_HANDLE miniportHandle, NDIS_HANDLE adapter, ULONG hangSeconds, ULONG flags, NDIS_INTERFACE_TYPE type)
{
    (void)hangSeconds;
    (void)type;
    LkNdisAdapter *host = miniportHandle;
    host->Context = adapter;
    host->AttributeFlags = flags;
}

void NdisMGetDeviceProperty(NDIS_HANDLE miniportHandle, DEVICE_OBJECT **pdo, DEVICE_OBJECT **fdo, DEVICE_OBJECT **next,
    void *allocated, void *translated)
{
    (void)allocated;
    (void)translated;
    LkNdisAdapter *host = miniportHandle;
    if (pdo)
        *pdo = host->Pdo;
    if (fdo)
        *fdo = host->Fdo;
    if (next)
        *next = host->Lower;
}

NTSTATUS IoGetDeviceProperty(
    DEVICE_OBJECT *device, DEVICE_REGISTRY_PROPERTY property, ULONG length, void *buffer, ULONG *resultLength)
{
    LkNdisAdapter *host = device && device->DeviceExtension ? *(LkNdisAdapter **)device->DeviceExtension : NULL;
    if (!host || property != DevicePropertyDriverKeyName || !host->HasDriverKey)
        return STATUS_INVALID_PARAMETER;
    size_t n = strlen(host->DriverKey);
    ULONG bytes = (ULONG)(n + 1) * 2;
    *resultLength = bytes;
    if (length < bytes)
        return STATUS_BUFFER_TOO_SMALL;
    uint16_t *out = buffer;
    for (size_t i = 0; i <= n; ++i)
        out[i] = (unsigned char)host->DriverKey[i];
    return STATUS_SUCCESS;
}

void NdisWriteErrorLogEntry(NDIS_HANDLE miniportHandle, ULONG code, ULONG count, ...)
{
    LkNdisAdapter *host = miniportHandle;
    if (!host)
        return;
    va_list values;
    va_start(values, count);
    host->ErrorEntries++;
    host->ErrorCode = code;
    host->ErrorCount = count;
    for (ULONG i = 0; i < count; ++i) {
        ULONG v = va_arg(values, ULONG);
        if (i < 4)
            host->ErrorValues[i] = v;
    }
    va_end(values);
}

void NdisMIndicateStatus(NDIS_HANDLE miniportHandle, NDIS_STATUS status, void *buffer, ULONG length)
{
    (void)buffer;
    (void)length;
    LkNdisAdapter *host = miniportHandle;
    if (status == NDIS_STATUS_MEDIA_CONNECT || status == NDIS_STATUS_MEDIA_DISCONNECT) {
        KIRQL irql;
        KeAcquireSpinLock(&host->Lock, &irql);
        host->Media_ = status;
        if (host->MediaEvents < 64) {
            host->MediaLog[host->MediaEvents] = status;
            host->MediaTimes[host->MediaEvents] = LkClockNow();
        }
        host->MediaEvents++;
        KeReleaseSpinLock(&host->Lock, irql);
    }
}

void NdisMIndicateStatusComplete(NDIS_HANDLE miniportHandle) { (void)miniportHandle; }

static void InformationComplete(NDIS_HANDLE miniportHandle, NDIS_STATUS status)
{
    LkNdisAdapter *host = miniportHandle;
    KIRQL irql;
    KeAcquireSpinLock(&host->Lock, &irql);
    host->InfoCompletions++;
    host->InfoStatus = status;
    KeReleaseSpinLock(&host->Lock, irql);
}

void NdisMQueryInformationComplete(NDIS_HANDLE miniportHandle, NDIS_STATUS status)
{
    InformationComplete(miniportHandle, status);
}

void NdisMSetInformationComplete(NDIS_HANDLE miniportHandle, NDIS_STATUS status)
{
    InformationComplete(miniportHandle, status);
}

void NdisMResetComplete(NDIS_HANDLE miniportHandle, NDIS_STATUS status, BOOLEAN addressingReset)
{
    (void)addressingReset;
    LkNdisAdapter *host = miniportHandle;
    host->ResetStatus = status;
    KeSetEvent(&host->ResetDone, 0, FALSE);
}

/* ---- memory, events, timers ------------------------------------------------------------------------- */

NDIS_STATUS NdisAllocateMemoryWithTag(void **block, ULONG length, ULONG tag)
{
    *block = ExAllocatePoolWithTag(NonPagedPool, length, tag);
    return *block ? NDIS_STATUS_SUCCESS : NDIS_STATUS_RESOURCES;
}

void NdisFreeMemory(void *block, ULONG length, ULONG flags)
{
    (void)length;
    (void)flags;
    ExFreePool(block);
}

void NdisMSleep(ULONG microseconds)
{
    LARGE_INTEGER t;
    t.QuadPart = -(int64_t)microseconds * 10;
    KeDelayExecutionThread(KernelMode, FALSE, &t);
}

void NdisInitializeEvent(NDIS_EVENT *event) { KeInitializeEvent(&event->Event, NotificationEvent, FALSE); }
void NdisSetEvent(NDIS_EVENT *event) { KeSetEvent(&event->Event, 0, FALSE); }
void NdisResetEvent(NDIS_EVENT *event) { KeResetEvent(&event->Event); }

BOOLEAN NdisWaitEvent(NDIS_EVENT *event, ULONG milliseconds)
{
    LARGE_INTEGER t;
    t.QuadPart = -(int64_t)milliseconds * 10000;
    return KeWaitForSingleObject(&event->Event, Executive, KernelMode, FALSE, milliseconds ? &t : NULL)
        == STATUS_WAIT_0;
}

static void TimerDpc(KDPC *dpc, void *context, void *a1, void *a2)
{
    (void)dpc;
    (void)a1;
    (void)a2;
    NDIS_MINIPORT_TIMER *timer = context;
    timer->Function(NULL, timer->Context, NULL, NULL);
}

void NdisMInitializeTimer(
    NDIS_MINIPORT_TIMER *timer, NDIS_HANDLE miniportHandle, PNDIS_TIMER_FUNCTION function, void *context)
{
    (void)miniportHandle;
    KeInitializeTimer(&timer->Timer);
    KeInitializeDpc(&timer->Dpc, TimerDpc, timer);
    timer->Function = function;
    timer->Context = context;
}

void NdisMSetTimer(NDIS_MINIPORT_TIMER *timer, ULONG milliseconds)
{
    LARGE_INTEGER t;
    t.QuadPart = -(int64_t)milliseconds * 10000;
    KeSetTimer(&timer->Timer, t, &timer->Dpc);
}

void NdisMCancelTimer(NDIS_MINIPORT_TIMER *timer, BOOLEAN *cancelled) { *cancelled = KeCancelTimer(&timer->Timer); }

/* ---- adapters ------------------------------------------------------------------------------------ */

LkNdisAdapter *LkNdisAddAdapter(const LkNdisAdapterOptions *options, NDIS_STATUS *status)
{
    LkNdisAdapter *host = calloc(1, sizeof *host);
    if (!host) {
        *status = NDIS_STATUS_RESOURCES;
        return NULL;
    }
    if (options->ConfigurationKey) {
        snprintf(host->Key, sizeof host->Key, "%s", options->ConfigurationKey);
        host->HasKey = 1;
    }
    if (options->DriverKeyName) {
        snprintf(host->DriverKey, sizeof host->DriverKey, "%s", options->DriverKeyName);
        host->HasDriverKey = 1;
    }
    host->MediaCount = 1;
    host->Media[0] = NdisMedium802_3;
    if (options->Media) {
        host->MediaCount = options->MediaCount < 8 ? options->MediaCount : 8;
        memcpy(host->Media, options->Media, host->MediaCount * sizeof(NDIS_MEDIUM));
    }
    host->Lower = options->LowerDevice;
    KeInitializeSpinLock(&host->Lock);
    KeInitializeEvent(&host->ResetDone, SynchronizationEvent, FALSE);
    char stack = (char)((host->Lower ? host->Lower->StackSize : 1) + 1);
    LkCreateDevice(&g_driver, sizeof(void *), FILE_DEVICE_UNKNOWN, 1, &host->Pdo);
    LkCreateDevice(&g_driver, sizeof(void *), FILE_DEVICE_UNKNOWN, stack, &host->Fdo);
    if (!host->Pdo || !host->Fdo) {
        LkNdisRemoveAdapter(host);
        *status = NDIS_STATUS_RESOURCES;
        return NULL;
    }
    *(LkNdisAdapter **)host->Pdo->DeviceExtension = host;
    *(LkNdisAdapter **)host->Fdo->DeviceExtension = host;
    host->Pdo->AttachedDevice = host->Fdo; /* power IRPs asked for on the PDO reach the miniport */
    NDIS_STATUS openError = NDIS_STATUS_SUCCESS;
    *status =
        g_characteristics.InitializeHandler(&openError, &host->Selected, host->Media, host->MediaCount, host, host);
    host->Initialized = *status == NDIS_STATUS_SUCCESS;
    return host;
}

void LkNdisRemoveAdapter(LkNdisAdapter *host)
{
    if (!host)
        return;
    if (host->Initialized)
        g_characteristics.HaltHandler(host->Context);
    LkDeleteDevice(host->Pdo);
    LkDeleteDevice(host->Fdo);
    KeDestroySpinLock(&host->Lock);
    free(host);
}

NDIS_HANDLE LkNdisMiniportContext(LkNdisAdapter *adapter) { return adapter->Context; }
ULONG LkNdisSelectedMedium(LkNdisAdapter *adapter) { return adapter->Selected; }
ULONG LkNdisAttributeFlags(LkNdisAdapter *adapter) { return adapter->AttributeFlags; }

NDIS_STATUS LkNdisReset(LkNdisAdapter *adapter)
{
    BOOLEAN addressing = TRUE;
    return g_characteristics.ResetHandler(&addressing, adapter->Context);
}

int LkNdisResetCompleted(LkNdisAdapter *adapter, NDIS_STATUS *status)
{
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (KeWaitForSingleObject(&adapter->ResetDone, Executive, KernelMode, FALSE, &zero) != STATUS_WAIT_0)
        return 0;
    *status = adapter->ResetStatus;
    return 1;
}

BOOLEAN LkNdisCheckForHang(LkNdisAdapter *adapter) { return g_characteristics.CheckForHangHandler(adapter->Context); }

void LkNdisSurpriseRemove(LkNdisAdapter *adapter)
{
    g_characteristics.PnPEventNotifyHandler(adapter->Context, NdisDevicePnPEventSurpriseRemoved, NULL, 0);
}

NDIS_STATUS LkNdisMediaStatus(LkNdisAdapter *adapter)
{
    KIRQL irql;
    KeAcquireSpinLock(&adapter->Lock, &irql);
    NDIS_STATUS s = adapter->Media_;
    KeReleaseSpinLock(&adapter->Lock, irql);
    return s;
}

NDIS_STATUS LkNdisQueryInformation(
    LkNdisAdapter *adapter, ULONG oid, void *buffer, ULONG length, ULONG *written, ULONG *needed)
{
    return g_characteristics.QueryInformationHandler(adapter->Context, oid, buffer, length, written, needed);
}

NDIS_STATUS LkNdisSetInformation(
    LkNdisAdapter *adapter, ULONG oid, void *buffer, ULONG length, ULONG *read, ULONG *needed)
{
    return g_characteristics.SetInformationHandler(adapter->Context, oid, buffer, length, read, needed);
}

int LkNdisInformationCompleted(LkNdisAdapter *adapter, NDIS_STATUS *status)
{
    KIRQL irql;
    KeAcquireSpinLock(&adapter->Lock, &irql);
    int n = adapter->InfoCompletions;
    *status = adapter->InfoStatus;
    KeReleaseSpinLock(&adapter->Lock, irql);
    return n;
}

int LkNdisMediaEvents(LkNdisAdapter *adapter, NDIS_STATUS *statuses, uint64_t *timesMs, int capacity)
{
    KIRQL irql;
    KeAcquireSpinLock(&adapter->Lock, &irql);
    int n = adapter->MediaEvents;
    for (int i = 0; i < n && i < capacity && i < 64; ++i) {
        statuses[i] = adapter->MediaLog[i];
        timesMs[i] = adapter->MediaTimes[i];
    }
    KeReleaseSpinLock(&adapter->Lock, irql);
    return n;
}

int LkNdisErrorLogEntries(LkNdisAdapter *adapter, ULONG *code, ULONG values[4], ULONG *count)
{
    *code = adapter->ErrorCode;
    *count = adapter->ErrorCount;
    memcpy(values, adapter->ErrorValues, sizeof adapter->ErrorValues);
    return adapter->ErrorEntries;
}
