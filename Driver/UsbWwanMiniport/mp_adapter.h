/* The miniport layer: the driver-wide state and the record of each adapter. */
#ifndef MP_ADAPTER_H
#define MP_ADAPTER_H

#include "lunetra_ndis.h"
#include "lunetra_ndis_packet.h"
#include "lunetra_usb.h"
#include "mp_qos.h"
#include "uw_device.h"
#include "uw_qmux.h"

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

    /* packet path (mp_packet.c): pools, the send queues beside SendPending, aggregation, the
     * link format the QMI client agreed, statistics */
    NDIS_HANDLE PacketPool;
    NDIS_HANDLE BufferPool;
    UCHAR *ReceiveData;
    LIST_ENTRY SendInFlight;
    LIST_ENTRY SendCompleted;
    KEVENT SendEvent;
    KEVENT QosSendEvent;
    void *AggregationBuffers;
    ULONG AggregationCount;
    LIST_ENTRY AggregationFree;
    volatile UCHAR RawIpMode;
    volatile UCHAR QosEnabled;
    volatile UCHAR Ipv6Active;
    volatile UCHAR UplinkTlp;
    volatile UCHAR UplinkNcm;
    volatile ULONG Ipv4Address; /* the four bytes in network order; 0 while none is known */
    volatile ULONG PacketFilter;
    USHORT SendSequence;
    uint64_t TxOk;
    uint64_t TxErrors;
    uint64_t RxOk;
    uint64_t RxErrors;
    uint64_t RxDropped;

    /* the driver's QMI client (mp_qmi.c) and the media state (mp_media.c); the link format and
     * statistics it shares with the packet path are above */
    KEVENT SetInstanceDone;
    KEVENT DataFormatDone;
    KEVENT SyncDone;
    KEVENT DmsWdaDone;
    KEVENT RuntimeDone;
    KEVENT ConnectEvent;
    volatile LONG SduTransactionCounter;
    volatile LONG CtlSyncCount;
    ULONG MaxTxRate;
    ULONG MaxRxRate;
    char *Manufacturer;
    char *Msisdn;
    char Esn[24];
    char Imei[24];
    UCHAR ActiveReports;
    UCHAR RequestedReports;
    UCHAR QosSupported;
    UCHAR WdaSupported;
    UCHAR LinkProtoSupported;
    UCHAR DownlinkTlp;
    UCHAR DownlinkNcm;
    UCHAR Ipv4Connected;
    UCHAR Ipv6Connected;
    UCHAR IpFamilyPrefOk;
    UCHAR ConnectPending;
    uint64_t LastConnectTime; /* 100 ns units; the main thread's */

    /* QoS (mp_qos_threads.c, mp_packet.c): the flow table, under the send lock, and the threads
     * that sort the sends onto it and serve it */
    MpQosTable QosTable;
    UwThread ClassifierThread;
    UwThread QosSendThread;
    UwThread QosIndicationThread;
    KEVENT ClassifyEvent;
    volatile LONG QosState;
    UCHAR ClassifyArea[1514];

    /* the IPv6 client (mp_ipv6.c): a WDS client of its own that follows the IPv6 session */
    UwThread Ipv6Thread;
    volatile UCHAR Ipv6ClientId; /* while it holds one */
    volatile LONG Ipv6State;
    volatile LONG Ipv6Pending; /* from its start until the modem answered its family preference */
    volatile UCHAR Ipv6PrefOk;

    /* information requests (mp_oid.c) */
    LIST_ENTRY OidSent;
    LIST_ENTRY OidWaiting;
    USHORT HeaderProtocol;
    USHORT HeaderOffset;
    ULONG Lookahead;
    ULONG MulticastCount;
    UCHAR MulticastList[32][6];
} AdapterContext;

/* A pended information request with room for the QMI request sent for it. */
typedef struct MpOidRequest
{
    LIST_ENTRY Link;
    void *Buffer;
    ULONG Length;
    ULONG *Written;
    ULONG *Needed;
    ULONG Oid;
    ULONG IsSet;
    UCHAR Service;
    UCHAR ClientId;
    USHORT TransactionId;
    IRP *Irp;
    UCHAR Message[1];
} MpOidRequest;

static inline BOOLEAN MpUsable(AdapterContext *adapter)
{
    return (__atomic_load_n(&adapter->Flags, __ATOMIC_SEQ_CST) & MP_NOT_USABLE) == 0;
}

static inline LARGE_INTEGER MpRelativeMs(LONG ms)
{
    LARGE_INTEGER t;
    t.QuadPart = -(int64_t)ms * 10000;
    return t;
}

/* Fields that threads share without a common lock. */
#define MP_GET(field) __atomic_load_n(&(field), __ATOMIC_SEQ_CST)
#define MP_SET(field, value) __atomic_store_n(&(field), (value), __ATOMIC_SEQ_CST)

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
void MPInitializeAdapterRecord(AdapterContext *adapter, NDIS_HANDLE miniportHandle);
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
#define MP_FILE_QOS 2  /* the driver's own QOS client, without a device */
#define MP_FILE_IPV6 4 /* the driver's IPv6 WDS client, without a device */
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
    /* The client-file list's own, and one for each delivery or notice working on the file
     * outside the global lock; the last to let go frees it. */
    volatile LONG References;
} ClientFile;

/* A control-service request waiting for its reply, on the adapter's PendingCtlRequests. */
typedef struct CtlRequest
{
    LIST_ENTRY Link;
    UCHAR TransactionId;
    ClientFile *File; /* NULL: the adapter itself; held until the request is done with */
} CtlRequest;

NTSTATUS MPRegisterControlDevices(NDIS_HANDLE wrapperContext, AdapterContext *adapter, ULONG count);
void MPDeregisterControlDevices(AdapterContext *adapter, ClientFile *file, DEVICE_OBJECT *device);
void MPNotifyClientsRemoved(AdapterContext *adapter, int release);
NTSTATUS MPControlDispatch(DEVICE_OBJECT *device, IRP *irp);
NTSTATUS MPServiceFileRead(DEVICE_OBJECT *device, IRP *irp);
NTSTATUS MPServiceFileWrite(DEVICE_OBJECT *device, IRP *irp);
void MPDeliverToFiles(AdapterContext *adapter, const UCHAR *message, ULONG length);
/* A client file of the driver's own (no device), listed like the others; removed with
 * MPDeregisterControlDevices. */
ClientFile *MPCreateInternalFile(AdapterContext *adapter, UCHAR kind);
/* The oldest message kept for the file, taken off its queue: its length, 0 when none. One longer
 * than capacity is dropped. */
ULONG MPTakeReceived(ClientFile *file, UCHAR *out, ULONG capacity);
/* Keeps a file allocated until the matching MPReleaseFile, even when it is deregistered meanwhile;
 * the caller knows it is alive (it holds the global lock, or owns the file). */
ClientFile *MPHoldFile(ClientFile *file);
void MPReleaseFile(ClientFile *file);
void MPPostControlReads(AdapterContext *adapter);
void MPRouteControlMessages(AdapterContext *adapter);
NTSTATUS MPStartThreads(AdapterContext *adapter);
void MPStopThreads(AdapterContext *adapter);
BOOLEAN MPEnsureQmiReady(AdapterContext *adapter, LONG attempts);
NTSTATUS MPCtlGetClientId(AdapterContext *adapter, UCHAR service, ClientFile *file);
NTSTATUS MPCtlReleaseClientId(AdapterContext *adapter, UCHAR service, ClientFile *file);
void MPInitializeQmi(AdapterContext *adapter);

/* the driver's own QMI client (mp_qmi.c) */
#define MP_ADDRESS_NONE 0
NTSTATUS MPCtlGetVersionInfo(AdapterContext *adapter);
NTSTATUS MPCtlSetInstance(AdapterContext *adapter);
NTSTATUS MPCtlSetDataFormat(AdapterContext *adapter);
NTSTATUS MPCtlSync(AdapterContext *adapter);
void MPHandleCtlMessage(AdapterContext *adapter, const UCHAR *sdu, ULONG length);
/* A message for the driver's own client (its service and client id, or a broadcast of its
 * service); 1 when it was the driver's. */
int MPHandleDriverMessage(AdapterContext *adapter, const UCHAR *message, ULONG length);
void MPResetQmiState(AdapterContext *adapter);
void MPNotifyFilesDisconnected(AdapterContext *adapter);
void MPWdsSetEventReport(AdapterContext *adapter, int on);
void MPQosSetEventReport(AdapterContext *adapter, UCHAR clientId);
/* Asks the status of the driver's client, or of the IPv6 client when ipv6 is set. */
void MPWdsGetPacketServiceStatus(AdapterContext *adapter, int ipv6);
BOOLEAN MPWdsAtLeast19(AdapterContext *adapter);
void MPWdsSetIpFamily(AdapterContext *adapter, UCHAR clientId, UCHAR family);
/* A WDS message for the driver's client (ipv6Client 0) or the IPv6 client. */
void MPClientPacketServiceStatus(AdapterContext *adapter, const UwQmiMessage *m, int indication, int ipv6Client);
void MPWdsGetRuntimeSettings(AdapterContext *adapter);
void MPFreeQmiClient(AdapterContext *adapter);

/* the IPv6 client (mp_ipv6.c) */
void MPStartIpv6Client(AdapterContext *adapter);
/* One service message the modem sent the IPv6 client. */
void MPIpv6Handle(AdapterContext *adapter, const UCHAR *sdu, ULONG length);
/* For good, waiting until its thread has ended (halt). */
void MPStopIpv6Client(AdapterContext *adapter);
/* Tells it to end without waiting (surprise removal: it may be waiting for a reply the modem can
 * no longer give, and halt follows). */
void MPEndIpv6Client(AdapterContext *adapter);

/* information requests (mp_oid.c) */
NDIS_STATUS MPQueryInformation(
    NDIS_HANDLE adapter, ULONG oid, void *buffer, ULONG length, ULONG *written, ULONG *needed);
NDIS_STATUS MPSetInformation(NDIS_HANDLE adapter, ULONG oid, void *buffer, ULONG length, ULONG *read, ULONG *needed);
void MPFailPendingOids(AdapterContext *adapter);
/* The channel-rate reply for a waiting link-speed request; 0 when none waits for it. */
int MPAnswerLinkSpeed(
    AdapterContext *adapter, UCHAR clientId, USHORT transactionId, int failed, const UCHAR *rates, USHORT length);

/* worker threads and media state (mp_media.c) */
void MPControlWork(AdapterContext *adapter);
void MPConnectionLost(AdapterContext *adapter);
void MPPacketServiceStatus(AdapterContext *adapter, int ipv6, UCHAR status, UCHAR reconfigure, int indication);
void MPReconfigTimer(AdapterContext *adapter);
void MPCancelReconfig(AdapterContext *adapter);

/* QoS threads and the adapter's flow table (mp_qos_threads.c; dropping it in mp_packet.c) */
void MPStartQos(AdapterContext *adapter);
void MPStopQos(AdapterContext *adapter);
/* A message for the driver's own QOS client (its service message): an event report's flows go
 * into the adapter's table; a malformed one is dropped and counted there. */
void MPQosFlowReport(AdapterContext *adapter, const UCHAR *sdu, ULONG length);
/* Applies one flow information TLV value to the adapter's table. */
void MPQosFlowEvent(AdapterContext *adapter, const UCHAR *value, ULONG length);
void MPDropQosFlows(AdapterContext *adapter);

/* registry parameters */
NTSTATUS ReadAdapterParameters(NDIS_HANDLE errorLog, NDIS_HANDLE wrapperContext, AdapterContext *adapter);
NTSTATUS WriteVendorString(NDIS_HANDLE configuration, int index, const char *text);
NTSTATUS WriteControlFileName(NDIS_HANDLE configuration, const char *linkName);

#ifdef __cplusplus
}
#endif

#endif
