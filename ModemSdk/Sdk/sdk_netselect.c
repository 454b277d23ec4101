/* Network selection: technology preference, band lock, selection mode, network
 * scan and manual or automatic registration. */
#define _GNU_SOURCE
#include "sdk_core.h"
#include "sdk_data.h"
#include "sdk_network.h"
#include "sdk_polling.h"
#include "sdk_readers.h"
#include "sdk_requests.h"
#include "sdk_scan_parse.h"
#include "sdk_transport.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define SCAN_CONTENTS 2048
#define XML_WAIT_STEPS 60
/* Monitor steps after which a manual selection counts as failed. */
#define SELECTION_STEPS 65
/* Monitor steps after which a scan that the device never finishes is given up. */
#define SCAN_STEPS 180

static const char *const k_pref_text[10] = {
    "NETWORK_auto", "GSM_preferred", "WCDMA_preferred", "Only_GSM", "Only_WCDMA", "", "", "", "", "Only_LTE"};

/* webform selection state: flags and outcome are written before the event is set. */
static atomic_int g_scan_done;
static atomic_int g_selection_pending;
static atomic_int g_outcome;
static int g_poll_counter;
static int g_scan_counter;
static pthread_mutex_t g_event_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_event_cond = PTHREAD_COND_INITIALIZER;
static int g_event_set;
static sdk_worker g_monitor;
unsigned sdk_selection_period_ms = 1000;

static void event_set(void)
{
    pthread_mutex_lock(&g_event_lock);
    g_event_set = 1;
    pthread_cond_broadcast(&g_event_cond);
    pthread_mutex_unlock(&g_event_lock);
}

static void event_reset(void)
{
    pthread_mutex_lock(&g_event_lock);
    g_event_set = 0;
    pthread_mutex_unlock(&g_event_lock);
}

/* Waits until the event is set, then resets it. */
static void event_wait(void)
{
    pthread_mutex_lock(&g_event_lock);
    while (!g_event_set)
        pthread_cond_wait(&g_event_cond, &g_event_lock);
    g_event_set = 0;
    pthread_mutex_unlock(&g_event_lock);
}

void sdk_selection_reset(void)
{
    sdk_wf_scan_busy_set(0);
    atomic_store(&g_scan_done, 0);
    atomic_store(&g_selection_pending, 0);
    /* Wakes a scan or selection that waits: it finds the flags clear. */
    event_set();
}

/* ---- webform requests ---- */

/* Get of one key; 1 when the reply is JSON and holds it. */
static int wf_get_one(const char *name, const char *key, char *out, size_t n)
{
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return 0;
    int ok = sdk_wf_get_keys(name, key, &reply) && sdk_json_text(reply.data, key, out, n);
    sdk_reply_free(&reply);
    return ok;
}

static int wf_set_pairs(
    const char *name, const char *command, const char *key1, const char *value1, const char *key2, const char *value2)
{
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "webformId=%s", command);
    if (key1)
        sdk_body_pair(&body, key1, value1);
    if (key2)
        sdk_body_pair(&body, key2, value2);
    return sdk_wf_set(name, &body);
}

/* ---- selection monitor ---- */

static void monitor_step(void)
{
    char text[64];
    if (sdk_wf_scan_busy()) {
        if (wf_get_one("wf_net_rr_get_scan_network_status", "m_netselect_status", text, sizeof text)
            && strcmp(text, "manual_selected") == 0) {
            g_scan_counter = 0;
            atomic_store(&g_scan_done, 1);
            sdk_wf_scan_busy_set(0);
            event_set();
        } else if (++g_scan_counter >= SCAN_STEPS) {
            g_scan_counter = 0;
            sdk_wf_scan_busy_set(0);
            event_set();
        }
        return;
    }
    g_scan_counter = 0;
    if (!atomic_load(&g_selection_pending))
        return;
    ++g_poll_counter;
    int outcome = 0;
    if (wf_get_one("wf_net_rr_set_network_result", "m_netselect_result", text, sizeof text)) {
        if (strcmp(text, "manual_success") == 0)
            outcome = 1;
        else if (strcmp(text, "manual_fail") == 0)
            outcome = 2;
    }
    if (outcome == 0 && g_poll_counter >= SELECTION_STEPS)
        outcome = 2;
    if (outcome) {
        atomic_store(&g_outcome, outcome);
        g_poll_counter = 0;
        atomic_store(&g_selection_pending, 0);
        event_set();
    }
}

static void monitor_body(sdk_worker *w)
{
    while (sdk_network_on()) {
        if (sdk_worker_stopping(w))
            return;
        monitor_step();
        if (sdk_worker_wait(w, sdk_selection_period_ms))
            return;
    }
}

void sdk_selection_start(void)
{
    g_poll_counter = g_scan_counter = 0;
    event_reset();
    sdk_worker_start(&g_monitor, monitor_body);
}

void sdk_selection_stop(void) { sdk_worker_stop(&g_monitor); }

/* ---- the checks every call starts with ---- */

/* The network checks, then a refusal of a missing answer pointer; negative when the call goes on. */
static DV_RESULT answer_checks(const char *name, const void *answer)
{
    DV_RESULT rc = sdk_network_checks(name);
    if (rc >= 0 || answer)
        return rc;
    SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
}

/* The network checks, then the logged value the call was given; negative when the call goes on. */
static DV_RESULT value_checks(const char *name, const char *format, uint32_t value)
{
    DV_RESULT rc = sdk_network_checks(name);
    if (rc < 0)
        dvl_param(name, format, value);
    return rc;
}

/* A scan needs both answer pointers, and a registered modem cannot scan. */
static DV_RESULT scan_checks(const char *name, const void *entries, const void *count)
{
    DV_RESULT rc = sdk_network_checks(name);
    if (rc >= 0)
        return rc;
    if (!entries || !count)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    if (sdk_get_state() == SDK_STATE_ONLINE)
        SDK_RETURN(name, MSDK_ERROR_SIM_NOT_READY);
    return rc;
}

/* ---- band preference ---- */

static DV_RESULT DVJ_GetNetworkBandPreference(uint32_t *pBandMask)
{
    static const char name[] = "DVJ_GetNetworkBandPreference";
    DV_RESULT rc = answer_checks(name, pBandMask);
    if (rc >= 0)
        return rc;
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    char lte[64] = "", wcdma[64] = "";
    int ok = sdk_wf_get_keys("wf_net_rr_get_band", "lte_band_lock,wcdma_band_lock", &reply)
        && sdk_json_text(reply.data, "lte_band_lock", lte, sizeof lte)
        && sdk_json_text(reply.data, "wcdma_band_lock", wcdma, sizeof wcdma);
    sdk_reply_free(&reply);
    if (!ok)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    const char *text = lte[0] ? lte : wcdma;
    *pBandMask = (uint32_t)strtoull(text, NULL, 16);
    dvl_param(name, " OutParam:((void*)pBandMask):%u", *pBandMask);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVJ_SetNetworkBandPreference(uint32_t bandMask)
{
    static const char name[] = "DVJ_SetNetworkBandPreference";
    DV_RESULT rc = value_checks(name, " InParam:bandMask:%u", bandMask);
    if (rc >= 0)
        return rc;
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body,
        "webformId=SET_BEARER_PREFERENCE&BearerPreference=Only_LTE"
        "&lte_band_lock=0x%x&wcdma_band_lock=",
        bandMask);
    SDK_RETURN(name, sdk_wf_set("wf_net_rr_set_band", &body) == 0 ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
}

static DV_RESULT DVS_GetNetworkBandPreference(uint32_t *pBandMask)
{
    static const char name[] = "DVS_GetNetworkBandPreference";
    DV_RESULT rc = answer_checks(name, pBandMask);
    if (rc >= 0)
        return rc;
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVS_SetNetworkBandPreference(uint32_t bandMask)
{
    static const char name[] = "DVS_SetNetworkBandPreference";
    DV_RESULT rc = value_checks(name, " InParam:bandMask:%u", bandMask);
    if (rc >= 0)
        return rc;
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

/* ---- selection mode ---- */

static DV_RESULT DVJ_GetNetworkSelectionMode(uint32_t *pMode)
{
    static const char name[] = "DVJ_GetNetworkSelectionMode";
    DV_RESULT rc = answer_checks(name, pMode);
    if (rc >= 0)
        return rc;
    char text[32] = "";
    int found = wf_get_one("wf_net_rr_get_network_selection_mode", "net_select_mode", text, sizeof text);
    *pMode = strcmp(text, "manual_select") == 0 ? 5 : 0;
    dvl_param(name, " OutParam:((void*)pMode):%u", *pMode);
    SDK_RETURN(name, found ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
}

/* ---- technology preference ---- */

static DV_RESULT wf_set_pref(const char *name, uint32_t pref)
{
    if (pref > 9)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    int rc = wf_set_pairs(
        "wf_net_rr_set_network_mode", "SET_BEARER_PREFERENCE", "BearerPreference", k_pref_text[pref], NULL, NULL);
    SDK_RETURN(name, rc == 0 ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
}

static const char *xml_pref_text(uint32_t pref)
{
    switch (pref) {
    case 1:
        return "GprsPreferred";
    case 3:
        return "GprsOnly";
    case 4:
        return "G3Only";
    default:
        return "G3Preferred";
    }
}

static DV_RESULT xml_set_pref(const char *name, uint32_t pref)
{
    int rc = sdk_rr_device_set_technology(xml_pref_text(pref));
    SDK_RETURN(name, rc == 0 ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
}

static DV_RESULT DVJ_GetNetworkPreference(uint32_t *pTechnologyPref)
{
    static const char name[] = "DVJ_GetNetworkPreference";
    DV_RESULT rc = answer_checks(name, pTechnologyPref);
    if (rc >= 0)
        return rc;
    char text[64];
    if (!wf_get_one("wf_net_rr_get_network_mode", "net_select", text, sizeof text))
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    uint32_t v = 0;
    for (uint32_t i = 0; i < 10; ++i)
        if (strcmp(text, k_pref_text[i]) == 0) {
            v = i;
            break;
        }
    *pTechnologyPref = v;
    dvl_param(name, " OutParam:((void*)pTechnologyPref):%u", v);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVS_GetNetworkPreference(uint32_t *pTechnologyPref)
{
    static const char name[] = "DVS_GetNetworkPreference";
    static const struct
    {
        const char *text;
        uint32_t value;
    } rows[] = {{"GprsPreferred", 1}, {"G3Preferred", 2}, {"GprsOnly", 3}, {"G3Only", 4}};
    DV_RESULT rc = answer_checks(name, pTechnologyPref);
    if (rc >= 0)
        return rc;
    char text[32];
    if (!sdk_rr_device_technology(text, sizeof text))
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    uint32_t v = 0;
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i)
        if (strcmp(text, rows[i].text) == 0)
            v = rows[i].value;
    *pTechnologyPref = v;
    dvl_param(name, " OutParam:((void*)pTechnologyPref):%u", v);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVJ_SetNetworkPreference(uint32_t pref)
{
    static const char name[] = "DVJ_SetNetworkPreference";
    DV_RESULT rc = value_checks(name, " InParam:technologyPref:%u", pref);
    if (rc >= 0)
        return rc;
    return wf_set_pref(name, pref);
}

static DV_RESULT DVS_SetNetworkPreference(uint32_t pref)
{
    static const char name[] = "DVS_SetNetworkPreference";
    DV_RESULT rc = value_checks(name, " InParam:technologyPref:%u", pref);
    if (rc >= 0)
        return rc;
    return xml_set_pref(name, pref);
}

/* ---- scan ---- */

typedef struct network_list
{
    DV_NetworkScanEntry *entries;
    uint32_t capacity;
    uint32_t count;
} network_list;

static uint32_t scan_status(int32_t state)
{
    switch (state) {
    case 5:
        return 2; /* Registered */
    case 1:
        return 3; /* Forbidden */
    case 3:
        return 1; /* no or unrecognised state */
    default:
        return 0;
    }
}

static void read_networks(const xml_node *select, const xml_node *root, void *ctx)
{
    (void)root;
    network_list *list = ctx;
    for (const xml_node *n = select ? xml_child(select, "Network") : NULL; n && list->count < list->capacity;
         n = xml_next_named(n)) {
        RrNetworkInfo info;
        sdk_rr_parse_network(n, &info);
        DV_NetworkScanEntry *e = &list->entries[list->count++];
        memset(e, 0, sizeof *e);
        e->id = info.id;
        SDK_CUT(e->networkCode, info.plmn);
        SDK_CUT(e->shortName, info.short_name);
        SDK_CUT(e->fullName, info.full_name);
        e->accessTechnology = info.network_type == 2 ? 0 : 2;
        e->status = scan_status(info.state);
    }
}

static int xml_network_list(network_list *list)
{
    char doc[SDK_XML_DOC_SIZE];
    list->count = 0;
    if (sdk_xml_build_action(doc, sizeof doc, "Networks", "Select") != 0)
        return SDK_RR_DEVICE_ERROR;
    return sdk_xml_select_request("rr_network_get_list", doc, "Networks", read_networks, list);
}

/* The kept news result is cleared before a request, so that the result of an
 * earlier request is not taken for this one. */
static void clear_news_result(int32_t *slot)
{
    pthread_mutex_lock(&sdk_news_lock);
    *slot = 0;
    pthread_mutex_unlock(&sdk_news_lock);
}

static int32_t news_value(const int32_t *slot)
{
    pthread_mutex_lock(&sdk_news_lock);
    int32_t v = *slot;
    pthread_mutex_unlock(&sdk_news_lock);
    return v;
}

static DV_RESULT DVS_ScanNetwork(DV_NetworkScanEntry *pEntries, uint32_t *pCount)
{
    static const char name[] = "DVS_ScanNetwork";
    DV_RESULT rc = scan_checks(name, pEntries, pCount);
    if (rc >= 0)
        return rc;
    dvl_param(name, " InParam:((void*)pCount):%u", *pCount);
    sdk_xml_scan_busy_set(1);
    network_list list = {pEntries, *pCount, 0};
    char doc[SDK_XML_DOC_SIZE];
    clear_news_result(&sdk_news_cache.search_network_result);
    int ok = sdk_xml_build_action(doc, sizeof doc, "Networks", "SearchAvailableNetworks") == 0
        && sdk_xml_action_request("rr_network_search", doc, "Networks", "SearchAvailableNetworks") == 0;
    if (ok) {
        for (int i = 0; i < XML_WAIT_STEPS; ++i) {
            sdk_sleep_ms(1000);
            if (news_value(&sdk_news_cache.search_network_result) == RR_RESULT_SUCCESS)
                break;
        }
        ok = xml_network_list(&list) == 0;
    }
    *pCount = ok ? list.count : 0;
    sdk_xml_scan_busy_set(0);
    dvl_param(name, " OutParam:((void*)pCount):%u", *pCount);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVJ_ScanNetwork(DV_NetworkScanEntry *pEntries, uint32_t *pCount)
{
    static const char name[] = "DVJ_ScanNetwork";
    DV_RESULT rc = scan_checks(name, pEntries, pCount);
    if (rc >= 0)
        return rc;
    uint32_t capacity = *pCount;
    dvl_param(name, " InParam:((void*)pCount):%u", capacity);
    atomic_store(&g_scan_done, 0);
    event_reset();
    sdk_wf_scan_busy_set(1);
    uint32_t written = 0;
    if (wf_set_pairs("wf_net_rr_scan_network", "SCAN_NETWORK", NULL, NULL, NULL, NULL) == 0) {
        event_wait();
        if (!atomic_load(&g_scan_done) && !sdk_wf_scan_busy()) {
            *pCount = 0;
            SDK_RETURN(name, MSDK_ERROR_FALSE);
        }
        char *contents = malloc(SCAN_CONTENTS);
        if (contents && wf_get_one("wf_net_rr_scan_network_result", "m_netselect_contents", contents, SCAN_CONTENTS)) {
            written = sdk_scan_parse_list(contents, pEntries, capacity);
        }
        free(contents);
    }
    *pCount = written;
    sdk_wf_scan_busy_set(0);
    dvl_param(name, " OutParam:((void*)pCount):%u", written);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

/* ---- registration mode ---- */

static DV_RESULT registration_checks(
    const char *name, uint32_t mode, const char *pCode, uint32_t Status, uint32_t dwAcT)
{
    DV_RESULT rc = sdk_network_checks(name);
    if (rc < 0)
        dvl_param(name, " InParam:mode:%u pCode:%s Status:%u dwAcT:%u", mode, pCode ? pCode : "NULL", Status, dwAcT);
    return rc;
}

static DV_RESULT DVS_SetNetworkRegistrationMode(uint32_t mode, const char *pCode, uint32_t Status, uint32_t dwAcT)
{
    static const char name[] = "DVS_SetNetworkRegistrationMode";
    DV_RESULT rc = registration_checks(name, mode, pCode, Status, dwAcT);
    if (rc >= 0)
        return rc;
    if (mode == 0)
        return xml_set_pref(name, 0);
    int32_t id = -1;
    network_list list = {calloc(50, sizeof(DV_NetworkScanEntry)), 50, 0};
    if (list.entries && pCode && xml_network_list(&list) == 0) {
        for (uint32_t i = 0; i < list.count; ++i) {
            const DV_NetworkScanEntry *e = &list.entries[i];
            if (strncmp(e->networkCode, pCode, 10) == 0 && e->status == Status && e->accessTechnology == dwAcT) {
                id = e->id;
                break;
            }
        }
    }
    free(list.entries);
    char id_text[16];
    snprintf(id_text, sizeof id_text, "%d", id);
    char doc[SDK_XML_DOC_SIZE];
    clear_news_result(&sdk_news_cache.network_update_result);
    if (sdk_xml_build_network_id(doc, sizeof doc, id_text) != 0
        || sdk_xml_action_request("rr_network_set_operator", doc, "CurrentNetwork", "Update") != 0)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    for (int i = 0; i < XML_WAIT_STEPS; ++i) {
        sdk_sleep_ms(1000);
        int32_t v = news_value(&sdk_news_cache.network_update_result);
        if (v == RR_RESULT_SUCCESS)
            SDK_RETURN(name, MSDK_ERROR_SUCCESS);
        if (v == RR_RESULT_FAIL)
            SDK_RETURN(name, MSDK_ERROR_FALSE);
    }
    SDK_RETURN(name, MSDK_ERROR_FALSE);
}

static DV_RESULT DVJ_SetNetworkRegistrationMode(uint32_t mode, const char *pCode, uint32_t Status, uint32_t dwAcT)
{
    static const char name[] = "DVJ_SetNetworkRegistrationMode";
    DV_RESULT rc = registration_checks(name, mode, pCode, Status, dwAcT);
    if (rc >= 0)
        return rc;
    if (mode == 0)
        return wf_set_pref(name, 0);
    if (mode != 1 || !pCode)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    char code[16], act[16];
    snprintf(code, sizeof code, "%.15s", pCode);
    snprintf(act, sizeof act, "%u", dwAcT);
    event_reset();
    wf_set_pairs("wf_net_rr_set_network", "SET_NETWORK", "NetworkNumber", code, "Rat", act);
    atomic_store(&g_outcome, 0);
    atomic_store(&g_selection_pending, 1);
    event_wait();
    SDK_RETURN(name, atomic_load(&g_outcome) == 1 ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
}

/* ---- exports ---- */

DV_API DV_RESULT DV_GetNetworkBandPreference(uint32_t *pBandMask)
{
    return SDK_SWITCH(GetNetworkBandPreference, pBandMask);
}

DV_API DV_RESULT DV_SetNetworkBandPreference(uint32_t bandMask)
{
    return SDK_SWITCH(SetNetworkBandPreference, bandMask);
}

DV_API DV_RESULT DV_GetNetworkSelectionMode(uint32_t *pMode)
{
    if (!sdk_webform())
        return dvl_result("DVS_GetNetworkSelectionMode", MSDK_ERROR_NOT_SUPPORTED);
    return DVJ_GetNetworkSelectionMode(pMode);
}

DV_API DV_RESULT DV_GetNetworkPreference(uint32_t *pTechnologyPref)
{
    return SDK_SWITCH(GetNetworkPreference, pTechnologyPref);
}

DV_API DV_RESULT DV_SetNetworkPreference(uint32_t technologyPref)
{
    return SDK_SWITCH(SetNetworkPreference, technologyPref);
}

DV_API DV_RESULT DV_ScanNetwork(DV_NetworkScanEntry *pEntries, uint32_t *pCount)
{
    return SDK_SWITCH(ScanNetwork, pEntries, pCount);
}

DV_API DV_RESULT DV_SetNetworkRegistrationMode(uint32_t mode, const char *pCode, uint32_t Status, uint32_t dwAcT)
{
    return SDK_SWITCH(SetNetworkRegistrationMode, mode, pCode, Status, dwAcT);
}

void sdk_netselect_reset(void)
{
    sdk_worker_stop(&g_monitor);
    atomic_store(&g_scan_done, 0);
    atomic_store(&g_selection_pending, 0);
    atomic_store(&g_outcome, 0);
    g_poll_counter = 0;
    g_scan_counter = 0;
    pthread_mutex_lock(&g_event_lock);
    g_event_set = 0;
    pthread_mutex_unlock(&g_event_lock);
}

uint32_t sdk_read_network_list(const xml_node *select, DV_NetworkScanEntry *entries, uint32_t capacity)
{
    network_list list = {entries, capacity, 0};
    read_networks(select, NULL, &list);
    return list.count;
}
