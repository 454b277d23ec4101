/* Bringing a layer instance from created to started: descriptors, interfaces, configuration,
 * pipes, device class and vendor options; and the synchronous USB requests every path uses. */
#include "uw_device.h"

#include "mp_adapter.h"
#include "uw_interrupt.h"
#include "uw_qmux.h"

#include <stdio.h>
#include <string.h>

/* Compared byte for byte with the 16 bytes at offset 5 of a class descriptor in
   UwScanClassDescriptors, so it must stay in the order in which the device sends it. */
static const UCHAR MdlmGuid[16] = {
    0x98, 0xB0, 0x6A, 0x49, 0xB0, 0x9E, 0x48, 0x96, 0x94, 0x46, 0xD9, 0x9A, 0x28, 0xCA, 0x4E, 0x5D};

LONG g_uwSystemPowerState; /* 0 unspecified, 1 working, deeper values sleeping */

/* A negative due time is relative to now and counts 100 ns units: Ms(1500) gives -15,000,000, a
   wait of 1.5 seconds. A positive value would be taken as an absolute time. */
static LARGE_INTEGER Ms(int64_t ms)
{
    LARGE_INTEGER t;
    t.QuadPart = -ms * 10000;
    return t;
}

/* Returning STATUS_MORE_PROCESSING_REQUIRED halts the IRP's completion here, so UwSubmitUrb still
   owns the IRP and can read its status before it completes it a second time. */
static NTSTATUS SignalDone(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    (void)irp;
    KeSetEvent(context, 0, FALSE);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

/* Sends one URB to the lower device and waits for it, so callers can keep the URB on their stack.
   The returned status is that of the IRP; callers that need the transfer's own result also test
   urb->Hdr.Status. Refusals for state or power leave the URB untouched, while a call above
   PASSIVE_LEVEL, where waiting is not possible, marks it cancelled. */
NTSTATUS UwSubmitUrb(DEVICE_OBJECT *device, URB *urb)
{
    UwDeviceExtension *x = UwExt(device);
    if (KeGetCurrentIrql() > PASSIVE_LEVEL) {
        urb->Hdr.Status = USBD_STATUS_CANCELED;
        return STATUS_CANCELLED;
    }
    if (!(UwLoad(&x->State) & UW_STATE_CONFIGURED) || UwLoad(&x->Removing) || UwLoad(&x->Removed))
        return STATUS_DELETE_PENDING;
    if (UwLoad(&x->SystemPowerState) > 3 || UwLoad(&x->DevicePowerState) > 3)
        return STATUS_POWER_STATE_INVALID;
    KEVENT done;
    KeInitializeEvent(&done, NotificationEvent, FALSE);
    IO_STATUS_BLOCK iosb = {STATUS_SUCCESS, 0};
    IRP *irp = IoBuildDeviceIoControlRequest(
        IOCTL_INTERNAL_USB_SUBMIT_URB, x->LowerDevice, NULL, 0, NULL, 0, TRUE, &done, &iosb);
    if (!irp)
        return STATUS_INSUFFICIENT_RESOURCES;
    IoGetNextIrpStackLocation(irp)->Parameters.Others.Argument1 = urb;
    /* Without a limit there is no completion routine: the I/O manager finishes the IRP, fills iosb
       and sets done, so the IRP must not be touched after IoCallDriver. ControlStatus keeps its
       earlier value on this path. */
    if (x->Config.NoTimeoutOnCtlReq) {
        NTSTATUS status = IoCallDriver(x->LowerDevice, irp);
        if (status == STATUS_PENDING)
            KeWaitForSingleObject(&done, Executive, KernelMode, FALSE, NULL);
        return status == STATUS_PENDING ? iosb.Status : status;
    }
    KEVENT routineDone;
    KeInitializeEvent(&routineDone, NotificationEvent, FALSE);
    /* The routine is asked for on success, error and cancel alike, so the waits on routineDone end
       whichever way the IRP finishes. */
    IoSetCompletionRoutine(irp, SignalDone, &routineDone, TRUE, TRUE, TRUE);
    NTSTATUS status = IoCallDriver(x->LowerDevice, irp);
    int timedOut = 0;
    if (status == STATUS_PENDING) {
        LARGE_INTEGER limit = Ms(1500);
        if (KeWaitForSingleObject(&routineDone, Executive, KernelMode, FALSE, &limit) == STATUS_TIMEOUT) {
            /* Cancelling is just a request. The second wait has no limit because the lower driver
               may use the IRP and the caller's URB until the completion routine has run; returning
               sooner would free stack memory still in use. */
            IoCancelIrp(irp);
            KeWaitForSingleObject(&routineDone, Executive, KernelMode, FALSE, NULL);
            /* Set after the cancelled IRP has come back, so that it replaces whatever status the
               lower driver left. The caller gets STATUS_UNSUCCESSFUL even if the transfer finished
               just as the limit expired. */
            urb->Hdr.Status = USBD_STATUS_DEV_NOT_RESPONDING;
            timedOut = 1;
        }
        status = irp->IoStatus.Status;
    } else {
        LARGE_INTEGER limit = Ms(3000);
        KeWaitForSingleObject(&routineDone, Executive, KernelMode, FALSE, &limit);
    }
    NTSTATUS irpStatus = irp->IoStatus.Status;
    /* UwDeviceGone reads this slot. A vanished device and a bus transaction error are both stored
       as STATUS_NO_SUCH_DEVICE, whatever the IRP's own status; the next timed request overwrites
       the slot, so one good transfer clears the mark. */
    InterlockedExchange(&x->ControlStatus,
        (urb->Hdr.Status == USBD_STATUS_DEVICE_GONE || urb->Hdr.Status == USBD_STATUS_XACT_ERROR
            || irpStatus == STATUS_NO_SUCH_DEVICE)
            ? STATUS_NO_SUCH_DEVICE
            : status);
    /* Resumes the completion that SignalDone halted, after which the I/O manager frees the IRP.
       Everything needed from it has to be read before this line. */
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return timedOut ? STATUS_UNSUCCESSFUL : status;
}

/* setup holds the 8-byte setup packet followed by the data stage, and bufferLength counts just the
   bytes after those 8. Data read from the device lands at setup + 8, over whatever was there. */
NTSTATUS UwClassVendorRequest(DEVICE_OBJECT *device, UCHAR *setup, ULONG bufferLength, ULONG *transferred)
{
    static const USHORT Functions[2][3] = {
        {URB_FUNCTION_CLASS_DEVICE, URB_FUNCTION_CLASS_INTERFACE, URB_FUNCTION_CLASS_ENDPOINT},
        {URB_FUNCTION_VENDOR_DEVICE, URB_FUNCTION_VENDOR_INTERFACE, URB_FUNCTION_VENDOR_ENDPOINT},
    };
    *transferred = 0;
    /* Bits 5 and 6 give the type (1 class, 2 vendor) and the low five bits the recipient. 0x21
       gives type 1, recipient 1, a class request to an interface; 0xC0 gives type 2, recipient 0,
       a vendor request to the device. Standard requests (type 0) are refused, and the range test
       also keeps both table indexes in bounds. */
    UCHAR type = (setup[0] >> 5) & 3;
    UCHAR recipient = setup[0] & 0x1F;
    if ((type != 1 && type != 2) || recipient > 2)
        return STATUS_INVALID_PARAMETER;
    URB urb;
    memset(&urb, 0, sizeof urb);
    urb.Hdr.Length = sizeof urb;
    urb.Hdr.Function = Functions[type - 1][recipient];
    ULONG length = UwGetU16(setup + 6);
    if (length > bufferLength)
        length = bufferLength; /* never past the caller's buffer */
    urb.u.UrbControlVendorClassRequest.TransferFlags =
        USBD_SHORT_TRANSFER_OK | ((setup[0] & 0x80) ? USBD_TRANSFER_DIRECTION_IN : 0);
    urb.u.UrbControlVendorClassRequest.TransferBuffer = length ? setup + 8 : NULL;
    urb.u.UrbControlVendorClassRequest.TransferBufferLength = length;
    urb.u.UrbControlVendorClassRequest.Request = setup[1];
    urb.u.UrbControlVendorClassRequest.Value = UwGetU16(setup + 2);
    urb.u.UrbControlVendorClassRequest.Index = UwGetU16(setup + 4);
    NTSTATUS status = UwSubmitUrb(device, &urb);
    *transferred = urb.u.UrbControlVendorClassRequest.TransferBufferLength;
    /* A failed vendor request reports no bytes, so its reply cannot be mistaken for data. A failed
       class request keeps the length the URB came back with. */
    if (type == 2 && !NT_SUCCESS(status))
        *transferred = 0;
    return status;
}

/* Wraps a short control request in a stack buffer with room for 16 data bytes, so length must not
   exceed 16. Bit 7 of type decides whether data is sent or filled in; data may be NULL when length
   is 0. */
static NTSTATUS Small(DEVICE_OBJECT *device, UCHAR type, UCHAR request, USHORT value, USHORT index, UCHAR *data,
    USHORT length, ULONG *moved)
{
    UCHAR setup[8 + 16] = {type, request};
    UwPutU16(setup + 2, value);
    UwPutU16(setup + 4, index);
    UwPutU16(setup + 6, length);
    if (data && !(type & 0x80))
        memcpy(setup + 8, data, length);
    ULONG n = 0;
    NTSTATUS status = UwClassVendorRequest(device, setup, length, &n);
    /* The copy is bounded by the caller's length as well as by the count received, and a short
       reply leaves the rest of data unchanged. Callers have to look at moved before they use the
       bytes. */
    if (data && (type & 0x80))
        memcpy(data, setup + 8, n < length ? n : length);
    if (moved)
        *moved = n;
    return status;
}

/* Gives NULL for an unassigned index, an interface with no stored copy or an index past its pipes.
   Most pipe operations pass this straight to PipeRequest, which turns NULL into
   STATUS_UNSUCCESSFUL. */
static USBD_PIPE_HANDLE PipeHandle(UwDeviceExtension *x, UCHAR index, UCHAR interfaceNumber)
{
    if (index == UW_NO_PIPE || interfaceNumber >= UW_MAX_INTERFACES || !x->Interfaces[interfaceNumber]
        || index >= x->Interfaces[interfaceNumber]->NumberOfPipes)
        return NULL;
    return x->Interfaces[interfaceNumber]->Pipes[index].PipeHandle;
}

static NTSTATUS PipeRequest(DEVICE_OBJECT *device, USHORT function, USBD_PIPE_HANDLE pipe)
{
    UwDeviceExtension *x = UwExt(device);
    if (!(UwLoad(&x->State) & UW_STATE_CONFIGURED) || !pipe)
        return STATUS_UNSUCCESSFUL;
    URB urb;
    memset(&urb, 0, sizeof urb);
    urb.Hdr.Length = sizeof urb;
    urb.Hdr.Function = function;
    urb.u.UrbPipeRequest.PipeHandle = pipe;
    NTSTATUS status = UwSubmitUrb(device, &urb);
    /* The IRP can succeed while the URB reports an error, so both must be good before the request
       counts as done. */
    return NT_SUCCESS(status) && !USBD_SUCCESS(urb.Hdr.Status) ? STATUS_UNSUCCESSFUL : status;
}

/* A plain reset touches the host's side of the pipe alone; the other function also clears the halt
   on the device's endpoint, which takes a control transfer to the device. */
static USHORT ResetFunction(int clearStall)
{
    return clearStall ? URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL : URB_FUNCTION_SYNC_RESET_PIPE;
}

/* The index is looked up in DataInterface, which UwSelectConfiguration takes from the first bulk
   OUT pipe, so both bulk pipes are reached through the same interface. */
NTSTATUS UwResetBulkInPipe(DEVICE_OBJECT *device, int clearStall)
{
    UwDeviceExtension *x = UwExt(device);
    return PipeRequest(device, ResetFunction(clearStall), PipeHandle(x, x->BulkInIndex, x->DataInterface));
}

NTSTATUS UwResetBulkOutPipe(DEVICE_OBJECT *device, int clearStall)
{
    UwDeviceExtension *x = UwExt(device);
    return PipeRequest(device, ResetFunction(clearStall), PipeHandle(x, x->BulkOutIndex, x->DataInterface));
}

NTSTATUS UwResetInterruptPipe(DEVICE_OBJECT *device, int clearStall)
{
    UwDeviceExtension *x = UwExt(device);
    USBD_PIPE_HANDLE pipe = PipeHandle(x, x->InterruptIndex, x->ControlInterface);
    /* The interrupt pipe is optional (DeviceType 2 has none), so there is nothing to reset and
       callers need not treat this as a failure. */
    if (!pipe)
        return STATUS_SUCCESS;
    return PipeRequest(device, ResetFunction(clearStall), pipe);
}

NTSTATUS UwAbortPipe(DEVICE_OBJECT *device, UCHAR pipeIndex, UCHAR interfaceNumber)
{
    return PipeRequest(device, URB_FUNCTION_ABORT_PIPE, PipeHandle(UwExt(device), pipeIndex, interfaceNumber));
}

/* Sends the CDC request that sets the control line state, with bit 0 of the value for DTR;
   UwClearDtr sends 0. In ECM mode nothing is sent and both report success. */
NTSTATUS UwSetDtr(DEVICE_OBJECT *device)
{
    UwDeviceExtension *x = UwExt(device);
    return x->EcmMode ? STATUS_SUCCESS : Small(device, 0x21, 0x22, 1, x->DataInterface, NULL, 0, NULL);
}

NTSTATUS UwClearDtr(DEVICE_OBJECT *device)
{
    UwDeviceExtension *x = UwExt(device);
    return x->EcmMode ? STATUS_SUCCESS : Small(device, 0x21, 0x22, 0, x->DataInterface, NULL, 0, NULL);
}

/* With PlainInterfaces set, this sends the CDC request for the abstract state feature, where bit 0
   of the two data bytes is the idle setting. In ECM mode nothing goes to the device: a configured
   instance gets success and any other case fails. */
NTSTATUS UwSetIdleState(DEVICE_OBJECT *device, UCHAR interfaceNumber, int idle)
{
    UwDeviceExtension *x = UwExt(device);
    if (x->PlainInterfaces) {
        UCHAR data[2] = {(UCHAR)(idle ? 1 : 0), 0};
        return Small(device, 0x21, 0x02, 1, interfaceNumber, data, 2, NULL);
    }
    if (x->EcmMode && (UwLoad(&x->State) & UW_STATE_CONFIGURED) && x->ConfigHandle)
        return STATUS_SUCCESS;
    return STATUS_UNSUCCESSFUL;
}

/* Leaves DownlinkAggregation at 1 only when the descriptors offer the feature and the device
   confirms it. A device that does not offer it gives success with the field at 0, so callers must
   read the field, not the status. */
NTSTATUS UwEnableDownlinkTlp(DEVICE_OBJECT *device, UCHAR interfaceNumber)
{
    UwDeviceExtension *x = UwExt(device);
    x->DownlinkAggregation = 0;
    if (!(x->MdlmMatch && (x->MdlmDetail[0] & 0x1) && (x->MdlmDetail[1] & 0x4)))
        return STATUS_SUCCESS;
    UCHAR reply[1] = {0xFF};
    ULONG moved = 0;
    NTSTATUS status = Small(device, 0xC0, 2, 1, interfaceNumber, reply, 1, &moved);
    if (!NT_SUCCESS(status))
        return status;
    /* The reply must be exactly one byte holding 0 or 1, and either value turns aggregation on.
       The 0xFF put there beforehand fails this test if the device wrote nothing. */
    if (moved != 1 || reply[0] > 1)
        return STATUS_UNSUCCESSFUL;
    x->DownlinkAggregation = 1;
    return STATUS_SUCCESS;
}

/* Looks at the last statuses recorded for the control, interrupt and bulk IN paths; one that says
   the device is absent is enough. While the system sleeps the answer is FALSE, whatever the slots
   hold. */
BOOLEAN UwDeviceGone(DEVICE_OBJECT *device)
{
    UwDeviceExtension *x = UwExt(device);
    if (UwLoad(&g_uwSystemPowerState) > 1)
        return FALSE;
    /* the statuses are set by the threads that submit requests; the writer threads read them */
    LONG slots[3] = {UwLoad(&x->ControlStatus), UwLoad(&x->InterruptStatus), UwLoad(&x->BulkInStatus)};
    for (int i = 0; i < 3; ++i)
        if (slots[i] == STATUS_DEVICE_NOT_CONNECTED || slots[i] == STATUS_NO_SUCH_DEVICE)
            return TRUE;
    return FALSE;
}

/* ---- descriptors ----------------------------------------------------------------------------------- */

void UwScanClassDescriptors(const UCHAR *config, ULONG length, UCHAR *mdlmMatch, UCHAR detail[2])
{
    UCHAR *at = (UCHAR *)config;
    for (;;) {
        USB_COMMON_DESCRIPTOR *d = USBD_ParseDescriptors((void *)config, length, at, USB_CS_INTERFACE_DESCRIPTOR_TYPE);
        if (!d)
            return;
        const UCHAR *b = (const UCHAR *)d;
        /* The GUID ends at byte 5 + 16 = 21, so a shorter descriptor must be rejected before
           memcmp reads it. */
        if (d->bLength >= 21 && b[2] == 0x12 && memcmp(b + 5, MdlmGuid, 16) == 0)
            *mdlmMatch = 1;
        /* The details are stored whether or not the GUID was found, and a later descriptor of this
           subtype replaces an earlier one. Users of the details therefore test MdlmMatch first. */
        if (d->bLength >= 6 && b[2] == 0x13) {
            detail[0] = b[4];
            detail[1] = b[5];
        }
        /* The parser searches from at onwards and would return the same descriptor again if the
           position did not move past it. */
        at = (UCHAR *)d + d->bLength;
    }
}

/* Chooses the interface settings to select and returns their count, or -1 if there are too many.
   The -1 arguments of the parser match every interface descriptor, alternate settings included, in
   the order the device lists them. The flags are only written in the branches below, so the caller
   provides their starting values. */
int UwBuildInterfaceList(USB_CONFIGURATION_DESCRIPTOR *config, ULONG length, USBD_INTERFACE_LIST_ENTRY *list,
    UCHAR *ecmMode, UCHAR *plainInterfaces, UCHAR *speedBits)
{
    int count = 0;
    int first = 1;
    void *at = config;
    USB_INTERFACE_DESCRIPTOR *d;
    while ((d = USBD_ParseConfigurationDescriptorEx(config, length, at, -1, -1, -1, -1, -1)) != NULL) {
        at = (UCHAR *)d + d->bLength;
        int take;
        /* The first interface is taken in any case and fixes how the rest are read: a
           communications class interface of the Ethernet subclass, at setting 0 with one endpoint,
           means ECM mode. */
        if (first) {
            *ecmMode = d->bInterfaceClass == 2 && d->bInterfaceSubClass == 6 && d->bAlternateSetting == 0
                && d->bNumEndpoints == 1;
            take = 1;
            if (!*ecmMode)
                *plainInterfaces = 1;
            first = 0;
        } else if (*ecmMode) {
            /* An ECM data interface carries no endpoints at setting 0; its pipes come with a later
               setting. For control at setting 0, data at 0 and data at 1, the list gets the
               control interface and data setting 1, so count is 2. */
            take = d->bAlternateSetting != 0 && d->bInterfaceClass == 0x0A && d->bInterfaceSubClass == 0
                && d->bInterfaceProtocol == 0;
            if (take)
                *speedBits |= 0x2;
        } else if (d->bAlternateSetting != 0 && d->bNumEndpoints > 1 && count > 0) {
            /* One setting per interface can be selected, so an alternate with two or more
               endpoints replaces the last entry instead of adding one: setting 0 followed by
               setting 1 leaves count at 1. This relies on alternates directly following their own
               interface's earlier setting. */
            list[count - 1].InterfaceDescriptor = d;
            *plainInterfaces = 0;
            *speedBits |= 0x2;
            take = 0;
        } else {
            take = 1;
            *plainInterfaces = 1;
        }
        if (take) {
            /* At most UW_MAX_INTERFACES - 1 entries are stored, so the terminator written after
               the loop always has a slot. */
            if (count >= UW_MAX_INTERFACES - 1)
                return -1;
            list[count].InterfaceDescriptor = d;
            list[count].Interface = NULL;
            ++count;
        }
    }
    /* USBD_CreateConfigurationRequestEx finds the end of the list by this NULL descriptor. */
    list[count].InterfaceDescriptor = NULL;
    return count;
}

/* The pointers are cleared so that a repeated call does not free them twice. Afterwards PipeHandle
   finds no interface and pipe requests fail until a configuration is selected again. */
void UwFreeInterfaces(UwDeviceExtension *x)
{
    for (int i = 0; i < UW_MAX_INTERFACES; ++i) {
        ExFreePoolWithTag(x->Interfaces[i], UW_TAG);
        x->Interfaces[i] = NULL;
    }
    ExFreePool(x->ConfigRequest);
    x->ConfigRequest = NULL;
}

/* Follows the stored interface copies without testing them, so it may run only after both bulk
   pipes were found, and for DeviceType 1 the interrupt pipe too. */
static void Banner(UwDeviceExtension *x)
{
    if (x->Config.DebugLevel == 0)
        return;
    USBD_PIPE_INFORMATION *in = &x->Interfaces[x->DataInterface]->Pipes[x->BulkInIndex];
    USBD_PIPE_INFORMATION *out = &x->Interfaces[x->DataInterface]->Pipes[x->BulkOutIndex];
    if (x->DeviceType == 1) {
        USBD_PIPE_INFORMATION *irq = &x->Interfaces[x->ControlInterface]->Pipes[x->InterruptIndex];
        fprintf(stderr, "\n   ============ Loaded ==========\n");
        fprintf(stderr, "   | Device Type: CDC(%02X)       |\n", x->DataInterface);
        fprintf(stderr, "   |   Version: %-10s      |\n", "1.0.4.1");
        fprintf(stderr, "   |   Device:  %-10s      |\n", x->Name);
        fprintf(stderr, "   |   IF: CT%02d-CC%02d-DA%02d       |\n", 0, x->ControlInterface, x->DataInterface);
        fprintf(stderr, "   |============================|\n");
        fprintf(stderr, "      EP(0x%x, 0x%x, 0x%x) HS 0x%x\n", in->EndpointAddress, out->EndpointAddress,
            irq->EndpointAddress, x->SpeedBits);
    } else {
        fprintf(stderr, "\n   ============== Loaded ===========\n");
        fprintf(stderr, "   | DeviceType: NET0(%02X)          |\n", x->DataInterface);
        fprintf(stderr, "   |   Version: %-10s         |\n", "1.0.4.1");
        fprintf(stderr, "   |   Device:  %-10s         |\n", x->Name);
        fprintf(stderr, "   |   IF: CT%02d-CC%02d-DA%02d          |\n", 0, 0, x->DataInterface);
        fprintf(stderr, "   |===============================|\n");
        fprintf(stderr, "      EP(0x%x, 0x%x) HS 0x%x\n", in->EndpointAddress, out->EndpointAddress, x->SpeedBits);
    }
    fprintf(stderr, "     MaxPipeXfer: %u Bytes\n\n", x->Config.MaxPipeXferSize);
}

/* Selects the configuration and records where the pipes are. The old interfaces and indexes are
   reset first, so a failed attempt cannot leave pipe handles of an earlier configuration in use. */
static NTSTATUS UwSelectConfiguration(DEVICE_OBJECT *device, USB_CONFIGURATION_DESCRIPTOR *config, ULONG length)
{
    UwDeviceExtension *x = UwExt(device);
    UwFreeInterfaces(x);
    x->BulkInIndex = x->BulkOutIndex = x->InterruptIndex = x->ControlInterface = UW_NO_PIPE;
    x->DataInterface = 0;
    x->EcmMode = 0;
    if (config->bNumInterfaces > UW_MAX_INTERFACES)
        return STATUS_NO_MEMORY;
    UwScanClassDescriptors((const UCHAR *)config, length, &x->MdlmMatch, x->MdlmDetail);
    USBD_INTERFACE_LIST_ENTRY list[UW_MAX_INTERFACES + 1];
    int count = UwBuildInterfaceList(config, length, list, &x->EcmMode, &x->PlainInterfaces, &x->SpeedBits);
    if (count < 0)
        return STATUS_UNSUCCESSFUL;
    /* Besides building the URB, this points each list entry's Interface into it, so the
       information used below lives only as long as ConfigRequest. */
    URB *urb = USBD_CreateConfigurationRequestEx(config, list);
    if (!urb)
        return STATUS_NO_MEMORY;
    /* Stored at once so that UwFreeInterfaces releases the URB on the failure path as well. */
    x->ConfigRequest = urb;
    ULONG pipes = 0;
    for (int i = 0; i < count; ++i) {
        USBD_INTERFACE_INFORMATION *info = list[i].Interface;
        USB_INTERFACE_DESCRIPTOR *d = list[i].InterfaceDescriptor;
        pipes += d->bNumEndpoints;
        for (ULONG p = 0; p < info->NumberOfPipes; ++p)
            info->Pipes[p].MaximumTransferSize = x->Config.MaxPipeXferSize;
        /* Length covers the structure's header and one record per endpoint: two endpoints give 24
           + 48 = 72. It must be right before the URB is submitted, since the USB driver steps from
           one interface to the next by it. */
        info->Length = (USHORT)(24 + 24 * d->bNumEndpoints);
        info->InterfaceNumber = d->bInterfaceNumber;
        info->AlternateSetting = d->bAlternateSetting;
    }
    NTSTATUS status = STATUS_INSUFFICIENT_RESOURCES;
    /* The limit is on the endpoints of all chosen settings together, and the request is refused
       before anything is sent. */
    if (pipes > 32)
        goto failed;
    status = UwSubmitUrb(device, urb);
    if (!NT_SUCCESS(status) || !USBD_SUCCESS(urb->Hdr.Status)) {
        status = NT_SUCCESS(status) ? STATUS_UNSUCCESSFUL : status;
        goto failed;
    }
    x->ConfigHandle = urb->u.UrbSelectConfiguration.ConfigurationHandle;
    for (int i = 0; i < count; ++i) {
        USBD_INTERFACE_INFORMATION *info = list[i].Interface;
        UCHAR number = info->InterfaceNumber;
        /* The number comes from the device and indexes a fixed array. An interface beyond it is
           skipped, and its pipes are not considered either. */
        if (number >= UW_MAX_INTERFACES)
            continue;
        /* The copies are filed by interface number, not list position: a first entry for interface
           3 goes to Interfaces[3], where PipeHandle looks for it. */
        USBD_INTERFACE_INFORMATION *copy = ExAllocatePoolWithTag(NonPagedPool, sizeof *copy, UW_TAG);
        if (!copy) {
            status = STATUS_NO_MEMORY;
            goto failed;
        }
        *copy = *info;
        ExFreePoolWithTag(x->Interfaces[number], UW_TAG);
        x->Interfaces[number] = copy;
        for (ULONG p = 0; p < copy->NumberOfPipes && p < LK_USB_MAX_PIPES; ++p) {
            USBD_PIPE_INFORMATION *pipe = &copy->Pipes[p];
            int in = (pipe->EndpointAddress & 0x80) != 0;
            if (pipe->PipeType == UsbdPipeTypeBulk && in) {
                if (x->BulkInIndex == UW_NO_PIPE)
                    x->BulkInIndex = (UCHAR)p;
            } else if (pipe->PipeType == UsbdPipeTypeBulk) {
                x->BulkOutPacketSize = pipe->MaximumPacketSize;
                if (x->BulkOutIndex == UW_NO_PIPE) {
                    x->BulkOutIndex = (UCHAR)p;
                    /* The first bulk OUT pipe decides the data interface; the bulk IN branch
                       records just its index. */
                    x->DataInterface = number;
                }
            } else if (pipe->PipeType == UsbdPipeTypeInterrupt && x->InterruptIndex == UW_NO_PIPE) {
                x->InterruptIndex = (UCHAR)p;
                x->ControlInterface = number;
            }
        }
    }
    /* 512 bytes is the bulk packet size of a high-speed connection; full speed allows at most 64. */
    if (x->BulkOutPacketSize == 512)
        x->SpeedBits |= 0x4;
    /* Both bulk pipes are required, while a missing interrupt pipe merely makes the instance
       DeviceType 2. */
    if (x->BulkInIndex == UW_NO_PIPE || x->BulkOutIndex == UW_NO_PIPE) {
        x->DeviceType = 0;
        if (x->Config.DebugLevel > 0)
            fprintf(stderr,
                "\n   ==============================\n   | Modem Type: NONE(%02X)       |\n"
                "   |============================|\n\n",
                x->DataInterface);
        status = STATUS_INSUFFICIENT_RESOURCES;
        goto failed;
    }
    x->DeviceType = x->InterruptIndex == UW_NO_PIPE ? 2 : 1;
    Banner(x);
    return STATUS_SUCCESS;

failed:
    UwFreeInterfaces(x);
    x->ConfigHandle = NULL;
    return status;
}

/* A short answer still counts as success, so callers compare moved with the size they need before
   they read the buffer. */
static NTSTATUS GetDescriptor(DEVICE_OBJECT *device, UCHAR type, UCHAR index, void *buffer, ULONG length, ULONG *moved)
{
    URB urb;
    memset(&urb, 0, sizeof urb);
    urb.Hdr.Length = sizeof urb;
    urb.Hdr.Function = URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE;
    urb.u.UrbControlDescriptorRequest.DescriptorType = type;
    urb.u.UrbControlDescriptorRequest.Index = index;
    urb.u.UrbControlDescriptorRequest.TransferBuffer = buffer;
    urb.u.UrbControlDescriptorRequest.TransferBufferLength = length;
    NTSTATUS status = UwSubmitUrb(device, &urb);
    *moved = urb.u.UrbControlDescriptorRequest.TransferBufferLength;
    if (NT_SUCCESS(status) && !USBD_SUCCESS(urb.Hdr.Status))
        status = STATUS_UNSUCCESSFUL;
    return status;
}

/* A total above 8 guarantees room for the 9-byte header. The interface count must also stay below
   the size of the Interfaces array. */
static int ConfigurationFieldsOk(const USB_CONFIGURATION_DESCRIPTOR *c)
{
    return c->bLength >= 1 && c->bLength <= 9 && c->wTotalLength > 8 && c->bNumInterfaces < UW_MAX_INTERFACES
        && c->bDescriptorType == USB_CONFIGURATION_DESCRIPTOR_TYPE && c->bConfigurationValue == 1;
}

/* Reads the 9-byte header to learn the total length, then the whole set into a buffer of that
   size. */
static NTSTATUS UwReadConfiguration(DEVICE_OBJECT *device, UCHAR index)
{
    UwDeviceExtension *x = UwExt(device);
    USB_CONFIGURATION_DESCRIPTOR head;
    ULONG moved = 0;
    NTSTATUS status = GetDescriptor(device, USB_CONFIGURATION_DESCRIPTOR_TYPE, index, &head, sizeof head, &moved);
    if (!NT_SUCCESS(status))
        return status;
    if (moved < sizeof head || !ConfigurationFieldsOk(&head))
        return STATUS_UNSUCCESSFUL;
    ULONG total = head.wTotalLength;
    USB_CONFIGURATION_DESCRIPTOR *config = ExAllocatePoolWithTag(NonPagedPool, total, UW_TAG);
    if (!config)
        return STATUS_NO_MEMORY;
    status = GetDescriptor(device, USB_CONFIGURATION_DESCRIPTOR_TYPE, index, config, total, &moved);
    /* The second read is a new answer from the device and may be shorter or different, so the
       header is checked again before it is used. */
    if (!NT_SUCCESS(status) || moved < sizeof head || !ConfigurationFieldsOk(config)) {
        ExFreePoolWithTag(config, UW_TAG);
        return NT_SUCCESS(status) ? STATUS_UNSUCCESSFUL : status;
    }
    ExFreePoolWithTag(x->ConfigDescriptor, UW_TAG);
    /* From here the extension owns the buffer, so a failure in UwSelectConfiguration must not free
       it. */
    x->ConfigDescriptor = config;
    x->ConfigDescriptorLength = moved; /* the walks stop at what was received */
    status = UwSelectConfiguration(device, config, moved);
    if (!NT_SUCCESS(status))
        return status;
    /* Bit 0x20 says the device supports remote wakeup. It is switched off as a best effort; a
       refusal does not fail the start. */
    if (config->bmAttributes & 0x20) {
        URB urb;
        memset(&urb, 0, sizeof urb);
        urb.Hdr.Length = sizeof urb;
        urb.Hdr.Function = URB_FUNCTION_CLEAR_FEATURE_TO_DEVICE;
        urb.u.UrbControlFeatureRequest.FeatureSelector = USB_FEATURE_REMOTE_WAKEUP;
        (void)UwSubmitUrb(device, &urb);
    }
    return STATUS_SUCCESS;
}

/* Runs the steps in order and returns at the first failure that matters, leaving the clean-up to
   UwStart. */
static NTSTATUS StartSteps(DEVICE_OBJECT *device)
{
    UwDeviceExtension *x = UwExt(device);
    ULONG moved = 0;
    USB_DEVICE_DESCRIPTOR *d = &x->DeviceDescriptor;
    NTSTATUS status = GetDescriptor(device, USB_DEVICE_DESCRIPTOR_TYPE, 0, d, sizeof *d, &moved);
    if (!NT_SUCCESS(status))
        return status;
    x->VendorId = d->idVendor;
    x->ProductId = d->idProduct;
    if (d->bcdUSB == 0x0200)
        x->SpeedBits |= 0x1;
    UCHAR mps = d->bMaxPacketSize0;
    /* Only the four endpoint 0 sizes of USB 2.0 and earlier pass; a device running at SuperSpeed
       reports 9 here and is refused. With exactly one configuration allowed, the loop below tries
       index 0 alone. */
    if (moved < sizeof *d || d->bLength == 0 || d->bDescriptorType != USB_DEVICE_DESCRIPTOR_TYPE
        || (mps != 8 && mps != 16 && mps != 32 && mps != 64) || d->bNumConfigurations != 1)
        return STATUS_UNSUCCESSFUL;
    status = STATUS_UNSUCCESSFUL;
    for (UCHAR i = 0; i < d->bNumConfigurations && !NT_SUCCESS(status); ++i)
        status = UwReadConfiguration(device, i);
    if (!NT_SUCCESS(status))
        return status;
    UwStore(&x->Removing, 0);
    UwStore(&x->Removed, 0);
    (void)UwResetInterruptPipe(device, 1);
    status = UwResetBulkInPipe(device, 1);
    if (NT_SUCCESS(status))
        status = UwResetBulkOutPipe(device, 1);
    if (!NT_SUCCESS(status))
        return status;
    if (UwDeviceGone(device))
        return STATUS_DELETE_PENDING;
    if (x->MdlmMatch && (x->MdlmDetail[0] & 0x3) == 0x3 && (x->MdlmDetail[1] & 0x2)) {
        UCHAR key[16];
        ULONG got = 0;
        status = Small(device, 0xC0, 1, 0, x->DataInterface, key, sizeof key, &got);
        /* The key may be shorter than 16 bytes but not empty. Just the first got bytes of key are
           filled, so the length is kept and passed along with it. */
        if (!NT_SUCCESS(status) || got < 1 || got > 16)
            return STATUS_UNSUCCESSFUL;
        memcpy(x->DeviceKey, key, got);
        x->DeviceKeyLength = (UCHAR)got;
        if (!NT_SUCCESS(UwUseSharedRecord(x, key, (UCHAR)got)))
            return STATUS_UNSUCCESSFUL;
    }
    (void)UwEnableDownlinkTlp(device, x->DataInterface);
    status = UwStartInterruptThread(device);
    /* Without an interrupt pipe a failure to start the thread is accepted; with one it ends the
       start. */
    if (!NT_SUCCESS(status) && x->InterruptIndex != UW_NO_PIPE)
        return status;
    return STATUS_SUCCESS;
}

NTSTATUS UwStart(DEVICE_OBJECT *device)
{
    UwDeviceExtension *x = UwExt(device);
    UwQueryCapabilities(x);
    /* UwSubmitUrb refuses requests without this bit, so it has to be set before the first
       descriptor is read. During the start it means that requests are allowed, not that a
       configuration has been selected. */
    __atomic_or_fetch(&x->State, UW_STATE_CONFIGURED, __ATOMIC_SEQ_CST);
    NTSTATUS status = StartSteps(device);
    if (!NT_SUCCESS(status)) {
        /* The bits go first so that new requests are refused while the threads are being stopped.
           Both stop calls run after any failure, including one that came before the interrupt
           thread was started. */
        __atomic_and_fetch(&x->State, ~(LONG)(UW_STATE_CONFIGURED | UW_STATE_WORKING), __ATOMIC_SEQ_CST);
        UwStopInterruptThread(x);
        UwStopDispatchThread(x);
    }
    return status;
}
