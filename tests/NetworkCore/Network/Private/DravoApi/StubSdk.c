/* A modem SDK for tests of the binding. Built twice: without STUB_COMPLETE it lacks one export
 * the device binds (DV_GetXRSSIInfo); with it, it has them all and DV_GetByteTotals gives scripted
 * totals. Each export counts its calls, and the calls that overlap in time. */
#define STUB_API __attribute__((visibility("default")))

#include <stdatomic.h>
#include <stdint.h>
#include <time.h>

/* Bumped on entry by the exports below. The increment on an atomic_int is one indivisible step, so
   calls from several threads are not lost. Nothing here sets it back to zero, so a test that wants
   the calls of one step compares two readings. */
static atomic_int calls;
/* How many threads are between the add and the subtract in DV_GetByteTotals at this moment; back
   to 0 once they have all left. */
static atomic_int inside;
/* Arrivals that found another caller inside. If three threads meet in DV_GetByteTotals, they see
   0, 1 and 2 on entry, so this grows by 2. */
static atomic_int overlaps;
/* Plain variables, unlike the counters: a test sets them before other threads start to read the
   totals. */
static uint64_t totalTx, totalRx;

/* Reading the counter does not count as a call, so a test may ask as often as it likes. */
STUB_API int StubSdkCalls(void) { return calls; }
/* Fed by DV_GetByteTotals alone. Zero after concurrent use of that export means its callers came
   one at a time. */
STUB_API int StubSdkOverlaps(void) { return overlaps; }
STUB_API void StubSdkSetByteTotals(uint64_t tx, uint64_t rx) { totalTx = tx, totalRx = rx; }

/* The pattern of most exports here: a C symbol carries no signature, so looking it up by name
   succeeds although no parameters are declared. Arguments are ignored, out-parameters stay as the
   caller left them, and the result is 0. */
STUB_API int DV_SdkAttach(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_SdkDetach(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_OpenDevice(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_CloseDevice(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_StartDevice(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetCurrentDevice(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_SetLogPath(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_InitNetWorkService(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_UninitNetWorkService(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_InitDataService(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_UninitDataService(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetIMSI(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetICCID(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetIMEI(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetManufacturer(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetModelID(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetFirmwareRevision(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_ScanNetwork(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_SetNetworkRegistrationMode(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetNetworkSelectionMode(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetServingNetwork(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetHomeNetwork(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_StartDataSession(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_StopDataSession(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetAutoconnectState(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_SetAutoconnectState(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_SetDefaultProfile(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetSignalStrength(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetPINStatus(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_ChangePIN(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_UnblockPIN(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_VerifyPIN(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_SetPINProtection(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetIPAddress(void)
{
    ++calls;
    return 0;
}
/* Writes through both pointers without a check, so neither may be null. */
STUB_API int DV_GetByteTotals(uint64_t *tx, uint64_t *rx)
{
    ++calls;
    /* The fetch-add returns the count before this caller, so entering and testing for company are
       one step; 0 means it came in alone. */
    if (atomic_fetch_add(&inside, 1) != 0)
        ++overlaps;
    /* A slow device: long enough for callers on other threads to arrive meanwhile. */
    struct timespec pause = {0, 200000};
    /* 200000 ns is 0.2 ms. The result is ignored, so a signal merely shortens the pause. */
    nanosleep(&pause, NULL);
    *tx = totalTx;
    *rx = totalRx;
    /* Leaves after the totals are copied, so the copying counts as time inside. Without this step
       the count would stay above 0 and later calls would be taken for overlaps. */
    atomic_fetch_sub(&inside, 1);
    return 0;
}
STUB_API int DV_SetSessionStateCallback(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_SetSessionStateCallbackIpv6(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetNetworkPreference(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_SetNetworkPreference(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_InitUssdService(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_UninitUssdService(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_USSDSendResponse(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_USSDCancel(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_SetUSSDEventCallback(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_InitSmsService(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_UninitSmsService(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_DeleteSMS(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetSMSIndexList(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetSMS_Http(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_ModifySMSStatus(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_SendSMS_Http(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_SetNewSMSCallback(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_SetNewClass0SmsHttpCallback(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetSMSConfig(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_SetSMSConfig(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetSmsStorability(void)
{
    ++calls;
    return 0;
}
#ifdef STUB_COMPLETE
/* The one symbol that differs between the two builds: without STUB_COMPLETE a lookup of this name
   finds nothing, while the other exports are still there. */
STUB_API int DV_GetXRSSIInfo(void)
{
    ++calls;
    return 0;
}
#endif
STUB_API int DV_GetSDKVersion(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetCregMode(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetProductType(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetLockStatus(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_SetLockCode(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetLockRetriesLeft(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_InitDeviceManager(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_UninitDeviceManager(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetDeviceCount(void)
{
    ++calls;
    return 0;
}
STUB_API int DV_GetDeviceName(void)
{
    ++calls;
    return 0;
}
