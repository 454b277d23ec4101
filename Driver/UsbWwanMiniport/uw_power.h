/* Power states and USB selective suspend of the USB function layer. */
#ifndef UW_POWER_H
#define UW_POWER_H

#include "lunetra_power.h"
#include "lunetra_usb.h"

#ifdef __cplusplus
extern "C" {
#endif

struct UwDeviceExtension;

#define UW_BUSY_WRITE 0x1
#define UW_BUSY_DISPATCH 0x2
#define UW_IDLE_SECONDS 5
#define UW_POWER_REQUESTS 4

typedef struct UwPowerRequest
{
    LIST_ENTRY Link;
    LONG DeviceState;
} UwPowerRequest;

typedef struct UwPowerState
{
    DEVICE_CAPABILITIES Capabilities;
    LONG IdleDeviceState;
    volatile LONG SystemAsleep;
    volatile LONG RequestedState;
    volatile LONG Suspended;
    volatile LONG SuspendRequested;
    volatile LONG IdleSuspended;
    LONG SelectiveSuspend;
    LONG IdleSeconds;
    /* guards what follows */
    KSPIN_LOCK Lock;
    LONG BusyBits;
    KTIMER IdleTimer;
    KDPC IdleDpc;
    LONG TimerArmed;
    LONG TimerExpired;
    IRP *IdleIrp;
    USB_IDLE_CALLBACK_INFO *IdleInfo;
    LONG IdleCancellers;      /* threads cancelling the idle request now; it is not freed under them */
    volatile LONG LastSubmit; /* the interrupt thread's last attempt */
    UwPowerRequest Requests[UW_POWER_REQUESTS];
    LIST_ENTRY FreeRequests;
    LIST_ENTRY PendingRequests;
    IRP *IdleFinished; /* completed, waiting for the interrupt thread */
    LONG CompletionsDeferred;
} UwPowerState;

void UwInitializePower(struct UwDeviceExtension *x);
void UwQueryCapabilities(struct UwDeviceExtension *x);
NTSTATUS UwSetPowerState(DEVICE_OBJECT *device, LONG state);
NTSTATUS UwDispatchPower(struct UwDeviceExtension *x, IRP *irp);
/* The power filter in the miniport driver's IRP_MJ_POWER slot. */
NTSTATUS DispatchFilter(DEVICE_OBJECT *device, IRP *irp);
BOOLEAN UwTakeOwnPowerRequest(DEVICE_OBJECT *device, IRP *irp);
BOOLEAN UwCheckActivity(struct UwDeviceExtension *x, IRP *irp, LONG busyBit);
void UwRestartIdleTimer(struct UwDeviceExtension *x, LONG bitsToClear, BOOLEAN onlyIfExpired);
void UwStopIdleTimer(struct UwDeviceExtension *x, LONG bitsToSet, BOOLEAN cancelIdle);
NTSTATUS UwSubmitIdleRequest(struct UwDeviceExtension *x);
/* A remove request waits behind other IRPs: wake a suspended device, or keep it from suspending. */
void UwPowerBeforeRemove(struct UwDeviceExtension *x);
/* The dispatch thread's power events: 5 suspend, 6 resume, 7 resume after reset, 8 wake. */
void UwPowerDispatchEvent(DEVICE_OBJECT *device, int index);
/* The interrupt thread's power events: 8 idle timer expired, 9 callback running, 10 idle request
 * completed, 11 callback done. */
void UwPowerInterruptEvent(struct UwDeviceExtension *x, int index);
/* Processes what idle completions are left (the interrupt thread's end). */
void UwDrainIdleCompletions(struct UwDeviceExtension *x);
void UwFreePower(struct UwDeviceExtension *x);

#ifdef __cplusplus
}
#endif

#endif
