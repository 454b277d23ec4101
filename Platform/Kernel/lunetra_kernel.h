/* The kernel services the miniport driver calls, in user mode: I/O request packets with their
 * stack locations, completion and cancellation, remove locks, dispatcher objects (events, thread
 * objects, timers) with single and multi-object waits, DPCs, system threads, work items, spin
 * locks with a per-thread IRQL, lists, interlocked counters and tagged pool.
 *
 * Only what the driver uses is here, declared from what the driver expects of it. Time is the
 * layer's own clock: the machine's monotonic clock, or a manual clock that a test advances, so
 * that time-outs and timers are tested without sleeping. Misuse the kernel would stop on (a wait
 * at DISPATCH_LEVEL, an IRP completed twice, an unbalanced remove lock, a spin lock taken twice)
 * goes to the failure handler, which aborts unless a test installed its own. */
#ifndef LUNETRA_KERNEL_H
#define LUNETRA_KERNEL_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t NTSTATUS;
typedef uint8_t BOOLEAN;
typedef uint8_t UCHAR;
typedef uint16_t USHORT;
typedef uint32_t ULONG;
typedef int32_t LONG;
typedef uintptr_t ULONG_PTR;
typedef void *HANDLE;
typedef uint8_t KIRQL;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

#define NT_SUCCESS(s) ((NTSTATUS)(s) >= 0)

#define STATUS_SUCCESS ((NTSTATUS)0x00000000)
#define STATUS_WAIT_0 ((NTSTATUS)0x00000000)
#define STATUS_TIMEOUT ((NTSTATUS)0x00000102)
#define STATUS_PENDING ((NTSTATUS)0x00000103)
#define STATUS_DEVICE_BUSY ((NTSTATUS)0x80000011)
#define STATUS_UNSUCCESSFUL ((NTSTATUS)0xC0000001)
#define STATUS_NOT_IMPLEMENTED ((NTSTATUS)0xC0000002)
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000D)
#define STATUS_NO_SUCH_DEVICE ((NTSTATUS)0xC000000E)
#define STATUS_MORE_PROCESSING_REQUIRED ((NTSTATUS)0xC0000016)
#define STATUS_NO_MEMORY ((NTSTATUS)0xC0000017)
#define STATUS_BUFFER_TOO_SMALL ((NTSTATUS)0xC0000023)
#define STATUS_DELETE_PENDING ((NTSTATUS)0xC0000056)
#define STATUS_INSUFFICIENT_RESOURCES ((NTSTATUS)0xC000009A)
#define STATUS_DEVICE_NOT_CONNECTED ((NTSTATUS)0xC000009D)
#define STATUS_CANCELLED ((NTSTATUS)0xC0000120)
#define STATUS_POWER_STATE_INVALID ((NTSTATUS)0xC00002D3)

#define PASSIVE_LEVEL 0
#define APC_LEVEL 1
#define DISPATCH_LEVEL 2

/* ---- failures, reset ------------------------------------------------------------------------ */

typedef void (*LkFailureHandler)(const char *what);
/* NULL restores the default, which prints and aborts. */
void LkSetFailureHandler(LkFailureHandler handler);
void LkFail(const char *what);

/* ---- clock ------------------------------------------------------------------------------------ */

/* The manual clock starts at startMs and moves only by LkClockAdvance; timers fire and timed
 * waits end as it passes their deadlines. LkClockUseMachine goes back to the monotonic clock,
 * running on from where the manual clock stood. */
void LkClockUseManual(uint64_t startMs);
void LkClockUseMachine(void);
int LkClockIsManual(void);
uint64_t LkClockNow(void);
void LkClockAdvance(uint64_t ms);
/* Threads blocked in a wait with a time-out (the DPC thread not counted). */
int LkClockSleepers(void);
/* Blocks the caller (in real time, at most realTimeoutMs) until at least n threads sleep on the
 * clock; 1 when they do. Lets a test advance the clock past a waiter's deadline. */
int LkClockWaitForSleepers(int n, int realTimeoutMs);
/* Blocks until no DPC or work item is queued or running (at most realTimeoutMs real time). */
int LkWaitIdle(int realTimeoutMs);
/* Blocks until no DPC or work item is pending and every system thread waits for an object not
 * signalled or a time-out not reached (at most realTimeoutMs real time); 1 when so. After a
 * clock step, the point where the driver has done everything the step allows. */
int LkWaitQuiet(int realTimeoutMs);

/* ---- IRQL, spin locks, interlocked ---------------------------------------------------------- */

KIRQL KeGetCurrentIrql(void);
void KeRaiseIrql(KIRQL newIrql, KIRQL *oldIrql);
void KeLowerIrql(KIRQL newIrql);

typedef struct KSPIN_LOCK
{
    pthread_mutex_t Mutex;
    int Initialized;
} KSPIN_LOCK;

void KeInitializeSpinLock(KSPIN_LOCK *lock);
void KeAcquireSpinLock(KSPIN_LOCK *lock, KIRQL *oldIrql);
void KeReleaseSpinLock(KSPIN_LOCK *lock, KIRQL oldIrql);
void KeAcquireSpinLockAtDpcLevel(KSPIN_LOCK *lock);
void KeReleaseSpinLockFromDpcLevel(KSPIN_LOCK *lock);
void KeDestroySpinLock(KSPIN_LOCK *lock); /* the layer's own: frees the host mutex */

LONG InterlockedIncrement(volatile LONG *value);
LONG InterlockedDecrement(volatile LONG *value);
LONG InterlockedExchange(volatile LONG *value, LONG newValue);
LONG InterlockedExchangeAdd(volatile LONG *value, LONG add);
LONG InterlockedCompareExchange(volatile LONG *value, LONG exchange, LONG comparand);
void *InterlockedExchangePointer(void *volatile *target, void *value);
void *InterlockedCompareExchangePointer(void *volatile *target, void *exchange, void *comparand);

/* ---- lists ------------------------------------------------------------------------------------ */

typedef struct LIST_ENTRY
{
    struct LIST_ENTRY *Flink;
    struct LIST_ENTRY *Blink;
} LIST_ENTRY;

#define CONTAINING_RECORD(address, type, field) ((type *)((char *)(address)-offsetof(type, field)))

void InitializeListHead(LIST_ENTRY *head);
BOOLEAN IsListEmpty(const LIST_ENTRY *head);
void InsertTailList(LIST_ENTRY *head, LIST_ENTRY *entry);
void InsertHeadList(LIST_ENTRY *head, LIST_ENTRY *entry);
LIST_ENTRY *RemoveHeadList(LIST_ENTRY *head);
LIST_ENTRY *RemoveTailList(LIST_ENTRY *head);
BOOLEAN RemoveEntryList(LIST_ENTRY *entry);
LIST_ENTRY *ExInterlockedInsertTailList(LIST_ENTRY *head, LIST_ENTRY *entry, KSPIN_LOCK *lock);
LIST_ENTRY *ExInterlockedInsertHeadList(LIST_ENTRY *head, LIST_ENTRY *entry, KSPIN_LOCK *lock);
LIST_ENTRY *ExInterlockedRemoveHeadList(LIST_ENTRY *head, KSPIN_LOCK *lock);

/* ---- pool ------------------------------------------------------------------------------------- */

typedef enum POOL_TYPE
{
    NonPagedPool = 0,
    PagedPool = 1
} POOL_TYPE;

/* Tags are four characters in memory order, as written in source: LkTag("UWAC"). */
ULONG LkTag(const char *four);
void *ExAllocatePoolWithTag(POOL_TYPE type, size_t size, ULONG tag);
void ExFreePoolWithTag(void *block, ULONG tag);
void ExFreePool(void *block);
/* Blocks still allocated with that tag (0: every tag). */
long LkPoolOutstanding(ULONG tag);
/* Makes the nth allocation from now fail (1 = the next one); 0 switches it off. */
void LkPoolFailAfter(long n);

/* ---- dispatcher objects and waits -------------------------------------------------------------- */

typedef struct DISPATCHER_HEADER
{
    int Type;
    volatile LONG SignalState;
} DISPATCHER_HEADER;

typedef enum EVENT_TYPE
{
    NotificationEvent = 0,
    SynchronizationEvent = 1
} EVENT_TYPE;

typedef struct KEVENT
{
    DISPATCHER_HEADER Header;
} KEVENT;

typedef union LARGE_INTEGER
{
    int64_t QuadPart;
} LARGE_INTEGER;

/* The system time in 100 ns units, on the layer's clock. */
void KeQuerySystemTime(LARGE_INTEGER *time);

typedef enum WAIT_TYPE
{
    WaitAll = 0,
    WaitAny = 1
} WAIT_TYPE;

typedef struct KWAIT_BLOCK
{
    void *Object;
    int Slot;
} KWAIT_BLOCK;

#define Executive 0
#define KernelMode 0
#define THREAD_WAIT_OBJECTS 3
#define MAXIMUM_WAIT_OBJECTS 64

void KeInitializeEvent(KEVENT *event, EVENT_TYPE type, BOOLEAN state);
LONG KeSetEvent(KEVENT *event, LONG increment, BOOLEAN wait);
LONG KeResetEvent(KEVENT *event);
void KeClearEvent(KEVENT *event);
LONG KeReadStateEvent(KEVENT *event);

/* A relative time-out is negative, in 100 ns units; NULL waits without limit. */
NTSTATUS KeWaitForSingleObject(void *object, int reason, int mode, BOOLEAN alertable, LARGE_INTEGER *timeout);
NTSTATUS KeWaitForMultipleObjects(ULONG count, void *objects[], WAIT_TYPE waitType, int reason, int mode,
    BOOLEAN alertable, LARGE_INTEGER *timeout, KWAIT_BLOCK *waitBlocks);
NTSTATUS KeDelayExecutionThread(int mode, BOOLEAN alertable, LARGE_INTEGER *interval);

/* ---- DPCs and timers ------------------------------------------------------------------------- */

struct KDPC;
typedef void (*PKDEFERRED_ROUTINE)(struct KDPC *dpc, void *context, void *arg1, void *arg2);

typedef struct KDPC
{
    LIST_ENTRY Link;
    PKDEFERRED_ROUTINE Routine;
    void *Context;
    void *Arg1;
    void *Arg2;
    int Queued;
} KDPC;

typedef struct KTIMER
{
    DISPATCHER_HEADER Header;
    LIST_ENTRY Link;
    uint64_t DueMs;
    uint32_t PeriodMs;
    KDPC *Dpc;
    int Inserted;
} KTIMER;

void KeInitializeDpc(KDPC *dpc, PKDEFERRED_ROUTINE routine, void *context);
BOOLEAN KeInsertQueueDpc(KDPC *dpc, void *arg1, void *arg2);
BOOLEAN KeRemoveQueueDpc(KDPC *dpc);
void KeInitializeTimer(KTIMER *timer);
/* TRUE when the timer was already set (it is set again). */
BOOLEAN KeSetTimer(KTIMER *timer, LARGE_INTEGER dueTime, KDPC *dpc);
BOOLEAN KeSetTimerEx(KTIMER *timer, LARGE_INTEGER dueTime, LONG periodMs, KDPC *dpc);
/* TRUE when the timer was set and is now cancelled (its DPC will not be queued by it). */
BOOLEAN KeCancelTimer(KTIMER *timer);
/* Waits until every DPC queued so far has run; the layer's own, for removal paths. */
void KeFlushQueuedDpcs(void);

/* ---- objects, threads ------------------------------------------------------------------------- */

typedef void (*PKSTART_ROUTINE)(void *context);

typedef struct KTHREAD
{
    DISPATCHER_HEADER Header;
    volatile LONG References;
    pthread_t Thread;
    PKSTART_ROUTINE Start;
    void *Context;
    LONG Priority;
    NTSTATUS ExitStatus;
} KTHREAD, *PKTHREAD, *PETHREAD;

#define THREAD_ALL_ACCESS 0x1F03FF
#define OBJ_KERNEL_HANDLE 0x200

typedef struct OBJECT_ATTRIBUTES
{
    ULONG Attributes;
} OBJECT_ATTRIBUTES;

NTSTATUS PsCreateSystemThread(HANDLE *handle, ULONG access, OBJECT_ATTRIBUTES *attributes, HANDLE process,
    void *clientId, PKSTART_ROUTINE start, void *context);
void PsTerminateSystemThread(NTSTATUS status);
/* The thread handle is a reference to the thread object; both are counted. */
NTSTATUS ObReferenceObjectByHandle(HANDLE handle, ULONG access, void *type, int mode, void **object, void *info);
void ObReferenceObject(void *object);
void ObDereferenceObject(void *object);
NTSTATUS ZwClose(HANDLE handle);
PKTHREAD KeGetCurrentThread(void);
LONG KeSetPriorityThread(PKTHREAD thread, LONG priority);
/* Threads created and not yet ended. */
long LkThreadsRunning(void);
/* Blocks (real time, at most realTimeoutMs) until no system thread runs; 1 when none does. */
int LkWaitForThreadsToEnd(int realTimeoutMs);

/* ---- I/O: driver and device objects, IRPs ------------------------------------------------------ */

struct DEVICE_OBJECT;
struct DRIVER_OBJECT;
struct IRP;
struct FILE_OBJECT;

#define IRP_MJ_CREATE 0x00
#define IRP_MJ_CLOSE 0x02
#define IRP_MJ_READ 0x03
#define IRP_MJ_WRITE 0x04
#define IRP_MJ_DEVICE_CONTROL 0x0e
#define IRP_MJ_INTERNAL_DEVICE_CONTROL 0x0f
#define IRP_MJ_CLEANUP 0x12
#define IRP_MJ_POWER 0x16
#define IRP_MJ_SYSTEM_CONTROL 0x17
#define IRP_MJ_PNP 0x1b
#define IRP_MJ_MAXIMUM_FUNCTION 0x1b

#define IRP_MN_QUERY_REMOVE_DEVICE 0x01
#define IRP_MN_REMOVE_DEVICE 0x02
#define IRP_MN_SURPRISE_REMOVAL 0x17

#define SL_PENDING_RETURNED 0x01
#define SL_INVOKE_ON_CANCEL 0x20
#define SL_INVOKE_ON_SUCCESS 0x40
#define SL_INVOKE_ON_ERROR 0x80

#define DO_BUFFERED_IO 0x00000004
#define DO_EXCLUSIVE 0x00000008
#define DO_DIRECT_IO 0x00000010
#define DO_DEVICE_INITIALIZING 0x00000080
#define DO_POWER_PAGABLE 0x00002000

#define FILE_DEVICE_UNKNOWN 0x22
#define METHOD_BUFFERED 0
#define FILE_ANY_ACCESS 0
#define CTL_CODE(type, function, method, access) (((type) << 16) | ((access) << 14) | ((function) << 2) | (method))

typedef NTSTATUS (*PDRIVER_DISPATCH)(struct DEVICE_OBJECT *device, struct IRP *irp);
typedef void (*PDRIVER_CANCEL)(struct DEVICE_OBJECT *device, struct IRP *irp);
typedef void (*PDRIVER_UNLOAD)(struct DRIVER_OBJECT *driver);
typedef NTSTATUS (*PIO_COMPLETION_ROUTINE)(struct DEVICE_OBJECT *device, struct IRP *irp, void *context);

typedef struct DRIVER_OBJECT
{
    PDRIVER_DISPATCH MajorFunction[IRP_MJ_MAXIMUM_FUNCTION + 1];
    PDRIVER_UNLOAD DriverUnload;
    void *DriverExtension;
} DRIVER_OBJECT;

typedef struct DEVICE_OBJECT
{
    DRIVER_OBJECT *DriverObject;
    void *DeviceExtension;
    ULONG Flags;
    ULONG DeviceType;
    char StackSize;
    void *SecurityDescriptor;
    struct DEVICE_OBJECT *AttachedDevice; /* the device above this one in its stack, if any */
} DEVICE_OBJECT;

typedef struct FILE_OBJECT
{
    DEVICE_OBJECT *DeviceObject;
    void *FsContext;
} FILE_OBJECT;

typedef struct IO_STATUS_BLOCK
{
    NTSTATUS Status;
    ULONG_PTR Information;
} IO_STATUS_BLOCK;

typedef struct IO_STACK_LOCATION
{
    UCHAR MajorFunction;
    UCHAR MinorFunction;
    UCHAR Flags;
    UCHAR Control;
    union
    {
        struct
        {
            ULONG OutputBufferLength;
            ULONG InputBufferLength;
            ULONG IoControlCode;
            void *Type3InputBuffer;
        } DeviceIoControl;
        struct
        {
            ULONG Length;
            ULONG Key;
            int64_t ByteOffset;
        } Read;
        struct
        {
            ULONG Length;
            ULONG Key;
            int64_t ByteOffset;
        } Write;
        struct
        {
            void *Argument1;
            void *Argument2;
            void *Argument3;
            void *Argument4;
        } Others;
        struct
        {
            ULONG SystemContext;
            int Type;
            int State;
            int ShutdownType;
        } Power;
    } Parameters;
    DEVICE_OBJECT *DeviceObject;
    FILE_OBJECT *FileObject;
    PIO_COMPLETION_ROUTINE CompletionRoutine;
    void *Context;
} IO_STACK_LOCATION;

typedef struct MDL MDL;

typedef struct IRP
{
    IO_STATUS_BLOCK IoStatus;
    signed char StackCount;
    signed char CurrentLocation;
    volatile BOOLEAN Cancel;
    BOOLEAN PendingReturned;
    KIRQL CancelIrql;
    PDRIVER_CANCEL volatile CancelRoutine;
    union
    {
        void *SystemBuffer;
    } AssociatedIrp;
    void *UserBuffer;
    MDL *MdlAddress;
    KEVENT *UserEvent;
    IO_STATUS_BLOCK *UserIosb;
    struct
    {
        struct
        {
            LIST_ENTRY ListEntry;
            void *DriverContext[4];
        } Overlay;
    } Tail;
    /* the layer's own bookkeeping */
    volatile LONG LkCompleted;   /* 1 from completion until the IRP is handed on or reclaimed */
    volatile LONG LkCompletions; /* completions that reached the originator */
    int LkBuilt;                 /* built by IoBuildDeviceIoControlRequest: freed at completion */
    void *LkOwnBuffer;
    IO_STACK_LOCATION Stack[1]; /* StackCount entries */
} IRP;

IRP *IoAllocateIrp(char stackSize, BOOLEAN chargeQuota);
void IoFreeIrp(IRP *irp);
void IoReuseIrp(IRP *irp, NTSTATUS status);
/* A buffered device-control request to device; completion sets the event and copies the status
 * into the block, and frees the IRP (and copies the output into outBuffer). */
IRP *IoBuildDeviceIoControlRequest(ULONG code, DEVICE_OBJECT *device, void *inBuffer, ULONG inLength, void *outBuffer,
    ULONG outLength, BOOLEAN internal, KEVENT *event, IO_STATUS_BLOCK *iosb);
IO_STACK_LOCATION *IoGetCurrentIrpStackLocation(IRP *irp);
IO_STACK_LOCATION *IoGetNextIrpStackLocation(IRP *irp);
void IoSetNextIrpStackLocation(IRP *irp);
void IoSkipCurrentIrpStackLocation(IRP *irp);
void IoCopyCurrentIrpStackLocationToNext(IRP *irp);
void IoSetCompletionRoutine(
    IRP *irp, PIO_COMPLETION_ROUTINE routine, void *context, BOOLEAN onSuccess, BOOLEAN onError, BOOLEAN onCancel);
void IoMarkIrpPending(IRP *irp);
NTSTATUS IoCallDriver(DEVICE_OBJECT *device, IRP *irp);
NTSTATUS IofCallDriver(DEVICE_OBJECT *device, IRP *irp);
void IoCompleteRequest(IRP *irp, char priorityBoost);
void IofCompleteRequest(IRP *irp, char priorityBoost);
#define IO_NO_INCREMENT 0
PDRIVER_CANCEL IoSetCancelRoutine(IRP *irp, PDRIVER_CANCEL routine);
BOOLEAN IoCancelIrp(IRP *irp);
void IoAcquireCancelSpinLock(KIRQL *irql);
void IoReleaseCancelSpinLock(KIRQL irql);
/* IRPs allocated and not yet freed. */
long LkIrpsOutstanding(void);

/* A device object of the layer (not registered anywhere); its extension is zeroed. */
NTSTATUS LkCreateDevice(
    DRIVER_OBJECT *driver, ULONG extensionSize, ULONG deviceType, char stackSize, DEVICE_OBJECT **device);
void LkDeleteDevice(DEVICE_OBJECT *device);

/* ---- remove locks ------------------------------------------------------------------------------ */

typedef struct IO_REMOVE_LOCK
{
    volatile LONG Removed;
    volatile LONG IoCount;
    KEVENT RemoveEvent;
} IO_REMOVE_LOCK;

void IoInitializeRemoveLock(IO_REMOVE_LOCK *lock, ULONG tag, ULONG maxLockedMinutes, ULONG highWatermark);
NTSTATUS IoAcquireRemoveLock(IO_REMOVE_LOCK *lock, void *tag);
void IoReleaseRemoveLock(IO_REMOVE_LOCK *lock, void *tag);
/* Marks the lock removed, releases the caller's hold and waits until every holder released. */
void IoReleaseRemoveLockAndWait(IO_REMOVE_LOCK *lock, void *tag);
#define IoInitializeRemoveLockEx(l, t, m, h, s) IoInitializeRemoveLock((l), (t), (m), (h))
#define IoAcquireRemoveLockEx(l, t, f, n, s) IoAcquireRemoveLock((l), (t))
#define IoReleaseRemoveLockEx(l, t, s) IoReleaseRemoveLock((l), (t))
#define IoReleaseRemoveLockAndWaitEx(l, t, s) IoReleaseRemoveLockAndWait((l), (t))

/* ---- work items -------------------------------------------------------------------------------- */

typedef void (*PIO_WORKITEM_ROUTINE)(DEVICE_OBJECT *device, void *context);

typedef struct IO_WORKITEM
{
    LIST_ENTRY Link;
    DEVICE_OBJECT *Device;
    PIO_WORKITEM_ROUTINE Routine;
    void *Context;
    int Queued;
} IO_WORKITEM;

#define DelayedWorkQueue 1

IO_WORKITEM *IoAllocateWorkItem(DEVICE_OBJECT *device);
void IoFreeWorkItem(IO_WORKITEM *item);
void IoQueueWorkItem(IO_WORKITEM *item, PIO_WORKITEM_ROUTINE routine, int queueType, void *context);

#ifdef __cplusplus
}
#endif

#endif
