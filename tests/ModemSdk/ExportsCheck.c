/* Compiled as C: the public headers build as C11 with their size checks, and
 * the two libraries export the DV_ names and nothing of their internals. */
#include <dlfcn.h>
#include <stdio.h>

#include "ModemSdk.h"
#include "ModemSdkDevices.h"

_Static_assert(sizeof(DV_SmsMessage) == 6944, "record size seen by C callers");
_Static_assert(sizeof(DV_PbmContactInput) == 568, "record size seen by C callers");

static int failures;

static void expect(void *lib, const char *name, int present)
{
    int found = dlsym(lib, name) != NULL;
    if (found != present) {
        fprintf(stderr, "%s: %s\n", name, present ? "not exported" : "exported but internal");
        ++failures;
    }
}

int main(int argc, char **argv)
{
    if (argc != 3)
        return 2;
    void *sdk = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    void *dev = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (!sdk || !dev) {
        fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    static const char *const frame[] = {"DV_IsAlreadyRun", "DV_CloseRun", "DV_SdkAttach", "DV_SdkDetach",
        "DV_GetSDKVersion", "DV_OpenDevice", "DV_CloseDevice", "DV_StartDevice", "DV_GetCurrentDevice", "DV_SetLogPath",
        "DV_GetDeviceCapabilities"};
    for (size_t i = 0; i < sizeof frame / sizeof frame[0]; ++i)
        expect(sdk, frame[i], 1);
    static const char *const manager[] = {"DV_InitDeviceManager", "DV_UninitDeviceManager", "DV_OpenDeviceManager",
        "DV_CloseDeviceManager", "DV_DeviceManagerIsOpened", "DV_GetDeviceCount", "DV_GetDeviceName",
        "DV_GetDeviceCount_Modem", "DV_GetDeviceCount_VoUSB", "DV_GetDeviceName_Modem", "DV_GetDeviceName_VoUSB",
        "DV_SetReadDataCallback", "DV_SendData", "DV_ReadDataWaiting", "DV_GetDriverVersion",
        "DV_CheckIPRouterConflict"};
    for (size_t i = 0; i < sizeof manager / sizeof manager[0]; ++i)
        expect(dev, manager[i], 1);
    /* The SDK's own discovery names would clash with the manager's exports. */
    static const char *const hidden[] = {"DV_GetDeviceCount", "DV_GetDeviceName", "sdk_GetDeviceCount",
        "DVJ_OpenDevice", "dvl_line", "dvc_read_int", "sdk_wf_set", "xml_parse", "dvd_g"};
    for (size_t i = 0; i < sizeof hidden / sizeof hidden[0]; ++i)
        expect(sdk, hidden[i], 0);
    expect(dev, "dvl_line", 0);
    expect(dev, "dvm_conflict", 0);
    return failures ? 1 : 0;
}
