/* The USB edge under the driver: USB requests blocks (URBs) sent to the lower device object with
 * the internal submit-URB control code, the descriptor layouts the driver reads, the
 * configuration helpers it calls, and a bus device that hands every URB to a USB function (the
 * simulated modem). Descriptor walks are bounded by the length that was received. */
#ifndef LUNETRA_USB_H
#define LUNETRA_USB_H

#include "lunetra_kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

#define IOCTL_INTERNAL_USB_SUBMIT_URB 0x220003

#define URB_FUNCTION_SELECT_CONFIGURATION 0x0000
#define URB_FUNCTION_ABORT_PIPE 0x0002
#define URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER 0x0009
#define URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE 0x000B
#define URB_FUNCTION_CLEAR_FEATURE_TO_DEVICE 0x0010
#define URB_FUNCTION_VENDOR_DEVICE 0x0017
#define URB_FUNCTION_VENDOR_INTERFACE 0x0018
#define URB_FUNCTION_VENDOR_ENDPOINT 0x0019
#define URB_FUNCTION_CLASS_DEVICE 0x001A
#define URB_FUNCTION_CLASS_INTERFACE 0x001B
#define URB_FUNCTION_CLASS_ENDPOINT 0x001C
#define URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL 0x001E
#define URB_FUNCTION_SYNC_RESET_PIPE 0x0030

#define USBD_STATUS_SUCCESS ((int32_t)0x00000000)
#define USBD_STATUS_DEV_NOT_RESPONDING ((int32_t)0xC0000005)
#define USBD_STATUS_XACT_ERROR ((int32_t)0xC0000011)
#define USBD_STATUS_STALL_PID ((int32_t)0xC0000004)
#define USBD_STATUS_DEVICE_GONE ((int32_t)0xC0007000)
#define USBD_STATUS_CANCELED ((int32_t)0xC0010000)
#define USBD_STATUS_BUFFER_OVERRUN ((int32_t)0xC000000C)
#define USBD_SUCCESS(s) ((int32_t)(s) >= 0)

#define USBD_TRANSFER_DIRECTION_IN 0x1
#define USBD_SHORT_TRANSFER_OK 0x2

#define USB_DEVICE_DESCRIPTOR_TYPE 0x01
#define USB_CONFIGURATION_DESCRIPTOR_TYPE 0x02
#define USB_INTERFACE_DESCRIPTOR_TYPE 0x04
#define USB_ENDPOINT_DESCRIPTOR_TYPE 0x05
#define USB_CS_INTERFACE_DESCRIPTOR_TYPE 0x24

#define USB_FEATURE_REMOTE_WAKEUP 1

typedef enum USBD_PIPE_TYPE
{
    UsbdPipeTypeControl = 0,
    UsbdPipeTypeIsochronous = 1,
    UsbdPipeTypeBulk = 2,
    UsbdPipeTypeInterrupt = 3
} USBD_PIPE_TYPE;

#pragma pack(push, 1)
typedef struct USB_DEVICE_DESCRIPTOR
{
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT bcdUSB;
    UCHAR bDeviceClass;
    UCHAR bDeviceSubClass;
    UCHAR bDeviceProtocol;
    UCHAR bMaxPacketSize0;
    USHORT idVendor;
    USHORT idProduct;
    USHORT bcdDevice;
    UCHAR iManufacturer;
    UCHAR iProduct;
    UCHAR iSerialNumber;
    UCHAR bNumConfigurations;
} USB_DEVICE_DESCRIPTOR;

typedef struct USB_CONFIGURATION_DESCRIPTOR
{
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT wTotalLength;
    UCHAR bNumInterfaces;
    UCHAR bConfigurationValue;
    UCHAR iConfiguration;
    UCHAR bmAttributes;
    UCHAR MaxPower;
} USB_CONFIGURATION_DESCRIPTOR;

typedef struct USB_INTERFACE_DESCRIPTOR
{
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bInterfaceNumber;
    UCHAR bAlternateSetting;
    UCHAR bNumEndpoints;
    UCHAR bInterfaceClass;
    UCHAR bInterfaceSubClass;
    UCHAR bInterfaceProtocol;
    UCHAR iInterface;
} USB_INTERFACE_DESCRIPTOR;

typedef struct USB_ENDPOINT_DESCRIPTOR
{
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bEndpointAddress;
    UCHAR bmAttributes;
    USHORT wMaxPacketSize;
    UCHAR bInterval;
} USB_ENDPOINT_DESCRIPTOR;

typedef struct USB_COMMON_DESCRIPTOR
{
    UCHAR bLength;
    UCHAR bDescriptorType;
} USB_COMMON_DESCRIPTOR;
#pragma pack(pop)

typedef void *USBD_PIPE_HANDLE;
typedef void *USBD_CONFIGURATION_HANDLE;
typedef void *USBD_INTERFACE_HANDLE;

#define LK_USB_MAX_PIPES 32

typedef struct USBD_PIPE_INFORMATION
{
    USHORT MaximumPacketSize;
    UCHAR EndpointAddress;
    UCHAR Interval;
    USBD_PIPE_TYPE PipeType;
    USBD_PIPE_HANDLE PipeHandle;
    ULONG MaximumTransferSize;
    ULONG PipeFlags;
} USBD_PIPE_INFORMATION;

/* One interface of a select-configuration request; room for every pipe an interface may have. */
typedef struct USBD_INTERFACE_INFORMATION
{
    USHORT Length;
    UCHAR InterfaceNumber;
    UCHAR AlternateSetting;
    UCHAR Class;
    UCHAR SubClass;
    UCHAR Protocol;
    UCHAR Reserved;
    USBD_INTERFACE_HANDLE InterfaceHandle;
    ULONG NumberOfPipes;
    USBD_PIPE_INFORMATION Pipes[LK_USB_MAX_PIPES];
} USBD_INTERFACE_INFORMATION;

typedef struct USBD_INTERFACE_LIST_ENTRY
{
    USB_INTERFACE_DESCRIPTOR *InterfaceDescriptor;
    USBD_INTERFACE_INFORMATION *Interface;
} USBD_INTERFACE_LIST_ENTRY;

typedef struct URB_HEADER
{
    USHORT Length;
    USHORT Function;
    int32_t Status;
} URB_HEADER;

typedef struct URB
{
    URB_HEADER Hdr;
    union
    {
        struct
        {
            ULONG TransferBufferLength;
            void *TransferBuffer;
            UCHAR Index;
            UCHAR DescriptorType;
            USHORT LanguageId;
        } UrbControlDescriptorRequest;
        struct
        {
            USB_CONFIGURATION_DESCRIPTOR *ConfigurationDescriptor;
            USBD_CONFIGURATION_HANDLE ConfigurationHandle;
            ULONG InterfaceCount;
            USBD_INTERFACE_INFORMATION *Interfaces; /* InterfaceCount records */
        } UrbSelectConfiguration;
        struct
        {
            USBD_PIPE_HANDLE PipeHandle;
        } UrbPipeRequest;
        struct
        {
            USBD_PIPE_HANDLE PipeHandle;
            ULONG TransferFlags;
            ULONG TransferBufferLength;
            void *TransferBuffer;
        } UrbBulkOrInterruptTransfer;
        struct
        {
            ULONG TransferFlags;
            ULONG TransferBufferLength;
            void *TransferBuffer;
            UCHAR RequestTypeReservedBits;
            UCHAR Request;
            USHORT Value;
            USHORT Index;
        } UrbControlVendorClassRequest;
        struct
        {
            USHORT FeatureSelector;
            USHORT Index;
        } UrbControlFeatureRequest;
    } u;
} URB;

/* The next interface descriptor at or after start that matches (-1 matches anything); NULL when
 * none lies wholly inside the configuration's wTotalLength (and the given received length). */
USB_INTERFACE_DESCRIPTOR *USBD_ParseConfigurationDescriptorEx(USB_CONFIGURATION_DESCRIPTOR *config,
    ULONG receivedLength, void *start, LONG interfaceNumber, LONG alternateSetting, LONG interfaceClass,
    LONG interfaceSubClass, LONG interfaceProtocol);
/* The next descriptor of a type at or after start, bounded like the above. */
USB_COMMON_DESCRIPTOR *USBD_ParseDescriptors(void *buffer, ULONG totalLength, void *start, LONG descriptorType);
/* A select-configuration URB for the listed interfaces (ended by a NULL descriptor); fills each
 * entry's Interface with its record in the URB. Free with ExFreePool. */
URB *USBD_CreateConfigurationRequestEx(USB_CONFIGURATION_DESCRIPTOR *config, USBD_INTERFACE_LIST_ENTRY *list);

#define IOCTL_INTERNAL_USB_SUBMIT_IDLE_NOTIFICATION 0x220027

typedef void (*USB_IDLE_CALLBACK)(void *context);

/* The input buffer of the idle notification. */
typedef struct USB_IDLE_CALLBACK_INFO
{
    USB_IDLE_CALLBACK IdleCallback;
    void *IdleContext;
} USB_IDLE_CALLBACK_INFO;

struct DEVICE_CAPABILITIES;

/* ---- the bus device under the driver -------------------------------------------------------------- */

/* A USB function answers each URB: a final status (the layer completes the IRP with it) or
 * STATUS_PENDING after taking the IRP (it completes it later, and must make it cancellable). */
typedef struct LkUsbFunction
{
    void *Context;
    NTSTATUS (*SubmitUrb)(void *context, IRP *irp, URB *urb);
    /* Optional. The idle notification: STATUS_PENDING after taking the IRP (cancellable), or a
     * final status. */
    NTSTATUS (*SubmitIdle)(void *context, IRP *irp, USB_IDLE_CALLBACK_INFO *info);
    /* Optional. A device SET_POWER to a DEVICE_POWER_STATE; without it the bus says yes. */
    NTSTATUS (*SetDevicePower)(void *context, int deviceState);
    /* Optional. Fills the capabilities record; without it the query is not supported. */
    NTSTATUS (*QueryCapabilities)(void *context, struct DEVICE_CAPABILITIES *capabilities);
} LkUsbFunction;

/* The lower device object whose IRP_MJ_INTERNAL_DEVICE_CONTROL takes URBs for the function. */
DEVICE_OBJECT *LkUsbCreateBusDevice(const LkUsbFunction *function);
void LkUsbDeleteBusDevice(DEVICE_OBJECT *device);

#ifdef __cplusplus
}
#endif

#endif
