/* The bulk read path of the USB function layer: a ring of large receive buffers kept at the bulk
 * IN pipe by the L2 reader, and the read thread that hands the packets found in them (single
 * packets, the 16-bit-length aggregation format or NTB16 blocks) to queued read requests. */
#ifndef UW_READ_H
#define UW_READ_H

#include "lunetra_ndis_packet.h"
#include "lunetra_usb.h"
#include "uw_worker.h"

/* Included by uw_device.h after UwThread. */

#ifdef __cplusplus
extern "C" {
#endif

struct UwDeviceExtension;

#define UW_REASSEMBLY_BYTES 1600
#define UW_MAX_AGGREGATED_PACKET 1513

/* ---- parsers (no state of the device; also what the fuzz target drives) ----------------------------- */

/* Where the packets of a buffer go: the room of the first queued read request for the packet
 * itself (-1 with none queued), delivery of a packet in up to two pieces into it, or its refusal. */
typedef struct UwPacketSink
{
    void *Context;
    long (*Room)(void *context);
    void (*Deliver)(void *context, const UCHAR *first, ULONG firstLength, const UCHAR *rest, ULONG restLength);
    void (*Refuse)(void *context, NTSTATUS status);
} UwPacketSink;

typedef struct UwReassembly
{
    UCHAR Held[UW_REASSEMBLY_BYTES];
    USHORT HeldBytes;
    USHORT Needed;
    UCHAR Header[2];
    int State; /* 0 expect header, 1 partial packet held, 2 one header byte held, 3 header held, 4 resynchronise */
    ULONG Dropped;
} UwReassembly;

enum
{
    UW_PARSE_MORE = 0, /* one packet handled; more bytes follow */
    UW_PARSE_DONE = 1, /* the buffer is used up */
    UW_PARSE_WAIT = 2  /* a packet waits for a read request */
};

/* One step of the aggregation format over a buffer of length bytes from *position; full: the
 * buffer has the largest transfer size (a frame may go on in the next one). */
int UwAggregationStep(
    UwReassembly *r, const UCHAR *buffer, ULONG length, ULONG *position, int full, const UwPacketSink *sink);

/* An NTB16 block checked against the bytes received: the number of datagrams, or -1 when the
 * block length, the table or a datagram does not lie within them. */
int UwNtbValidate(const UCHAR *block, ULONG length);
/* Datagram i of a block that validated. */
void UwNtbDatagram(const UCHAR *block, ULONG i, ULONG *offset, ULONG *datagramLength);

/* ---- the read path ------------------------------------------------------------------------------------ */

typedef struct UwL2Entry
{
    ULONG Index;
    UCHAR *Data;
    IRP *Irp;
    URB Urb;
    NTSTATUS Status;
    ULONG Bytes;
    UCHAR Filled;
    ULONG Current;
    ULONG NextDatagram;
    volatile LONG State; /* 0 free, 1 submitted, 2 completed */
    LIST_ENTRY Link;
    struct UwDeviceExtension *Extension;
} UwL2Entry;

typedef struct UwReadPath
{
    KSPIN_LOCK Lock; /* the read queue, the ring indexes, delivery */
    LIST_ENTRY Queue;
    UwL2Entry *Entries;
    ULONG Count;
    ULONG TransferSize;
    ULONG SubmitIndex;
    ULONG ProcessIndex;
    KSPIN_LOCK DoneLock;
    LIST_ENTRY InFlight;
    LIST_ENTRY Completed;
    volatile LONG L2Paused;
    volatile LONG ReadPaused;
    volatile LONG Stopping;
    UCHAR AddEthernetHeader;
    UCHAR Template[14];
    volatile LONG NtbMode;
    UwReassembly Reassembly;
    LONG DeliveryFailures;
    LONG BulkInFailures;
    LONG SubmitFailures;
    volatile LONG Oversize;
    volatile LONG Malformed;
    volatile LONG Delivered;
    UwWorker Worker; /* the read thread */
    UwThread L2Thread;
    KEVENT NewReadIrp;
    KEVENT BufferCompleted;
    KEVENT L2Space;
    KEVENT L2Kick;
    KEVENT L2Pause;
    KEVENT L2Resume;
    KEVENT L2Ack;
    KEVENT L2Completed;
} UwReadPath;

void UwInitializeReadPath(struct UwDeviceExtension *x);
NTSTATUS UwAllocateReadBuffers(struct UwDeviceExtension *x);
void UwFreeReadBuffers(struct UwDeviceExtension *x);
void UwResetReadBuffers(struct UwDeviceExtension *x);
NTSTATUS UwStartReadThread(struct UwDeviceExtension *x, IRP *irp);
NTSTATUS UwStopReadThread(struct UwDeviceExtension *x);
void UwPauseReading(struct UwDeviceExtension *x, int pause);
/* Cancels the queued read requests (a purge); they complete through the interrupt thread. */
void UwPurgeReads(struct UwDeviceExtension *x);
/* Completes the read requests waiting for the interrupt thread (its read-done turn). */
void UwDrainReadDone(struct UwDeviceExtension *x);
NTSTATUS UwLoopbackPacket(DEVICE_OBJECT *device, const UCHAR *data, ULONG length);
void UwSetEthernetHeader(DEVICE_OBJECT *device);
/* A speed-change notice: a downlink rate resumes reading (while enabled); an uplink rate of 0
 * stops the uplink until a rate comes back. */
void UwDataRates(struct UwDeviceExtension *x, ULONG downlink, ULONG uplink);

#ifdef __cplusplus
}
#endif

#endif
