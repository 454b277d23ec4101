/* Device identity, radio power, PIN and PUK, SIM status and network lock. */
#define _GNU_SOURCE
#include "sdk_device.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "sdk_core.h"
#include "sdk_polling.h"
#include "sdk_transport.h"
#include "sdk_wfutil.h"

/* PIN 4 to 8 digits, PUK 8 digits, network unlock code 8 to 16 digits. */
#define PIN_MIN 4
#define PIN_MAX 8
#define PUK_LEN 8
#define NCK_MIN 8
#define NCK_MAX 16

/* ---- webform device information ---- */

typedef struct WfDeviceInfo
{
    char imei[20];
    char web_version[30];
    char wa_inner_version[30];
    char hardware_version[30];
    int32_t MAX_Access_num;
    char SSID1[50];
    int32_t AuthMode;
    char WPAPSK1[20];
    char lan_ipaddr[64];
    char wan_ipaddr[64];
    char ipv6_wan_ipaddr[64];
    char LocalDomain[50];
    char model_name[50];
    char manufacturer[50];
    char modem_highest_net_tech[50];
    char modem_msn[50];
} WfDeviceInfo;

typedef struct WfSimInfo
{
    char hplmn[50];
    char msisdn[50];
    char hmcc[50];
    char hmnc[50];
    char sim_imsi[50];
    char sim_iccid[50];
} WfSimInfo;

static WfDeviceInfo g_wf_device;

typedef struct text_field
{
    const char *key;
    size_t offset;
    size_t size; /* 0: number */
} text_field;

#define DF(k, n)                                                                                                       \
    {                                                                                                                  \
#k, offsetof(WfDeviceInfo, k), n                                                                               \
    }
static const text_field k_device_fields[] = {
    DF(imei, 20),
    DF(web_version, 30),
    DF(wa_inner_version, 30),
    DF(hardware_version, 30),
    DF(modem_highest_net_tech, 50),
    DF(MAX_Access_num, 0),
    DF(SSID1, 50),
    DF(AuthMode, 0),
    DF(WPAPSK1, 20),
    DF(lan_ipaddr, 64),
    DF(wan_ipaddr, 64),
    DF(ipv6_wan_ipaddr, 64),
    DF(LocalDomain, 50),
    DF(model_name, 50),
    DF(manufacturer, 50),
    DF(modem_msn, 50),
};
#undef DF
#define DEVICE_FIELDS (sizeof k_device_fields / sizeof k_device_fields[0])

static int wf_dev_rr_get_device_info(WfDeviceInfo *info)
{
    char keys[400] = "";
    for (size_t i = 0; i < DEVICE_FIELDS; ++i) {
        strcat(keys, i ? "," : "");
        strcat(keys, k_device_fields[i].key);
    }
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return 0;
    int ok = wfu_get("wf_dev_rr_get_device_info", keys, 1, &reply);
    for (size_t i = 0; ok && i < DEVICE_FIELDS; ++i) {
        const text_field *f = &k_device_fields[i];
        char *field = (char *)info + f->offset;
        if (f->size) {
            ok = sdk_json_text(reply.data, f->key, field, f->size);
        } else if (strcmp(f->key, "AuthMode") == 0) {
            char text[50];
            ok = sdk_json_text(reply.data, f->key, text, sizeof text);
            if (ok)
                *(int32_t *)(void *)field = strncmp(text, "WPAPSKWPA2PSK", 13) == 0 ? 1 : 2;
        } else {
            ok = sdk_json_int(reply.data, f->key, (int32_t *)(void *)field);
        }
    }
    sdk_reply_free(&reply);
    return ok;
}

static int wf_dev_rr_get_sim_info(WfSimInfo *info)
{
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return 0;
    int ok = wfu_get("wf_dev_rr_get_sim_info", "hplmn,msisdn,hmcc,hmnc,sim_imsi,sim_iccid", 1, &reply);
    if (ok) {
        /* A raw home network holding the byte 0x06 is kept as the device wrote it. */
        const char *start = strstr(reply.data, "hplmn\":\"");
        const char *end = start ? strstr(start + 8, "\",") : NULL;
        ok = start && end;
        if (ok) {
            start += 8;
            size_t len = (size_t)(end - start);
            if (len > sizeof info->hplmn - 1)
                len = sizeof info->hplmn - 1;
            if (memchr(start, 0x06, len)) {
                memcpy(info->hplmn, start, len);
                info->hplmn[len] = '\0';
            } else {
                ok = sdk_json_text(reply.data, "hplmn", info->hplmn, sizeof info->hplmn);
            }
        }
    }
    ok = ok && sdk_json_text(reply.data, "msisdn", info->msisdn, sizeof info->msisdn)
        && sdk_json_text(reply.data, "hmcc", info->hmcc, sizeof info->hmcc)
        && sdk_json_text(reply.data, "hmnc", info->hmnc, sizeof info->hmnc)
        && sdk_json_text(reply.data, "sim_imsi", info->sim_imsi, sizeof info->sim_imsi)
        && sdk_json_text(reply.data, "sim_iccid", info->sim_iccid, sizeof info->sim_iccid);
    sdk_reply_free(&reply);
    return ok;
}

/* ---- XML device information ---- */

typedef struct RrDeviceInfo
{
    uint8_t roaming_auto;
    uint8_t operator_auto;
    uint8_t radio_enabled;
    char connection_mode[16];
    char language[16];
    char lan_address[64];
    char lan_domain[32];
    char serial[32];
    char sku[32];
    char product_name[32];
    char manufacturer[32];
    char model[32];
    char imei[32];
    char hw_version[32];
    char fw_version[32];
    char api_version[32];
    char radio_technology[32];
} RrDeviceInfo;

static RrDeviceInfo g_rr_device;

static void copy_child(char *dst, size_t n, const xml_node *parent, const char *name)
{
    const xml_node *c = xml_child(parent, name);
    if (c)
        snprintf(dst, n, "%s", xml_text(c));
}

static int child_is(const xml_node *parent, const char *name, const char *value)
{
    const xml_node *c = xml_child(parent, name);
    return c && strcmp(xml_text(c), value) == 0;
}

static void read_device(const xml_node *s, const xml_node *root, void *ctx)
{
    (void)root;
    RrDeviceInfo *d = ctx;
    if (!s)
        return;
    d->roaming_auto = child_is(s, "RoamingConnectMode", "Auto");
    d->operator_auto = child_is(s, "OperatorSelectionMode", "Auto");
    d->radio_enabled = child_is(s, "Radio", "Enabled");
    copy_child(d->connection_mode, sizeof d->connection_mode, s, "ConnectionMode");
    copy_child(d->language, sizeof d->language, s, "Language");
    copy_child(d->lan_address, sizeof d->lan_address, s, "lanIpAddress");
    copy_child(d->lan_domain, sizeof d->lan_domain, s, "lanDomainName");
    copy_child(d->serial, sizeof d->serial, s, "SerialNumber");
    copy_child(d->sku, sizeof d->sku, s, "SKU");
    copy_child(d->product_name, sizeof d->product_name, s, "WebUIProductName");
    copy_child(d->manufacturer, sizeof d->manufacturer, s, "Manufacturer");
    copy_child(d->model, sizeof d->model, s, "Model");
    copy_child(d->imei, sizeof d->imei, s, "Imei");
    copy_child(d->hw_version, sizeof d->hw_version, s, "HwVersion");
    copy_child(d->fw_version, sizeof d->fw_version, s, "FwVersion");
    copy_child(d->api_version, sizeof d->api_version, s, "HttpApiVersion");
    copy_child(d->radio_technology, sizeof d->radio_technology, s, "CurrentRadioAccessTechnology");
}

/* Refreshes the cache; a failed request keeps the last one. */
static int rr_device_refresh(void)
{
    char doc[SDK_XML_DOC_SIZE];
    if (sdk_xml_build_action(doc, sizeof doc, "Device", "Select") != 0)
        return 0;
    RrDeviceInfo info;
    memset(&info, 0, sizeof info);
    if (sdk_xml_select_request("rr_device_get_info", doc, "Device", read_device, &info) != 0)
        return 0;
    g_rr_device = info;
    return 1;
}

static int rr_device_set_radio(int enabled)
{
    char doc[SDK_XML_DOC_SIZE];
    xml_writer w;
    sdk_xml_begin(&w, doc, sizeof doc);
    xml_w_start(&w, "Device");
    xml_w_start(&w, "Request");
    xml_w_start(&w, "Update");
    xml_w_element(&w, "Radio", enabled ? "Enabled" : "Disabled");
    xml_w_end(&w);
    xml_w_end(&w);
    xml_w_end(&w);
    if (sdk_xml_end(&w) != 0)
        return SDK_RR_DEVICE_ERROR;
    return sdk_xml_action_request("rr_device_update", doc, "Device", "Update");
}

/* ---- string getters ---- */

enum id_source
{
    ID_MANUFACTURER,
    ID_PRODUCT,
    ID_SERIAL,
    ID_MODEL,
    ID_FIRMWARE,
    ID_VOICE,
    ID_IMSI,
    ID_IMEI,
    ID_HARDWARE,
    ID_ICCID
};

static int lowest_state(enum id_source s)
{
    return (s == ID_VOICE || s == ID_IMSI || s == ID_ICCID) ? SDK_STATE_SIM_READY : SDK_STATE_OPEN;
}

static DV_RESULT state_code(int lowest)
{
    return lowest == SDK_STATE_SIM_READY ? MSDK_ERROR_SIM_NOT_READY : MSDK_ERROR_DEVICE_NOT_OPENED;
}

/* Checks every string getter makes first; -1 when they pass. */
static DV_RESULT string_checks(const char *name, enum id_source s, uint8_t size, const char *buffer)
{
    dvl_entry(name);
    if (sdk_get_state() < lowest_state(s))
        SDK_RETURN(name, state_code(lowest_state(s)));
    if (!buffer)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    dvl_param(name, s == ID_VOICE ? " InParam:voiceNumberSize:%d" : " InParam:stringSize:%d", size);
    return -1;
}

static DV_RESULT wf_string(const char *name, enum id_source s, uint8_t size, char *buffer)
{
    DV_RESULT rc = string_checks(name, s, size, buffer);
    if (rc >= 0)
        return rc;
    const char *value = NULL;
    WfSimInfo sim;
    memset(&sim, 0, sizeof sim);
    if (s == ID_VOICE || s == ID_IMSI || s == ID_ICCID) {
        if (!wf_dev_rr_get_sim_info(&sim))
            SDK_RETURN(name, MSDK_ERROR_FALSE);
        value = s == ID_VOICE ? sim.msisdn : s == ID_IMSI ? sim.sim_imsi : sim.sim_iccid;
    } else {
        if (!wf_dev_rr_get_device_info(&g_wf_device))
            SDK_RETURN(name, MSDK_ERROR_FALSE);
        switch (s) {
        case ID_MANUFACTURER:
            value = g_wf_device.manufacturer;
            break;
        case ID_PRODUCT:
            value = g_wf_device.modem_highest_net_tech;
            break;
        case ID_SERIAL:
            value = g_wf_device.modem_msn;
            break;
        case ID_MODEL:
            value = g_wf_device.model_name;
            break;
        case ID_FIRMWARE:
            value = g_wf_device.wa_inner_version;
            break;
        case ID_IMEI:
            value = g_wf_device.imei;
            break;
        default:
            value = g_wf_device.hardware_version;
            break;
        }
    }
    sdk_copy_fixed(buffer, size, value);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT xml_string(const char *name, enum id_source s, uint8_t size, char *buffer)
{
    DV_RESULT rc = string_checks(name, s, size, buffer);
    if (rc >= 0)
        return rc;
    if (s == ID_VOICE) {
        char number[sizeof sdk_news_cache.msisdn + 1];
        pthread_mutex_lock(&sdk_news_lock);
        memcpy(number, sdk_news_cache.msisdn, sizeof sdk_news_cache.msisdn);
        pthread_mutex_unlock(&sdk_news_lock);
        number[sizeof number - 1] = '\0';
        sdk_copy_fixed(buffer, size, number);
        SDK_RETURN(name, MSDK_ERROR_SUCCESS);
    }
    if (s == ID_IMSI || s == ID_ICCID) {
        RrSimStatus st;
        if (rr_sim_get_status(&st) != 0)
            SDK_RETURN(name, MSDK_ERROR_FALSE);
        sdk_copy_fixed(buffer, size, s == ID_IMSI ? st.imsi : st.iccid);
        SDK_RETURN(name, MSDK_ERROR_SUCCESS);
    }
    rr_device_refresh();
    const char *value;
    switch (s) {
    case ID_MANUFACTURER:
        value = g_rr_device.manufacturer;
        break;
    case ID_PRODUCT:
        value = g_rr_device.product_name;
        break;
    case ID_SERIAL:
        value = g_rr_device.serial;
        break;
    case ID_MODEL:
        value = g_rr_device.model;
        break;
    case ID_FIRMWARE:
        value = g_rr_device.fw_version;
        break;
    case ID_IMEI:
        value = g_rr_device.imei;
        break;
    default:
        value = g_rr_device.hw_version;
        break;
    }
    sdk_copy_fixed(buffer, size, value);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

#define STRING_EXPORT(Op, src)                                                                                         \
    static DV_RESULT DVJ_##Op(uint8_t size, char *buffer) { return wf_string("DVJ_" #Op, src, size, buffer); }         \
    static DV_RESULT DVS_##Op(uint8_t size, char *buffer) { return xml_string("DVS_" #Op, src, size, buffer); }        \
    DV_API DV_RESULT DV_##Op(uint8_t size, char *buffer) { return SDK_SWITCH(Op, size, buffer); }

STRING_EXPORT(GetManufacturer, ID_MANUFACTURER)
STRING_EXPORT(GetProductType, ID_PRODUCT)
STRING_EXPORT(GetSerialNumber, ID_SERIAL)
STRING_EXPORT(GetModelID, ID_MODEL)
STRING_EXPORT(GetFirmwareRevision, ID_FIRMWARE)
STRING_EXPORT(GetVoiceNumber, ID_VOICE)
STRING_EXPORT(GetIMSI, ID_IMSI)
STRING_EXPORT(GetIMEI, ID_IMEI)
STRING_EXPORT(GetHardwareRevision, ID_HARDWARE)
STRING_EXPORT(GetICCID, ID_ICCID)

/* ---- power ---- */

static int32_t g_wf_power = 1;

static void power_state_rule(int32_t mode) { sdk_state_event(mode == 1 ? SDK_EV_RADIO_ON : SDK_EV_RADIO_OFF); }

/* Set (out null) or get of the power mode in one back-end. */
static DV_RESULT power(const char *name, int xml, int32_t mode, int32_t *out, int get)
{
    dvl_entry(name);
    if (sdk_get_state() < SDK_STATE_OPEN)
        SDK_RETURN(name, MSDK_ERROR_DEVICE_NOT_OPENED);
    if (get) {
        if (!out)
            SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
        if (xml)
            rr_device_refresh();
        mode = xml ? (g_rr_device.radio_enabled ? 1 : 0) : g_wf_power;
        *out = mode;
    } else {
        dvl_param(name, " InParam:powerMode:%d", mode);
        if (xml && rr_device_set_radio(mode != 0) != 0)
            SDK_RETURN(name, MSDK_ERROR_FALSE);
        if (!xml)
            g_wf_power = mode;
    }
    power_state_rule(mode);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVJ_SetPower(int32_t m) { return power("DVJ_SetPower", 0, m, NULL, 0); }
static DV_RESULT DVS_SetPower(int32_t m) { return power("DVS_SetPower", 1, m, NULL, 0); }
static DV_RESULT DVJ_GetPower(int32_t *p) { return power("DVJ_GetPower", 0, 0, p, 1); }
static DV_RESULT DVS_GetPower(int32_t *p) { return power("DVS_GetPower", 1, 0, p, 1); }

DV_API DV_RESULT DV_SetPower(int32_t powerMode) { return SDK_SWITCH(SetPower, powerMode); }
DV_API DV_RESULT DV_GetPower(int32_t *pPowerMode) { return SDK_SWITCH(GetPower, pPowerMode); }

/* ---- accepted without effect ---- */

static DV_RESULT state_only(const char *name, int lowest, const void *ptr, int check_ptr)
{
    dvl_entry(name);
    if (sdk_get_state() < lowest)
        SDK_RETURN(name, state_code(lowest));
    if (check_ptr && !ptr)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static const char *pick(const char *wf, const char *xml) { return sdk_webform() ? wf : xml; }

DV_API DV_RESULT DV_GetSMSPPDownloadMode(int32_t *piMode)
{
    return state_only(pick("DVJ_GetSMSPPDownloadMode", "DVS_GetSMSPPDownloadMode"), SDK_STATE_SIM_READY, piMode, 1);
}

DV_API DV_RESULT DV_SetSMSPPDownloadMode(int32_t iMode)
{
    (void)iMode;
    return state_only(pick("DVJ_SetSMSPPDownloadMode", "DVS_SetSMSPPDownloadMode"), SDK_STATE_SIM_READY, NULL, 0);
}

DV_API DV_RESULT DV_GetSPNInfo(DV_SpnInfo spnInfo)
{
    (void)spnInfo;
    return state_only(pick("DVJ_GetSPNInfo", "DVS_GetSPNInfo"), SDK_STATE_SIM_READY, NULL, 0);
}

DV_API DV_RESULT DV_SetXRSDL(void) { return state_only(pick("DVJ_SetXRSDL", "DVS_SetXRSDL"), SDK_STATE_OPEN, NULL, 0); }

/* ---- device type and download mode ---- */

DV_API DV_RESULT DV_GetDeviceType(uint32_t *pDeviceType)
{
    static const char *const types[] = {
        "NO_DRIVER_DATA_CARD", "DRIVER_DATA_CARD", "DRIVER_UFI", "NO_DRIVER_UFI", "ONLY_DATA_CARD", "CPE"};
    if (!sdk_webform())
        return dvl_result("DVS_GetDeviceType", MSDK_ERROR_NOT_SUPPORTED);
    static const char name[] = "DVJ_GetDeviceType";
    dvl_entry(name);
    if (!pDeviceType)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        SDK_RETURN(name, MSDK_ERROR_COMM_FAILURE);
    char text[50];
    int found = -1;
    if (wfu_get("wf_dev_rr_get_device_type", "product_type", 1, &reply)
        && sdk_json_text(reply.data, "product_type", text, sizeof text))
        for (int i = 0; i < 6; ++i)
            if (strcmp(text, types[i]) == 0)
                found = i;
    sdk_reply_free(&reply);
    if (found < 0)
        SDK_RETURN(name, MSDK_ERROR_COMM_FAILURE);
    *pDeviceType = (uint32_t)found;
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_SetDeviceDownloadMode(void)
{
    if (!sdk_webform())
        return dvl_result("DVS_SetDeviceDownloadMode", MSDK_ERROR_NOT_SUPPORTED);
    static const char name[] = "DVJ_SetDeviceDownloadMode";
    dvl_entry(name);
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "webformId=SET_DEVICE_MODE&debug_enable=2");
    sdk_wf_set("wf_dev_rr_set_device_download_mode", &body);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

/* ---- SIM status requests ---- */

int wf_dev_rr_get_modem_main_state(int32_t *state)
{
    static const char *const names[] = {
        "modem_init_complete", "modem_waitpin", "modem_waitpuk", "modem_imsi_waitnck", "modem_sim_undetected"};
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return 0;
    char text[64];
    int ok = wfu_get("wf_dev_rr_get_modem_main_state", "modem_main_state", 1, &reply)
        && sdk_json_text(reply.data, "modem_main_state", text, sizeof text);
    sdk_reply_free(&reply);
    if (!ok)
        return 0;
    *state = 6;
    for (int i = 0; i < 5; ++i)
        if (strncmp(text, names[i], strlen(names[i])) == 0) {
            *state = i + 1;
            break;
        }
    return 1;
}

typedef struct pin_counters
{
    int32_t pin_left;
    int32_t pin_status;
    int32_t puk_left;
} pin_counters;

static int wf_dev_rr_get_pin_puk_info(pin_counters *c)
{
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return 0;
    int ok = wfu_get("wf_dev_rr_get_pin_puk_info", "pinnumber,pin_status,puknumber", 1, &reply)
        && sdk_json_int(reply.data, "pinnumber", &c->pin_left) && sdk_json_int(reply.data, "pin_status", &c->pin_status)
        && sdk_json_int(reply.data, "puknumber", &c->puk_left);
    sdk_reply_free(&reply);
    return ok;
}

static int32_t child_int(const xml_node *parent, const char *name)
{
    const xml_node *c = xml_child(parent, name);
    int32_t v = -1;
    if (c)
        wfu_parse_int(xml_text(c), &v);
    return v;
}

static void read_sim_status(const xml_node *s, const xml_node *root, void *ctx)
{
    (void)root;
    RrSimStatus *st = ctx;
    st->sim_state = 5;
    st->pin_state = 2;
    st->pin_left = st->puk_left = st->unlock_left = st->unlock_max = -1;
    if (!s)
        return;
    copy_child(st->imsi, sizeof st->imsi, s, "Imsi");
    copy_child(st->iccid, sizeof st->iccid, s, "Iccid");
    copy_child(st->msisdn, sizeof st->msisdn, s, "MSISDN");
    copy_child(st->home_operator, sizeof st->home_operator, s, "HomeOperatorID");
    static const char *const states[] = {"NoSim", "PinRequired", "PukRequired", "Accessable"};
    for (int i = 0; i < 4; ++i)
        if (child_is(s, "SIMstate", states[i]))
            st->sim_state = i + 1;
    if (child_is(s, "PinOperationalState", "PinEnabled"))
        st->pin_state = 1;
    st->pin_left = child_int(s, "PinRemainingTimes");
    st->puk_left = child_int(s, "PukRemainingTimes");
    st->unlock_left = child_int(s, "UnlockNetworkRemainingTimes");
    st->unlock_max = child_int(s, "UnlockNetworkMaxTimes");
}

int rr_sim_get_status(RrSimStatus *status)
{
    memset(status, 0, sizeof *status);
    char doc[SDK_XML_DOC_SIZE];
    if (sdk_xml_build_action(doc, sizeof doc, "SIM", "Select") != 0)
        return SDK_RR_DEVICE_ERROR;
    return sdk_xml_select_request("rr_sim_get_status", doc, "SIM", read_sim_status, status);
}

/* SIM action with up to two named parameters. */
static int rr_sim_action(
    const char *name, const char *action, const char *n1, const char *v1, const char *n2, const char *v2)
{
    char doc[SDK_XML_DOC_SIZE];
    xml_writer w;
    sdk_xml_begin(&w, doc, sizeof doc);
    xml_w_start(&w, "SIM");
    xml_w_start(&w, "Request");
    xml_w_start(&w, action);
    xml_w_element(&w, n1, v1);
    if (n2)
        xml_w_element(&w, n2, v2);
    xml_w_end(&w);
    xml_w_end(&w);
    xml_w_end(&w);
    int rc = sdk_xml_end(&w) == 0 ? sdk_xml_action_request(name, doc, "SIM", action) : SDK_RR_DEVICE_ERROR;
    explicit_bzero(doc, sizeof doc); /* held a PIN */
    return rc;
}

/* ---- PIN operations ---- */

enum pin_op
{
    OP_PROTECT,
    OP_VERIFY,
    OP_UNBLOCK,
    OP_CHANGE
};

/* Which news result each XML operation waits on. */
static int32_t *news_result(enum pin_op op)
{
    switch (op) {
    case OP_PROTECT:
        return &sdk_news_cache.pin_state_update_result;
    case OP_VERIFY:
        return &sdk_news_cache.pin_enter_result;
    case OP_UNBLOCK:
        return &sdk_news_cache.puk_enter_result;
    default:
        return &sdk_news_cache.pin_update_result;
    }
}

/* Up to 60 readings a second apart: 1 on Success, 0 on Fail or time-out. */
static int xml_wait(enum pin_op op)
{
    for (int i = 0; i < 60; ++i) {
        sdk_sleep_ms(1000);
        pthread_mutex_lock(&sdk_news_lock);
        int32_t v = *news_result(op);
        pthread_mutex_unlock(&sdk_news_lock);
        if (v == RR_RESULT_SUCCESS)
            return 1;
        if (v == RR_RESULT_FAIL)
            return 0;
    }
    return 0;
}

static void pin_state_rule(enum pin_op op, int32_t pin_left)
{
    if ((op == OP_VERIFY || op == OP_UNBLOCK) && pin_left > 0)
        sdk_state_event(SDK_EV_SIM_READY);
    else if (pin_left == 0)
        sdk_state_event(SDK_EV_SIM_BLOCKED);
}

static int wf_pin_request(enum pin_op op, int enable, const char *a, const char *b)
{
    sdk_body body;
    sdk_body_init(&body);
    int rc;
    switch (op) {
    case OP_PROTECT:
        sdk_body_fixed(&body, "webformId=%s", enable ? "ENABLE_PIN" : "DISABLE_PIN");
        sdk_body_pair(&body, "OldPinNumber", a);
        rc = sdk_wf_set(enable ? "wf_dev_rr_enable_pin" : "wf_dev_rr_disable_pin", &body);
        break;
    case OP_CHANGE:
        sdk_body_fixed(&body, "webformId=ENABLE_PIN");
        sdk_body_pair(&body, "OldPinNumber", a);
        sdk_body_pair(&body, "NewPinNumber", b);
        rc = sdk_wf_set("wf_dev_rr_change_pin", &body);
        break;
    case OP_UNBLOCK:
        sdk_body_fixed(&body, "webformId=ENTER_PUK");
        sdk_body_pair(&body, "PUKNumber", a);
        sdk_body_pair(&body, "PinNumber", b);
        rc = sdk_wf_set("wf_dev_rr_enter_puk", &body);
        break;
    default: {
        sdk_body_fixed(&body, "webformId=ENTER_PIN");
        sdk_body_pair(&body, "PinNumber", a);
        sdk_reply reply;
        rc = SDK_RR_TRANSPORT_FAILED;
        if (!body.overflow && sdk_reply_init(&reply, 0)) {
            if (sdk_wf_request_timeout(SDK_WF_SET, body.text, &reply, 20) && sdk_json_valid(reply.data)) {
                sdk_trace("wf_dev_rr_enter_pin", body.text, reply.data);
                rc = sdk_json_result(reply.data);
            }
            sdk_reply_free(&reply);
        }
        break;
    }
    }
    explicit_bzero(&body, sizeof body); /* held a PIN */
    return rc;
}

static int xml_pin_request(enum pin_op op, int enable, const char *a, const char *b)
{
    switch (op) {
    case OP_PROTECT:
        return rr_sim_action("rr_sim_change_pin_ope_state", "ChangePINOperationalState", "State",
            enable == 1 ? "PinEnabled" : "PinDisabled", "PIN", a);
    case OP_VERIFY:
        return rr_sim_action("rr_sim_enter_pin", "EnterPIN", "PIN", a, NULL, NULL);
    case OP_UNBLOCK:
        return rr_sim_action("rr_sim_enter_puk", "EnterPUK", "PUK", a, "PIN", b);
    default:
        return rr_sim_action("rr_sim_change_pin", "ChangePIN", "NewPIN", b, "CurrentPIN", a);
    }
}

/* One PIN operation after its checks: request, counters, state rule, out values. */
static DV_RESULT pin_operation(
    const char *name, enum pin_op op, int enable, const char *a, const char *b, int32_t *pVerify, int32_t *pUnblock)
{
    if (sdk_webform()) {
        int rc = wf_pin_request(op, enable, a, b);
        pin_counters c = {0, 0, 0};
        if (!wf_dev_rr_get_pin_puk_info(&c))
            c.pin_left = c.puk_left = 0;
        if (rc == 0)
            pin_state_rule(op, c.pin_left);
        if (pVerify)
            *pVerify = c.pin_left;
        if (pUnblock)
            *pUnblock = c.puk_left;
        SDK_RETURN(name, rc == 0 ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
    }
    /* A result left from an earlier operation must not answer for this one. */
    pthread_mutex_lock(&sdk_news_lock);
    *news_result(op) = 0;
    pthread_mutex_unlock(&sdk_news_lock);
    if (xml_pin_request(op, enable, a, b) != 0)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    int done = xml_wait(op);
    RrSimStatus st;
    int32_t pin_left = 0, puk_left = 0;
    if (rr_sim_get_status(&st) == 0) {
        pin_left = st.pin_left;
        puk_left = st.puk_left;
    }
    if (!done)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    pin_state_rule(op, pin_left);
    if (pVerify)
        *pVerify = pin_left;
    if (pUnblock)
        *pUnblock = puk_left;
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static const char *op_name(const char *wf, const char *xml) { return sdk_webform() ? wf : xml; }

DV_API DV_RESULT DV_SetPINProtection(const char *sFac, int32_t bEnable, const char *pValue, int32_t classNumber,
    int32_t unused, int32_t *pVerifyRetriesLeft, int32_t *pUnblockRetriesLeft)
{
    (void)classNumber;
    (void)unused;
    const char *name = op_name("DVJ_SetPINProtection", "DVS_SetPINProtection");
    dvl_entry(name);
    if (sdk_get_state() < SDK_STATE_SIM_READY)
        SDK_RETURN(name, MSDK_ERROR_SIM_NOT_READY);
    dvl_param(name, " InParam:sFac:%s", sFac ? sFac : "NULL");
    dvl_param(name, " InParam:bEnable:%d", bEnable);
    dvl_param(name, " InParam:pValue:%s", pValue ? "(given)" : "NULL");
    /* Never send a value that is not a PIN: it could be anything the caller held. */
    if (!wfu_valid_code(pValue, PIN_MIN, PIN_MAX))
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    return pin_operation(name, OP_PROTECT, bEnable != 0 && (sdk_webform() || bEnable == 1), pValue, NULL,
        pVerifyRetriesLeft, pUnblockRetriesLeft);
}

/* Checks and logging of the PIN operations that take one or two codes. */
typedef struct pin_export
{
    const char *wf_name;
    const char *xml_name;
    enum pin_op op;
    int lowest;
    const char *a_label;
    size_t a_min, a_max;
    const char *b_label; /* NULL: one code */
    size_t b_min, b_max;
} pin_export;

static DV_RESULT run_pin_export(
    const pin_export *e, int32_t id, const char *a, const char *b, int32_t *pVerify, int32_t *pUnblock)
{
    const char *name = op_name(e->wf_name, e->xml_name);
    dvl_entry(name);
    if (sdk_get_state() < e->lowest)
        SDK_RETURN(name, e->lowest == SDK_STATE_ONLINE ? MSDK_ERROR_DEVICE_NOT_ONLINE : MSDK_ERROR_SIM_NOT_READY);
    dvl_param(name, " InParam:id:%d", id);
    dvl_param(name, " InParam:%s:%s", e->a_label, a ? "(given)" : "NULL");
    if (e->b_label)
        dvl_param(name, " InParam:%s:%s", e->b_label, b ? "(given)" : "NULL");
    if (!wfu_valid_code(a, e->a_min, e->a_max) || (e->b_label && !wfu_valid_code(b, e->b_min, e->b_max)) || !pVerify
        || !pUnblock)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    return pin_operation(name, e->op, 0, a, b, pVerify, pUnblock);
}

DV_API DV_RESULT DV_VerifyPIN(int32_t id, const char *pValue, int32_t *pVerifyRetriesLeft, int32_t *pUnblockRetriesLeft)
{
    static const pin_export e = {
        "DVJ_VerifyPIN", "DVS_VerifyPIN", OP_VERIFY, SDK_STATE_ONLINE, "pValue", PIN_MIN, PIN_MAX, NULL, 0, 0};
    return run_pin_export(&e, id, pValue, NULL, pVerifyRetriesLeft, pUnblockRetriesLeft);
}

DV_API DV_RESULT DV_UnblockPIN(
    int32_t id, const char *pPUKValue, const char *pNewValue, int32_t *pVerifyRetriesLeft, int32_t *pUnblockRetriesLeft)
{
    static const pin_export e = {"DVJ_UnblockPIN", "DVS_UnblockPIN", OP_UNBLOCK, SDK_STATE_ONLINE, "pPUKValue", PUK_LEN,
        PUK_LEN, "pNewValue", PIN_MIN, PIN_MAX};
    return run_pin_export(&e, id, pPUKValue, pNewValue, pVerifyRetriesLeft, pUnblockRetriesLeft);
}

DV_API DV_RESULT DV_ChangePIN(
    int32_t id, const char *pOldValue, const char *pNewValue, int32_t *pVerifyRetriesLeft, int32_t *pUnblockRetriesLeft)
{
    static const pin_export e = {"DVJ_ChangePIN", "DVS_ChangePIN", OP_CHANGE, SDK_STATE_SIM_READY, "pOldValue", PIN_MIN,
        PIN_MAX, "pNewValue", PIN_MIN, PIN_MAX};
    return run_pin_export(&e, id, pOldValue, pNewValue, pVerifyRetriesLeft, pUnblockRetriesLeft);
}

static DV_RESULT get_pin_status(const char *name, int32_t id, int32_t *pStatus, int32_t *pVerify, int32_t *pUnblock)
{
    dvl_entry(name);
    if (sdk_get_state() < SDK_STATE_ONLINE)
        SDK_RETURN(name, MSDK_ERROR_DEVICE_NOT_ONLINE);
    dvl_param(name, " InParam:id:%d", id);
    if (!pStatus || !pVerify || !pUnblock)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    int32_t status = 0, pin_left = 0, puk_left = 0;
    int read = 0;
    if (sdk_webform()) {
        int32_t main_state = 0;
        pin_counters c = {0, 0, 0};
        if (wf_dev_rr_get_modem_main_state(&main_state) && wf_dev_rr_get_pin_puk_info(&c)) {
            read = 1;
            status = main_state == 3 ? 5
                : main_state == 2    ? 4
                : main_state == 5    ? 3
                : c.pin_status == 0  ? 2
                : main_state == 1    ? 1
                : main_state == 6    ? 7
                                     : 0;
            pin_left = c.pin_left;
            puk_left = c.puk_left;
        }
    } else {
        RrSimStatus st;
        if (rr_sim_get_status(&st) == 0) {
            read = 1;
            status = st.sim_state == 3 ? 5
                : st.sim_state == 2    ? 4
                : st.sim_state == 1    ? 3
                : st.pin_state == 2    ? 2
                : st.sim_state == 4    ? 1
                                       : 0;
            pin_left = st.pin_left;
            puk_left = st.puk_left;
        }
    }
    /* A read that failed is no status at all: callers must not take it for "PUK required". */
    if (!read)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    if (status == 1 || status == 2)
        sdk_state_event(SDK_EV_SIM_READY);
    *pStatus = status;
    *pVerify = pin_left;
    *pUnblock = puk_left;
    dvl_param(name, " OutParam:pStatus:%d", status);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVJ_GetPINStatus(int32_t id, int32_t *s, int32_t *v, int32_t *u)
{
    return get_pin_status("DVJ_GetPINStatus", id, s, v, u);
}

static DV_RESULT DVS_GetPINStatus(int32_t id, int32_t *s, int32_t *v, int32_t *u)
{
    return get_pin_status("DVS_GetPINStatus", id, s, v, u);
}

DV_API DV_RESULT DV_GetPINStatus(
    int32_t id, int32_t *pStatus, int32_t *pVerifyRetriesLeft, int32_t *pUnblockRetriesLeft)
{
    return SDK_SWITCH(GetPINStatus, id, pStatus, pVerifyRetriesLeft, pUnblockRetriesLeft);
}

/* ---- network lock ---- */

DV_API DV_RESULT DV_GetLockStatus(int32_t *pStatus)
{
    const char *name = op_name("DVJ_GetLockStatus", "DVS_GetLockStatus");
    dvl_entry(name);
    if (sdk_get_state() < SDK_STATE_OPEN)
        SDK_RETURN(name, MSDK_ERROR_DEVICE_NOT_OPENED);
    /* The XML API tells no lock state: never a success that read nothing. */
    if (!sdk_webform())
        SDK_RETURN(name, MSDK_ERROR_NOT_SUPPORTED);
    int32_t state;
    if (!pStatus || !wf_dev_rr_get_modem_main_state(&state))
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    *pStatus = state;
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_SetLockCode(const char *strcode)
{
    const char *name = op_name("DVJ_SetLockCode", "DVS_SetLockCode");
    dvl_entry(name);
    if (sdk_get_state() < SDK_STATE_OPEN)
        SDK_RETURN(name, MSDK_ERROR_DEVICE_NOT_OPENED);
    dvl_param(name, " InParam:strcode:%s", strcode ? "(given)" : "NULL");
    /* The XML API has no unlock request: never report an unlock that did not happen. */
    if (!sdk_webform())
        SDK_RETURN(name, MSDK_ERROR_NOT_SUPPORTED);
    if (!wfu_valid_code(strcode, NCK_MIN, NCK_MAX))
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "webformId=UNLOCK_NETWORK");
    sdk_body_pair(&body, "unlock_network_code", strcode);
    int rc = sdk_wf_set("wf_dev_rr_set_unlock_network_code", &body);
    explicit_bzero(&body, sizeof body);
    SDK_RETURN(name, rc == 0 ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
}

DV_API DV_RESULT DV_GetLockRetriesLeft(int32_t *pRetries)
{
    const char *name = op_name("DVJ_GetLockRetriesLeft", "DVS_GetLockRetriesLeft");
    dvl_entry(name);
    if (sdk_get_state() < SDK_STATE_OPEN)
        SDK_RETURN(name, MSDK_ERROR_DEVICE_NOT_OPENED);
    if (sdk_webform()) {
        if (!pRetries)
            SDK_RETURN(name, MSDK_ERROR_FALSE);
        sdk_reply reply;
        if (!sdk_reply_init(&reply, 0))
            SDK_RETURN(name, MSDK_ERROR_FALSE);
        int ok = wfu_get("wf_dev_rr_get_unlock_nck_time", "unlock_nck_time", 0, &reply)
            && sdk_json_int(reply.data, "unlock_nck_time", pRetries);
        sdk_reply_free(&reply);
        SDK_RETURN(name, ok ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
    }
    RrSimStatus st;
    if (rr_sim_get_status(&st) != 0)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    if (pRetries)
        *pRetries = st.unlock_left;
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_GetHardLockStatus(void)
{
    return state_only(op_name("DVJ_GetHardLockStatus", "DVS_GetHardLockStatus"), SDK_STATE_OPEN, NULL, 0);
}

DV_API DV_RESULT DV_SetFacilityLock(const char *strFac, int32_t iMode, const char *strPasswd, int32_t iClass)
{
    const char *name = op_name("DVJ_SetFacilityLock", "DVS_SetFacilityLock");
    dvl_entry(name);
    dvl_param(name, " InParam:strFac:%s", strFac ? strFac : "NULL");
    dvl_param(name, " InParam:iMode:%d", iMode);
    dvl_param(name, " InParam:strPasswd:%s", strPasswd ? "(given)" : "NULL");
    dvl_param(name, " InParam:iClass:%d", iClass);
    if (sdk_get_state() < SDK_STATE_OPEN)
        SDK_RETURN(name, MSDK_ERROR_DEVICE_NOT_OPENED);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

__attribute__((constructor)) static void sdk_device_register(void)
{
    sdk_hooks.wf_set_power = DVJ_SetPower;
    sdk_hooks.xml_set_power = DVS_SetPower;
    sdk_hooks.wf_pin_status = DVJ_GetPINStatus;
    sdk_hooks.xml_pin_status = DVS_GetPINStatus;
}

void sdk_device_reset(void)
{
    memset(&g_wf_device, 0, sizeof g_wf_device);
    memset(&g_rr_device, 0, sizeof g_rr_device);
    g_wf_power = 1;
}
