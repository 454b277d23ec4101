/* A modem SDK for tests of the binding. Built twice: without STUB_COMPLETE it lacks one export
 * the device binds (DV_GetXRSSIInfo); with it, it has them all and DV_GetByteTotals gives scripted
 * totals. Each export counts its calls, and the calls that overlap in time. */
#define STUB_API __attribute__((visibility("default")))

#include <stdatomic.h>
#include <stdint.h>
#include <time.h>

static atomic_int calls;
static atomic_int inside;
static atomic_int overlaps;
static uint64_t totalTx, totalRx;

STUB_API int StubSdkCalls(void) { return calls; }
STUB_API int StubSdkOverlaps(void) { return overlaps; }
STUB_API void StubSdkSetByteTotals(uint64_t tx, uint64_t rx) { totalTx = tx, totalRx = rx; }

STUB_API int DV_SdkAttach(void) { return ++calls, 0; }
STUB_API int DV_SdkDetach(void) { return ++calls, 0; }
STUB_API int DV_OpenDevice(void) { return ++calls, 0; }
STUB_API int DV_CloseDevice(void) { return ++calls, 0; }
STUB_API int DV_StartDevice(void) { return ++calls, 0; }
STUB_API int DV_GetCurrentDevice(void) { return ++calls, 0; }
STUB_API int DV_SetLogPath(void) { return ++calls, 0; }
STUB_API int DV_InitNetWorkService(void) { return ++calls, 0; }
STUB_API int DV_UninitNetWorkService(void) { return ++calls, 0; }
STUB_API int DV_InitDataService(void) { return ++calls, 0; }
STUB_API int DV_UninitDataService(void) { return ++calls, 0; }
STUB_API int DV_GetIMSI(void) { return ++calls, 0; }
STUB_API int DV_GetICCID(void) { return ++calls, 0; }
STUB_API int DV_GetIMEI(void) { return ++calls, 0; }
STUB_API int DV_GetManufacturer(void) { return ++calls, 0; }
STUB_API int DV_GetModelID(void) { return ++calls, 0; }
STUB_API int DV_GetFirmwareRevision(void) { return ++calls, 0; }
STUB_API int DV_ScanNetwork(void) { return ++calls, 0; }
STUB_API int DV_SetNetworkRegistrationMode(void) { return ++calls, 0; }
STUB_API int DV_GetNetworkSelectionMode(void) { return ++calls, 0; }
STUB_API int DV_GetServingNetwork(void) { return ++calls, 0; }
STUB_API int DV_GetHomeNetwork(void) { return ++calls, 0; }
STUB_API int DV_StartDataSession(void) { return ++calls, 0; }
STUB_API int DV_StopDataSession(void) { return ++calls, 0; }
STUB_API int DV_GetAutoconnectState(void) { return ++calls, 0; }
STUB_API int DV_SetAutoconnectState(void) { return ++calls, 0; }
STUB_API int DV_SetDefaultProfile(void) { return ++calls, 0; }
STUB_API int DV_GetSignalStrength(void) { return ++calls, 0; }
STUB_API int DV_GetPINStatus(void) { return ++calls, 0; }
STUB_API int DV_ChangePIN(void) { return ++calls, 0; }
STUB_API int DV_UnblockPIN(void) { return ++calls, 0; }
STUB_API int DV_VerifyPIN(void) { return ++calls, 0; }
STUB_API int DV_SetPINProtection(void) { return ++calls, 0; }
STUB_API int DV_GetIPAddress(void) { return ++calls, 0; }
STUB_API int DV_GetByteTotals(uint64_t *tx, uint64_t *rx)
{
    ++calls;
    if (atomic_fetch_add(&inside, 1) != 0)
        ++overlaps;
    /* A slow device: long enough for callers on other threads to arrive meanwhile. */
    struct timespec pause = {0, 200000};
    nanosleep(&pause, NULL);
    *tx = totalTx;
    *rx = totalRx;
    atomic_fetch_sub(&inside, 1);
    return 0;
}
STUB_API int DV_SetSessionStateCallback(void) { return ++calls, 0; }
STUB_API int DV_SetSessionStateCallbackIpv6(void) { return ++calls, 0; }
STUB_API int DV_GetNetworkPreference(void) { return ++calls, 0; }
STUB_API int DV_SetNetworkPreference(void) { return ++calls, 0; }
STUB_API int DV_InitUssdService(void) { return ++calls, 0; }
STUB_API int DV_UninitUssdService(void) { return ++calls, 0; }
STUB_API int DV_USSDSendResponse(void) { return ++calls, 0; }
STUB_API int DV_USSDCancel(void) { return ++calls, 0; }
STUB_API int DV_SetUSSDEventCallback(void) { return ++calls, 0; }
STUB_API int DV_InitSmsService(void) { return ++calls, 0; }
STUB_API int DV_UninitSmsService(void) { return ++calls, 0; }
STUB_API int DV_DeleteSMS(void) { return ++calls, 0; }
STUB_API int DV_GetSMSIndexList(void) { return ++calls, 0; }
STUB_API int DV_GetSMS_Http(void) { return ++calls, 0; }
STUB_API int DV_ModifySMSStatus(void) { return ++calls, 0; }
STUB_API int DV_SendSMS_Http(void) { return ++calls, 0; }
STUB_API int DV_SetNewSMSCallback(void) { return ++calls, 0; }
STUB_API int DV_SetNewClass0SmsHttpCallback(void) { return ++calls, 0; }
STUB_API int DV_GetSMSConfig(void) { return ++calls, 0; }
STUB_API int DV_SetSMSConfig(void) { return ++calls, 0; }
STUB_API int DV_GetSmsStorability(void) { return ++calls, 0; }
#ifdef STUB_COMPLETE
STUB_API int DV_GetXRSSIInfo(void) { return ++calls, 0; }
#endif
STUB_API int DV_GetSDKVersion(void) { return ++calls, 0; }
STUB_API int DV_GetCregMode(void) { return ++calls, 0; }
STUB_API int DV_GetProductType(void) { return ++calls, 0; }
STUB_API int DV_GetLockStatus(void) { return ++calls, 0; }
STUB_API int DV_SetLockCode(void) { return ++calls, 0; }
STUB_API int DV_GetLockRetriesLeft(void) { return ++calls, 0; }
STUB_API int DV_InitDeviceManager(void) { return ++calls, 0; }
STUB_API int DV_UninitDeviceManager(void) { return ++calls, 0; }
STUB_API int DV_GetDeviceCount(void) { return ++calls, 0; }
STUB_API int DV_GetDeviceName(void) { return ++calls, 0; }
