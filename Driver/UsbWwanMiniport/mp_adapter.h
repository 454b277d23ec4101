/* The miniport layer: the driver-wide state and the record of each adapter. */
#ifndef MP_ADAPTER_H
#define MP_ADAPTER_H

#include "lunetra_ndis.h"
#include "lunetra_usb.h"
#include "uw_device.h"

#ifdef __cplusplus
extern "C" {
#endif

#define MP_FLAG_RESET 0x1
#define MP_FLAG_HALTING 0x4
#define MP_FLAG_REMOVED 0x8
#define MP_FLAG_READY 0x10
#define MP_NOT_USABLE 0xF
#define MP_NO_SLOT 256
#define MP_SLOTS 256
#define MP_RECEIVE_BUFFER 1514

#define MP_TAG_ADAPTER 0x43415755u    /* "UWAC" */
#define MP_TAG_DEVICE_MAP 0x4D445755u /* "UWDM" */
#define MP_TAG_GLOBAL 0x30303030u     /* "0000" */
#define MP_TAG_CLIENT 0x4C435755u     /* "UWCL" */

typedef struct MpReceiveBuffer
{
    LIST_ENTRY Link;
    UCHAR Data[MP_RECEIVE_BUFFER];
} MpReceiveBuffer;

typedef struct MpServiceVersion
{
    USHORT Major;
    USHORT Minor;
    USHORT AddendumMajor;
    USHORT AddendumMinor;
    UCHAR Listed;
} MpServiceVersion;

typedef struct AdapterContext
{
    LIST_ENTRY Link;
    volatile LONG RefCount;
    LONG InstanceNumber;
    ANSI_STRING NetCfgInstanceId;
    USHORT KeyDigits;
    UCHAR KeyDigitsValid;
    UCHAR AddressOverridden;
    USHORT InstanceSlot;
    ULONG QmiLinkId;
    NDIS_EVENT NoRefsEvent;
    volatile LONG TimerCount;
    IO_REMOVE_LOCK RemoveLock;
    char DebugName[16];
    ULONG DebugLevel;
    ULONG DebugMask;
    DEVICE_OBJECT *Pdo;
    DEVICE_OBJECT *Fdo;
    DEVICE_OBJECT *NextDevice;
    DEVICE_OBJECT *UsbLayer;
    UCHAR UsbLayerRemoved;
    NDIS_HANDLE MiniportHandle;
    volatile LONG Flags;
    UCHAR PermanentAddress[6];
    UCHAR CurrentAddress[6];
    LONG OidRequestId;
    NDIS_MINIPORT_TIMER ResetTimer;
    LONG ResetState;
    LONG ResetTries;
    NDIS_MINIPORT_TIMER ReconfigTimer;
    LONG ReconfigArmed;
    ULONG ReconfigDelay;
    NDIS_EVENT ReconfigDone;

    /* queues; the counters are what quiescence looks at */
    KSPIN_LOCK SendLock;
    volatile LONG SendsPending;
    LIST_ENTRY SendPending;
    KSPIN_LOCK ReceiveLock;
    volatile LONG ReceivesPosted;
    LIST_ENTRY ReceiveFree;
    LIST_ENTRY ReceivePosted;
    KSPIN_LOCK ControlLock;
    volatile LONG ControlReadsPosted;
    LIST_ENTRY ControlFree;
    LIST_ENTRY ControlPosted;
    LIST_ENTRY ControlReceived;
    void *ControlBlock;
    KSPIN_LOCK OidLock;
    volatile LONG OidsOutstanding;
    LIST_ENTRY OidFree;
    void *OidBlock;
    void *LinkHeaderBlock;

    /* registry-backed values */
    ULONG MPMaxDataSends;
    ULONG MPMaxDataReceives;
    ULONG MPMaxCtrlSends;
    ULONG MPCtrlSendSize;
    ULONG MPMaxCtrlReceives;
    ULONG MPCtrlReceiveSize;
    ULONG MPLLHeaderBytes;
    ULONG UwDriverDebugMask;
    ULONG MPNumClients;
    ULONG VlanId;
    ULONG MPQosPendingPackets;
    ULONG UWDevDisableQoS;
    ULONG UWDevDisableIPMode;
    ULONG UWDriverTLPSize;
    ULONG UWMPEnableTLP;
    ULONG UWMPEnableMBIMUL;
    ULONG UWMPEnableMBIMDL;
    LONG AggregatedUplink;

    ULONG TxRate;
    ULONG RxRate;
    LONG MediaState;
    LONG ConnectCount;
    UCHAR QmiClientId;
    UCHAR QmiClientService;
    KSPIN_LOCK QmiLock;
    LIST_ENTRY PendingCtlRequests;
    LONG LastSystemState;
    LONG LastDeviceState;
    UCHAR SystemAsleep;
    UCHAR GatewayAddress[6];
    USHORT SecondInstanceSlot;

    /* control devices, worker threads and the driver's QMI client */
    LONG NextDeviceNumber;
    UwThread MainThread;
    KEVENT QmiEvent;
    KEVENT HangCheckEvent;
    UwThread ControlThread;
    KEVENT ControlWork;
    KEVENT ReadsPosted;
    volatile LONG CtlTransactionCounter;
    volatile LONG QmiInitCallers;
    LONG QmiRetries;
    UCHAR QmiInitialized;
    MpServiceVersion ServiceVersions[255];
    char VersionLabel[256];
    char Meid[24];
    KEVENT VersionInfoDone;
    KEVENT ClientIdDone;
    KEVENT ClientIdReleased;
} AdapterContext;

/* The driver's client is read and changed by several threads. */
static inline UCHAR MpLoad8(const UCHAR *p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
static inline void MpStore8(UCHAR *p, UCHAR v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }

typedef struct MpGlobalLock
{
    KSPIN_LOCK Lock;
    KIRQL Irql;
} MpGlobalLock;

typedef struct MpDeviceMapEntry
{
    LIST_ENTRY Link;
    DEVICE_OBJECT *Device;
    AdapterContext *Adapter;
} MpDeviceMapEntry;

typedef struct MpDriver
{
    DRIVER_OBJECT *DriverObject;
    PDRIVER_DISPATCH SavedDispatch[IRP_MJ_MAXIMUM_FUNCTION + 1];
    MpGlobalLock *GlobalLock;
    LIST_ENTRY ClientFiles;
    LIST_ENTRY Adapters;
    KSPIN_LOCK AdapterListLock;
    LIST_ENTRY DeviceMap;
    UCHAR Slots[MP_SLOTS];
    UNICODE_STRING RegistryPath;
    ANSI_STRING RegistryPathAnsi;
    volatile LONG AdapterCounter;
    volatile LONG MacCounter;
    KEVENT CreateEvent;
    NDIS_HANDLE Wrapper;
} MpDriver;

extern MpDriver g_mp;

NTSTATUS DriverEntry(DRIVER_OBJECT *driver, UNICODE_STRING *registryPath);
BOOLEAN MPCheckForHang(NDIS_HANDLE adapter);
void MPHalt(NDIS_HANDLE adapter);
NDIS_STATUS MPInitialize(NDIS_STATUS *openError, ULONG *selectedMedium, NDIS_MEDIUM *media, ULONG mediaCount,
    NDIS_HANDLE miniportHandle, NDIS_HANDLE wrapperContext);
NDIS_STATUS MPReset(BOOLEAN *addressingReset, NDIS_HANDLE adapter);
void MPPnPEventNotify(NDIS_HANDLE adapter, NDIS_DEVICE_PNP_EVENT event, void *data, ULONG length);
void MPShutdown(NDIS_HANDLE adapter);
void MPUnload(DRIVER_OBJECT *driver);
BOOLEAN MPIsQuiescent(AdapterContext *adapter, const char *tag);
void MPSendPnpToUsbLayer(AdapterContext *adapter, int kind, int final);
void MPSetPowerState(AdapterContext *adapter, LONG state);
NDIS_STATUS MPAssignMacAddress(AdapterContext *adapter, int take);
void MPIndicateDisconnect(AdapterContext *adapter);

/* control devices and service files */
#define MP_FILE_CONTROL 0
#define MP_FILE_SERVICE 1
#define MP_WRITER_EVENTS 7
#define MP_MAX_FILES 264   /* an adapter's devices (at most 255) and its internal clients */
#define MP_RX_QUEUE_MAX 64 /* messages kept for a client that does not read; the oldest go first */

#define IOCTL_UWDEV_WAIT_NOTIFY 0x222004
#define IOCTL_UW_GET_VERSION_INFO 0x22205C
#define IOCTL_UW_SET_DEBUG_MASK 0x223428
#define IOCTL_UW_GET_SERVICE_FILE 0x223430
#define IOCTL_UW_GET_CLIENT_ID 0x22343C
#define IOCTL_UW_GET_SERVICE_VERSION 0x223440
#define IOCTL_UW_GET_MEID 0x223444
#define NDIS_STATUS_ADAPTER_REMOVED ((NDIS_STATUS)0xC0010018)

typedef struct ClientFile
{
    UCHAR InUse;
    UCHAR ReclaimMark;
    LONG OpenCount;
    LIST_ENTRY Link;
    UCHAR Kind;
    volatile UCHAR ClientId;
    UCHAR ServiceType;
    KEVENT ClientIdEvent;
    KEVENT ReleaseEvent;
    AdapterContext *Adapter;
    volatile LONG Closing;
    NDIS_HANDLE DeviceHandle;
    DEVICE_OBJECT *DeviceObject;
    char DosName[256];
    LIST_ENTRY PendingReads;
    LIST_ENTRY WriteQueue;
    LIST_ENTRY RxQueue;
    LIST_ENTRY CompletedRequests;
    KSPIN_LOCK FileLock;
    IRP *PendingServiceFileRequest;
    UwThread Writer;
    volatile LONG WriterStarting;
    volatile LONG WriteInFlight;
    volatile LONG WriterStopped;
    IRP *CurrentWrite;
    KEVENT WriterEvents[MP_WRITER_EVENTS];
    KEVENT OpenCountZero;
    USHORT MaxWriteFailures;
    LONG WriteFailures;
    KEVENT RxEvent;
    IRP *PendingNotify;
    UCHAR Ready;
    LONG RxCount;
    LONG RxDropped;
} ClientFile;

NTSTATUS MPRegisterControlDevices(NDIS_HANDLE wrapperContext, AdapterContext *adapter, ULONG count);
void MPDeregisterControlDevices(AdapterContext *adapter, ClientFile *file, DEVICE_OBJECT *device);
void MPNotifyClientsRemoved(AdapterContext *adapter, int release);
NTSTATUS MPControlDispatch(DEVICE_OBJECT *device, IRP *irp);
NTSTATUS MPServiceFileRead(DEVICE_OBJECT *device, IRP *irp);
NTSTATUS MPServiceFileWrite(DEVICE_OBJECT *device, IRP *irp);
void MPDeliverToFiles(AdapterContext *adapter, const UCHAR *message, ULONG length);
void MPPostControlReads(AdapterContext *adapter);
void MPRouteControlMessages(AdapterContext *adapter);
NTSTATUS MPStartThreads(AdapterContext *adapter);
void MPStopThreads(AdapterContext *adapter);
BOOLEAN MPEnsureQmiReady(AdapterContext *adapter, LONG attempts);
NTSTATUS MPCtlGetClientId(AdapterContext *adapter, UCHAR service, ClientFile *file);
NTSTATUS MPCtlReleaseClientId(AdapterContext *adapter, UCHAR service, ClientFile *file);
void MPInitializeQmi(AdapterContext *adapter);

/* registry parameters */
NTSTATUS ReadAdapterParameters(NDIS_HANDLE errorLog, NDIS_HANDLE wrapperContext, AdapterContext *adapter);
NTSTATUS WriteVendorString(NDIS_HANDLE configuration, int index, const char *text);
NTSTATUS WriteControlFileName(NDIS_HANDLE configuration, const char *linkName);

#ifdef __cplusplus
}
#endif

#endif
