/* Power IRPs and the power manager calls a function driver makes, on the kernel layer. A power
 * IRP asked for on a physical device object goes to the top of that device's stack (the chain of
 * AttachedDevice links). */
#ifndef LUNETRA_POWER_H
#define LUNETRA_POWER_H

#include "lunetra_kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef STATUS_NOT_SUPPORTED
#define STATUS_NOT_SUPPORTED ((NTSTATUS)0xC00000BB)
#endif

#define IRP_MN_WAIT_WAKE 0x00
#define IRP_MN_SET_POWER 0x02
#define IRP_MN_QUERY_POWER 0x03
#define IRP_MN_QUERY_CAPABILITIES 0x09

typedef enum POWER_STATE_TYPE
{
    SystemPowerState = 0,
    DevicePowerState = 1
} POWER_STATE_TYPE;

typedef enum SYSTEM_POWER_STATE
{
    PowerSystemUnspecified = 0,
    PowerSystemWorking = 1, /* S0 */
    PowerSystemSleeping1 = 2,
    PowerSystemSleeping2 = 3,
    PowerSystemSleeping3 = 4,
    PowerSystemHibernate = 5,
    PowerSystemShutdown = 6,
    PowerSystemMaximum = 7
} SYSTEM_POWER_STATE;

typedef enum DEVICE_POWER_STATE
{
    PowerDeviceUnspecified = 0,
    PowerDeviceD0 = 1,
    PowerDeviceD1 = 2,
    PowerDeviceD2 = 3,
    PowerDeviceD3 = 4,
    PowerDeviceMaximum = 5
} DEVICE_POWER_STATE;

typedef union POWER_STATE
{
    SYSTEM_POWER_STATE SystemState;
    DEVICE_POWER_STATE DeviceState;
} POWER_STATE;

/* Parameters.Others.Argument1 of IRP_MN_QUERY_CAPABILITIES points at it. */
typedef struct DEVICE_CAPABILITIES
{
    USHORT Size;
    USHORT Version;
    ULONG Flags;
    ULONG Address;
    ULONG UINumber;
    DEVICE_POWER_STATE DeviceState[PowerSystemMaximum];
    SYSTEM_POWER_STATE SystemWake;
    DEVICE_POWER_STATE DeviceWake;
    ULONG D1Latency;
    ULONG D2Latency;
    ULONG D3Latency;
} DEVICE_CAPABILITIES;

typedef void (*PREQUEST_POWER_COMPLETE)(
    DEVICE_OBJECT *device, UCHAR minor, POWER_STATE state, void *context, IO_STATUS_BLOCK *iosb);

/* Builds a power IRP (IRP_MN_SET_POWER or IRP_MN_QUERY_POWER of DevicePowerState) and sends it to
 * the top of device's stack; done runs when it completes, after which the IRP is freed. Returns
 * STATUS_PENDING once sent, or an error when no IRP could be had (done is then not called). */
NTSTATUS PoRequestPowerIrp(
    DEVICE_OBJECT *device, UCHAR minor, POWER_STATE state, PREQUEST_POWER_COMPLETE done, void *context, IRP **irp);
NTSTATUS PoCallDriver(DEVICE_OBJECT *device, IRP *irp);
void PoStartNextPowerIrp(IRP *irp);

/* The layer's own: the next count power IRP requests fail with STATUS_INSUFFICIENT_RESOURCES. */
void LkPoFailRequests(int count);
/* Power IRPs requested and not yet completed. */
long LkPoRequestsOutstanding(void);

#ifdef __cplusplus
}
#endif

#endif
