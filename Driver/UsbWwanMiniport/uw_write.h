/* The bulk write path of the USB function layer: write requests become bulk OUT transfers through
 * a fixed set of slots, with a zero-length packet after a transfer that fills whole packets, flow
 * control from the modem (uplink off drains and requeues), pause, purge and stop. */
#ifndef UW_WRITE_H
#define UW_WRITE_H

/* Included by uw_device.h after UwThread. */

#include "uw_worker.h"

#ifdef __cplusplus
extern "C" {
#endif

struct UwDeviceExtension;

#define UW_WRITE_RECORDS 52
#define UW_MAX_WRITE_SLOTS 50

#ifndef STATUS_DEVICE_DATA_ERROR
#define STATUS_DEVICE_DATA_ERROR ((NTSTATUS)0xC000009C)
#endif
#ifndef STATUS_DEVICE_NOT_READY
#define STATUS_DEVICE_NOT_READY ((NTSTATUS)0xC00000A3)
#endif

typedef struct UwTransferRecord
{
    IRP *WriteIrp; /* NULL for a zero-length packet */
    ULONG Length;
    struct UwWriteSlot *Slot;
    UCHAR Done;
    LIST_ENTRY Link;
} UwTransferRecord;

typedef struct UwWriteSlot
{
    ULONG Index;
    IRP *Irp;
    URB Urb;
    IRP *WriteIrp;
    ULONG Length;
    ULONG SentBefore;
    volatile LONG State; /* 0 free, 1 in use, 2 completed */
    LIST_ENTRY Link;
    UwTransferRecord *Record;
    struct UwDeviceExtension *Extension;
} UwWriteSlot;

typedef struct UwWritePath
{
    KSPIN_LOCK Lock;
    LIST_ENTRY Queue;
    UwWriteSlot *Slots;
    ULONG SlotCount;
    LIST_ENTRY FreeSlots;
    LIST_ENTRY InUse;
    LIST_ENTRY CompletedSlots;
    volatile LONG InUseCount;
    volatile LONG ZeroLengthPending;
    UwTransferRecord Records[UW_WRITE_RECORDS];
    LIST_ENTRY FreeRecords;
    LIST_ENTRY InFlightRecords;
    LONG CancelRequests[UW_WRITE_RECORDS];
    volatile LONG Disabled;
    volatile LONG UplinkOn;
    LONG Failures;
    volatile LONG InFlight;
    volatile LONG Draining;
    volatile LONG Transfers; /* bulk OUT transfers started, zero-length packets included */
    UwWorker Worker;         /* the write thread */
    KEVENT CancelRequested;
    KEVENT UplinkOnEvent;
    KEVENT UplinkOffEvent;
    KEVENT SlotDone;
    KEVENT Drained;
} UwWritePath;

void UwInitializeWritePath(struct UwDeviceExtension *x);
NTSTATUS UwAllocateWriteSlots(struct UwDeviceExtension *x);
void UwFreeWriteSlots(struct UwDeviceExtension *x);
NTSTATUS UwStartWriteThread(struct UwDeviceExtension *x, IRP *irp, int fromDispatch);
NTSTATUS UwStopWriteThread(struct UwDeviceExtension *x);
void UwPauseWriting(struct UwDeviceExtension *x, int pause);
void UwPurgeWrites(struct UwDeviceExtension *x);
/* Flow control from the modem: uplink off (0) drains the transfers in flight, on (1) resumes. */
void UwUplink(struct UwDeviceExtension *x, int on);
void UwDrainWriteDone(struct UwDeviceExtension *x);

#ifdef __cplusplus
}
#endif

#endif
