/* The power part of the kernel layer (lunetra_power.h). */
#include "lunetra_power.h"

/* Builds device power IRPs, sends them to the top of a device stack and reports their completion
   to the requester. PoRequestPowerIrp stores the requester's callback and context in an extra
   stack location; RequestDone reads them back, frees the IRP and calls the callback. Two atomic
   counters track the failures still to be forced and the requests in flight. */
static volatile LONG g_failRequests;
static volatile LONG g_outstanding;

void LkPoFailRequests(int count) { InterlockedExchange(&g_failRequests, count); }

long LkPoRequestsOutstanding(void) { return __atomic_load_n(&g_outstanding, __ATOMIC_SEQ_CST); }

/* The requester's record lives in the IRP's own extra stack location. */
static NTSTATUS RequestDone(DEVICE_OBJECT *device, IRP *irp, void *context)
{
    (void)device;
    (void)context;
    IO_STACK_LOCATION *own = IoGetCurrentIrpStackLocation(irp);
    PREQUEST_POWER_COMPLETE done = (PREQUEST_POWER_COMPLETE)(uintptr_t)own->Parameters.Others.Argument4;
    POWER_STATE state;
    state.DeviceState = (DEVICE_POWER_STATE)own->Parameters.Power.State;
    /* Everything the callback needs is copied out first, because own and irp are gone after
       IoFreeIrp. */
    IO_STATUS_BLOCK iosb = irp->IoStatus;
    DEVICE_OBJECT *target = own->DeviceObject;
    void *requesterContext = own->Context;
    UCHAR minor = own->MinorFunction;
    own->Context = NULL;
    IoFreeIrp(irp);
    if (done)
        done(target, minor, state, requesterContext, &iosb);
    /* Comes after the callback, so a count of zero means the callbacks have returned too. */
    InterlockedDecrement(&g_outstanding);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

NTSTATUS PoRequestPowerIrp(
    DEVICE_OBJECT *device, UCHAR minor, POWER_STATE state, PREQUEST_POWER_COMPLETE done, void *context, IRP **irpOut)
{
    if (irpOut)
        *irpOut = NULL;
    if (!device || (minor != IRP_MN_SET_POWER && minor != IRP_MN_QUERY_POWER))
        return STATUS_INVALID_PARAMETER;
    LONG fail = __atomic_load_n(&g_failRequests, __ATOMIC_SEQ_CST);
    /* Takes one forced failure by compare-and-swap, so concurrent requests cannot spend the same
       one. After LkPoFailRequests(2), two valid requests fail and the third proceeds. */
    while (fail > 0
        && !__atomic_compare_exchange_n(&g_failRequests, &fail, fail - 1, 0, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST)) { }
    if (fail > 0)
        return STATUS_INSUFFICIENT_RESOURCES;
    DEVICE_OBJECT *top = device;
    while (top->AttachedDevice)
        top = top->AttachedDevice;
    IRP *irp = IoAllocateIrp((char)(top->StackSize + 1), FALSE);
    if (!irp)
        return STATUS_INSUFFICIENT_RESOURCES;
    IoSetNextIrpStackLocation(irp);
    IO_STACK_LOCATION *own = IoGetCurrentIrpStackLocation(irp);
    own->MajorFunction = IRP_MJ_POWER;
    own->MinorFunction = minor;
    own->DeviceObject = device;
    own->Context = context;
    own->Parameters.Others.Argument4 = (void *)(uintptr_t)done; /* clear of the power fields */
    own->Parameters.Power.State = state.DeviceState;
    IO_STACK_LOCATION *next = IoGetNextIrpStackLocation(irp);
    next->MajorFunction = IRP_MJ_POWER;
    next->MinorFunction = minor;
    next->Parameters.Power.Type = DevicePowerState;
    next->Parameters.Power.State = state.DeviceState;
    irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
    IoSetCompletionRoutine(irp, RequestDone, NULL, TRUE, TRUE, TRUE);
    /* The count and irpOut must be set before the call: a driver may complete the IRP inside
       IoCallDriver, and RequestDone then frees it. */
    InterlockedIncrement(&g_outstanding);
    if (irpOut)
        *irpOut = irp;
    IoCallDriver(top, irp);
    return STATUS_PENDING;
}

NTSTATUS PoCallDriver(DEVICE_OBJECT *device, IRP *irp) { return IoCallDriver(device, irp); }

void PoStartNextPowerIrp(IRP *irp) { (void)irp; }
