/* Firmware over the air: check and upgrade states, settings, the state callback
 * of the polling round and the update tool addresses. */
#define _GNU_SOURCE
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

#include "sdk_core.h"
#include "sdk_polling.h"
#include "sdk_readers.h"
#include "sdk_transport.h"
#include "sdk_wfutil.h"

static _Atomic(DV_FotaUpdateStateCallback) g_fota_callback;
static int g_new_version;
static int g_follow_result;

typedef struct name_value
{
    const char *name;
    int32_t value;
} name_value;

/* First name that the text begins with; other when none. */
static int32_t by_prefix(const char *text, const name_value *table, size_t count, int32_t other)
{
    for (size_t i = 0; i < count; ++i)
        if (strncmp(text, table[i].name, strlen(table[i].name)) == 0)
            return table[i].value;
    return other;
}

static const name_value k_check[] = {{"version_no_new_software", 6}, {"version_has_new_critical_software", 7},
    {"version_has_new_optional_software", 8}, {"version_idle", 0}, {"version_start", 1}, {"version_processing", 2},
    {"version_roaming", 3}, {"version_checking_failed", 5}, {"version_checking", 4}};
static const name_value k_upgrade[] = {
    {"downloading", 1}, {"download_failed", 2}, {"low_battery", 3}, {"verify_failed", 4}, {"fota_idle", 0}};
static const name_value k_result[] = {{"success", 0}, {"fail", 1}};
#define COUNT(t) (sizeof t / sizeof t[0])

/* Reads one text key with "cmd=<cmd>"; 1 when present. */
static int read_text(const char *name, const char *cmd, int multi, const char *key, char *buf, size_t n)
{
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return 0;
    int ok = wfu_get(name, cmd, multi, &reply) && sdk_json_text(reply.data, key, buf, n);
    sdk_reply_free(&reply);
    return ok;
}

static int read_check_state(int32_t *state)
{
    char text[64];
    if (!read_text("wf_fota_rr_new_version_state", "new_version_state", 0, "new_version_state", text, sizeof text))
        return 0;
    *state = by_prefix(text, k_check, COUNT(k_check), 0);
    return 1;
}

static int read_upgrade_state(int32_t *state)
{
    char text[64];
    if (!read_text(
            "wf_fota_rr_current_upgrade_state", "current_upgrade_state", 1, "current_upgrade_state", text, sizeof text))
        return 0;
    *state = by_prefix(text, k_upgrade, COUNT(k_upgrade), 0);
    return 1;
}

static int read_update_result(int32_t *result)
{
    char text[64];
    if (!read_text("wf_fota_rr_update_result", "upgrade_result", 0, "upgrade_result", text, sizeof text))
        return 0;
    *result = by_prefix(text, k_result, COUNT(k_result), 2);
    return 1;
}

static DV_RESULT get_state(const char *name, int (*read)(int32_t *), int32_t *out)
{
    dvl_entry(name);
    int32_t v = 0;
    if (!read(&v))
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    if (out)
        *out = v;
    dvl_param(name, " OutParam:state:%d", v);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_GetCheckVersionState(int32_t *pState)
{
    return get_state("DVJ_GetCheckVersionState", read_check_state, pState);
}

DV_API DV_RESULT DV_GetCurrentUpgradeState(int32_t *pState)
{
    return get_state("DVJ_GetCurrentUpgradeState", read_upgrade_state, pState);
}

DV_API DV_RESULT DV_GetUpdateResult(int32_t *pResult)
{
    return get_state("DVJ_GetUpdateResult", read_update_result, pResult);
}

/* Reads several integer keys into outs; 1 when every out is given and every key present. */
static DV_RESULT get_ints(
    const char *name, const char *request, const char *cmd, const char *const *keys, int32_t *const *outs, int count)
{
    dvl_entry(name);
    for (int i = 0; i < count; ++i)
        if (!outs[i])
            SDK_RETURN(name, MSDK_ERROR_FALSE);
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    int32_t values[3] = {0, 0, 0};
    int ok = wfu_get(request, cmd, 0, &reply);
    for (int i = 0; ok && i < count; ++i)
        ok = sdk_json_int(reply.data, keys[i], &values[i]);
    sdk_reply_free(&reply);
    if (!ok)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    for (int i = 0; i < count; ++i) {
        *outs[i] = values[i];
        dvl_param(name, " OutParam:%s:%d", keys[i], values[i]);
    }
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_GetDownloadPackageProgress(int32_t *pTotalSize, int32_t *pDownloadSize)
{
    static const char *const keys[] = {"pack_total_size", "download_size"};
    int32_t *const outs[] = {pTotalSize, pDownloadSize};
    return get_ints("DVJ_GetDownloadPackageProgress", "wf_fota_rr_package_size_info", "pack_size_info", keys, outs, 2);
}

DV_API DV_RESULT DV_GetUpgAutoSetting(int32_t *pUpgMode, int32_t *pUpgIntervalDay, int32_t *pUpgRoamPermission)
{
    static const char *const keys[] = {"UpgMode", "UpgIntervalDay", "UpgRoamPermission"};
    int32_t *const outs[] = {pUpgMode, pUpgIntervalDay, pUpgRoamPermission};
    return get_ints("DVJ_GetUpgAutoSetting", "wf_fota_rr_get_upg_setting", "GetUpgAutoSetting", keys, outs, 3);
}

DV_API DV_RESULT DV_GetCurrentUpdateInfo(char *szFileName, char *szDescription, char *szVersion, int32_t *pFileSize)
{
    static const char name[] = "DVJ_GetCurrentUpdateInfo";
    dvl_entry(name);
    if (!szFileName || !szDescription || !szVersion || !pFileSize)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    struct
    {
        int32_t size;
        char file[255];
        char description[1024];
        char version[257];
    } info;
    memset(&info, 0, sizeof info);
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    int ok = wfu_get("wf_fota_rr_update_info", "update_info", 0, &reply) && sdk_json_int(reply.data, "size", &info.size)
        && sdk_json_text(reply.data, "filesname", info.file, sizeof info.file)
        && sdk_json_text(reply.data, "description", info.description, sizeof info.description)
        && sdk_json_text(reply.data, "version", info.version, sizeof info.version);
    sdk_reply_free(&reply);
    if (!ok)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    memcpy(szFileName, info.file, strlen(info.file) + 1);
    memcpy(szDescription, info.description, strlen(info.description) + 1);
    memcpy(szVersion, info.version, strlen(info.version) + 1);
    *pFileSize = info.size;
    dvl_param(name, " OutParam:szFileName:%s", info.file);
    dvl_param(name, " OutParam:szVersion:%s", info.version);
    dvl_param(name, " OutParam:pFileSize:%d", info.size);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_FotaUpdateOperate(int32_t operate)
{
    static const char name[] = "DVJ_FotaUpdateOperate";
    static const char *const ops[] = {"check", "1", "0", "2"};
    dvl_entry(name);
    dvl_param(name, " InParam:operate:%d", operate);
    if (operate < 0 || operate > 3)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "webformId=IF_UPGRADE&select_op=%s", ops[operate]);
    SDK_RETURN(name, sdk_wf_set("wf_fota_rr_update_operate", &body) == 0 ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
}

DV_API DV_RESULT DV_SetUpgAutoSetting(int32_t UpgMode, int32_t UpgIntervalDay, int32_t UpgRoamPermission)
{
    static const char name[] = "DVJ_SetUpgAutoSetting";
    dvl_entry(name);
    dvl_param(name, " InParam:UpgMode:%d", UpgMode);
    dvl_param(name, " InParam:UpgIntervalDay:%d", UpgIntervalDay);
    dvl_param(name, " InParam:UpgRoamPermission:%d", UpgRoamPermission);
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body,
        "webformId=SetUpgAutoSetting&UpgMode=%d&UpgIntervalDay=%d"
        "&UpgRoamPermission=%d",
        UpgMode, UpgIntervalDay, UpgRoamPermission);
    SDK_RETURN(name, sdk_wf_set("wf_fota_rr_set_upg_setting", &body) == 0 ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
}

DV_API DV_RESULT DV_SetFotaUpdateStateCallback(DV_FotaUpdateStateCallback pCallback)
{
    static const char name[] = "DVJ_SetFotaUpdateStateCallback";
    dvl_entry(name);
    if (sdk_get_state() < SDK_STATE_ATTACHED)
        SDK_RETURN(name, MSDK_ERROR_NOT_ATTACHED);
    dvl_param(name, " InParam:pCallback:%p", (void *)pCallback);
    atomic_store(&g_fota_callback, pCallback);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static int fota_registered(void) { return atomic_load(&g_fota_callback) != NULL; }

/* One round of following the device's upgrade; every sub-step calls back each round. */
static void fota_step(void)
{
    DV_FotaUpdateStateCallback cb = atomic_load(&g_fota_callback);
    if (!cb)
        return;
    int32_t v;
    if (!g_new_version && read_check_state(&v)) {
        if (v == 0)
            cb(0);
        else if (v <= 4)
            cb(1);
        else {
            cb(2);
            if (v == 7 || v == 8)
                g_new_version = 1;
        }
    }
    if (g_new_version && read_upgrade_state(&v)) {
        static const int32_t map[] = {0, 3, 5, 6, 7};
        if (v >= 0 && v <= 4) {
            cb(map[v]);
        } else {
            cb(4);
            g_follow_result = 1;
        }
    }
    if (g_follow_result && read_update_result(&v)) {
        g_new_version = g_follow_result = 0;
        cb(v == 0 ? 8 : 9);
    }
}

/* Value of key in the raw reply: from three characters past the name to the next
 * comma (or brace), without its closing quote; 0 when absent or too long. */
static int raw_address(const char *reply, const char *key, size_t limit, char *out)
{
    out[0] = '\0';
    const char *p = strstr(reply, key);
    if (!p)
        return 0;
    p += strlen(key);
    for (int i = 0; i < 3; ++i)
        if (!*p++)
            return 0;
    const char *end = strchr(p, ',');
    if (!end)
        end = strchr(p, '}');
    if (!end || end == p)
        return 0;
    size_t len = (size_t)(end - p) - 1;
    if (len > limit || len > 1023)
        return 0;
    memcpy(out, p, len);
    out[len] = '\0';
    return 1;
}

DV_API DV_RESULT DV_GetUpdateAddress(
    uint16_t addressSize, char *pWinUpdateAddress, char *pMacUpdateAddress, char *pLinuxUpdateAddress)
{
    if (!sdk_webform())
        return dvl_result("DVS_GetUpdateAddress", MSDK_ERROR_FALSE);
    static const char name[] = "DVJ_GetUpdateAddress";
    dvl_entry(name);
    dvl_param(name, " InParam:addressSize:%d", addressSize);
    char win[1024], mac[1024], lin[1024];
    win[0] = mac[0] = lin[0] = '\0';
    DV_RESULT rc = MSDK_ERROR_FALSE;
    sdk_reply reply;
    if (sdk_reply_init(&reply, 0)) {
        if (wfu_get("wf_net_rr_get_update_url", "UpgradeToolInfo", 0, &reply)) {
            char info[20];
            int found = sdk_json_text(reply.data, "UpgradeToolInfo", info, sizeof info);
            if (!found || (strcmp(info, "none") != 0 && strcmp(info, "failed") != 0)) {
                size_t limit = addressSize ? (size_t)addressSize - 1 : 0;
                raw_address(reply.data, "WinToolUrl", limit, win);
                raw_address(reply.data, "MacToolUrl", limit, mac);
                raw_address(reply.data, "LinuxToolUrl", limit, lin);
                if (found)
                    rc = MSDK_ERROR_SUCCESS;
            }
        }
        sdk_reply_free(&reply);
    }
    if (pWinUpdateAddress)
        sdk_copy_fixed(pWinUpdateAddress, addressSize, win);
    if (pMacUpdateAddress)
        sdk_copy_fixed(pMacUpdateAddress, addressSize, mac);
    if (pLinuxUpdateAddress)
        sdk_copy_fixed(pLinuxUpdateAddress, addressSize, lin);
    dvl_param(name, " OutParam:Win:%s", win);
    dvl_param(name, " OutParam:Mac:%s", mac);
    dvl_param(name, " OutParam:Linux:%s", lin);
    SDK_RETURN(name, rc);
}

__attribute__((constructor)) static void sdk_fota_register(void)
{
    sdk_steps.wf_fota_registered = fota_registered;
    sdk_steps.wf_fota_step = fota_step;
}

void sdk_fota_reset(void)
{
    atomic_store(&g_fota_callback, NULL);
    g_new_version = 0;
    g_follow_result = 0;
}

int32_t sdk_read_fota_state(const char *text, int which)
{
    if (which == 0)
        return by_prefix(text, k_check, COUNT(k_check), 0);
    if (which == 1)
        return by_prefix(text, k_upgrade, COUNT(k_upgrade), 0);
    return by_prefix(text, k_result, COUNT(k_result), 2);
}
