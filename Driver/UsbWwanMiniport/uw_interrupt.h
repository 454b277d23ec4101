/* The interrupt pipe and the control channel of the USB function layer. */
#ifndef UW_INTERRUPT_H
#define UW_INTERRUPT_H

#include "uw_device.h"

#ifdef __cplusplus
extern "C" {
#endif

#define CDC_NETWORK_CONNECTION 0x00
#define CDC_RESPONSE_AVAILABLE 0x01
#define CDC_SERIAL_STATE 0x20
#define CDC_CONNECTION_SPEED_CHANGE 0x2A
#define UW_MAX_RESPONSE 4096

void UwInitializeInterrupt(UwDeviceExtension *x);
void UwFreeInterruptResources(UwDeviceExtension *x);
NTSTATUS UwStartInterruptThread(DEVICE_OBJECT *device);
NTSTATUS UwStopInterruptThread(UwDeviceExtension *x);
void UwPauseInterrupt(UwDeviceExtension *x, BOOLEAN wait);
void UwResumeInterrupt(UwDeviceExtension *x);
void UwSignalResponse(UwDeviceExtension *x, USHORT interfaceNumber);
void UwResetResponseCounter(UwDeviceExtension *x, ULONG interfaceNumber);
/* The shared record of a device key, created on first use; NULL when memory runs out. */
NTSTATUS UwUseSharedRecord(UwDeviceExtension *x, const UCHAR *key, UCHAR length);
void UwFreeSharedRecords(void);
KEVENT *UwResponseEvent(UwDeviceExtension *x);
UCHAR UwCommandInterface(UwDeviceExtension *x);
NTSTATUS UwSendEncapsulatedCommand(DEVICE_OBJECT *device, UCHAR interfaceNumber, IRP *irp);
NTSTATUS UwQueueResponseRead(DEVICE_OBJECT *device, IRP *irp);
NTSTATUS UwGetEncapsulatedResponse(DEVICE_OBJECT *device, UCHAR interfaceNumber);
void UwCancelResponseReads(UwDeviceExtension *x);
/* What the interrupt transfer that just ended brought, in the notification buffer. */
void UwActOnNotification(UwDeviceExtension *x);
/* The dispatch thread's response fetching. */
void UwReadResponses(DEVICE_OBJECT *device);

#ifdef __cplusplus
}
#endif

#endif
