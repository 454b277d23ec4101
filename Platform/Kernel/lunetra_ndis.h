/* The NDIS 5.1 miniport services the driver calls, in user mode, and the host side that plays
 * NDIS for tests: it loads the driver (DriverEntry), adds adapters whose configuration is a key
 * of the machine registry hive, calls the miniport's handlers and records what the miniport
 * indicates. */
#ifndef LUNETRA_NDIS_H
#define LUNETRA_NDIS_H

#include "lunetra_kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef NTSTATUS NDIS_STATUS;
typedef void *NDIS_HANDLE;

#define NDIS_STATUS_SUCCESS ((NDIS_STATUS)0x00000000)
#define NDIS_STATUS_PENDING ((NDIS_STATUS)0x00000103)
#define NDIS_STATUS_MEDIA_CONNECT ((NDIS_STATUS)0x4001000B)
#define NDIS_STATUS_MEDIA_DISCONNECT ((NDIS_STATUS)0x4001000C)
#define NDIS_STATUS_FAILURE ((NDIS_STATUS)0xC0000001)
#define NDIS_STATUS_RESOURCES ((NDIS_STATUS)0xC000009A)
#define NDIS_STATUS_RESET_IN_PROGRESS ((NDIS_STATUS)0xC001000D)
#define NDIS_STATUS_UNSUPPORTED_MEDIA ((NDIS_STATUS)0xC0010019)

#define NDIS_ERROR_CODE_UNSUPPORTED_CONFIGURATION 0xC0001391

#define NDIS_ATTRIBUTE_DESERIALIZE 0x00000020
#define NDIS_ATTRIBUTE_SURPRISE_REMOVE_OK 0x00000080

typedef enum NDIS_MEDIUM
{
    NdisMedium802_3 = 0,
    NdisMedium802_5 = 1,
    NdisMediumFddi = 2,
    NdisMediumWan = 3
} NDIS_MEDIUM;

typedef enum NDIS_INTERFACE_TYPE
{
    NdisInterfaceInternal = 0
} NDIS_INTERFACE_TYPE;

typedef enum NDIS_DEVICE_PNP_EVENT
{
    NdisDevicePnPEventQueryRemoved = 0,
    NdisDevicePnPEventRemoved = 1,
    NdisDevicePnPEventSurpriseRemoved = 2
} NDIS_DEVICE_PNP_EVENT;

/* A counted string of 16-bit characters; lengths in bytes. */
typedef struct NDIS_STRING
{
    USHORT Length;
    USHORT MaximumLength;
    uint16_t *Buffer;
} NDIS_STRING, UNICODE_STRING;

typedef struct ANSI_STRING
{
    USHORT Length;
    USHORT MaximumLength;
    char *Buffer;
} ANSI_STRING;

/* Converts between 8-bit text and counted 16-bit strings (Latin-1); the allocating forms use the
 * pool with tag "NDST" and are freed with the matching free. */
NTSTATUS RtlAnsiStringToUnicodeString(UNICODE_STRING *out, const ANSI_STRING *in, BOOLEAN allocate);
NTSTATUS RtlUnicodeStringToAnsiString(ANSI_STRING *out, const UNICODE_STRING *in, BOOLEAN allocate);
void RtlInitAnsiString(ANSI_STRING *out, const char *text);
void RtlFreeUnicodeString(UNICODE_STRING *s);
void RtlFreeAnsiString(ANSI_STRING *s);
/* A counted string over a static 16-bit copy of text (for name tables); never freed. */
void LkInitConstString(NDIS_STRING *out, uint16_t *storage, size_t capacity, const char *text);

typedef enum NDIS_PARAMETER_TYPE
{
    NdisParameterInteger = 0,
    NdisParameterHexInteger = 1,
    NdisParameterString = 2
} NDIS_PARAMETER_TYPE;

typedef struct NDIS_CONFIGURATION_PARAMETER
{
    NDIS_PARAMETER_TYPE ParameterType;
    union
    {
        ULONG IntegerData;
        NDIS_STRING StringData;
    } ParameterData;
} NDIS_CONFIGURATION_PARAMETER;

void NdisOpenConfiguration(NDIS_STATUS *status, NDIS_HANDLE *configuration, NDIS_HANDLE wrapperContext);
void NdisCloseConfiguration(NDIS_HANDLE configuration);
/* The parameter lives until the configuration is closed. */
void NdisReadConfiguration(NDIS_STATUS *status, NDIS_CONFIGURATION_PARAMETER **parameter, NDIS_HANDLE configuration,
    NDIS_STRING *keyword, NDIS_PARAMETER_TYPE type);
void NdisWriteConfiguration(
    NDIS_STATUS *status, NDIS_HANDLE configuration, NDIS_STRING *keyword, NDIS_CONFIGURATION_PARAMETER *value);
/* "NetworkAddress": twelve hexadecimal digits (separators allowed) give six bytes. */
void NdisReadNetworkAddress(NDIS_STATUS *status, void **address, ULONG *length, NDIS_HANDLE configuration);

/* ---- miniport registration -------------------------------------------------------------------------- */

typedef BOOLEAN (*W_CHECK_FOR_HANG_HANDLER)(NDIS_HANDLE adapter);
typedef void (*W_HALT_HANDLER)(NDIS_HANDLE adapter);
typedef NDIS_STATUS (*W_INITIALIZE_HANDLER)(NDIS_STATUS *openError, ULONG *selectedMedium, NDIS_MEDIUM *media,
    ULONG mediaCount, NDIS_HANDLE miniportHandle, NDIS_HANDLE wrapperContext);
typedef NDIS_STATUS (*W_QUERY_INFORMATION_HANDLER)(
    NDIS_HANDLE adapter, ULONG oid, void *buffer, ULONG length, ULONG *written, ULONG *needed);
typedef NDIS_STATUS (*W_RESET_HANDLER)(BOOLEAN *addressingReset, NDIS_HANDLE adapter);
typedef NDIS_STATUS (*W_SET_INFORMATION_HANDLER)(
    NDIS_HANDLE adapter, ULONG oid, void *buffer, ULONG length, ULONG *read, ULONG *needed);
typedef void (*W_RETURN_PACKET_HANDLER)(NDIS_HANDLE adapter, void *packet);
typedef void (*W_SEND_PACKETS_HANDLER)(NDIS_HANDLE adapter, void **packets, ULONG count);
typedef void (*W_PNP_EVENT_NOTIFY_HANDLER)(NDIS_HANDLE adapter, NDIS_DEVICE_PNP_EVENT event, void *data, ULONG length);
typedef void (*W_SHUTDOWN_HANDLER)(NDIS_HANDLE adapter);

typedef struct NDIS_MINIPORT_CHARACTERISTICS
{
    UCHAR MajorNdisVersion;
    UCHAR MinorNdisVersion;
    W_CHECK_FOR_HANG_HANDLER CheckForHangHandler;
    void *DisableInterruptHandler;
    void *EnableInterruptHandler;
    W_HALT_HANDLER HaltHandler;
    void *HandleInterruptHandler;
    W_INITIALIZE_HANDLER InitializeHandler;
    void *ISRHandler;
    W_QUERY_INFORMATION_HANDLER QueryInformationHandler;
    void *ReconfigureHandler;
    W_RESET_HANDLER ResetHandler;
    void *SendHandler;
    W_SET_INFORMATION_HANDLER SetInformationHandler;
    void *TransferDataHandler;
    W_RETURN_PACKET_HANDLER ReturnPacketHandler;
    W_SEND_PACKETS_HANDLER SendPacketsHandler;
    void *AllocateCompleteHandler;
    void *CancelSendPacketsHandler;
    W_PNP_EVENT_NOTIFY_HANDLER PnPEventNotifyHandler;
    W_SHUTDOWN_HANDLER AdapterShutdownHandler;
} NDIS_MINIPORT_CHARACTERISTICS;

void NdisInitializeWrapper(NDIS_HANDLE *wrapper, DRIVER_OBJECT *driver, UNICODE_STRING *registryPath, void *unused);
void NdisTerminateWrapper(NDIS_HANDLE wrapper, void *unused);
NDIS_STATUS NdisMRegisterMiniport(NDIS_HANDLE wrapper, NDIS_MINIPORT_CHARACTERISTICS *characteristics, ULONG size);
void NdisMRegisterUnloadHandler(NDIS_HANDLE wrapper, PDRIVER_UNLOAD unload);
void NdisMSetAttributesEx(
    NDIS_HANDLE miniportHandle, NDIS_HANDLE adapter, ULONG hangSeconds, ULONG flags, NDIS_INTERFACE_TYPE type);
void NdisMGetDeviceProperty(NDIS_HANDLE miniportHandle, DEVICE_OBJECT **pdo, DEVICE_OBJECT **fdo, DEVICE_OBJECT **next,
    void *allocated, void *translated);
void NdisWriteErrorLogEntry(NDIS_HANDLE miniportHandle, ULONG code, ULONG count, ...);
void NdisMIndicateStatus(NDIS_HANDLE miniportHandle, NDIS_STATUS status, void *buffer, ULONG length);
void NdisMIndicateStatusComplete(NDIS_HANDLE miniportHandle);
void NdisMResetComplete(NDIS_HANDLE miniportHandle, NDIS_STATUS status, BOOLEAN addressingReset);
void NdisMQueryInformationComplete(NDIS_HANDLE miniportHandle, NDIS_STATUS status);
void NdisMSetInformationComplete(NDIS_HANDLE miniportHandle, NDIS_STATUS status);

typedef enum DEVICE_REGISTRY_PROPERTY
{
    DevicePropertyDriverKeyName = 10
} DEVICE_REGISTRY_PROPERTY;
/* The physical device's properties, as the host adapter record holds them. */
NTSTATUS IoGetDeviceProperty(
    DEVICE_OBJECT *device, DEVICE_REGISTRY_PROPERTY property, ULONG length, void *buffer, ULONG *resultLength);

/* ---- memory, events, timers ------------------------------------------------------------------------- */

NDIS_STATUS NdisAllocateMemoryWithTag(void **block, ULONG length, ULONG tag);
void NdisFreeMemory(void *block, ULONG length, ULONG flags);
void NdisMSleep(ULONG microseconds);

typedef struct NDIS_EVENT
{
    KEVENT Event;
} NDIS_EVENT;

void NdisInitializeEvent(NDIS_EVENT *event);
void NdisSetEvent(NDIS_EVENT *event);
void NdisResetEvent(NDIS_EVENT *event);
/* 0 waits without limit; TRUE when signalled. */
BOOLEAN NdisWaitEvent(NDIS_EVENT *event, ULONG milliseconds);

typedef void (*PNDIS_TIMER_FUNCTION)(
    void *systemSpecific1, void *context, void *systemSpecific2, void *systemSpecific3);

typedef struct NDIS_MINIPORT_TIMER
{
    KTIMER Timer;
    KDPC Dpc;
    PNDIS_TIMER_FUNCTION Function;
    void *Context;
} NDIS_MINIPORT_TIMER;

void NdisMInitializeTimer(
    NDIS_MINIPORT_TIMER *timer, NDIS_HANDLE miniportHandle, PNDIS_TIMER_FUNCTION function, void *context);
void NdisMSetTimer(NDIS_MINIPORT_TIMER *timer, ULONG milliseconds);
void NdisMCancelTimer(NDIS_MINIPORT_TIMER *timer, BOOLEAN *cancelled);

/* ---- the host side ---------------------------------------------------------------------------------- */

typedef NTSTATUS (*LkDriverEntry)(DRIVER_OBJECT *driver, UNICODE_STRING *registryPath);

/* Loads a driver: a driver object, DriverEntry with the service's registry path. */
NTSTATUS LkNdisLoadDriver(LkDriverEntry entry, const char *registryPath);
/* Unloads it (the unload handler it registered), and forgets the registration. */
void LkNdisUnloadDriver(void);
DRIVER_OBJECT *LkNdisDriverObject(void);
const NDIS_MINIPORT_CHARACTERISTICS *LkNdisCharacteristics(void);

typedef struct LkNdisAdapter LkNdisAdapter;

typedef struct LkNdisAdapterOptions
{
    const char *ConfigurationKey; /* machine hive key of the adapter; NULL: the configuration cannot be opened */
    DEVICE_OBJECT *LowerDevice;   /* the bus device under the adapter */
    const char *DriverKeyName;    /* DevicePropertyDriverKeyName of the physical device; NULL: unreadable */
    const NDIS_MEDIUM *Media;     /* NULL: 802.3 only */
    ULONG MediaCount;
} LkNdisAdapterOptions;

/* Calls the miniport's initialise handler; *status gets its result. The record lives until
 * LkNdisRemoveAdapter, also when initialisation failed. */
LkNdisAdapter *LkNdisAddAdapter(const LkNdisAdapterOptions *options, NDIS_STATUS *status);
/* Halts (when initialised) and frees the host record. */
void LkNdisRemoveAdapter(LkNdisAdapter *adapter);
NDIS_HANDLE LkNdisMiniportContext(LkNdisAdapter *adapter);
ULONG LkNdisSelectedMedium(LkNdisAdapter *adapter);
ULONG LkNdisAttributeFlags(LkNdisAdapter *adapter);
NDIS_STATUS LkNdisReset(LkNdisAdapter *adapter);
/* 1 (once) when the miniport completed a reset since the last call, with its status. */
int LkNdisResetCompleted(LkNdisAdapter *adapter, NDIS_STATUS *status);
BOOLEAN LkNdisCheckForHang(LkNdisAdapter *adapter);
void LkNdisSurpriseRemove(LkNdisAdapter *adapter);
/* Calls the miniport's query or set handler; a pended request completes later (LkNdisInformationCompleted). */
NDIS_STATUS LkNdisQueryInformation(
    LkNdisAdapter *adapter, ULONG oid, void *buffer, ULONG length, ULONG *written, ULONG *needed);
NDIS_STATUS LkNdisSetInformation(
    LkNdisAdapter *adapter, ULONG oid, void *buffer, ULONG length, ULONG *read, ULONG *needed);
/* Completions of pended query and set requests so far; the last one's status in *status. */
int LkNdisInformationCompleted(LkNdisAdapter *adapter, NDIS_STATUS *status);
/* The last media status indicated (NDIS_STATUS_MEDIA_CONNECT or _DISCONNECT; 0 before any). */
NDIS_STATUS LkNdisMediaStatus(LkNdisAdapter *adapter);
/* The media indications made so far, oldest first (at most 64 kept), with the clock time of each;
 * returns how many were made. */
int LkNdisMediaEvents(LkNdisAdapter *adapter, NDIS_STATUS *statuses, uint64_t *timesMs, int capacity);
/* Error log entries written for the adapter (the last one's values). */
int LkNdisErrorLogEntries(LkNdisAdapter *adapter, ULONG *code, ULONG values[4], ULONG *count);

#ifdef __cplusplus
}
#endif

#endif
