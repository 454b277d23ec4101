/* The simulated USB modem of usb_modem.h. */
#define _POSIX_C_SOURCE 200809L
#include "usb_modem.h"

#include "lunetra_power.h"

#include "uw_qmux.h"

#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* Endpoint addresses follow USB: bit 0x80 marks device-to-host, so 0x82 and 0x02 are the two
   directions of endpoint number 2. MaxQueued bounds the notification and response queues, but not
   the downlink queue. ConfigCapacity leaves room to spare: the composite configuration with MDLM
   takes 103 bytes. */
enum
{
    MaxQueued = 64,
    EpInterrupt = 0x81,
    EpBulkIn = 0x82,
    EpBulkOut = 0x02,
    EpVendorIn = 0x83,
    EpVendorOut = 0x03,
    ConfigCapacity = 256
};

/* A copied message in a single allocation, header and bytes together, so one free releases it.
   Whoever takes a blob off a queue owns it and must free it. Link is used by the queues; the
   recorded uplink blobs are held through an array of pointers instead. */
typedef struct Blob
{
    LIST_ENTRY Link;
    size_t Length;
    UCHAR Data[];
} Blob;

/* Lock guards the queues, pending lists, fault, counters and QMI state. HeldMutex is the inner
   lock: it may be taken while Lock is held, but Lock must not be taken while HeldMutex is held.
   Requests are completed with neither held, because a completion routine may submit the next
   request straight away. */
struct UsbModem
{
    UsbModemOptions Options;
    DEVICE_OBJECT *Bus;
    KSPIN_LOCK Lock;
    UCHAR Device[18];
    UCHAR Config[ConfigCapacity];
    size_t ConfigLength;
    UCHAR MalformedConfig[ConfigCapacity];
    size_t MalformedLength;
    /* Lists of IRPs waiting for data, for release or for cancellation. The address of the list is
       also stored in each IRP, which tells the cancel routine which counter to lower. */
    LIST_ENTRY PendingInterrupt;
    LIST_ENTRY PendingBulkIn;
    LIST_ENTRY PendingBulkOut;
    LIST_ENTRY Downlink;
    long DownlinkCount;
    /* Transfers sent by the host, in order of arrival. They stay here until the modem is
       destroyed, so an index remains valid for its whole life. */
    Blob **Uplink;
    size_t UplinkCount;
    size_t UplinkCapacity;
    /* While nonzero, bulk OUT transfers are recorded but left pending until UsbModemReleaseUplink. */
    int HoldUplink;
    LIST_ENTRY PendingControl;
    LIST_ENTRY Notifications;
    long NotificationCount;
    LIST_ENTRY Responses;
    long ResponseCount;
    UsbModemFault Fault;
    /* How often the fault still strikes: a positive count runs down to 0, 0 means it is off, and a
       negative count is not lowered, so the fault lasts until it is replaced. */
    int FaultCount;
    UsbModemStats Stats;
    /* The last client id handed out, by service number. */
    uint8_t NextClientId[256];
    /* A one-shot QMI error for the next start request; 0 lets it succeed. */
    uint16_t StartError;
    /* The status reported for IPv4, with PacketStatus6 for IPv6: 1 at creation and after a stop, 2
       after a start, or whatever the setters put in. */
    uint8_t PacketStatus;
    uint8_t PacketStatus6;
    uint8_t WdsFamily[256]; /* the IP family preference of each WDS client; 0: none, IPv4 */
    UCHAR Versions[128];
    size_t VersionsLength;
    /* Manufacturer, MSISDN and IMEI in this order, each cut to 31 characters and a terminating
       zero. */
    char Identity[3][32];
    uint32_t Address;
    uint32_t Rates[4];
    struct
    {
        uint8_t Service;
        uint16_t MessageId;
    } Ignored[4];
    int IgnoredCount;
    uint8_t QosReportClient; /* the QOS client that asked for flow reports; 0: none */
    /* The one idle notification the modem holds, or null. A second one is refused while it is
       here. */
    IRP *IdleIrp;
    USB_IDLE_CALLBACK_INFO IdleInfo;
    int InIdleCallback;
    IRP *IdleFinished; /* completed while the callback ran: handed back after it returns */
    NTSTATUS IdleFinishedStatus;
    pthread_mutex_t HeldMutex;
    pthread_cond_t HeldChanged;
    /* Counts state changes under HeldMutex, so that a waiter can tell whether something happened
       since it last looked. */
    unsigned long Generation;
};

static void RemoteWake(UsbModem *modem);

/* Wakes UsbModemWaitStat; takes only the wait mutex, so it may be called under the modem's lock. */
static void Changed(UsbModem *modem)
{
    pthread_mutex_lock(&modem->HeldMutex);
    /* The counter matters more than the broadcast: a waiter that is still reading the stats misses
       the broadcast but finds a different Generation before it goes to sleep. */
    modem->Generation++;
    pthread_cond_broadcast(&modem->HeldChanged);
    pthread_mutex_unlock(&modem->HeldMutex);
}

/* Changes HeldControl under both locks: the callers hold the modem's lock, which keeps
   UsbModemGetStats consistent, and HeldMutex is taken here for UsbModemWaitHeld, which reads the
   counter without the modem's lock. */
static void CountHeld(UsbModem *modem, long delta)
{
    pthread_mutex_lock(&modem->HeldMutex);
    modem->Stats.HeldControl += delta;
    pthread_cond_broadcast(&modem->HeldChanged);
    pthread_mutex_unlock(&modem->HeldMutex);
}

/* Waits until at least n control requests are held and returns 1, or returns 0 at the timeout. The
   timeout is in real time. */
int UsbModemWaitHeld(UsbModem *modem, long n, int realTimeoutMs)
{
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    /* pthread_cond_timedwait wants an absolute time with less than a second of nanoseconds. For
       example, 1500 ms from 10 s and 700000000 ns gives 11 s and 1200000000 ns, which is carried
       to 12 s and 200000000 ns. */
    until.tv_sec += realTimeoutMs / 1000;
    until.tv_nsec += (long)(realTimeoutMs % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    pthread_mutex_lock(&modem->HeldMutex);
    int rc = 0;
    /* A wake-up may be spurious or belong to another change, so the count is tested again each
       time against the same deadline. */
    while (modem->Stats.HeldControl < n && rc != ETIMEDOUT)
        rc = pthread_cond_timedwait(&modem->HeldChanged, &modem->HeldMutex, &until);
    int ok = modem->Stats.HeldControl >= n;
    pthread_mutex_unlock(&modem->HeldMutex);
    return ok;
}

static const UCHAR MdlmGuid[16] = {
    0x98, 0xB0, 0x6A, 0x49, 0xB0, 0x9E, 0x48, 0x96, 0x94, 0x46, 0xD9, 0x9A, 0x28, 0xCA, 0x4E, 0x5D};

void UsbModemDefaultOptions(UsbModemOptions *options, UsbModemKind kind)
{
    /* Options not set below are zero, so NoCapabilities is off and the MDLM detail bytes are 0. */
    memset(options, 0, sizeof *options);
    options->Kind = kind;
    options->WithMdlm = kind != USB_MODEM_BULK_ONLY;
    options->NumConfigurations = 1;
    options->MaxPacketSize0 = 64;
    options->DeviceKeyLength = 16;
    /* The key is the recognizable run 0xA0 to 0xAF. */
    for (int i = 0; i < 16; ++i)
        options->DeviceKey[i] = (UCHAR)(0xA0 + i);
    options->DownlinkTlpReply[0] = 1;
    options->DownlinkTlpReplyLength = 1;
    options->BulkOutPacketSize = 512;
    options->RemoteWakeup = 1;
    /* Indexed by system power state, starting with the unspecified one: working maps to D0, the
       three sleeping states to D2, hibernate and shutdown to D3. QueryCapabilities copies the
       table entry by entry. */
    const UCHAR states[7] = {PowerDeviceUnspecified, PowerDeviceD0, PowerDeviceD2, PowerDeviceD2, PowerDeviceD2,
        PowerDeviceD3, PowerDeviceD3};
    memcpy(options->DeviceState, states, sizeof states);
    options->SystemWake = PowerSystemSleeping3;
}

/* ---- descriptors --------------------------------------------------------------------------------- */

typedef struct Bytes
{
    UCHAR *Out;
    size_t Capacity;
    size_t Length;
} Bytes;

static void Add(Bytes *b, const UCHAR *data, size_t n)
{
    if (b->Capacity - b->Length >= n)
        memcpy(b->Out + b->Length, data, n);
    b->Length += n;
}

static void AddInterface(Bytes *b, UCHAR number, UCHAR alt, UCHAR endpoints, UCHAR cls, UCHAR sub, UCHAR proto)
{
    const UCHAR d[9] = {9, USB_INTERFACE_DESCRIPTOR_TYPE, number, alt, endpoints, cls, sub, proto, 0};
    Add(b, d, sizeof d);
}

/* The packet size is stored low byte first: 512 is 0x0200 and becomes 0x00, 0x02. All endpoints
   get the interval 9. */
static void AddEndpoint(Bytes *b, UCHAR address, UCHAR type, USHORT packet)
{
    const UCHAR d[7] = {7, USB_ENDPOINT_DESCRIPTOR_TYPE, address, type, (UCHAR)packet, (UCHAR)(packet >> 8), 9};
    Add(b, d, sizeof d);
}

/* Adds the CDC functional descriptors, which have to follow their interface descriptor directly
   because a reader assigns them to the interface before them. */
static void AddClassDescriptors(Bytes *b, const UsbModemOptions *o, int malformed)
{
    const UCHAR header[5] = {5, USB_CS_INTERFACE_DESCRIPTOR_TYPE, 0x00, 0x10, 0x01};
    Add(b, header, sizeof header);
    if (!o->WithMdlm)
        return;
    /* Five bytes of header and version, then the 16-byte GUID at offset 5, which makes the
       announced length of 21. */
    UCHAR mdlm[21] = {21, USB_CS_INTERFACE_DESCRIPTOR_TYPE, 0x12, 0x00, 0x01};
    memcpy(mdlm + 5, MdlmGuid, 16);
    if (malformed) {
        /* too short to hold the GUID: a reader must not look past its length */
        mdlm[0] = 5;
        Add(b, mdlm, 5);
        const UCHAR detail[4] = {4, USB_CS_INTERFACE_DESCRIPTOR_TYPE, 0x13, 0};
        Add(b, detail, sizeof detail);
        return;
    }
    Add(b, mdlm, sizeof mdlm);
    const UCHAR detail[6] = {6, USB_CS_INTERFACE_DESCRIPTOR_TYPE, 0x13, 0, o->MdlmDetail[0], o->MdlmDetail[1]};
    Add(b, detail, sizeof detail);
}

/* Copies as much of the 18 bytes as fits and returns that number, the way a device answers a short
   descriptor read. Multi-byte fields are little-endian: 0x34, 0x12 is the vendor id 0x1234. */
size_t UsbModemDeviceDescriptor(const UsbModemOptions *o, UCHAR *out, size_t capacity)
{
    const UCHAR d[18] = {18, USB_DEVICE_DESCRIPTOR_TYPE, 0x00, 0x02, 0, 0, 0, o->MaxPacketSize0, 0x34, 0x12, 0x78, 0x56,
        0x00, 0x01, 1, 2, 3, o->NumConfigurations};
    size_t n = capacity < sizeof d ? capacity : sizeof d;
    memcpy(out, d, n);
    return n;
}

size_t UsbModemConfigurationDescriptor(const UsbModemOptions *o, int malformed, UCHAR *out, size_t capacity)
{
    Bytes b = {out, capacity, 0};
    UCHAR interfaces = o->Kind == USB_MODEM_BULK_ONLY ? 1 : o->Kind == USB_MODEM_COMPOSITE ? 3 : 2;
    /* Bytes 2 and 3, the total length, are zero until everything has been added. In the attributes
       0x80 is required by USB and 0x20 announces remote wake-up, so the byte is 0xA0 with it and
       0x80 without. The last byte counts in units of 2 mA: 250 is 500 mA. */
    const UCHAR header[9] = {9, USB_CONFIGURATION_DESCRIPTOR_TYPE, 0, 0, interfaces, 1, 0,
        (UCHAR)(0x80 | (o->RemoteWakeup ? 0x20 : 0)), 250};
    Add(&b, header, sizeof header);
    switch (o->Kind) {
    case USB_MODEM_CDC:
    case USB_MODEM_COMPOSITE:
        AddInterface(&b, 0, 0, 1, 0x02, 0x02, 0xFF);
        AddClassDescriptors(&b, o, malformed);
        AddEndpoint(&b, EpInterrupt, UsbdPipeTypeInterrupt, 64);
        AddInterface(&b, 1, 0, 2, 0x0A, 0, 0);
        AddEndpoint(&b, EpBulkIn, UsbdPipeTypeBulk, 512);
        AddEndpoint(&b, EpBulkOut, UsbdPipeTypeBulk, o->BulkOutPacketSize);
        /* The composite kind is the CDC modem plus a vendor interface with number 2, which is why
           its interface count is 3. */
        if (o->Kind == USB_MODEM_COMPOSITE) {
            AddInterface(&b, 2, 0, 2, 0xFF, 0xFF, 0xFF);
            AddEndpoint(&b, EpVendorIn, UsbdPipeTypeBulk, 512);
            AddEndpoint(&b, EpVendorOut, UsbdPipeTypeBulk, 64);
        }
        break;
    case USB_MODEM_BULK_ONLY:
        AddInterface(&b, 0, 0, 2, 0xFF, 0xFF, 0xFF);
        AddEndpoint(&b, EpBulkIn, UsbdPipeTypeBulk, 512);
        AddEndpoint(&b, EpBulkOut, UsbdPipeTypeBulk, o->BulkOutPacketSize);
        break;
    case USB_MODEM_ECM: {
        AddInterface(&b, 0, 0, 1, 0x02, 0x06, 0);
        AddClassDescriptors(&b, o, malformed);
        /* The segment size is 0xEA, 0x05, that is 0x05EA or 1514 bytes: a full Ethernet frame
           without its checksum. */
        const UCHAR ethernet[13] = {13, USB_CS_INTERFACE_DESCRIPTOR_TYPE, 0x0F, 4, 0, 0, 0, 0, 0xEA, 0x05, 0, 0, 0};
        Add(&b, ethernet, sizeof ethernet);
        AddEndpoint(&b, EpInterrupt, UsbdPipeTypeInterrupt, 16);
        /* Interface 1 has two alternate settings. Setting 0 has no endpoints, so a host gets the
           bulk pipes of this kind by selecting setting 1. */
        AddInterface(&b, 1, 0, 0, 0x0A, 0, 0);
        AddInterface(&b, 1, 1, 2, 0x0A, 0, 0);
        AddEndpoint(&b, EpBulkIn, UsbdPipeTypeBulk, 512);
        AddEndpoint(&b, EpBulkOut, UsbdPipeTypeBulk, o->BulkOutPacketSize);
        break;
    }
    }
    if (malformed) {
        /* a last descriptor that announces more than the configuration holds */
        const UCHAR overrun[3] = {40, USB_CS_INTERFACE_DESCRIPTOR_TYPE, 0x12};
        Add(&b, overrun, sizeof overrun);
    }
    if (b.Length <= capacity) {
        /* The total is known only now. The plain CDC kind with MDLM comes to 80 bytes: 9 for the
           header, 48 for interface 0 with its class descriptors and endpoint, and 23 for interface
           1. */
        out[2] = (UCHAR)b.Length;
        out[3] = (UCHAR)(b.Length >> 8);
    }
    return b.Length <= capacity ? b.Length : 0;
}

/* ---- pending requests ---------------------------------------------------------------------------- */

static void CompleteRequest(IRP *irp, NTSTATUS status)
{
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
}

/* The URB is filled in before the IRP is completed, because the submitter may free or reuse both
   as soon as completion starts. The transferred length is reported in the URB, so Information
   stays 0. */
static void Complete(IRP *irp, URB *urb, int32_t usbStatus, NTSTATUS status)
{
    urb->Hdr.Status = usbStatus;
    irp->IoStatus.Information = 0;
    CompleteRequest(irp, status);
}

/* A pending transfer ends cancelled (its URB is kept in DriverContext[1]). */
static void CompleteCancelled(IRP *irp)
{
    Complete(irp, irp->Tail.Overlay.DriverContext[1], USBD_STATUS_CANCELED, STATUS_CANCELLED);
}

/* The cancel routine of all pended transfers. The IRP is still on its list when this runs, since
   TakePending leaves an IRP alone once its cancel routine has been claimed, so it is unlinked
   exactly once. */
static void CancelPending(DEVICE_OBJECT *device, IRP *irp)
{
    (void)device;
    /* A cancel routine is entered with the system's cancel lock held; it is given back before the
       modem's lock is taken, so the two are not held together here. */
    IoReleaseCancelSpinLock(irp->CancelIrql);
    UsbModem *modem = irp->Tail.Overlay.DriverContext[0];
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    RemoveEntryList(&irp->Tail.Overlay.ListEntry);
    Changed(modem);
    if (irp->Tail.Overlay.DriverContext[2] == &modem->PendingInterrupt)
        modem->Stats.PendingInterrupt--;
    if (irp->Tail.Overlay.DriverContext[2] == &modem->PendingControl)
        CountHeld(modem, -1);
    KeReleaseSpinLock(&modem->Lock, irql);
    /* Completed after the lock is released, since the completion routine may call back into
       Submit, which takes the same lock. */
    CompleteCancelled(irp);
}

/* Under the modem's lock. */
static NTSTATUS Pend(UsbModem *modem, LIST_ENTRY *list, IRP *irp, URB *urb)
{
    /* What the other functions find the IRP's context by: the modem for the cancel routine, the
       URB for completion, and the list to tell the kinds of pending requests apart. */
    irp->Tail.Overlay.DriverContext[0] = modem;
    irp->Tail.Overlay.DriverContext[1] = urb;
    irp->Tail.Overlay.DriverContext[2] = list;
    IoMarkIrpPending(irp);
    IoSetCancelRoutine(irp, CancelPending);
    /* The IRP may have been cancelled before the routine was set. If the routine can still be
       taken back, nobody else will finish the IRP, so it is not linked and the caller returns the
       cancelled status. If it cannot, CancelPending is already waiting for the modem's lock and
       needs the IRP on the list, so insertion goes on. */
    if (irp->Cancel && IoSetCancelRoutine(irp, NULL)) {
        return STATUS_CANCELLED;
    }
    InsertTailList(list, &irp->Tail.Overlay.ListEntry);
    /* The counters below change after this, but a waiter reads the stats under the modem's lock
       and so sees them complete. */
    Changed(modem);
    if (list == &modem->PendingInterrupt)
        modem->Stats.PendingInterrupt++;
    if (list == &modem->PendingControl)
        CountHeld(modem, 1);
    return STATUS_PENDING;
}

/* Under the modem's lock: the first IRP of the list that is not being cancelled, taken off it. */
static IRP *TakePending(UsbModem *modem, LIST_ENTRY *list, USBD_PIPE_HANDLE pipe)
{
    for (LIST_ENTRY *e = list->Flink; e != list; e = e->Flink) {
        IRP *irp = CONTAINING_RECORD(e, IRP, Tail.Overlay.ListEntry);
        URB *urb = irp->Tail.Overlay.DriverContext[1];
        /* A null pipe matches all transfers. The filter matters for the bulk IN list, which holds
           transfers of both the data and the vendor endpoint. */
        if (pipe && urb->u.UrbBulkOrInterruptTransfer.PipeHandle != pipe)
            continue;
        /* Clearing the cancel routine decides the race with cancellation: with a nonnull result
           this function owns the IRP and must see it completed. */
        if (!IoSetCancelRoutine(irp, NULL))
            continue; /* its cancel routine runs and removes it */
        RemoveEntryList(e);
        Changed(modem);
        if (list == &modem->PendingInterrupt)
            modem->Stats.PendingInterrupt--;
        if (list == &modem->PendingControl)
            CountHeld(modem, -1);
        return irp;
    }
    return NULL;
}

/* Cancels the matching transfers one by one. The lock is dropped for each completion and the
   search starts again from the head, because the list may have changed meanwhile. */
static void CancelAllOf(UsbModem *modem, LIST_ENTRY *list, USBD_PIPE_HANDLE pipe)
{
    for (;;) {
        KIRQL irql;
        KeAcquireSpinLock(&modem->Lock, &irql);
        IRP *irp = TakePending(modem, list, pipe);
        KeReleaseSpinLock(&modem->Lock, irql);
        if (!irp)
            return;
        CompleteCancelled(irp);
    }
}

/* Copies the bytes, so the caller keeps its own buffer. Returns null when memory runs out; the
   callers then drop the message. */
static Blob *NewBlob(const void *data, size_t length)
{
    Blob *blob = malloc(sizeof(Blob) + length);
    if (blob) {
        blob->Length = length;
        memcpy(blob->Data, data, length);
    }
    return blob;
}

/* Appends to a bounded queue under the lock; the oldest entry goes when it is full. */
static void Enqueue(LIST_ENTRY *queue, long *count, Blob *blob)
{
    /* With 64 entries queued, a new one frees the oldest and the count stays at 64. */
    if (*count >= MaxQueued) {
        free(CONTAINING_RECORD(RemoveHeadList(queue), Blob, Link));
        --*count;
    }
    InsertTailList(queue, &blob->Link);
    ++*count;
}

/* Gives queued blobs to waiting transfers of the pending list, as much of each as the transfer
 * takes; while the fault is injected (none: USB_FAULT_NONE) a transfer fails and its blob is lost. */
static void DeliverQueued(UsbModem *modem, LIST_ENTRY *pending, LIST_ENTRY *queue, long *count, UsbModemFault fault)
{
    for (;;) {
        KIRQL irql;
        KeAcquireSpinLock(&modem->Lock, &irql);
        /* The queue is checked first, so that no transfer is taken without data for it. Blob and
           transfer are taken under the same hold of the lock, which pairs the oldest of each. */
        IRP *irp = *count == 0 ? NULL : TakePending(modem, pending, NULL);
        if (!irp) {
            KeReleaseSpinLock(&modem->Lock, irql);
            return;
        }
        Blob *blob = CONTAINING_RECORD(RemoveHeadList(queue), Blob, Link);
        --*count;
        /* Downlink delivery passes USB_FAULT_NONE and therefore does not fail here; the interrupt
           pipe passes its own fault. */
        int failing = fault != USB_FAULT_NONE && modem->Fault == fault && modem->FaultCount != 0;
        if (failing && modem->FaultCount > 0)
            modem->FaultCount--;
        KeReleaseSpinLock(&modem->Lock, irql);
        URB *urb = irp->Tail.Overlay.DriverContext[1];
        if (failing) {
            free(blob);
            Complete(irp, urb, USBD_STATUS_XACT_ERROR, STATUS_UNSUCCESSFUL);
            continue;
        }
        /* One blob fills one transfer. When the blob is longer, the rest is lost: 100 bytes for a
           64-byte buffer deliver 64 and drop 36. A shorter blob gives a short transfer with its
           own length. */
        ULONG n = (ULONG)(blob->Length < urb->u.UrbBulkOrInterruptTransfer.TransferBufferLength
                ? blob->Length
                : urb->u.UrbBulkOrInterruptTransfer.TransferBufferLength);
        memcpy(urb->u.UrbBulkOrInterruptTransfer.TransferBuffer, blob->Data, n);
        urb->u.UrbBulkOrInterruptTransfer.TransferBufferLength = n;
        free(blob);
        Complete(irp, urb, USBD_STATUS_SUCCESS, STATUS_SUCCESS);
    }
}

static void DeliverNotifications(UsbModem *modem)
{
    DeliverQueued(
        modem, &modem->PendingInterrupt, &modem->Notifications, &modem->NotificationCount, USB_FAULT_INTERRUPT_ERROR);
}

/* Queues the bytes before trying to deliver them. Without a waiting interrupt transfer they stay
   queued, and the next one submitted picks them up. Waking comes last, so a host that resumes
   already finds the notification. */
void UsbModemNotifyRaw(UsbModem *modem, const void *data, USHORT length)
{
    Blob *blob = NewBlob(data, length);
    if (!blob)
        return;
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    Enqueue(&modem->Notifications, &modem->NotificationCount, blob);
    KeReleaseSpinLock(&modem->Lock, irql);
    DeliverNotifications(modem);
    RemoteWake(modem);
}

/* Puts the standard 8-byte header in front of the data: 0xA1 means device to host, class request,
   interface. Data beyond 64 bytes is cut and the length field gives the cut length. Code 1 with
   zero value, index and length becomes A1 01 00 00 00 00 00 00. */
void UsbModemNotify(UsbModem *modem, UCHAR code, USHORT value, USHORT index, const void *data, USHORT length)
{
    UCHAR buffer[8 + 64];
    if (length > 64)
        length = 64;
    buffer[0] = 0xA1;
    buffer[1] = code;
    UwPutU16(buffer + 2, value);
    UwPutU16(buffer + 4, index);
    UwPutU16(buffer + 6, length);
    if (length)
        memcpy(buffer + 8, data, length);
    UsbModemNotifyRaw(modem, buffer, (USHORT)(8 + length));
}

static USHORT CommandInterface(const UsbModem *modem)
{
    switch (modem->Options.Kind) {
    case USB_MODEM_ECM:
        return 0;
    case USB_MODEM_BULK_ONLY:
        return 0;
    default:
        return 1;
    }
}

/* The response is queued before the host is told of it, so a fetch made as soon as the
   notification arrives finds it. */
void UsbModemQueueResponse(UsbModem *modem, const void *data, size_t length)
{
    Blob *blob = NewBlob(data, length);
    if (!blob)
        return;
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    Enqueue(&modem->Responses, &modem->ResponseCount, blob);
    KeReleaseSpinLock(&modem->Lock, irql);
    UsbModemNotify(modem, 0x01, 0, CommandInterface(modem), NULL, 0);
}

/* ---- QMI engine ----------------------------------------------------------------------------------- */

static void Reply(UsbModem *modem, UwQmiWriter *w)
{
    /* A length of 0 means there is no message to send. */
    size_t n = UwQmiEnd(w);
    if (!n)
        return;
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    /* Status indications do not pass through here, so these two faults strike replies and flow
       reports. */
    int malformed = modem->Fault == USB_FAULT_MALFORMED_TLV && modem->FaultCount != 0;
    int oversize = modem->Fault == USB_FAULT_OVERSIZE && modem->FaultCount != 0;
    if ((malformed || oversize) && modem->FaultCount > 0)
        modem->FaultCount--;
    KeReleaseSpinLock(&modem->Lock, irql);
    /* The first TLV has its type at TlvStart and its two length bytes after it. The size check
       makes sure that the TLV is there before its length is overwritten. */
    if (malformed && n > w->TlvStart + 3)
        UwPutU16(w->Buffer + w->TlvStart + 1, 0xFFF0); /* the first TLV runs past the end */
    if (oversize) {
        UCHAR *big = calloc(1, 5000);
        if (big) {
            memcpy(big, w->Buffer, n);
            /* The QMUX length does not count the leading marker byte, so 5000 bytes are announced
               as 4999. The header is consistent and the message is merely much larger than usual,
               with zeros after the real reply. */
            UwPutU16(big + 1, 4999);
            UsbModemQueueResponse(modem, big, 5000);
            free(big);
        }
        return;
    }
    UsbModemQueueResponse(modem, w->Buffer, n);
}

/* IPv4's indication carries no family, as older firmware sends it; IPv6's names its family. */
static void IndicateStatus(UsbModem *modem, int ipv6)
{
    UCHAR buffer[64];
    UwQmiWriter w;
    /* Built as an indication: type 0x04, transaction 0, addressed to all clients of the service. */
    UwQmiBegin(&w, buffer, sizeof buffer, 0x80, UW_QMI_SERVICE_WDS, UW_QMI_BROADCAST, 0x04, 0, 0x0022);
    const UCHAR status[2] = {ipv6 ? modem->PacketStatus6 : modem->PacketStatus, 0};
    UwQmiAddTlv(&w, 0x01, status, 2);
    if (ipv6)
        UwQmiAddU8(&w, 0x12, 6);
    size_t n = UwQmiEnd(&w);
    if (n)
        UsbModemQueueResponse(modem, buffer, n);
}

/* Runs under the modem's lock, held by Engine, so it must only fill the writer and not send
   anything. The arguments v and n are used after UwQmiFindTlv has returned 1, which signals a
   found TLV. */
static void ControlService(UsbModem *modem, const UwQmiMessage *m, UwQmiWriter *w)
{
    const UCHAR *v;
    uint16_t n;
    switch (m->MessageId) {
    case 0x0020: /* set instance id: the link id names the instance */
        UwQmiAddResult(w, 0, 0);
        /* The link id goes into the low byte: link id 3 answers 0x0103, and a request without one
           answers 0x0100. */
        UwQmiAddU16(w, 0x01,
            (uint16_t)(0x0100 | (UwQmiFindTlv(m->Tlvs, m->TlvLength, 0x01, &v, &n) == 1 && n >= 1 ? v[0] : 0)));
        break;
    case 0x0021: /* version information */
        UwQmiAddResult(w, 0, 0);
        UwQmiAddTlv(w, 0x01, modem->Versions, (uint16_t)modem->VersionsLength);
        break;
    case 0x0022: /* get client id */
        if (UwQmiFindTlv(m->Tlvs, m->TlvLength, 0x01, &v, &n) == 1 && n >= 1) {
            UCHAR pair[2] = {v[0], ++modem->NextClientId[v[0]]};
            /* Ids count up for each service separately. 0 and the broadcast id are not given to a
               client, so the count returns to 1 there; 0 also stands for "none" in
               QosReportClient. */
            if (pair[1] == 0 || pair[1] == UW_QMI_BROADCAST)
                pair[1] = modem->NextClientId[v[0]] = 1;
            modem->Stats.ClientsAllocated++;
            UwQmiAddResult(w, 0, 0);
            UwQmiAddTlv(w, 0x01, pair, 2);
        } else {
            UwQmiAddResult(w, 1, 0x0011); /* missing argument */
        }
        break;
    case 0x0023: /* release client id */
        if (UwQmiFindTlv(m->Tlvs, m->TlvLength, 0x01, &v, &n) == 1 && n >= 2) {
            modem->Stats.ClientsReleased++;
            /* Releasing a client forgets its family preference, so a later client with the same id
               starts as IPv4 again. The IPv6 count is lowered before the preference is cleared, as
               it depends on it. */
            if (v[0] == UW_QMI_SERVICE_WDS && modem->WdsFamily[v[1]] == 6)
                modem->Stats.Ipv6Clients--;
            if (v[0] == UW_QMI_SERVICE_WDS)
                modem->WdsFamily[v[1]] = 0;
            UwQmiAddResult(w, 0, 0);
            UwQmiAddTlv(w, 0x01, v, 2);
        } else {
            UwQmiAddResult(w, 1, 0x0011);
        }
        break;
    default: /* data format, sync and the rest: accepted */
        UwQmiAddResult(w, 0, 0);
        break;
    }
}

/* A client's start, stop and status concern the family it prefers. */
static void DataService(UsbModem *modem, uint8_t client, const UwQmiMessage *m, UwQmiWriter *w, int *indicate)
{
    /* A client without a preference has 0 here and counts as IPv4. */
    const int ipv6 = modem->WdsFamily[client] == 6;
    uint8_t *status = ipv6 ? &modem->PacketStatus6 : &modem->PacketStatus;
    const UCHAR *v;
    uint16_t n;
    switch (m->MessageId) {
    case 0x0020: /* start network interface */
        /* The error is used up by one start: the first start fails with it and the next one
           succeeds. No indication follows a failed start, because indicate keeps its 0. */
        if (modem->StartError) {
            UwQmiAddResult(w, 1, modem->StartError);
            modem->StartError = 0;
            break;
        }
        UwQmiAddU32(w, 0x01, 0x12345678);
        UwQmiAddResult(w, 0, 0);
        *status = 2;
        /* A single flag for both families: a stop by either family's client clears it. */
        modem->Stats.DataCallUp = 1;
        *indicate = 1 + ipv6;
        break;
    case 0x0021: /* stop network interface */
        UwQmiAddResult(w, 0, 0);
        *status = 1;
        modem->Stats.DataCallUp = 0;
        *indicate = 1 + ipv6;
        break;
    case 0x0022: /* packet-service status */
        UwQmiAddResult(w, 0, 0);
        UwQmiAddU8(w, 0x01, *status);
        if (ipv6)
            UwQmiAddU8(w, 0x12, 6);
        if (ipv6)
            modem->Stats.Ipv6StatusQueries++;
        else
            modem->Stats.Ipv4StatusQueries++;
        break;
    case 0x004D: /* the client's IP family preference */
        /* Values other than 4 and 6 are refused and leave the preference as it was. */
        if (UwQmiFindTlv(m->Tlvs, m->TlvLength, 0x01, &v, &n) == 1 && n >= 1 && (v[0] == 4 || v[0] == 6)) {
            /* The count moves only when the client changes sides: from none or 4 to 6 adds one,
               from 6 to 4 takes one away, and repeating a preference changes nothing. */
            if ((v[0] == 6) != ipv6)
                modem->Stats.Ipv6Clients += v[0] == 6 ? 1 : -1;
            modem->WdsFamily[client] = v[0];
            UwQmiAddResult(w, 0, 0);
        } else {
            UwQmiAddResult(w, 1, 0x0030); /* invalid argument */
        }
        break;
    case 0x0023: { /* current channel rates */
        UCHAR rates[16];
        /* Four 32-bit values at offsets 0, 4, 8 and 12, in the order set by
           UsbModemSetChannelRates. */
        for (int i = 0; i < 4; ++i)
            UwPutU32(rates + 4 * i, modem->Rates[i]);
        UwQmiAddResult(w, 0, 0);
        UwQmiAddTlv(w, 0x01, rates, sizeof rates);
        break;
    }
    case 0x002D: /* runtime settings: the IPv4 address */
        UwQmiAddResult(w, 0, 0);
        /* Address 0 means none: the reply still succeeds, but without the address TLV. */
        if (modem->Address)
            UwQmiAddU32(w, 0x1E, modem->Address);
        break;
    default:
        UwQmiAddResult(w, 0, 0);
        break;
    }
}

/* Messages 0x0021 and 0x0024 return the first and second identity text in TLV 0x01, and 0x0025
   returns the third in TLV 0x11. Texts go without their terminating zero, as the TLV has a length.
   Other messages get a bare success. */
static void DeviceService(UsbModem *modem, const UwQmiMessage *m, UwQmiWriter *w)
{
    UwQmiAddResult(w, 0, 0);
    if (m->MessageId == 0x0021 || m->MessageId == 0x0024) {
        const char *text = modem->Identity[m->MessageId == 0x0021 ? 0 : 1];
        UwQmiAddTlv(w, 0x01, text, (uint16_t)strlen(text));
    } else if (m->MessageId == 0x0025) {
        UwQmiAddTlv(w, 0x11, modem->Identity[2], (uint16_t)strlen(modem->Identity[2]));
    }
}

/* QOS: a set event report with global flow reporting on makes its client the one the flow
 * reports go to; every request is accepted. */
static void QosService(UsbModem *modem, uint8_t clientId, const UwQmiMessage *m, UwQmiWriter *w)
{
    const uint8_t *v;
    uint16_t n;
    /* The last client to turn reporting on receives the reports. Only that client can turn it off
       again; a switch-off from another client is accepted but changes nothing. */
    if (m->MessageId == 0x0001 && UwQmiFindTlv(m->Tlvs, m->TlvLength, 0x10, &v, &n) == 1 && n >= 1) {
        if (v[0])
            modem->QosReportClient = clientId;
        else if (modem->QosReportClient == clientId)
            modem->QosReportClient = 0;
    }
    UwQmiAddResult(w, 0, 0);
}

/* The data format: every requested format is taken. */
static void AdminService(const UwQmiMessage *m, UwQmiWriter *w)
{
    UwQmiAddResult(w, 0, 0);
    if (m->MessageId != 0x0020)
        return;
    /* Echoes each of the four format TLVs that the request holds, so the host reads back what it
       asked for. Those left out are left out of the answer too. */
    for (uint8_t type = 0x10; type <= 0x13; ++type) {
        const UCHAR *v;
        uint16_t n;
        if (UwQmiFindTlv(m->Tlvs, m->TlvLength, type, &v, &n) == 1)
            UwQmiAddTlv(w, type, v, n);
    }
}

/* Looks for the exact pair of service and message id. Engine then drops the request without an
   answer, which the host sees as a modem that does not respond. */
static int Ignored(const UsbModem *modem, uint8_t service, uint16_t messageId)
{
    for (int i = 0; i < modem->IgnoredCount; ++i)
        if (modem->Ignored[i].Service == service && modem->Ignored[i].MessageId == messageId)
            return 1;
    return 0;
}

/* Answers one encapsulated command. The service functions change state and fill the writer under
   the lock; sending waits until it is released, because Reply takes the lock itself and may
   complete waiting transfers. */
static void Engine(UsbModem *modem, const UCHAR *command, size_t length)
{
    UwQmux q;
    UwQmiMessage m;
    if (!UwQmuxParse(command, length, &q) || !UwQmiParse(q.Service, q.Sdu, q.SduLength, &m))
        return; /* the firmware drops what it cannot read */
    UCHAR buffer[512];
    UwQmiWriter w;
    int ctl = q.Service == UW_QMI_SERVICE_CTL;
    /* The reply repeats the request's service, client, transaction and message id, by which the
       host matches it to its request. The control service marks a response with 0x01, the others
       with 0x02. */
    UwQmiBegin(&w, buffer, sizeof buffer, 0x80, q.Service, q.ClientId, ctl ? 0x01 : 0x02, m.TransactionId, m.MessageId);
    int indicate = 0;
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    if (Ignored(modem, q.Service, m.MessageId)) {
        KeReleaseSpinLock(&modem->Lock, irql);
        return;
    }
    if (ctl)
        ControlService(modem, &m, &w);
    else if (q.Service == UW_QMI_SERVICE_WDS)
        DataService(modem, q.ClientId, &m, &w, &indicate);
    else if (q.Service == UW_QMI_SERVICE_DMS)
        DeviceService(modem, &m, &w);
    else if (q.Service == UW_QMI_SERVICE_WDA)
        AdminService(&m, &w);
    else
        QosService(modem, q.ClientId, &m, &w);
    KeReleaseSpinLock(&modem->Lock, irql);
    Reply(modem, &w);
    /* Sent after the reply, so the host learns the result of its start or stop before the status
       change. DataService sets 1 for IPv4 and 2 for IPv6. */
    if (indicate)
        IndicateStatus(modem, indicate == 2);
}

/* Returns 0 when no client has asked for reports, when the length does not fit the 16-bit TLV
   length, or when memory is short; otherwise sends the report to that client and returns 1. */
int UsbModemQosFlowReport(UsbModem *modem, const void *flow, size_t length)
{
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    const uint8_t client = modem->QosReportClient;
    KeReleaseSpinLock(&modem->Lock, irql);
    /* Room for both headers, the 3 bytes of TLV type and length, and the data. */
    const size_t capacity = UW_QMUX_HEADER + UW_QMI_SDU_HEADER + 3 + length;
    UCHAR *buffer = client && length <= 0xFFFF ? malloc(capacity) : NULL;
    if (!buffer)
        return 0;
    UwQmiWriter w;
    UwQmiBegin(&w, buffer, capacity, 0x80, UW_QMI_SERVICE_QOS, client, 0x04, 0, 0x0001);
    UwQmiAddTlv(&w, 0x10, flow, (uint16_t)length);
    Reply(modem, &w);
    free(buffer);
    return 1;
}

void UsbModemSetStartError(UsbModem *modem, uint16_t error)
{
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    modem->StartError = error;
    KeReleaseSpinLock(&modem->Lock, irql);
}

/* Sets one family's status. Without indicate the host is not told and finds the new value with its
   next status query. */
static void SetFamilyStatus(UsbModem *modem, int ipv6, uint8_t status, int indicate)
{
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    *(ipv6 ? &modem->PacketStatus6 : &modem->PacketStatus) = status;
    KeReleaseSpinLock(&modem->Lock, irql);
    if (indicate)
        IndicateStatus(modem, ipv6);
}

void UsbModemSetPacketStatus(UsbModem *modem, uint8_t status, int indicate)
{
    SetFamilyStatus(modem, 0, status, indicate);
}

void UsbModemSetIpv6Status(UsbModem *modem, uint8_t status, int indicate)
{
    SetFamilyStatus(modem, 1, status, indicate);
}

/* ---- URBs ----------------------------------------------------------------------------------------- */

static USBD_PIPE_HANDLE PipeOf(UCHAR endpoint) { return (USBD_PIPE_HANDLE)(uintptr_t)(0x1000u | endpoint); }

static NTSTATUS SelectConfiguration(UsbModem *modem, URB *urb)
{
    /* Selecting no configuration unconfigures the device; there is nothing to fill in. */
    if (!urb->u.UrbSelectConfiguration.ConfigurationDescriptor)
        return STATUS_SUCCESS;
    USB_CONFIGURATION_DESCRIPTOR *config = (USB_CONFIGURATION_DESCRIPTOR *)modem->Config;
    for (ULONG i = 0; i < urb->u.UrbSelectConfiguration.InterfaceCount; ++i) {
        USBD_INTERFACE_INFORMATION *info = &urb->u.UrbSelectConfiguration.Interfaces[i];
        /* The good descriptors are used even while the malformed ones are being served. They are
           not written after creation, so no lock is needed. The -1 arguments match any class,
           subclass and protocol. */
        USB_INTERFACE_DESCRIPTOR *d = USBD_ParseConfigurationDescriptorEx(
            config, (ULONG)modem->ConfigLength, config, info->InterfaceNumber, info->AlternateSetting, -1, -1, -1);
        if (!d) {
            urb->Hdr.Status = USBD_STATUS_STALL_PID;
            return STATUS_UNSUCCESSFUL;
        }
        info->Class = d->bInterfaceClass;
        info->SubClass = d->bInterfaceSubClass;
        info->Protocol = d->bInterfaceProtocol;
        /* Points into the modem's own descriptor bytes, so the handle is valid as long as the
           modem. */
        info->InterfaceHandle = d;
        info->NumberOfPipes = 0;
        UCHAR *at = (UCHAR *)d + d->bLength;
        ULONG total = (ULONG)modem->ConfigLength;
        /* Collects the endpoints after the interface descriptor and steps over class descriptors
           in between. The next interface descriptor ends the search, so endpoints of another
           interface or alternate setting are not picked up. */
        while (info->NumberOfPipes < d->bNumEndpoints && info->NumberOfPipes < LK_USB_MAX_PIPES) {
            USB_COMMON_DESCRIPTOR *c = USBD_ParseDescriptors(config, total, at, -1);
            if (!c || c->bDescriptorType == USB_INTERFACE_DESCRIPTOR_TYPE)
                break;
            if (c->bDescriptorType == USB_ENDPOINT_DESCRIPTOR_TYPE && c->bLength >= 7) {
                USB_ENDPOINT_DESCRIPTOR *e = (USB_ENDPOINT_DESCRIPTOR *)c;
                USBD_PIPE_INFORMATION *p = &info->Pipes[info->NumberOfPipes++];
                p->EndpointAddress = e->bEndpointAddress;
                p->MaximumPacketSize = e->wMaxPacketSize;
                p->Interval = e->bInterval;
                /* The low two bits of the attributes hold the transfer type. */
                p->PipeType = (USBD_PIPE_TYPE)(e->bmAttributes & 3);
                /* The handle is the address with 0x1000 added: endpoint 0x81 becomes 0x1081. It is
                   thus not null, which TakePending would read as "any pipe". */
                p->PipeHandle = PipeOf(e->bEndpointAddress);
            }
            at = (UCHAR *)c + c->bLength;
        }
    }
    urb->u.UrbSelectConfiguration.ConfigurationHandle = config;
    return STATUS_SUCCESS;
}

static NTSTATUS ClassOrVendor(UsbModem *modem, IRP *irp, URB *urb)
{
    UCHAR request = urb->u.UrbControlVendorClassRequest.Request;
    UCHAR *buffer = urb->u.UrbControlVendorClassRequest.TransferBuffer;
    ULONG length = urb->u.UrbControlVendorClassRequest.TransferBufferLength;
    /* The vendor functions form one range of codes; what remains of the control range here is
       treated as a class request. */
    int vendor = urb->Hdr.Function >= URB_FUNCTION_VENDOR_DEVICE && urb->Hdr.Function <= URB_FUNCTION_VENDOR_ENDPOINT;
    KIRQL irql;
    if (vendor) {
        const UCHAR *reply = NULL;
        int replyLength = 0;
        KeAcquireSpinLock(&modem->Lock, &irql);
        if (request == 1) {
            modem->Stats.DeviceKeyRequests++;
            /* Points into the options, which do not change after creation, so the bytes can be
               copied after the lock is released. */
            reply = modem->Options.DeviceKey;
            replyLength = modem->Options.DeviceKeyLength;
        } else if (request == 2) {
            modem->Stats.DownlinkTlpRequests++;
            reply = modem->Options.DownlinkTlpReply;
            replyLength = modem->Options.DownlinkTlpReplyLength;
        }
        KeReleaseSpinLock(&modem->Lock, irql);
        if (!reply) {
            urb->Hdr.Status = USBD_STATUS_STALL_PID;
            return STATUS_UNSUCCESSFUL;
        }
        ULONG n = (ULONG)replyLength < length ? (ULONG)replyLength : length;
        /* A reply too long for the buffer fills it and fails the request: a 16-byte key read into
           8 bytes copies 8 and reports an overrun. */
        if ((ULONG)replyLength > length) {
            urb->Hdr.Status = USBD_STATUS_BUFFER_OVERRUN;
            urb->u.UrbControlVendorClassRequest.TransferBufferLength = length;
            if (buffer)
                memcpy(buffer, reply, length);
            return STATUS_UNSUCCESSFUL;
        }
        if (n && buffer)
            memcpy(buffer, reply, n);
        urb->u.UrbControlVendorClassRequest.TransferBufferLength = n;
        return STATUS_SUCCESS;
    }
    switch (request) {
    case 0x00: { /* SEND_ENCAPSULATED_COMMAND */
        KeAcquireSpinLock(&modem->Lock, &irql);
        modem->Stats.EncapsulatedCommands++;
        size_t keep = length < sizeof modem->Stats.LastCommand ? length : sizeof modem->Stats.LastCommand;
        if (buffer)
            memcpy(modem->Stats.LastCommand, buffer, keep);
        /* The full length is recorded even when LastCommand holds just the first part of the
           command. */
        modem->Stats.LastCommandLength = length;
        modem->Stats.LastCommandInterface = urb->u.UrbControlVendorClassRequest.Index;
        KeReleaseSpinLock(&modem->Lock, irql);
        /* Called without the lock, which Engine takes itself. The reply is therefore queued and
           announced before the command's own transfer returns. */
        if (buffer)
            Engine(modem, buffer, length);
        return STATUS_SUCCESS;
    }
    case 0x01: { /* GET_ENCAPSULATED_RESPONSE */
        KeAcquireSpinLock(&modem->Lock, &irql);
        Blob *blob = NULL;
        if (modem->ResponseCount > 0) {
            blob = CONTAINING_RECORD(RemoveHeadList(&modem->Responses), Blob, Link);
            modem->ResponseCount--;
            modem->Stats.ResponsesFetched++;
        }
        KeReleaseSpinLock(&modem->Lock, irql);
        /* With nothing queued the fetch succeeds with length 0. */
        ULONG n = 0;
        if (blob) {
            n = blob->Length < length ? (ULONG)blob->Length : length;
            if (buffer)
                memcpy(buffer, blob->Data, n);
            /* A response longer than the buffer is delivered cut and with an error. It has already
               left the queue, so it cannot be fetched again. */
            if (blob->Length > length) {
                free(blob);
                urb->Hdr.Status = USBD_STATUS_BUFFER_OVERRUN;
                urb->u.UrbControlVendorClassRequest.TransferBufferLength = n;
                return STATUS_UNSUCCESSFUL;
            }
            free(blob);
        }
        urb->u.UrbControlVendorClassRequest.TransferBufferLength = n;
        return STATUS_SUCCESS;
    }
    case 0x02: /* idle state */
        KeAcquireSpinLock(&modem->Lock, &irql);
        /* A request without data is recorded as -1, the same value as before any request. */
        modem->Stats.IdleState = buffer && length >= 1 ? buffer[0] : -1;
        KeReleaseSpinLock(&modem->Lock, irql);
        return STATUS_SUCCESS;
    case 0x22: /* SET_CONTROL_LINE_STATE */
        KeAcquireSpinLock(&modem->Lock, &irql);
        modem->Stats.Dtr = urb->u.UrbControlVendorClassRequest.Value;
        KeReleaseSpinLock(&modem->Lock, irql);
        return STATUS_SUCCESS;
    default:
        (void)irp;
        urb->Hdr.Status = USBD_STATUS_STALL_PID;
        return STATUS_UNSUCCESSFUL;
    }
}

static void DeliverDownlink(UsbModem *modem)
{
    DeliverQueued(modem, &modem->PendingBulkIn, &modem->Downlink, &modem->DownlinkCount, USB_FAULT_NONE);
}

/* Each call becomes one bulk IN transfer. The queue has no limit, so a test can prepare any amount
   of data without losing the oldest, unlike with notifications and responses. */
void UsbModemQueueDownlink(UsbModem *modem, const void *data, size_t length)
{
    Blob *blob = NewBlob(data, length);
    if (!blob)
        return;
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    InsertTailList(&modem->Downlink, &blob->Link);
    modem->DownlinkCount++;
    KeReleaseSpinLock(&modem->Lock, irql);
    DeliverDownlink(modem);
    RemoteWake(modem);
}

/* Under the modem's lock. */
static void RecordUplink(UsbModem *modem, URB *urb)
{
    ULONG n = urb->u.UrbBulkOrInterruptTransfer.TransferBufferLength;
    modem->Stats.UplinkTransfers++;
    if (n == 0)
        modem->Stats.UplinkZeroLength++;
    /* The array starts at 64 and doubles. If it cannot grow, the old one stays in use and the
       transfer is counted but its bytes are not kept. */
    if (modem->UplinkCount == modem->UplinkCapacity) {
        size_t capacity = modem->UplinkCapacity ? modem->UplinkCapacity * 2 : 64;
        Blob **grown = realloc(modem->Uplink, capacity * sizeof *grown);
        if (!grown)
            return;
        modem->Uplink = grown;
        modem->UplinkCapacity = capacity;
    }
    /* Zero-length transfers are kept as blobs of length 0, so they take an index as well. */
    Blob *blob = NewBlob(urb->u.UrbBulkOrInterruptTransfer.TransferBuffer, n);
    if (blob)
        modem->Uplink[modem->UplinkCount++] = blob;
    Changed(modem);
}

/* Switching the hold off affects later transfers; those already held wait for
   UsbModemReleaseUplink or a cancellation. */
void UsbModemHoldUplink(UsbModem *modem, int hold)
{
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    modem->HoldUplink = hold;
    KeReleaseSpinLock(&modem->Lock, irql);
}

/* Completes up to n held transfers, oldest first, and returns how many there were. With a failure
   status the transfer reports 0 bytes sent. */
long UsbModemReleaseUplink(UsbModem *modem, long n, NTSTATUS status)
{
    long released = 0;
    for (; released < n; ++released) {
        KIRQL irql;
        KeAcquireSpinLock(&modem->Lock, &irql);
        IRP *irp = TakePending(modem, &modem->PendingBulkOut, NULL);
        KeReleaseSpinLock(&modem->Lock, irql);
        if (!irp)
            break;
        URB *urb = irp->Tail.Overlay.DriverContext[1];
        if (!NT_SUCCESS(status))
            urb->u.UrbBulkOrInterruptTransfer.TransferBufferLength = 0;
        Complete(irp, urb, NT_SUCCESS(status) ? USBD_STATUS_SUCCESS : USBD_STATUS_XACT_ERROR, status);
    }
    return released;
}

/* Returns the recorded length even when less was copied, so a caller can size its buffer: a
   1500-byte transfer read into 64 bytes copies 64 and returns 1500. An index past the end gives
   -1, and a null out just asks for the length. */
long UsbModemUplink(UsbModem *modem, size_t i, UCHAR *out, size_t capacity)
{
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    long length = -1;
    if (i < modem->UplinkCount) {
        Blob *blob = modem->Uplink[i];
        length = (long)blob->Length;
        if (out)
            memcpy(out, blob->Data, blob->Length < capacity ? blob->Length : capacity);
    }
    KeReleaseSpinLock(&modem->Lock, irql);
    return length;
}

static int IsControl(USHORT function)
{
    return function == URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE || function == URB_FUNCTION_CLEAR_FEATURE_TO_DEVICE
        || (function >= URB_FUNCTION_VENDOR_DEVICE && function <= URB_FUNCTION_CLASS_ENDPOINT);
}

/* The fault that applies to this URB, counted down; USB_FAULT_NONE when none does. */
static UsbModemFault FaultFor(UsbModem *modem, USHORT function, USBD_PIPE_HANDLE pipe)
{
    UsbModemFault f = modem->Fault;
    if (f == USB_FAULT_NONE || modem->FaultCount == 0)
        return USB_FAULT_NONE;
    /* A gone device fails whatever is sent to it, stall and silence strike control requests, and
       an error strikes bulk transfers but not the interrupt pipe. The other faults take effect
       where their data is made, so they are not counted down here. */
    int applies = f == USB_FAULT_GONE || ((f == USB_FAULT_STALL || f == USB_FAULT_SILENCE) && IsControl(function))
        || (f == USB_FAULT_ERROR && function == URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER && pipe != PipeOf(EpInterrupt));
    if (!applies)
        return USB_FAULT_NONE;
    if (modem->FaultCount > 0)
        modem->FaultCount--;
    return f;
}

/* Entry point for all URBs. Each path releases the modem's lock before it delivers, cancels or
   answers, since those steps take it again. Once a transfer is pending it may be completed at any
   moment, so its URB must not be touched after delivery starts. */
static NTSTATUS Submit(void *context, IRP *irp, URB *urb)
{
    UsbModem *modem = context;
    /* Set in advance, so the branches only write a status when they fail. */
    urb->Hdr.Status = USBD_STATUS_SUCCESS;
    USBD_PIPE_HANDLE pipe = urb->Hdr.Function == URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER
        ? urb->u.UrbBulkOrInterruptTransfer.PipeHandle
        : NULL;
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    if (IsControl(urb->Hdr.Function))
        modem->Stats.ControlRequests++;
    /* Device states grow with depth, so this catches D1 to D3. The URB is still processed. */
    if (modem->Stats.DevicePower > PowerDeviceD0)
        modem->Stats.UrbsWhileLow++;
    UsbModemFault fault = FaultFor(modem, urb->Hdr.Function, pipe);
    NTSTATUS status = STATUS_SUCCESS;
    switch (fault) {
    case USB_FAULT_GONE:
        urb->Hdr.Status = USBD_STATUS_DEVICE_GONE;
        status = STATUS_NO_SUCH_DEVICE;
        break;
    case USB_FAULT_STALL:
        urb->Hdr.Status = USBD_STATUS_STALL_PID;
        status = STATUS_UNSUCCESSFUL;
        break;
    case USB_FAULT_ERROR:
        urb->Hdr.Status = USBD_STATUS_XACT_ERROR;
        status = STATUS_UNSUCCESSFUL;
        break;
    /* The request stays unanswered until it is cancelled or the fault is cleared. */
    case USB_FAULT_SILENCE:
        status = Pend(modem, &modem->PendingControl, irp, urb);
        break;
    default:
        /* A marker just above STATUS_PENDING that none of the fault branches returns; it tells "no
           fault" apart from their results. */
        status = STATUS_PENDING + 1; /* not decided yet */
        break;
    }
    if (status != STATUS_PENDING + 1) {
        KeReleaseSpinLock(&modem->Lock, irql);
        /* Pend refused an IRP that was already cancelled; the URB has to say the same as the IRP. */
        if (status == STATUS_CANCELLED)
            urb->Hdr.Status = USBD_STATUS_CANCELED;
        return status;
    }
    int malformedConfig = modem->Fault == USB_FAULT_MALFORMED_DESCRIPTORS && modem->FaultCount != 0;
    switch (urb->Hdr.Function) {
    case URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER:
        if (pipe == PipeOf(EpInterrupt)) {
            modem->Stats.InterruptTransfers++;
            /* Pended first and then served from the queue, so data that was waiting and data that
               comes later take the same path. */
            status = Pend(modem, &modem->PendingInterrupt, irp, urb);
            KeReleaseSpinLock(&modem->Lock, irql);
            if (status == STATUS_PENDING)
                DeliverNotifications(modem);
            return status;
        }
        /* Both bulk IN endpoints share one list and one queue, so queued data goes to the transfer
           that has waited longest, whichever endpoint it came from. */
        if (pipe == PipeOf(EpBulkIn) || pipe == PipeOf(EpVendorIn)) {
            status = Pend(modem, &modem->PendingBulkIn, irp, urb);
            KeReleaseSpinLock(&modem->Lock, irql);
            if (status == STATUS_PENDING)
                DeliverDownlink(modem);
            return status;
        }
        /* Recorded before the hold is decided, so a held transfer can already be read with
           UsbModemUplink. */
        RecordUplink(modem, urb);
        if (modem->HoldUplink) {
            status = Pend(modem, &modem->PendingBulkOut, irp, urb);
            KeReleaseSpinLock(&modem->Lock, irql);
            return status;
        }
        KeReleaseSpinLock(&modem->Lock, irql);
        return STATUS_SUCCESS; /* bulk OUT: taken whole */
    case URB_FUNCTION_SYNC_RESET_PIPE:
    case URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL:
        modem->Stats.PipeResets++;
        KeReleaseSpinLock(&modem->Lock, irql);
        return STATUS_SUCCESS;
    case URB_FUNCTION_ABORT_PIPE:
        modem->Stats.PipeAborts++;
        KeReleaseSpinLock(&modem->Lock, irql);
        /* The pipe belongs to one of the three lists; the handle filter makes the other two calls
           find nothing. */
        CancelAllOf(modem, &modem->PendingBulkIn, urb->u.UrbPipeRequest.PipeHandle);
        CancelAllOf(modem, &modem->PendingBulkOut, urb->u.UrbPipeRequest.PipeHandle);
        CancelAllOf(modem, &modem->PendingInterrupt, urb->u.UrbPipeRequest.PipeHandle);
        return STATUS_SUCCESS;
    case URB_FUNCTION_CLEAR_FEATURE_TO_DEVICE:
        if (urb->u.UrbControlFeatureRequest.FeatureSelector == USB_FEATURE_REMOTE_WAKEUP)
            modem->Stats.RemoteWakeupCleared++;
        KeReleaseSpinLock(&modem->Lock, irql);
        return STATUS_SUCCESS;
    case URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE: {
        const UCHAR *source = NULL;
        size_t available = 0;
        UCHAR type = urb->u.UrbControlDescriptorRequest.DescriptorType;
        if (type == USB_DEVICE_DESCRIPTOR_TYPE) {
            source = modem->Device;
            /* Any index below the number of configurations returns the same descriptor; a higher
               one stalls, like an unknown type. */
            available = sizeof modem->Device;
        } else if (type == USB_CONFIGURATION_DESCRIPTOR_TYPE
            && urb->u.UrbControlDescriptorRequest.Index < modem->Options.NumConfigurations) {
            source = malformedConfig ? modem->MalformedConfig : modem->Config;
            available = malformedConfig ? modem->MalformedLength : modem->ConfigLength;
        }
        KeReleaseSpinLock(&modem->Lock, irql);
        if (!source) {
            urb->Hdr.Status = USBD_STATUS_STALL_PID;
            return STATUS_UNSUCCESSFUL;
        }
        /* A shorter request gets the beginning. A host can read 9 bytes first, take the total
           length from them and then ask for the rest. */
        ULONG n = urb->u.UrbControlDescriptorRequest.TransferBufferLength;
        if (n > available)
            n = (ULONG)available;
        memcpy(urb->u.UrbControlDescriptorRequest.TransferBuffer, source, n);
        urb->u.UrbControlDescriptorRequest.TransferBufferLength = n;
        return STATUS_SUCCESS;
    }
    case URB_FUNCTION_SELECT_CONFIGURATION:
        KeReleaseSpinLock(&modem->Lock, irql);
        return SelectConfiguration(modem, urb);
    default:
        KeReleaseSpinLock(&modem->Lock, irql);
        if (IsControl(urb->Hdr.Function))
            return ClassOrVendor(modem, irp, urb);
        urb->Hdr.Status = USBD_STATUS_STALL_PID;
        return STATUS_NOT_IMPLEMENTED;
    }
}

/* ---- power and selective suspend ------------------------------------------------------------------- */

/* Under the modem's lock: the held idle notification, taken off. */
static IRP *TakeIdle(UsbModem *modem)
{
    IRP *irp = modem->IdleIrp;
    /* When the routine is already gone, the IRP is being cancelled and CancelIdle completes it; it
       must not be taken here as well. */
    if (!irp || !IoSetCancelRoutine(irp, NULL))
        return NULL;
    modem->IdleIrp = NULL;
    modem->Stats.IdleHeld = 0;
    return irp;
}

/* Under the modem's lock: 1 when the IRP may be completed now; like a hub, the modem does not
 * complete the idle notification while its callback runs, but when the callback returns. */
static int FinishIdleNow(UsbModem *modem, IRP *irp, NTSTATUS status)
{
    if (!modem->InIdleCallback)
        return 1;
    /* Kept for UsbModemIdleCallback, which completes it with this status once the callback is
       back. */
    modem->IdleFinished = irp;
    modem->IdleFinishedStatus = status;
    return 0;
}

static void CancelIdle(DEVICE_OBJECT *device, IRP *irp)
{
    (void)device;
    IoReleaseCancelSpinLock(irp->CancelIrql);
    UsbModem *modem = irp->Tail.Overlay.DriverContext[0];
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    if (modem->IdleIrp == irp) {
        modem->IdleIrp = NULL;
        modem->Stats.IdleHeld = 0;
    }
    int now = FinishIdleNow(modem, irp, STATUS_CANCELLED);
    KeReleaseSpinLock(&modem->Lock, irql);
    Changed(modem);
    if (now)
        CompleteRequest(irp, STATUS_CANCELLED);
}

/* Holds one idle notification. The IRP stays pending until the modem wakes, the host cancels it or
   UsbModemCompleteIdle is called. */
static NTSTATUS SubmitIdle(void *context, IRP *irp, USB_IDLE_CALLBACK_INFO *info)
{
    UsbModem *modem = context;
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    if (modem->IdleIrp) {
        KeReleaseSpinLock(&modem->Lock, irql);
        return STATUS_DEVICE_BUSY;
    }
    modem->Stats.IdleRequests++;
    irp->Tail.Overlay.DriverContext[0] = modem;
    IoMarkIrpPending(irp);
    IoSetCancelRoutine(irp, CancelIdle);
    /* The same race as in Pend: if the routine can be taken back the IRP was not yet held,
       otherwise CancelIdle waits for the lock and clears IdleIrp after it has been set below. */
    if (irp->Cancel && IoSetCancelRoutine(irp, NULL)) {
        KeReleaseSpinLock(&modem->Lock, irql);
        return STATUS_CANCELLED;
    }
    modem->IdleIrp = irp;
    /* Copied, so the caller's structure is not needed after this call. */
    modem->IdleInfo = *info;
    modem->Stats.IdleHeld = 1;
    KeReleaseSpinLock(&modem->Lock, irql);
    Changed(modem);
    return STATUS_PENDING;
}

/* Plays the hub's part of telling the driver that it may suspend. Returns 0 when no notification
   is held or the callback is already running, otherwise 1 after the callback has returned. */
int UsbModemIdleCallback(UsbModem *modem)
{
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    USB_IDLE_CALLBACK_INFO info = modem->IdleInfo;
    int held = modem->IdleIrp != NULL && !modem->InIdleCallback;
    if (held) {
        modem->Stats.IdleCallbacks++;
        modem->InIdleCallback = 1;
    }
    KeReleaseSpinLock(&modem->Lock, irql);
    if (!held)
        return 0;
    /* Runs without the lock, because the callback may send requests, change the power state or
       cancel the notification, all of which take it. */
    info.IdleCallback(info.IdleContext);
    KeAcquireSpinLock(&modem->Lock, &irql);
    modem->InIdleCallback = 0;
    IRP *finished = modem->IdleFinished;
    NTSTATUS status = modem->IdleFinishedStatus;
    modem->IdleFinished = NULL;
    KeReleaseSpinLock(&modem->Lock, irql);
    Changed(modem);
    if (finished)
        CompleteRequest(finished, status);
    return 1;
}

/* Returns 1 when a held notification was taken, even if its completion has to wait for the
   callback to end; 0 when there was none or it is being cancelled. */
int UsbModemCompleteIdle(UsbModem *modem, NTSTATUS status)
{
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    IRP *irp = TakeIdle(modem);
    int now = irp && FinishIdleNow(modem, irp, status);
    KeReleaseSpinLock(&modem->Lock, irql);
    if (!irp)
        return 0;
    Changed(modem);
    if (now)
        CompleteRequest(irp, status);
    return 1;
}

/* Data or a notification for a suspended modem with remote wake-up on wakes it. */
static void RemoteWake(UsbModem *modem)
{
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    int wake = modem->Options.RemoteWakeup && modem->Stats.DevicePower > PowerDeviceD0;
    KeReleaseSpinLock(&modem->Lock, irql);
    /* Waking just completes the idle notification. The power state stays low until the host sets
       D0 through SetDevicePower. */
    if (wake)
        UsbModemCompleteIdle(modem, STATUS_SUCCESS);
}

static NTSTATUS SetDevicePower(void *context, int deviceState)
{
    UsbModem *modem = context;
    /* Only D0 to D3 are real states; others are refused and not counted. */
    if (deviceState < PowerDeviceD0 || deviceState > PowerDeviceD3)
        return STATUS_INVALID_PARAMETER;
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    modem->Stats.DevicePower = deviceState;
    modem->Stats.PowerIrps++;
    KeReleaseSpinLock(&modem->Lock, irql);
    Changed(modem);
    return STATUS_SUCCESS;
}

static NTSTATUS QueryCapabilities(void *context, DEVICE_CAPABILITIES *capabilities)
{
    UsbModem *modem = context;
    if (modem->Options.NoCapabilities)
        return STATUS_NOT_SUPPORTED;
    for (int i = 0; i < PowerSystemMaximum; ++i)
        capabilities->DeviceState[i] = (DEVICE_POWER_STATE)modem->Options.DeviceState[i];
    capabilities->SystemWake = (SYSTEM_POWER_STATE)modem->Options.SystemWake;
    capabilities->DeviceWake = PowerDeviceD2;
    return STATUS_SUCCESS;
}

/* ---- life ----------------------------------------------------------------------------------------- */

UsbModem *UsbModemCreate(const UsbModemOptions *options)
{
    /* Zeroed memory is the starting state for much of the modem: no fault, no clients, no address,
       empty counters. */
    UsbModem *modem = calloc(1, sizeof *modem);
    if (!modem)
        return NULL;
    modem->Options = *options;
    KeInitializeSpinLock(&modem->Lock);
    pthread_mutex_init(&modem->HeldMutex, NULL);
    pthread_cond_init(&modem->HeldChanged, NULL);
    InitializeListHead(&modem->PendingInterrupt);
    InitializeListHead(&modem->PendingBulkIn);
    InitializeListHead(&modem->PendingBulkOut);
    InitializeListHead(&modem->Downlink);
    InitializeListHead(&modem->PendingControl);
    InitializeListHead(&modem->Notifications);
    InitializeListHead(&modem->Responses);
    /* -1 means that the host has not sent a value yet, since 0 is a valid one. */
    modem->Stats.Dtr = -1;
    modem->Stats.IdleState = -1;
    modem->Stats.DevicePower = PowerDeviceD0;
    modem->PacketStatus = modem->PacketStatus6 = 1;
    const UCHAR versions[] = {5, 0, 1, 0, 3, 0, 1, 1, 0, 10, 0, 2, 1, 0, 3, 0, 4, 1, 0, 2, 0, 26, 1, 0, 0, 0};
    memcpy(modem->Versions, versions, sizeof versions);
    modem->VersionsLength = sizeof versions;
    snprintf(modem->Identity[0], sizeof modem->Identity[0], "Lunetra");
    snprintf(modem->Identity[1], sizeof modem->Identity[1], "+70000000000");
    snprintf(modem->Identity[2], sizeof modem->Identity[2], "350000000000001");
    /* The descriptors are built once from the options, the good and the malformed set side by
       side, so a request only has to choose between them. */
    UsbModemDeviceDescriptor(options, modem->Device, sizeof modem->Device);
    modem->ConfigLength = UsbModemConfigurationDescriptor(options, 0, modem->Config, sizeof modem->Config);
    modem->MalformedLength =
        UsbModemConfigurationDescriptor(options, 1, modem->MalformedConfig, sizeof modem->MalformedConfig);
    LkUsbFunction function = {modem, Submit, SubmitIdle, SetDevicePower, QueryCapabilities};
    /* Created last, when the locks, lists and descriptors that the callbacks use are ready. */
    modem->Bus = LkUsbCreateBusDevice(&function);
    if (!modem->Bus) {
        KeDestroySpinLock(&modem->Lock);
        free(modem);
        return NULL;
    }
    return modem;
}

static void FreeBlobs(LIST_ENTRY *list)
{
    while (!IsListEmpty(list))
        free(CONTAINING_RECORD(RemoveHeadList(list), Blob, Link));
}

/* Pending requests are completed first, while the lock and the lists still work, then the data is
   freed, the bus device deleted and the locks destroyed. No other thread may use the modem by
   then. Null is accepted. */
void UsbModemDestroy(UsbModem *modem)
{
    if (!modem)
        return;
    CancelAllOf(modem, &modem->PendingInterrupt, NULL);
    CancelAllOf(modem, &modem->PendingBulkIn, NULL);
    CancelAllOf(modem, &modem->PendingBulkOut, NULL);
    CancelAllOf(modem, &modem->PendingControl, NULL);
    UsbModemCompleteIdle(modem, STATUS_CANCELLED);
    FreeBlobs(&modem->Downlink);
    for (size_t i = 0; i < modem->UplinkCount; ++i)
        free(modem->Uplink[i]);
    free(modem->Uplink);
    FreeBlobs(&modem->Notifications);
    FreeBlobs(&modem->Responses);
    LkUsbDeleteBusDevice(modem->Bus);
    KeDestroySpinLock(&modem->Lock);
    pthread_mutex_destroy(&modem->HeldMutex);
    pthread_cond_destroy(&modem->HeldChanged);
    free(modem);
}

DEVICE_OBJECT *UsbModemBusDevice(UsbModem *modem) { return modem->Bus; }

/* Replaces the current fault. A count of 2 strikes twice; a negative count lasts until the next
   call. MALFORMED_DESCRIPTORS is not counted down, so it also stays until then. */
void UsbModemInjectFault(UsbModem *modem, UsbModemFault fault, int count)
{
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    modem->Fault = fault;
    modem->FaultCount = fault == USB_FAULT_NONE ? 0 : count;
    KeReleaseSpinLock(&modem->Lock, irql);
    /* Clearing the fault ends the silently held control requests as cancelled. Changing to another
       fault leaves them held. */
    if (fault == USB_FAULT_NONE)
        CancelAllOf(modem, &modem->PendingControl, NULL);
}

void UsbModemGetStats(UsbModem *modem, UsbModemStats *stats)
{
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    *stats = modem->Stats;
    /* These two are counted from the lists on each call. An IRP whose cancellation has begun still
       counts until its cancel routine unlinks it. */
    stats->BulkInWaiting = stats->UplinkHeld = 0;
    for (LIST_ENTRY *e = modem->PendingBulkIn.Flink; e != &modem->PendingBulkIn; e = e->Flink)
        stats->BulkInWaiting++;
    for (LIST_ENTRY *e = modem->PendingBulkOut.Flink; e != &modem->PendingBulkOut; e = e->Flink)
        stats->UplinkHeld++;
    stats->DownlinkQueued = modem->DownlinkCount;
    stats->ResponsesQueued = modem->ResponseCount;
    KeReleaseSpinLock(&modem->Lock, irql);
}

/* Sets the raw list that the version request returns, cut to 128 bytes. */
void UsbModemSetVersions(UsbModem *modem, const UCHAR *list, size_t length)
{
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    modem->VersionsLength = length < sizeof modem->Versions ? length : sizeof modem->Versions;
    memcpy(modem->Versions, list, modem->VersionsLength);
    KeReleaseSpinLock(&modem->Lock, irql);
}

void UsbModemSetIdentity(UsbModem *modem, const char *manufacturer, const char *msisdn, const char *imei)
{
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    const char *texts[3] = {manufacturer, msisdn, imei};
    /* The "%s" format keeps percent signs in the texts literal; longer texts are cut to fit. */
    for (int i = 0; i < 3; ++i)
        snprintf(modem->Identity[i], sizeof modem->Identity[i], "%s", texts[i]);
    KeReleaseSpinLock(&modem->Lock, irql);
}

void UsbModemSetAddress(UsbModem *modem, uint32_t ipv4)
{
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    modem->Address = ipv4;
    KeReleaseSpinLock(&modem->Lock, irql);
}

void UsbModemSetChannelRates(UsbModem *modem, uint32_t tx, uint32_t rx, uint32_t maxTx, uint32_t maxRx)
{
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    modem->Rates[0] = tx;
    modem->Rates[1] = rx;
    modem->Rates[2] = maxTx;
    modem->Rates[3] = maxRx;
    KeReleaseSpinLock(&modem->Lock, irql);
}

/* Up to four pairs can be ignored. Further calls have no effect, and a pair stays ignored for the
   modem's life. */
void UsbModemIgnore(UsbModem *modem, uint8_t service, uint16_t messageId)
{
    KIRQL irql;
    KeAcquireSpinLock(&modem->Lock, &irql);
    if (modem->IgnoredCount < 4) {
        modem->Ignored[modem->IgnoredCount].Service = service;
        modem->Ignored[modem->IgnoredCount].MessageId = messageId;
        modem->IgnoredCount++;
    }
    KeReleaseSpinLock(&modem->Lock, irql);
}

/* Waits until a field of UsbModemStats, given by its byte offset, is at least n; the field must be
   a long. Changes that do not call Changed, such as the count of control requests, are noticed at
   the next change that does or at the timeout. */
int UsbModemWaitStat(UsbModem *modem, size_t offset, long n, int realTimeoutMs)
{
    struct timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += realTimeoutMs / 1000;
    until.tv_nsec += (long)(realTimeoutMs % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    for (;;) {
        pthread_mutex_lock(&modem->HeldMutex);
        /* Read before the stats: a change that comes after the snapshot makes Generation differ
           from seen, so the wait below ends at once instead of missing it. */
        unsigned long seen = modem->Generation;
        pthread_mutex_unlock(&modem->HeldMutex);
        UsbModemStats stats;
        UsbModemGetStats(modem, &stats);
        if (*(const long *)((const char *)&stats + offset) >= n)
            return 1;
        pthread_mutex_lock(&modem->HeldMutex);
        int rc = 0;
        while (modem->Generation == seen && rc != ETIMEDOUT)
            rc = pthread_cond_timedwait(&modem->HeldChanged, &modem->HeldMutex, &until);
        pthread_mutex_unlock(&modem->HeldMutex);
        if (rc == ETIMEDOUT) {
            /* A last look at the deadline, for a value that was reached without a wake-up. */
            UsbModemGetStats(modem, &stats);
            return *(const long *)((const char *)&stats + offset) >= n;
        }
    }
}
