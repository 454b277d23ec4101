/* Attach, detach, version and the device session of both back-ends. */
#define _GNU_SOURCE
#include "sdk_core.h"
#include "sdk_polling.h"
#include "sdk_transport.h"

#include <string.h>
#include <time.h>

#include "../Common/dv_discovery.h"

char sdk_wf_device_name[SDK_DEVICE_NAME_SIZE];
char sdk_xml_device_name[SDK_DEVICE_NAME_SIZE];
sdk_family_hooks sdk_hooks;

/* ---- attach and detach ---- */

static DV_RESULT attach(const char *name)
{
    dvl_entry(name);
    if (sdk_get_state() > SDK_STATE_DETACHED)
        SDK_RETURN(name, MSDK_ERROR_SDK_ALREADY_ATTACHED);
    sdk_state_event(SDK_EV_ATTACH);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_RESULT DVJ_SdkAttach(void) { return attach("DVJ_SdkAttach"); }
DV_RESULT DVS_SdkAttach(void) { return attach("DVS_SdkAttach"); }

static DV_RESULT detach(const char *name, unsigned settle_ms)
{
    dvl_entry(name);
    int state = sdk_get_state();
    if (state < SDK_STATE_ATTACHED)
        SDK_RETURN(name, MSDK_ERROR_NOT_ATTACHED);
    if (state >= SDK_STATE_OPEN)
        SDK_RETURN(name, MSDK_ERROR_DEVICE_NOT_CLOSED);
    sdk_state_event(SDK_EV_DETACH);
    if (settle_ms)
        sdk_sleep_ms(settle_ms);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_RESULT DVJ_SdkDetach(void) { return detach("DVJ_SdkDetach", 2000); }
DV_RESULT DVS_SdkDetach(void) { return detach("DVS_SdkDetach", 0); }

/* ---- version and current device ---- */

static DV_RESULT copy_out(const char *name, uint8_t size, char *buffer, const char *text)
{
    if (!buffer)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    dvl_param(name, " InParam:stringSize:%d", size);
    sdk_copy_fixed(buffer, size, text);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_RESULT DVJ_GetSDKVersion(uint8_t stringSize, char *buffer)
{
    dvl_entry("DVJ_GetSDKVersion");
    return copy_out("DVJ_GetSDKVersion", stringSize, buffer, SDK_VERSION_WEBFORM);
}

DV_RESULT DVS_GetSDKVersion(uint8_t stringSize, char *buffer)
{
    dvl_entry("DVS_GetSDKVersion");
    return copy_out("DVS_GetSDKVersion", stringSize, buffer, SDK_VERSION_XML);
}

static DV_RESULT current_device(const char *name, uint8_t size, char *buffer, const char *dev)
{
    dvl_entry(name);
    SDK_REQUIRE_STATE(name, SDK_STATE_OPEN);
    return copy_out(name, size, buffer, dev);
}

DV_RESULT DVJ_GetCurrentDevice(uint8_t stringSize, char *buffer)
{
    return current_device("DVJ_GetCurrentDevice", stringSize, buffer, sdk_wf_device_name);
}

DV_RESULT DVS_GetCurrentDevice(uint8_t stringSize, char *buffer)
{
    return current_device("DVS_GetCurrentDevice", stringSize, buffer, sdk_xml_device_name);
}

/* ---- open ---- */

static void set_device_name(char *dst, const char *name)
{
    memset(dst, 0, SDK_DEVICE_NAME_SIZE);
    strncpy(dst, name, SDK_DEVICE_NAME_SIZE - 1);
}

/* Checks both back-ends make first; -1 when they pass, else the result. */
static DV_RESULT open_checks(const char *name, const char *pDevName)
{
    dvl_entry(name);
    SDK_REQUIRE_STATE(name, SDK_STATE_ATTACHED);
    if (!pDevName)
        return dvl_result(name, MSDK_ERROR_INVALID_PARAMETER);
    dvl_param(name, " InParam:pDevName:%s", pDevName);
    return -1;
}

DV_RESULT DVS_OpenDevice(const char *pDevName)
{
    static const char name[] = "DVS_OpenDevice";
    DV_RESULT rc = open_checks(name, pDevName);
    if (rc >= 0)
        return rc;
    if (sdk_get_state() >= SDK_STATE_OPEN)
        SDK_RETURN(name, MSDK_ERROR_DEVICE_OPENED);
    /* A longer name would be cut and no longer name the device. */
    if (strlen(pDevName) >= SDK_DEVICE_NAME_SIZE)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    sdk_news_start();
    set_device_name(sdk_xml_device_name, pDevName);
    sdk_state_event(SDK_EV_OPEN);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_RESULT DVJ_OpenDevice(const char *pDevName)
{
    static const char name[] = "DVJ_OpenDevice";
    DV_RESULT rc = open_checks(name, pDevName);
    if (rc >= 0)
        return rc;
    int32_t count = 0;
    sdk_GetDeviceCount(&count);
    if (count == 0)
        SDK_RETURN(name, MSDK_ERROR_DEVICE_NOT_EXIST);
    char dev[SDK_DEVICE_NAME_SIZE];
    if (sdk_GetDeviceName(dev) != MSDK_ERROR_SUCCESS || strcmp(dev, pDevName) != 0)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    if (sdk_get_state() >= SDK_STATE_OPEN)
        SDK_RETURN(name, MSDK_ERROR_DEVICE_OPENED);
    if (sdk_hooks.wf_network_reset)
        sdk_hooks.wf_network_reset();
    sdk_wf_polling_start();
    set_device_name(sdk_wf_device_name, pDevName);
    sdk_state_event(SDK_EV_OPEN);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

/* ---- close ---- */

DV_RESULT DVS_CloseDevice(void)
{
    static const char name[] = "DVS_CloseDevice";
    dvl_entry(name);
    SDK_REQUIRE_STATE(name, SDK_STATE_OPEN);
    sdk_news_stop();
    sdk_state_event(SDK_EV_CLOSE);
    memset(sdk_xml_device_name, 0, sizeof sdk_xml_device_name);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_RESULT DVJ_CloseDevice(void)
{
    static const char name[] = "DVJ_CloseDevice";
    dvl_line(2, "### _DVJ_WDS_OnCloseDevice enter");
    dvl_entry(name);
    SDK_REQUIRE_STATE(name, SDK_STATE_OPEN);
    if (sdk_hooks.wf_network_reset)
        sdk_hooks.wf_network_reset();
    dvl_line(2, "### _DVJ_WDS_OnCloseDevice Network_Reset");
    if (sdk_hooks.wf_session_closed)
        sdk_hooks.wf_session_closed();
    dvl_line(2, "### _DVJ_WDS_OnCloseDevice WDS_OnCloseDevice");
    if (sdk_wf_polling_running()) {
        sdk_wf_polling_stop();
        dvl_line(2, "### _DVJ_WDS_OnCloseDevice Uninit ok");
    }
    sdk_state_event(SDK_EV_CLOSE);
    memset(sdk_wf_device_name, 0, sizeof sdk_wf_device_name);
    dvl_line(2, "### _DVJ_WDS_OnCloseDevice end");
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

/* ---- start ---- */

static DV_RESULT start_device(const char *name, sdk_power_op power, sdk_pin_status_op pin_status)
{
    dvl_entry(name);
    SDK_REQUIRE_STATE(name, SDK_STATE_OPEN);
    if (!power || !pin_status)
        SDK_RETURN(name, MSDK_ERROR_NOT_SUPPORTED);
    DV_RESULT rc = power(1);
    if (rc != MSDK_ERROR_SUCCESS)
        return rc;
    for (int i = 0; i < 20; ++i) {
        int32_t status = 0, verify = 0, unblock = 0;
        rc = pin_status(1, &status, &verify, &unblock);
        if (rc != MSDK_ERROR_SUCCESS)
            return rc;
        switch (status) {
        case 1:
        case 2:
            SDK_RETURN(name, MSDK_ERROR_SUCCESS);
        case 3:
            SDK_RETURN(name, MSDK_ERROR_SIM_NOT_INSERTED);
        case 4:
            SDK_RETURN(name, MSDK_ERROR_SIM_PIN_REQUIRED);
        case 5:
            SDK_RETURN(name, MSDK_ERROR_SIM_PUK_REQUIRED);
        case 6:
            SDK_RETURN(name, MSDK_ERROR_SIM_FAILURE);
        case 7:
            sdk_sleep_ms(1000);
            break;
        case 8:
            SDK_RETURN(name, MSDK_ERROR_SIM_INVALID);
        default:
            SDK_RETURN(name, MSDK_ERROR_SIM_UNKNOWN);
        }
    }
    SDK_RETURN(name, MSDK_ERROR_FALSE);
}

DV_RESULT DVJ_StartDevice(void)
{
    return start_device("DVJ_StartDevice", sdk_hooks.wf_set_power, sdk_hooks.wf_pin_status);
}

DV_RESULT DVS_StartDevice(void)
{
    return start_device("DVS_StartDevice", sdk_hooks.xml_set_power, sdk_hooks.xml_pin_status);
}

/* ---- internal discovery ---- */

DV_RESULT sdk_GetDeviceCount(int32_t *pDeviceCount) { return dvd_get_device_count("DV_GetDeviceCount", pDeviceCount); }

DV_RESULT sdk_GetDeviceName(char *pDevName)
{
    static const char name[] = "DV_GetDeviceName";
    dvl_entry(name);
    dvl_param(name, " InParam:sDevIndex:%d", 0);
    dvl_param(name, " InParam:NameSize:%d", SDK_DEVICE_NAME_SIZE);
    if (!pDevName)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    if (dvd_last_count() == 0)
        SDK_RETURN(name, MSDK_ERROR_DEVICE_NOT_EXIST);
    dvd_fill_name(pDevName, SDK_DEVICE_NAME_SIZE);
    dvl_param(name, " OutParam:pDevName:%s", pDevName);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

void sdk_session_reset(void)
{
    memset(sdk_wf_device_name, 0, sizeof sdk_wf_device_name);
    memset(sdk_xml_device_name, 0, sizeof sdk_xml_device_name);
}
