/* The USB function layer under the miniport: one instance per adapter, reached through
 * UwCallDevice and a few direct operations. */
#ifndef UW_DEVICE_H
#define UW_DEVICE_H

#include "lunetra_ndis.h"
#include "lunetra_usb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Memory must be freed with the tag it was allocated with, so each of the three kinds of
   allocation keeps to its own tag. */
#define UW_TAG_DEVICE 0x30303031u    /* "1000" */
#define UW_TAG_EXTENSION 0x30303032u /* "2000" */
#define UW_TAG 0x4C435755u           /* "UWCL" */

/* Independent bits combined in the State field, not successive values: 0x45 means configured,
   working and opened. */
#define UW_STATE_CONFIGURED 0x1
#define UW_STATE_WORKING 0x4
#define UW_STATE_STOPPED 0x8
#define UW_STATE_REMOVAL_PENDING 0x10
#define UW_STATE_OPENED 0x40
#define UW_STATE_REMOVED 0x100
/* Two bits, so a test must compare with the whole mask: a state of 0x1 gives a nonzero result with
   & although the instance is not started. */
#define UW_STARTED (UW_STATE_CONFIGURED | UW_STATE_WORKING)

#define IOCTL_UWDEV_SEND_CONTROL 0x22341C
#define IOCTL_UWDEV_READ_CONTROL 0x223420
#define IOCTL_UWDEV_LOOPBACK_DATA_PKT 0x222060

/* Fits the UCHAR index fields and lies outside the range of real indexes, unlike 0. */
#define UW_NO_PIPE 0xFF
/* Sizes the Interfaces array. UwBuildInterfaceList rejects 16 or more, so 15 is the largest count
   accepted. */
#define UW_MAX_INTERFACES 16

/* Driver settings held by value: each instance copies the global record when it is created, so
   existing instances keep their values. */
typedef struct VendorConfig
{
    UCHAR ContinueOnOverflow;
    UCHAR ContinueOnDataError;
    UCHAR Use1600ByteInPkt;
    UCHAR Use2048ByteInPkt;
    UCHAR Use4096ByteInPkt;
    UCHAR NoTimeoutOnCtlReq;
    UCHAR EnableLogging;
    UCHAR UseMultiReads;
    UCHAR UseMultiWrites;
    USHORT MinInPktSize;
    ULONG NumOfRetriesOnError;
    ULONG MaxPipeXferSize;
    ULONG NumberOfL2Buffers;
    ULONG DebugMask;
    UCHAR DebugLevel;
} VendorConfig;

extern VendorConfig g_vendorConfig;

/* State of one layer thread, shared by UwStartThread, UwStopThread and the thread routine. The
   routine has to set Started once it runs and end after Stop is set. */
typedef struct UwThread
{
    HANDLE Handle;
    /* Holds a reference to the thread object from a successful start until UwStopThread has seen
       the thread end. Read it atomically, since other threads poll it. */
    void *Object;
    /* Number of callers currently competing in UwStopThread; the one that raises it from 0 to 1
       performs the stop. */
    volatile LONG Stopping;
    KEVENT Started;
    KEVENT Ended;
    KEVENT Stop;
} UwThread;

#include "uw_power.h"
#include "uw_read.h"
#include "uw_write.h"

/* Allocated zeroed from nonpaged pool, because its locks, events and lists are used at
   DISPATCH_LEVEL. Several threads share it, so flags are accessed atomically and lists under their
   own locks. */
typedef struct UwDeviceExtension
{
    DEVICE_OBJECT *Pdo;
    DEVICE_OBJECT *LowerDevice;
    DEVICE_OBJECT *Fdo;
    void *Adapter;
    DEVICE_OBJECT *UwDevice;
    const char *Name;
    /* Held for each admitted IRP with the IRP's address as tag; removal waits until all holders
       have released it. */
    IO_REMOVE_LOCK RemoveLock;
    /* Indexed by major function. UwCreateDevice leaves the entries NULL, and UwCallDevice answers
       STATUS_NOT_IMPLEMENTED for those. */
    PDRIVER_DISPATCH Dispatch[IRP_MJ_MAXIMUM_FUNCTION + 1];
    PDRIVER_UNLOAD Unload;
    /* Change bits with atomic and/or operations; a load followed by UwStore could lose a bit set
       by another thread in between. */
    volatile LONG State;
    volatile LONG Removing;
    volatile LONG Removed;
    volatile LONG Opened;
    /* Requests admitted by Enter and not yet given back, queued and held ones included. The
       dispatch thread defers a remove request while this is above 1. */
    volatile LONG GeneralIrps;
    volatile LONG ReadIrps;
    volatile LONG WriteIrps;
    volatile LONG ControlStatus;
    volatile LONG InterruptStatus;
    volatile LONG BulkInStatus;
    VendorConfig Config;
    ULONG QosMode;
    LONG WdmLevel;

    /* dispatch queue and thread */
    KSPIN_LOCK QueueLock;
    /* Linked through Tail.Overlay.ListEntry and guarded by QueueLock, with power requests in
       front. */
    LIST_ENTRY Queue;
    /* The IRP the dispatch thread is working on, or NULL. It is written under QueueLock and may
       point to an already completed IRP, so compare it with NULL but do not dereference it. */
    IRP *CurrentIrp;
    UwThread DispatchThread;
    KEVENT DispatchOwn;
    KEVENT NewIrp;
    KEVENT ResponseAvailable;
    /* Setting this asks the dispatch thread to cancel queued requests other than control requests;
       it replies through QueueCancelled. */
    KEVENT CancelQueue;
    KEVENT QueueCancelled;
    KEVENT Suspend;
    KEVENT Resume;
    KEVENT ResumeAfterReset;
    KEVENT Wake;
    KEVENT TargetNotify[6];
    KEVENT ReadingEnabled;
    KEVENT ReadingDisabled;
    LONG ReadingOn;

    /* completion lists (drained by the interrupt thread) */
    KSPIN_LOCK GeneralDoneLock;
    /* Requests whose result is already stored and which still hold the remove lock and their count
       until they are drained. */
    LIST_ENTRY GeneralDone;
    KEVENT GeneralDoneEvent;

    /* interrupt pipe and control channel (uw_interrupt.c) */
    UwThread InterruptThread;
    KEVENT InterruptCompleted;
    KEVENT Pause;
    KEVENT PauseAck;
    KEVENT ResumeInterrupt;
    KEVENT ReadDoneEvent;
    KEVENT WriteDoneEvent;
    KEVENT Reserved7;
    KEVENT IdleExpired;
    KEVENT IdleCallback;
    KEVENT IdleCompleted;
    KEVENT IdleDone;
    KEVENT InterruptOwn;
    URB *InterruptUrb;
    IRP *InterruptIrp;
    UCHAR *NotificationBuffer;
    USHORT NotificationLength;
    volatile LONG InterruptPending;
    volatile LONG PauseWaiting;
    volatile LONG NotificationsStopped;
    LONG InterruptFailures;
    KSPIN_LOCK ResponseLock;
    LIST_ENTRY ResponseReads;
    volatile LONG *ResponseCounter;
    KEVENT *ResponseEventInUse;
    volatile LONG OwnResponseCounter;
    KEVENT OwnResponseEvent;
    volatile LONG StopResponses;
    ULONG ResponseErrors;
    UCHAR *ResponseBuffer;
    void *Shared;
    volatile LONG DisconnectNotices;

    /* PnP and configuration */
    KEVENT PnpLock;
    /* Taken after PnpLock when both are needed. */
    KEVENT ConfigMutex;
    /* The single cleanup request waiting for acknowledgements. It is exchanged atomically, and
       whoever swaps it out must finish it. */
    IRP *HeldCleanup;
    volatile LONG CleanupBits;

    /* configuration (uw_config.c) */
    USB_DEVICE_DESCRIPTOR DeviceDescriptor;
    USHORT VendorId;
    USHORT ProductId;
    USB_CONFIGURATION_DESCRIPTOR *ConfigDescriptor;
    ULONG ConfigDescriptorLength;
    URB *ConfigRequest;
    /* NULL while no configuration is selected; the bulk pipes are aborted only when it is set. */
    USBD_CONFIGURATION_HANDLE ConfigHandle;
    USBD_INTERFACE_INFORMATION *Interfaces[UW_MAX_INTERFACES];
    UCHAR DataInterface;
    /* The three pipe indexes start as UW_NO_PIPE and have to be compared with it before use as an
       index. */
    UCHAR BulkOutIndex;
    UCHAR BulkInIndex;
    UCHAR InterruptIndex;
    UCHAR ControlInterface;
    USHORT BulkOutPacketSize;
    UCHAR SpeedBits;
    UCHAR EcmMode;
    UCHAR PlainInterfaces;
    UCHAR DeviceType;
    UCHAR MdlmMatch;
    UCHAR MdlmDetail[2];
    UCHAR DownlinkAggregation;
    UCHAR DeviceKey[16];
    UCHAR DeviceKeyLength;
    LONG SystemPowerState;
    LONG DevicePowerState;

    /* the bulk data paths (uw_read.c, uw_write.c) */
    UwReadPath Read;
    UwWritePath Write;
    UwPowerState Power; /* uw_power.c */
} UwDeviceExtension;

/* Dereferences the device, so callers that may get NULL must test for it first. */
static inline UwDeviceExtension *UwExt(DEVICE_OBJECT *device) { return (UwDeviceExtension *)device->DeviceExtension; }

/* Flags and state bits that several threads read and write. */
static inline LONG UwLoad(volatile LONG *p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
/* Replaces the whole value, which suits plain flags such as Opened or Removing but not single bits
   of State. */
static inline void UwStore(volatile LONG *p, LONG v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }

/* uw_device.c */
DEVICE_OBJECT *UwCreateDevice(
    NDIS_HANDLE wrapperContext, DEVICE_OBJECT *pdo, DEVICE_OBJECT *fdo, DEVICE_OBJECT *lower, ULONG qosMode);
NTSTATUS UwCallDevice(DEVICE_OBJECT *device, IRP *irp);
NTSTATUS UwDispatchGeneral(DEVICE_OBJECT *device, IRP *irp);
NTSTATUS UwDispatchQueued(DEVICE_OBJECT *device, IRP *irp);
NTSTATUS UwDispatchRead(DEVICE_OBJECT *device, IRP *irp);
NTSTATUS UwDispatchWrite(DEVICE_OBJECT *device, IRP *irp);
NTSTATUS UwOpen(DEVICE_OBJECT *device);
NTSTATUS UwClose(DEVICE_OBJECT *device);
NTSTATUS UwStartDispatchThread(UwDeviceExtension *x);
NTSTATUS UwStopDispatchThread(UwDeviceExtension *x);
void UwFreeDeviceResources(DEVICE_OBJECT *device);
void UwDeleteDevice(DEVICE_OBJECT *device);
void UwUnload(DRIVER_OBJECT *driver);
void UwRemoveFilterEntry(DEVICE_OBJECT *device);
NTSTATUS UwStartThread(UwThread *t, PKSTART_ROUTINE routine, void *context);
NTSTATUS UwStopThread(UwThread *t);
void UwSleep(UwDeviceExtension *x, ULONG milliseconds);
void UwCompleteIrp(UwDeviceExtension *x, IRP *irp, NTSTATUS status, ULONG_PTR information);
/* For callers that should not run completion routines themselves; the IRP must be off all other
   lists. */
void UwFinishLater(UwDeviceExtension *x, IRP *irp, NTSTATUS status, ULONG_PTR information);
void UwDrainGeneral(UwDeviceExtension *x);
void UwAcknowledgeCleanup(UwDeviceExtension *x, LONG bits);

/* uw_config.c */
NTSTATUS UwStart(DEVICE_OBJECT *device);
NTSTATUS UwSubmitUrb(DEVICE_OBJECT *device, URB *urb);
NTSTATUS UwClassVendorRequest(DEVICE_OBJECT *device, UCHAR *setup, ULONG bufferLength, ULONG *transferred);
NTSTATUS UwResetBulkInPipe(DEVICE_OBJECT *device, int clearStall);
NTSTATUS UwResetBulkOutPipe(DEVICE_OBJECT *device, int clearStall);
NTSTATUS UwResetInterruptPipe(DEVICE_OBJECT *device, int clearStall);
NTSTATUS UwAbortPipe(DEVICE_OBJECT *device, UCHAR pipeIndex, UCHAR interfaceNumber);
NTSTATUS UwSetDtr(DEVICE_OBJECT *device);
NTSTATUS UwClearDtr(DEVICE_OBJECT *device);
NTSTATUS UwSetIdleState(DEVICE_OBJECT *device, UCHAR interfaceNumber, int idle);
NTSTATUS UwEnableDownlinkTlp(DEVICE_OBJECT *device, UCHAR interfaceNumber);
BOOLEAN UwDeviceGone(DEVICE_OBJECT *device);
/* The class-specific walk of a configuration: the MDLM match and detail bytes, bounded by the
 * length received. Also what the fuzz target drives. */
void UwScanClassDescriptors(const UCHAR *config, ULONG length, UCHAR *mdlmMatch, UCHAR detail[2]);
/* Builds the interface list of a configuration; the count, or -1 when it has 16 or more. */
int UwBuildInterfaceList(USB_CONFIGURATION_DESCRIPTOR *config, ULONG length, USBD_INTERFACE_LIST_ENTRY *list,
    UCHAR *ecmMode, UCHAR *plainInterfaces, UCHAR *speedBits);
void UwFreeInterfaces(UwDeviceExtension *x);

/* registry */
NTSTATUS ReadVendorConfig(NDIS_HANDLE wrapperContext);

#ifdef __cplusplus
}
#endif

#endif
