/* The USB edge of lunetra_usb.h. */
#include "lunetra_usb.h"

#include "lunetra_power.h"

#include <stdlib.h>
#include <string.h>

/* Walks USB descriptors, builds select-configuration requests and provides a bus device that
   passes IRPs to a USB function's callbacks. Configuration walks stop at the smaller of
   wTotalLength and the received length, and the interface search is built on the general
   descriptor walk. The bus device keeps the function table and its own driver object in its
   extension. Its dispatch routines complete each IRP with the callback's status, except that a
   submit callback returning STATUS_PENDING keeps the IRP. */
static const UCHAR *WalkEnd(USB_CONFIGURATION_DESCRIPTOR *config, ULONG receivedLength)
{
    ULONG total = config->wTotalLength;
    if (receivedLength < total)
        total = receivedLength;
    return (const UCHAR *)config + total;
}

USB_COMMON_DESCRIPTOR *USBD_ParseDescriptors(void *buffer, ULONG totalLength, void *start, LONG descriptorType)
{
    const UCHAR *begin = buffer;
    const UCHAR *end = begin + totalLength;
    const UCHAR *at = start ? start : buffer;
    /* A start equal to end is allowed and finds nothing, which lets a caller step past the last
       descriptor and call again. */
    if (at < begin || at > end)
        return NULL;
    while (end - at >= 2) {
        UCHAR length = at[0];
        /* a descriptor shorter than its own header would never move the walk on */
        if (length < 2 || length > end - at)
            return NULL;
        if (descriptorType == -1 || at[1] == descriptorType)
            return (USB_COMMON_DESCRIPTOR *)at;
        /* The length was checked against the bytes left, so at never passes end. In 25 bytes
           holding descriptors of 9, 9 and 7, it moves 0, 9, 18, 25 and the loop ends. */
        at += length;
    }
    return NULL;
}

/* The result points into config's own buffer. To find the next match, pass the result plus its
   bLength as start; passing the result itself finds it again. */
USB_INTERFACE_DESCRIPTOR *USBD_ParseConfigurationDescriptorEx(USB_CONFIGURATION_DESCRIPTOR *config,
    ULONG receivedLength, void *start, LONG interfaceNumber, LONG alternateSetting, LONG interfaceClass,
    LONG interfaceSubClass, LONG interfaceProtocol)
{
    const UCHAR *end = WalkEnd(config, receivedLength);
    ULONG total = (ULONG)(end - (const UCHAR *)config);
    UCHAR *at = start ? start : (UCHAR *)config;
    for (;;) {
        USB_COMMON_DESCRIPTOR *d = USBD_ParseDescriptors(config, total, at, USB_INTERFACE_DESCRIPTOR_TYPE);
        if (!d)
            return NULL;
        /* An interface descriptor shorter than the structure is stepped over, not matched, since
           its later fields would be read from whatever follows it. */
        if (d->bLength >= sizeof(USB_INTERFACE_DESCRIPTOR)) {
            USB_INTERFACE_DESCRIPTOR *i = (USB_INTERFACE_DESCRIPTOR *)d;
            if ((interfaceNumber == -1 || i->bInterfaceNumber == interfaceNumber)
                && (alternateSetting == -1 || i->bAlternateSetting == alternateSetting)
                && (interfaceClass == -1 || i->bInterfaceClass == interfaceClass)
                && (interfaceSubClass == -1 || i->bInterfaceSubClass == interfaceSubClass)
                && (interfaceProtocol == -1 || i->bInterfaceProtocol == interfaceProtocol))
                return i;
        }
        at = (UCHAR *)d + d->bLength;
    }
}

/* The URB and its interface records are one allocation, so freeing the URB also ends every
   list[i].Interface set here. ConfigurationDescriptor keeps the caller's pointer, so config must
   stay valid while the URB uses it. */
URB *USBD_CreateConfigurationRequestEx(USB_CONFIGURATION_DESCRIPTOR *config, USBD_INTERFACE_LIST_ENTRY *list)
{
    ULONG count = 0;
    while (list[count].InterfaceDescriptor)
        ++count;
    size_t size = sizeof(URB) + (size_t)count * sizeof(USBD_INTERFACE_INFORMATION);
    URB *urb = ExAllocatePoolWithTag(NonPagedPool, size, LkTag("USBD"));
    if (!urb)
        return NULL;
    memset(urb, 0, size);
    /* The header field has 16 bits, so a larger size is stored as 0xFFFF instead of wrapping to a
       small number. */
    urb->Hdr.Length = (USHORT)(size > 0xFFFF ? 0xFFFF : size);
    urb->Hdr.Function = URB_FUNCTION_SELECT_CONFIGURATION;
    urb->u.UrbSelectConfiguration.ConfigurationDescriptor = config;
    urb->u.UrbSelectConfiguration.InterfaceCount = count;
    USBD_INTERFACE_INFORMATION *records = (USBD_INTERFACE_INFORMATION *)(urb + 1);
    urb->u.UrbSelectConfiguration.Interfaces = records;
    for (ULONG i = 0; i < count; ++i) {
        USB_INTERFACE_DESCRIPTOR *d = list[i].InterfaceDescriptor;
        records[i].InterfaceNumber = d->bInterfaceNumber;
        records[i].AlternateSetting = d->bAlternateSetting;
        /* Keeps the count within the Pipes array: a descriptor claiming 40 endpoints gives 32. */
        records[i].NumberOfPipes = d->bNumEndpoints < LK_USB_MAX_PIPES ? d->bNumEndpoints : LK_USB_MAX_PIPES;
        list[i].Interface = &records[i];
    }
    return urb;
}

/* ---- bus device ------------------------------------------------------------------------------------- */

typedef struct BusExtension
{
    LkUsbFunction Function;
    DRIVER_OBJECT Driver;
} BusExtension;

/* Control codes other than the two handled here complete with STATUS_INVALID_PARAMETER. */
static NTSTATUS BusDispatch(DEVICE_OBJECT *device, IRP *irp)
{
    BusExtension *bus = device->DeviceExtension;
    IO_STACK_LOCATION *location = IoGetCurrentIrpStackLocation(irp);
    NTSTATUS status = STATUS_INVALID_PARAMETER;
    if (location->Parameters.DeviceIoControl.IoControlCode == IOCTL_INTERNAL_USB_SUBMIT_IDLE_NOTIFICATION) {
        USB_IDLE_CALLBACK_INFO *info = location->Parameters.DeviceIoControl.Type3InputBuffer;
        if (!bus->Function.SubmitIdle)
            status = STATUS_NOT_SUPPORTED;
        else if (!info || location->Parameters.DeviceIoControl.InputBufferLength < sizeof *info || !info->IdleCallback)
            status = STATUS_INVALID_PARAMETER;
        else if ((status = bus->Function.SubmitIdle(bus->Function.Context, irp, info)) == STATUS_PENDING)
            return STATUS_PENDING;
    } else if (location->Parameters.DeviceIoControl.IoControlCode == IOCTL_INTERNAL_USB_SUBMIT_URB) {
        URB *urb = location->Parameters.Others.Argument1;
        if (!urb) {
            status = STATUS_INVALID_PARAMETER;
        } else {
            status = bus->Function.SubmitUrb(bus->Function.Context, irp, urb);
            /* The function now owns the IRP and may already have completed it, so it must not be
               touched again here. */
            if (status == STATUS_PENDING)
                return STATUS_PENDING;
        }
    }
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    /* Returns the local copy because completion may free the IRP, as RequestDone does for power
       requests. */
    return status;
}

/* Only a device SET_POWER reaches the function. Power queries and system power changes succeed at
   once. */
static NTSTATUS BusPower(DEVICE_OBJECT *device, IRP *irp)
{
    BusExtension *bus = device->DeviceExtension;
    IO_STACK_LOCATION *location = IoGetCurrentIrpStackLocation(irp);
    NTSTATUS status = STATUS_SUCCESS;
    if (location->MinorFunction == IRP_MN_SET_POWER && location->Parameters.Power.Type == DevicePowerState
        && bus->Function.SetDevicePower)
        status = bus->Function.SetDevicePower(bus->Function.Context, location->Parameters.Power.State);
    PoStartNextPowerIrp(irp);
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

/* Minor codes other than the capabilities query complete with STATUS_NOT_IMPLEMENTED. */
static NTSTATUS BusPnp(DEVICE_OBJECT *device, IRP *irp)
{
    BusExtension *bus = device->DeviceExtension;
    IO_STACK_LOCATION *location = IoGetCurrentIrpStackLocation(irp);
    NTSTATUS status = STATUS_NOT_IMPLEMENTED;
    if (location->MinorFunction == IRP_MN_QUERY_CAPABILITIES) {
        DEVICE_CAPABILITIES *capabilities = location->Parameters.Others.Argument1;
        status = !capabilities                ? STATUS_INVALID_PARAMETER
            : bus->Function.QueryCapabilities ? bus->Function.QueryCapabilities(bus->Function.Context, capabilities)
                                              : STATUS_NOT_SUPPORTED;
    }
    irp->IoStatus.Status = status;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
    return status;
}

DEVICE_OBJECT *LkUsbCreateBusDevice(const LkUsbFunction *function)
{
    DEVICE_OBJECT *device = NULL;
    if (LkCreateDevice(NULL, sizeof(BusExtension), FILE_DEVICE_UNKNOWN, 1, &device) != STATUS_SUCCESS)
        return NULL;
    BusExtension *bus = device->DeviceExtension;
    memset(bus, 0, sizeof *bus);
    /* The table is copied, so the caller's structure may go away, but what Context points at must
       outlive the device. SubmitUrb must be set, as BusDispatch calls it without a check. */
    bus->Function = *function;
    bus->Driver.MajorFunction[IRP_MJ_INTERNAL_DEVICE_CONTROL] = BusDispatch;
    bus->Driver.MajorFunction[IRP_MJ_POWER] = BusPower;
    bus->Driver.MajorFunction[IRP_MJ_PNP] = BusPnp;
    /* The driver object sits in the device's own extension, so each bus device has a separate
       dispatch table that lasts as long as that extension. */
    device->DriverObject = &bus->Driver;
    device->Flags &= ~(ULONG)DO_DEVICE_INITIALIZING;
    return device;
}

void LkUsbDeleteBusDevice(DEVICE_OBJECT *device) { LkDeleteDevice(device); }
