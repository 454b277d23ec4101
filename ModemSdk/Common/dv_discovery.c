#define _GNU_SOURCE
#include "dv_discovery.h"
#include "dv_config.h"
#include "dv_log.h"
#include "dv_net.h"

#include <ctype.h>
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "../Sdk/ModemSdk.h"

dvd_state dvd_g;
static pthread_mutex_t g_lock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;

void dvd_lock(void) { pthread_mutex_lock(&g_lock); }
void dvd_unlock(void) { pthread_mutex_unlock(&g_lock); }

int32_t dvd_last_count(void)
{
    dvd_lock();
    int32_t v = dvd_g.last_count;
    dvd_unlock();
    return v;
}

int dvd_server_mode(void)
{
    dvd_lock();
    int v = dvd_g.server_mode;
    dvd_unlock();
    return v;
}

void dvd_set_server_mode(int mode)
{
    dvd_lock();
    dvd_g.server_mode = (unsigned char)mode;
    dvd_unlock();
}

void dvd_snapshot(dvd_state *out)
{
    dvd_lock();
    *out = dvd_g;
    dvd_unlock();
}

void dvd_reset(void)
{
    dvd_lock();
    memset(&dvd_g, 0, sizeof dvd_g);
    dvd_unlock();
}

static void upper(char *s)
{
    for (; *s; ++s)
        *s = (char)toupper((unsigned char)*s);
}

int dvd_setupapi_lookup(char *buf, size_t n)
{
    dvn_adapter list[DVN_MAX_ADAPTERS];
    int count = dvn_list_adapters(list, DVN_MAX_ADAPTERS);
    for (int i = 0; i < count; ++i) {
        char hwid[260];
        snprintf(hwid, sizeof hwid, "%s", list[i].hardware_id);
        upper(hwid);
        if (!strstr(hwid, "USB\\VID_F9D2"))
            continue;
        char pid[260];
        dvc_profile_string("APP_CONFIG", "RNDISPORT_PID", "PID_1403", pid, sizeof pid);
        if (!*pid || !strstr(hwid, pid))
            continue;
        snprintf(buf, n, "%s", *list[i].friendly_name ? list[i].friendly_name : list[i].description);
        return 1;
    }
    return 0;
}

int dvd_lookup_adapter(void)
{
    char name[sizeof dvd_g.adapter_name];
    if (!dvd_setupapi_lookup(name, sizeof name))
        return 0;
    dvd_lock();
    memcpy(dvd_g.adapter_name, name, sizeof name);
    dvd_unlock();
    return 1;
}

static int gateway_lookup_locked(void);

int dvd_gateway_lookup(void)
{
    dvd_lock();
    int ok = gateway_lookup_locked();
    dvd_unlock();
    return ok;
}

static int gateway_lookup_locked(void)
{
    dvd_g.gateway[0] = '\0';
    if (dvd_g.server_mode)
        dvd_pm_get_ndis_port_name(dvd_g.adapter_name, sizeof dvd_g.adapter_name);
    if (!dvd_g.adapter_name[0])
        return 0;
    dvn_adapter list[DVN_MAX_ADAPTERS];
    int count = dvn_list_adapters(list, DVN_MAX_ADAPTERS);
    for (int i = 0; i < count; ++i) {
        dvl_line(2, "$$$$%s %s", DVL_SOURCE, list[i].description);
        if (!strstr(list[i].description, dvd_g.adapter_name) && !strstr(list[i].friendly_name, dvd_g.adapter_name))
            continue;
        dvl_line(2, "$$$$%s %s", DVL_SOURCE, list[i].gateway);
        if (list[i].gateway[0] && strcmp(list[i].gateway, "0.0.0.0") != 0) {
            snprintf(dvd_g.gateway, sizeof dvd_g.gateway, "%s", list[i].gateway);
            dvd_g.gateway_ready = 1;
            return 1;
        }
    }
    return 0;
}

/* Reads the first device's instance path of the server key; 0 when missing. */
static int server_first_instance(const char *caller, char *instance, size_t n, uint32_t *count)
{
    char key[255 + 8];
    if (!dvc_read_string(DV_CONFIG_FILE, "DEV_SECTION", "RNDIS_SERVER", key, 255)) {
        if (strcmp(caller, "_PM_GetNidsPortCount") == 0)
            dvl_line(2, "$$$$%s %s %s %d  %d", DVL_SOURCE, caller, "RNDIS_SERVER", errno, 0);
        else
            dvl_line(2, "$$$$%s DVCFG_ReadString failed", DVL_SOURCE);
        return 0;
    }
    strcat(key, "\\Enum");
    *count = 0;
    if (!dvn_registry_dword(key, "Count", count) || *count == 0)
        return 0;
    if (!dvn_registry_string(key, "0", instance, n < 255 ? n : 255))
        return 0;
    char up[260];
    snprintf(up, sizeof up, "%s", instance);
    upper(up);
    if (!strstr(up, "VID_F9D2")) {
        dvl_line(2, "$$$$%s no f9d2", caller);
        return 0;
    }
    return 1;
}

int dvd_pm_get_ndis_port_name(char *buf, size_t n)
{
    char instance[260];
    uint32_t count;
    if (!server_first_instance("_PM_GetNdisPortName", instance, sizeof instance, &count))
        return 0;
    char key[300];
    snprintf(key, sizeof key, "SYSTEM\\CurrentControlSet\\Enum\\%s", instance);
    char name[260] = "";
    if (!dvn_registry_string(key, "FriendlyName", name, sizeof name) || !name[0])
        dvn_registry_string(key, "DeviceDesc", name, sizeof name);
    snprintf(buf, n, "%s", name);
    return 1;
}

int32_t dvd_pm_get_port_count(void)
{
    char instance[260];
    uint32_t count = 0;
    if (!server_first_instance("_PM_GetNidsPortCount", instance, sizeof instance, &count))
        return 0;
    return (int32_t)count;
}

int32_t dvd_get_device_count(const char *name, int32_t *pDeviceCount)
{
    dvl_entry(name);
    dvl_param_ptr(name, " InParam:((void*)pDeviceCount)", pDeviceCount, pDeviceCount ? *pDeviceCount : 0);
    if (!pDeviceCount)
        return dvl_result(name, MSDK_ERROR_INVALID_PARAMETER);
    unsigned char server_mode = (unsigned char)dvc_read_int("FEATURE", "UseRNDISServer", 0);
    int32_t count;
    dvd_lock();
    dvd_g.server_mode = server_mode;
    if (server_mode) {
        count = dvd_pm_get_port_count();
        if (count == 0) {
            dvl_line(2, "$$$$%s _PM_GetNidsPortCount ==0", DVL_SOURCE);
            dvd_g.gateway_ready = 0;
        } else if (!dvd_g.gateway_ready && !gateway_lookup_locked()) {
            dvl_line(2, "$$$$%s DV_GetDeviceCount gateway is not ready", DVL_SOURCE);
            count = 0;
        }
    } else {
        count = (dvd_setupapi_lookup(dvd_g.adapter_name, sizeof dvd_g.adapter_name) && gateway_lookup_locked()) ? 1 : 0;
    }
    dvd_g.last_count = count;
    dvd_unlock();
    *pDeviceCount = count;
    dvl_param_ptr(name, " OutParam:((void*)pDeviceCount)", pDeviceCount, count);
    return dvl_result(name, MSDK_ERROR_SUCCESS);
}

void dvd_fill_name(char *buf, size_t size)
{
    memset(buf, 0, size);
    size_t len = strlen(DVD_DEVICE_NAME);
    memcpy(buf, DVD_DEVICE_NAME, len < size ? len : size);
}
