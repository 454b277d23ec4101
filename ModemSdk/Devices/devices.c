/* Exports of the device manager. */
#define _GNU_SOURCE
#include "ModemSdkDevices.h"
#include "devices_internal.h"

#include <stdio.h>
#include <string.h>

#include "../Common/dv_config.h"
#include "../Common/dv_discovery.h"
#include "../Common/dv_log.h"
#include "ModemSdk.h"

const char dvl_output_name[] = "ModemSdkDevices";

static atomic_int g_initialised;
/* Kept apart from g_initialised: opening and closing neither read nor change that flag. */
static atomic_int g_opened;

/* Expands to a whole return statement, so it can stand as the body of an if. The code goes through
   dvl_result, whose value is what the export returns. */
#define RETURN(name, code) return dvl_result((name), (code))

DVM_API DVM_RESULT DV_InitDeviceManager(void)
{
    static const char name[] = "DV_InitDeviceManager";
    dvl_entry(name);
    if (atomic_load(&g_initialised))
        RETURN(name, MSDK_ERROR_INITIALIZED);
    /* Set before the test below, which decides whether a monitor thread exists at all; without the
       setting the mode is 0 and no thread is started. */
    dvd_set_server_mode(dvc_read_int("FEATURE", "UseRNDISServer", 0));
    dvl_line(2, "$$$$%s  DV_InitDeviceManager ", DVL_SOURCE);
    if (dvd_server_mode())
        dvm_monitor_start();
    atomic_store(&g_initialised, 1);
    RETURN(name, MSDK_ERROR_SUCCESS);
}

DVM_API DVM_RESULT DV_UninitDeviceManager(void)
{
    static const char name[] = "DV_UninitDeviceManager";
    dvl_entry(name);
    if (!atomic_load(&g_initialised))
        RETURN(name, MSDK_ERROR_NOT_INITIALIZED);
    dvl_line(2, "$$$$%s  DV_UninitDeviceManager ", DVL_SOURCE);
    /* Returns at once when no monitor was started, so the server mode need not be tested here. The
       initialised flag is cleared only after the threads have ended. */
    dvm_monitor_stop();
    dvl_line(2, "$$$$%s  DV_UninitDeviceManager end ", DVL_SOURCE);
    atomic_store(&g_initialised, 0);
    RETURN(name, MSDK_ERROR_SUCCESS);
}

DVM_API DVM_RESULT DV_OpenDeviceManager(void *pParam)
{
    static const char name[] = "DV_OpenDeviceManager";
    dvl_entry(name);
    if (!pParam)
        RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    atomic_store(&g_opened, 1);
    RETURN(name, MSDK_ERROR_SUCCESS);
}

DVM_API DVM_RESULT DV_CloseDeviceManager(void)
{
    static const char name[] = "DV_CloseDeviceManager";
    dvl_entry(name);
    atomic_store(&g_opened, 0);
    RETURN(name, MSDK_ERROR_SUCCESS);
}

DVM_API DVM_RESULT DV_DeviceManagerIsOpened(uint8_t *pbIsOpened)
{
    static const char name[] = "DV_DeviceManagerIsOpened";
    dvl_entry(name);
    dvl_param_ptr(name, " InParam:((void*)pbIsOpened)", pbIsOpened, pbIsOpened ? *pbIsOpened : 0);
    if (!pbIsOpened)
        RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    *pbIsOpened = (uint8_t)atomic_load(&g_opened);
    RETURN(name, MSDK_ERROR_SUCCESS);
}

DVM_API DVM_RESULT DV_GetDeviceCount(int32_t *pDeviceCount)
{
    return dvd_get_device_count("DV_GetDeviceCount", pDeviceCount);
}

DVM_API DVM_RESULT DV_GetDeviceName(int32_t sDevIndex, char *pDevName, int32_t NameSize)
{
    static const char name[] = "DV_GetDeviceName";
    dvl_entry(name);
    dvl_param(name, " InParam:sDevIndex:%d", sDevIndex);
    dvl_param(name, " InParam:NameSize:%d", NameSize);
    if (!pDevName)
        RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    /* Read once into a local, so that both tests below judge the same count. */
    int32_t last_count = dvd_last_count();
    if (last_count == 0)
        RETURN(name, MSDK_ERROR_DEVICE_NOT_EXIST);
    /* The casts let one comparison refuse both ends: an index of -1 becomes 4294967295, which is
       above any count, and an index of 2 fails when the count is 2. */
    if ((uint32_t)sDevIndex >= (uint32_t)last_count)
        RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    /* A negative size would make the fill run away. */
    if (NameSize < 0)
        RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    /* The index only decides whether the call goes ahead; it is not passed on, so it does not
       select the name. */
    dvd_fill_name(pDevName, (size_t)NameSize);
    /* The precision keeps the log from reading more than NameSize bytes, even if the name fills
       the buffer without a NUL. */
    dvl_param(name, " OutParam:pDevName:%.*s", (int)NameSize, pDevName);
    RETURN(name, MSDK_ERROR_SUCCESS);
}

/* Common body of the modem and VoUSB counts: both report success with 0 devices, whatever
   discovery has found. */
static DVM_RESULT zero_count(const char *name, int32_t *pDeviceCount)
{
    dvl_entry(name);
    dvl_param_ptr(name, " InParam:((void*)pDeviceCount)", pDeviceCount, pDeviceCount ? *pDeviceCount : 0);
    if (!pDeviceCount)
        RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    *pDeviceCount = 0;
    RETURN(name, MSDK_ERROR_SUCCESS);
}

DVM_API DVM_RESULT DV_GetDeviceCount_Modem(int32_t *pDeviceCount)
{
    return zero_count("DV_GetDeviceCount_Modem", pDeviceCount);
}

DVM_API DVM_RESULT DV_GetDeviceCount_VoUSB(int32_t *pDeviceCount)
{
    return zero_count("DV_GetDeviceCount_VoUSB", pDeviceCount);
}

/* Common body of three exports. A null buffer is an invalid parameter, anything else is not
   supported, and the buffer is left as it was. */
static DVM_RESULT no_name(const char *name, int32_t sDevIndex, char *pDevName, int32_t NameSize)
{
    dvl_entry(name);
    dvl_param(name, " InParam:sDevIndex:%d", sDevIndex);
    dvl_param(name, " InParam:NameSize:%d", NameSize);
    if (!pDevName)
        RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    RETURN(name, MSDK_ERROR_NOT_SUPPORTED);
}

DVM_API DVM_RESULT DV_GetDeviceName_Modem(int32_t sDevIndex, char *pDevName, int32_t NameSize)
{
    return no_name("DV_GetDeviceName_Modem", sDevIndex, pDevName, NameSize);
}

DVM_API DVM_RESULT DV_GetDeviceName_VoUSB(int32_t sDevIndex, char *pDevName, int32_t NameSize)
{
    return no_name("DV_GetDeviceName_VoUSB", sDevIndex, pDevName, NameSize);
}

DVM_API DVM_RESULT DV_GetDriverVersion(int32_t sDevIndex, char *pBuffer, int32_t NameSize)
{
    return no_name("DV_GetDriverVersion", sDevIndex, pBuffer, NameSize);
}

DVM_API DVM_RESULT DV_SetReadDataCallback(void *pCallback)
{
    static const char name[] = "DV_SetReadDataCallback";
    (void)pCallback;
    dvl_entry(name);
    RETURN(name, MSDK_ERROR_NOT_SUPPORTED);
}

DVM_API DVM_RESULT DV_SendData(const void *pBuffer, uint32_t BufferLength)
{
    static const char name[] = "DV_SendData";
    dvl_entry(name);
    dvl_param(name, " InParam:BufferLenfth:%d", (int)BufferLength);
    if (!pBuffer)
        RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    RETURN(name, MSDK_ERROR_NOT_SUPPORTED);
}

DVM_API DVM_RESULT DV_ReadDataWaiting(void *pParam)
{
    static const char name[] = "DV_ReadDataWaiting";
    dvl_entry(name);
    if (!pParam)
        RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    RETURN(name, MSDK_ERROR_NOT_SUPPORTED);
}

DVM_API DVM_RESULT DV_CheckIPRouterConflict(uint8_t *pbConflict)
{
    static const char name[] = "DV_CheckIPRouterConflict";
    if (!pbConflict)
        RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    *pbConflict = 0;
    /* In server mode the monitor keeps dvm_conflict up to date, so a load is enough and the call
       does not block on a lookup. Otherwise no thread runs and the adapters are examined now. */
    int conflict = dvd_server_mode() ? atomic_load(&dvm_conflict) : dvm_check_conflict_now();
    if (conflict)
        *pbConflict = 1;
    RETURN(name, MSDK_ERROR_SUCCESS);
}

void dvm_reset_process_state(void)
{
    /* Goes first because it joins the threads, which use the discovery state and the log that are
       reset below. */
    dvm_monitor_reset();
    atomic_store(&g_initialised, 0);
    atomic_store(&g_opened, 0);
    dvd_reset();
    dvl_reset();
}
