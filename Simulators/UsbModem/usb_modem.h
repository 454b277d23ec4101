/* A simulated USB mobile-broadband modem under the kernel layer's USB edge: it offers one of
 * several descriptor sets, answers the class and vendor control requests, raises notifications on
 * its interrupt pipe, takes QMI on the control channel (CTL, WDA, DMS, WDS with indications,
 * QOS) and can be told to misbehave. */
#ifndef USB_MODEM_H
#define USB_MODEM_H

#include "lunetra_usb.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum UsbModemKind
{
    USB_MODEM_CDC,       /* control interface with the interrupt pipe, data interface with the bulk pipes */
    USB_MODEM_BULK_ONLY, /* one interface with the two bulk pipes */
    USB_MODEM_ECM,       /* CDC Ethernet control interface, data interface with an alternate setting */
    USB_MODEM_COMPOSITE  /* CDC control and data interfaces and a vendor interface with bulk pipes */
} UsbModemKind;

typedef struct UsbModemOptions
{
    UsbModemKind Kind;
    int WithMdlm;        /* the MDLM descriptor with the vendor's GUID and its detail descriptor */
    UCHAR MdlmDetail[2]; /* the detail bytes */
    UCHAR NumConfigurations;
    UCHAR MaxPacketSize0;
    int RemoteWakeup;
    UCHAR DeviceKey[32]; /* the reply to the device-key request */
    int DeviceKeyLength;
    UCHAR DownlinkTlpReply[2];
    int DownlinkTlpReplyLength;
    USHORT BulkOutPacketSize;
    int NoCapabilities;   /* the capabilities query fails */
    UCHAR DeviceState[7]; /* capabilities: device state per system state (unspecified, S0 .. S5) */
    UCHAR SystemWake;     /* capabilities: deepest system state the modem can wake from */
} UsbModemOptions;

/* The defaults: a CDC modem with the MDLM descriptor (detail 0, 0), one configuration, control
 * packet size 64, a 16-byte key, downlink aggregation answered with 1, bulk OUT packets of 512,
 * remote wake-up, capabilities S0 D0, S1 to S3 D2, S4 and S5 D3, waking from S3. */
void UsbModemDefaultOptions(UsbModemOptions *options, UsbModemKind kind);

typedef struct UsbModem UsbModem;

UsbModem *UsbModemCreate(const UsbModemOptions *options);
/* Completes what it still holds with STATUS_CANCELLED, then frees the modem. */
void UsbModemDestroy(UsbModem *modem);
DEVICE_OBJECT *UsbModemBusDevice(UsbModem *modem);

typedef enum UsbModemFault
{
    USB_FAULT_NONE,
    USB_FAULT_STALL,                 /* control requests fail with a stall */
    USB_FAULT_ERROR,                 /* transfers fail with a transaction error */
    USB_FAULT_GONE,                  /* every request fails: the device is gone */
    USB_FAULT_SILENCE,               /* control requests are never answered (until cancelled) */
    USB_FAULT_MALFORMED_DESCRIPTORS, /* the configuration holds a descriptor that runs past its end */
    USB_FAULT_MALFORMED_TLV,         /* the next QMI reply announces a TLV longer than the message */
    USB_FAULT_OVERSIZE,              /* the next encapsulated response is longer than 4096 bytes */
    USB_FAULT_INTERRUPT_ERROR        /* interrupt transfers fail with a transaction error */
} UsbModemFault;

/* The fault for the next count requests it applies to (-1: until cleared with USB_FAULT_NONE). */
void UsbModemInjectFault(UsbModem *modem, UsbModemFault fault, int count);

/* Queues a notification on the interrupt pipe (completes a waiting interrupt transfer). */
void UsbModemNotify(UsbModem *modem, UCHAR code, USHORT value, USHORT index, const void *data, USHORT length);
/* Queues a raw interrupt transfer of any length (for short or odd notifications). */
void UsbModemNotifyRaw(UsbModem *modem, const void *data, USHORT length);
/* Queues an encapsulated response as if the modem's firmware produced it, and announces it. */
void UsbModemQueueResponse(UsbModem *modem, const void *data, size_t length);

/* A QOS event report indication with one flow information TLV (0x10) holding flow, sent to the
 * QOS client that switched flow reporting on; 0 when none has. A malformed-TLV fault applies. */
int UsbModemQosFlowReport(UsbModem *modem, const void *flow, size_t length);

/* QMI knobs: the error of the next WDS start (0: success), the packet-service status. */
void UsbModemSetStartError(UsbModem *modem, uint16_t error);
void UsbModemSetPacketStatus(UsbModem *modem, uint8_t status, int indicate);
/* The IPv6 session's status: what clients preferring IPv6 are told; its indications carry the
 * family (TLV 0x12 = 6). */
void UsbModemSetIpv6Status(UsbModem *modem, uint8_t status, int indicate);

typedef struct UsbModemStats
{
    long ControlRequests;
    long EncapsulatedCommands;
    long ResponsesFetched;
    long PipeResets;
    long PipeAborts;
    long RemoteWakeupCleared;
    int Dtr;       /* last SET_CONTROL_LINE_STATE value; -1 before any */
    int IdleState; /* last idle request value; -1 before any */
    long DeviceKeyRequests;
    long DownlinkTlpRequests;
    long InterruptTransfers;
    long PendingInterrupt; /* interrupt transfers waiting now */
    long ClientsAllocated;
    long ClientsReleased;
    long HeldControl; /* control requests held by the silence fault now */
    int DataCallUp;
    long ResponsesQueued;  /* replies not yet fetched by the host */
    UCHAR LastCommand[64]; /* the first bytes of the last encapsulated command */
    size_t LastCommandLength;
    USHORT LastCommandInterface;
    long BulkInWaiting;     /* bulk IN transfers waiting for data now */
    long DownlinkQueued;    /* downlink transfers waiting for a bulk IN transfer */
    long UplinkTransfers;   /* bulk OUT transfers taken, zero-length ones included */
    long UplinkZeroLength;  /* of those, zero-length */
    long UplinkHeld;        /* bulk OUT transfers held now */
    int DevicePower;        /* device power state of the last device SET_POWER (1 D0 .. 4 D3) */
    long PowerIrps;         /* device SET_POWER requests */
    long IdleRequests;      /* idle notifications taken */
    long IdleHeld;          /* idle notifications held now */
    long IdleCallbacks;     /* idle callbacks made */
    long UrbsWhileLow;      /* URBs that reached the modem while it was below D0 */
    long Ipv6Clients;       /* WDS clients that prefer IPv6 now */
    long Ipv4StatusQueries; /* packet-service status requests of clients preferring IPv4 */
    long Ipv6StatusQueries; /* and of those preferring IPv6 */
} UsbModemStats;

void UsbModemGetStats(UsbModem *modem, UsbModemStats *stats);

/* Downlink data: one bulk IN transfer as the modem sends it (at most the transfer's length is
 * given); it waits until a bulk IN transfer is there. */
void UsbModemQueueDownlink(UsbModem *modem, const void *data, size_t length);
/* Bulk OUT transfers are recorded; while held (hold 1) they wait, cancellable, until released. */
void UsbModemHoldUplink(UsbModem *modem, int hold);
/* Completes the oldest n held bulk OUT transfers: with success, or failing with status (and no
 * bytes moved). Returns how many were completed. */
long UsbModemReleaseUplink(UsbModem *modem, long n, NTSTATUS status);
/* The recorded bulk OUT transfer i (0: the first): its length, or -1 when there is none; up to
 * capacity of its bytes are copied to out. */
long UsbModemUplink(UsbModem *modem, size_t i, UCHAR *out, size_t capacity);
/* Blocks (real time, at most realTimeoutMs) until the counter reaches n; 1 when it did. The
 * counter is one of the stats' fields, named by its offset. */
int UsbModemWaitStat(UsbModem *modem, size_t offset, long n, int realTimeoutMs);
/* The version list of the CTL version reply (TLV 0x01: count, then {service, major, minor}). The
 * default lists CTL 1.3, WDS 1.10, DMS 1.3, QOS 1.2 and WDA 1.0. */
void UsbModemSetVersions(UsbModem *modem, const UCHAR *list, size_t length);
/* The DMS answers: manufacturer, MSISDN and IMEI (defaults "Lunetra", "+70000000000", "350000000000001"). */
void UsbModemSetIdentity(UsbModem *modem, const char *manufacturer, const char *msisdn, const char *imei);
/* The IPv4 address of the WDS runtime settings (as QMI carries it: 10.11.12.13 is 0x0A0B0C0D); 0: none. */
void UsbModemSetAddress(UsbModem *modem, uint32_t ipv4);
/* The WDS current channel rates, bits per second. */
void UsbModemSetChannelRates(UsbModem *modem, uint32_t tx, uint32_t rx, uint32_t maxTx, uint32_t maxRx);
/* Requests of this service and message id are never answered (at most four kinds). */
void UsbModemIgnore(UsbModem *modem, uint8_t service, uint16_t messageId);
/* Blocks (real time, at most realTimeoutMs) until at least n control requests are held unanswered
 * by the silence fault; 1 when they are. */
int UsbModemWaitHeld(UsbModem *modem, long n, int realTimeoutMs);

/* The hub's side of selective suspend. The modem holds an idle notification until it is
 * cancelled or completed. UsbModemIdleCallback calls its callback on the calling thread (the
 * callback blocks while the driver powers the modem down); 0 when none is held. While the modem
 * is below D0 with remote wake-up on, downlink data or a notification for it completes the held
 * notification with success (remote wake). UsbModemCompleteIdle completes it with any status. */
int UsbModemIdleCallback(UsbModem *modem);
int UsbModemCompleteIdle(UsbModem *modem, NTSTATUS status);

/* The descriptor sets as bytes, for parsers and fuzzing: the device descriptor (18 bytes) and
 * the configuration descriptor with everything under it. Returns the length written. */
size_t UsbModemDeviceDescriptor(const UsbModemOptions *options, UCHAR *out, size_t capacity);
size_t UsbModemConfigurationDescriptor(const UsbModemOptions *options, int malformed, UCHAR *out, size_t capacity);

#ifdef __cplusplus
}
#endif

#endif
