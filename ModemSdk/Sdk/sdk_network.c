/* Network service: the serving-network picture of each back-end and its getters. */
#define _GNU_SOURCE
#include "sdk_network.h"
#include "sdk_core.h"
#include "sdk_data.h"
#include "sdk_polling.h"
#include "sdk_requests.h"
#include "sdk_transport.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../Common/dv_config.h"

/* XML network cache. */
typedef struct NetWorkInfo
{
    int32_t rat;
    char technology[16];
    int32_t roaming;
    int32_t signal;
    int32_t cs, ps;
    char operator_name[100];
    char network_code[7];
    DV_CregInfo creg;
} NetWorkInfo;

/* webform network cache. */
typedef struct WfNetworkCache
{
    int32_t signal;
    int32_t roaming;
    int32_t rat;
    char technology[40];
    char operator_name[100];
    int32_t mcc, mnc;
    int32_t cs, ps;
    DV_CregInfo creg;
    DV_XrssiInfo xrssi;
    int32_t home_mcc, home_mnc;
    char home_name[50];
} WfNetworkCache;

static atomic_int g_service;
static atomic_int g_xml_scan_busy;
static atomic_int g_wf_scan_busy;
static pthread_mutex_t g_net_lock = PTHREAD_MUTEX_INITIALIZER;
static NetWorkInfo g_xml = {.roaming = 2};
static WfNetworkCache g_wf = {.roaming = 2};
static _Atomic(DV_CregNotifyCallback) g_wf_creg_cb, g_xml_creg_cb;
static sdk_worker g_refresh_worker;
unsigned sdk_network_tick_ms = 100;

int sdk_network_on(void) { return atomic_load(&g_service); }
void sdk_wf_scan_busy_set(int busy) { atomic_store(&g_wf_scan_busy, busy); }
int sdk_wf_scan_busy(void) { return atomic_load(&g_wf_scan_busy); }
void sdk_xml_scan_busy_set(int busy) { atomic_store(&g_xml_scan_busy, busy); }

DV_RESULT sdk_network_checks(const char *name)
{
    dvl_entry(name);
    if (!sdk_network_on())
        return dvl_result(name, MSDK_ERROR_NOT_INITIALIZED);
    SDK_REQUIRE_STATE(name, SDK_STATE_ONLINE);
    return -1;
}

#define COPY(dst, src) SDK_CUT(dst, src)

/* ---- radio technology ---- */

int32_t sdk_wf_rat_code(const char *text, int bearer_table)
{
    static const struct
    {
        const char *token;
        int32_t code;
    } rows[] = {
        {"UNKNOWN", 0},
        {"NO SERVICE", 0},
        {"NO_SERVICE", 0},
        {"LIMITED SERVICE", 1},
        {"LIMITED_SERVICE", 1},
        {"GSM", 5},
        {"LTE", 21},
        {"GPRS", 12},
        {"G", 12},
        {"EDGE", 6},
        {"E", 6},
        {"UMTS", 7},
        {"HSPA+", 18},
        {"4G", 18},
        {"HSPA", 17},
        {"H", 17},
        {"HSUPA+", 16},
        {"HSUPA", 15},
        {"HSDPA+", 14},
        {"HSDPA", 13},
        {"3G", 19},
        {"WCDMA", 19},
        {"2G", 20},
    };
    size_t best = 0;
    int32_t code = 0;
    for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
        /* The bearer table has neither "NO_SERVICE" nor "LTE". */
        if (bearer_table && (strcmp(rows[i].token, "NO_SERVICE") == 0 || strcmp(rows[i].token, "LTE") == 0))
            continue;
        size_t len = strlen(rows[i].token);
        if (len > best && strstr(text, rows[i].token)) {
            best = len;
            code = rows[i].code;
        }
    }
    return code;
}

static int32_t radio_class(const char *t)
{
    if (strstr(t, "GSM") || strstr(t, "GPRS") || strstr(t, "EDGE"))
        return 0;
    if (strstr(t, "HSDPA") || strstr(t, "HSUPA") || strstr(t, "UMTS") || strstr(t, "HSPA") || strstr(t, "DC-SPA+"))
        return 1;
    if (strstr(t, "LTE"))
        return 2;
    return 3;
}

static void xml_rat(const RrNetworkInfo *n, int32_t *rat, char *text, size_t size)
{
    static const struct
    {
        int32_t code;
        const char *text;
    } bearers[] = {
        {0, ""},
        {5, "GSM"},
        {5, "GPRS"},
        {6, "EDGE"},
        {7, "WCDMA"},
        {7, "HSDPA"},
        {7, "HSUPA"},
        {7, "HSPA"},
        {8, "UNKNOW"},
        {7, "HSPA+"},
        {4, "EVDO Rev.0"},
        {3, "EVDO Rev.A"},
        {8, "UNKNOW"},
        {1, "Limited Service"},
    };
    /* Forbidden, Not Allowed and Registering read as limited service. */
    int limited = n->state == 1 || n->state == 2 || n->state == 4;
    int row = limited ? 13 : n->bearer >= 1 && n->bearer <= 13 ? n->bearer : 8;
    *rat = bearers[row].code;
    sdk_cut(text, size, bearers[row].text);
}

/* ---- XML refresh ---- */

static void read_current_network(const xml_node *select, const xml_node *root, void *ctx)
{
    (void)root;
    const xml_node *n = select ? xml_child(select, "Network") : NULL;
    if (n)
        sdk_rr_parse_network(n, ctx);
}

void sdk_xml_network_refresh(void)
{
    char doc[SDK_XML_DOC_SIZE];
    RrNetworkInfo info;
    memset(&info, 0, sizeof info);
    if (sdk_xml_build_action(doc, sizeof doc, "CurrentNetwork", "Select") != 0
        || sdk_xml_select_request("rr_network_get_current", doc, "CurrentNetwork", read_current_network, &info) != 0)
        return;
    int32_t rat;
    char technology[16];
    xml_rat(&info, &rat, technology, sizeof technology);
    sdk_xml_session_from_network(info.state);
    pthread_mutex_lock(&g_net_lock);
    g_xml.roaming = info.roaming ? 0 : 1;
    g_xml.signal = info.signal_strength;
    g_xml.rat = rat;
    COPY(g_xml.technology, technology);
    COPY(g_xml.creg.cell, info.cell_id);
    COPY(g_xml.creg.locationArea, info.lac);
    COPY(g_xml.operator_name, info.short_name);
    COPY(g_xml.network_code, info.plmn);
    int service = !(rat == 0 || rat == 1 || rat == 8);
    g_xml.cs = g_xml.ps = service;
    pthread_mutex_unlock(&g_net_lock);
    sdk_state_event(service ? SDK_EV_SERVICE : SDK_EV_NO_SERVICE);
}

static void refresh_body(sdk_worker *w)
{
    /* The start has just refreshed: the first tick of the worker waits. */
    for (uint32_t tick = 1;; ++tick) {
        dvl_line(2, "NetWorkInfo::RefreshNetWorkInfoThread in");
        if (sdk_worker_stopping(w))
            return;
        if (tick % 20 == 0 && !atomic_load(&g_xml_scan_busy))
            sdk_xml_network_refresh();
        if (sdk_worker_wait(w, sdk_network_tick_ms))
            return;
        dvl_line(2, "NetWorkInfo::RefreshNetWorkInfoThread out");
    }
}

/* ---- webform update step and reset ---- */

static void wf_network_update(const WfPollingInfo *p)
{
    int32_t rat = sdk_wf_rat_code(p->network_type, 0);
    int32_t cls = radio_class(p->network_type);
    int32_t cs = 0, ps = 0;
    if (p->domain_stat != 0) {
        cs = (p->domain_stat & 1) ? 1 : 2;
        ps = (p->domain_stat & 2) ? 1 : 2;
    }
    pthread_mutex_lock(&g_net_lock);
    g_wf.signal = p->wan_csq;
    g_wf.roaming = p->simcard_roam == 0 ? 1 : 0;
    g_wf.rat = rat;
    COPY(g_wf.technology, p->network_type);
    COPY(g_wf.creg.locationArea, p->lac_code);
    COPY(g_wf.creg.cell, p->cell_id);
    g_wf.cs = cs;
    g_wf.ps = ps;
    COPY(g_wf.operator_name, p->network_provider);
    g_wf.mcc = (int32_t)strtol(p->rmcc, NULL, 10);
    g_wf.mnc = (int32_t)strtol(p->rmnc, NULL, 10);
    DV_XrssiInfo *x = &g_wf.xrssi;
    switch (cls) {
    case 0:
        x->rssi = p->rssi;
        break;
    case 1:
        x->rssi = p->rssi;
        x->rscp = p->rscp;
        COPY(x->ecio, p->ecio);
        break;
    case 2:
        x->rssi = p->lte_rssi;
        x->lteRsrq = p->lte_rsrq;
        x->lteRsrp = p->lte_rsrp;
        x->lteSnr = p->lte_snr;
        break;
    default:
        memset(x, 0, sizeof *x);
    }
    x->radioClass = cls;
    pthread_mutex_unlock(&g_net_lock);
    sdk_state_event(p->domain_stat != 0 ? SDK_EV_SERVICE : SDK_EV_NO_SERVICE);
}

static void wf_network_reset(void)
{
    pthread_mutex_lock(&g_net_lock);
    memset(&g_wf, 0, sizeof g_wf);
    g_wf.roaming = 2;
    g_wf.xrssi.radioClass = 3;
    pthread_mutex_unlock(&g_net_lock);
}

/* ---- init and uninit ---- */

static DV_RESULT DVS_InitNetWorkService(void)
{
    static const char name[] = "DVS_InitNetWorkService";
    dvl_entry(name);
    SDK_REQUIRE_STATE(name, SDK_STATE_ONLINE);
    if (sdk_network_on())
        SDK_RETURN(name, MSDK_ERROR_INITIALIZED);
    dvc_read_int("FEATURE", "Readspnalways", 0);
    sdk_xml_network_refresh();
    if (!sdk_worker_start(&g_refresh_worker, refresh_body))
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    dvl_line(2, "NetWorkInfo::NetWorkInfo_CreateThread");
    atomic_store(&g_service, 1);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVS_UninitNetWorkService(void)
{
    static const char name[] = "DVS_UninitNetWorkService";
    dvl_entry(name);
    if (!sdk_network_on())
        SDK_RETURN(name, MSDK_ERROR_NOT_INITIALIZED);
    sdk_worker_stop(&g_refresh_worker);
    atomic_store(&g_service, 0);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVJ_InitNetWorkService(void)
{
    static const char name[] = "DVJ_InitNetWorkService";
    dvl_entry(name);
    SDK_REQUIRE_STATE(name, SDK_STATE_ONLINE);
    if (sdk_network_on())
        SDK_RETURN(name, MSDK_ERROR_INITIALIZED);
    dvc_read_int("FEATURE", "Readspnalways", 0);
    atomic_store(&g_service, 1);
    sdk_selection_reset();
    sdk_selection_start();
    pthread_mutex_lock(&g_net_lock);
    memset(&g_wf.xrssi, 0, sizeof g_wf.xrssi);
    g_wf.xrssi.radioClass = 3;
    pthread_mutex_unlock(&g_net_lock);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVJ_UninitNetWorkService(void)
{
    static const char name[] = "DVJ_UninitNetWorkService";
    dvl_entry(name);
    if (!sdk_network_on())
        SDK_RETURN(name, MSDK_ERROR_NOT_INITIALIZED);
    atomic_store(&g_service, 0);
    sdk_selection_reset();
    sdk_selection_stop();
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

/* ---- getters ---- */

static atomic_int g_icera = -1;

static int icera(void)
{
    atomic_int *cached = &g_icera;
    int v = atomic_load(cached);
    if (v < 0) {
        v = dvc_read_int("FEATURE", "DeviceTypeIsIcera", 0) != 0;
        atomic_store(cached, v);
    }
    return v;
}

/* MCC and MNC of a network code: three digits, then the rest. */
static int split_code(const char *code, uint16_t *mcc, uint16_t *mnc)
{
    if (!code[0])
        return 0;
    char head[4];
    snprintf(head, sizeof head, "%.3s", code);
    *mcc = (uint16_t)strtol(head, NULL, 10);
    *mnc = (uint16_t)(strlen(code) > 3 ? strtol(code + 3, NULL, 10) : 0);
    return 1;
}

static DV_RESULT get_serving(const char *name, int wf, uint32_t *pRegistrationState, uint32_t *pCSDomain,
    uint32_t *pPSDomain, uint32_t *pRAN, uint32_t *pRoaming, uint16_t *pMCC, uint16_t *pMNC, uint8_t nameSize,
    char *pName, uint8_t RplmnSize, char *pRplmnName, uint32_t *pRoamType)
{
    DV_RESULT rc = sdk_network_checks(name);
    if (rc >= 0)
        return rc;
    if (!pRegistrationState || !pCSDomain || !pPSDomain || !pRAN || !pRoaming || !pMCC || !pMNC || !pName
        || (wf && !pRplmnName))
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    pthread_mutex_lock(&g_net_lock);
    int32_t rat = wf ? g_wf.rat : g_xml.rat;
    int busy = atomic_load(wf ? &g_wf_scan_busy : &g_xml_scan_busy);
    uint32_t reg = busy ? 2 : (rat == 0 || rat == 1) ? 0 : rat == 8 ? 4 : 1;
    *pRegistrationState = reg;
    *pCSDomain = (uint32_t)(wf ? g_wf.cs : g_xml.cs);
    *pPSDomain = (uint32_t)(wf ? g_wf.ps : g_xml.ps);
    *pRAN = 2;
    *pRoaming = (uint32_t)(wf ? g_wf.roaming : g_xml.roaming);
    if (pRoamType)
        *pRoamType = 0;
    sdk_copy_fixed(pName, nameSize, wf ? g_wf.technology : g_xml.technology);
    if (pRplmnName)
        sdk_copy_fixed(pRplmnName, RplmnSize, wf ? g_wf.operator_name : g_xml.operator_name);
    if (wf) {
        *pMCC = (uint16_t)g_wf.mcc;
        *pMNC = (uint16_t)g_wf.mnc;
    } else {
        split_code(g_xml.network_code, pMCC, pMNC);
    }
    pthread_mutex_unlock(&g_net_lock);
    if (icera())
        *pCSDomain = *pPSDomain = reg == 1 ? 1 : 0;
    dvl_param(name, " OutParam:RegistrationState:%u CS:%u PS:%u Roaming:%u MCC:%u MNC:%u", reg, *pCSDomain, *pPSDomain,
        *pRoaming, *pMCC, *pMNC);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT get_home(const char *name, int wf, uint16_t *pMCC, uint16_t *pMNC, uint8_t nameSize, char *pName)
{
    DV_RESULT rc = sdk_network_checks(name);
    if (rc >= 0)
        return rc;
    if (!pMCC || !pMNC || !pName)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    if (!wf) {
        pthread_mutex_lock(&g_net_lock);
        split_code(g_xml.network_code, pMCC, pMNC);
        sdk_copy_fixed(pName, nameSize, g_xml.operator_name);
        pthread_mutex_unlock(&g_net_lock);
        SDK_RETURN(name, MSDK_ERROR_SUCCESS);
    }
    pthread_mutex_lock(&g_net_lock);
    int known = g_wf.home_mcc || g_wf.home_mnc || g_wf.home_name[0];
    pthread_mutex_unlock(&g_net_lock);
    if (!known) {
        char mcc[50], mnc[50], plmn[50];
        if (!sdk_wf_sim_home(mcc, mnc, plmn, sizeof mcc))
            SDK_RETURN(name, MSDK_ERROR_SUCCESS);
        plmn[strcspn(plmn, " ")] = '\0';
        pthread_mutex_lock(&g_net_lock);
        g_wf.home_mcc = (int32_t)strtol(mcc, NULL, 10);
        g_wf.home_mnc = (int32_t)strtol(mnc, NULL, 10);
        COPY(g_wf.home_name, plmn);
        pthread_mutex_unlock(&g_net_lock);
    }
    pthread_mutex_lock(&g_net_lock);
    *pMCC = (uint16_t)g_wf.home_mcc;
    *pMNC = (uint16_t)g_wf.home_mnc;
    sdk_copy_fixed(pName, nameSize, g_wf.home_name);
    pthread_mutex_unlock(&g_net_lock);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT get_signal(const char *name, int wf, uint8_t *pSignal, uint8_t *pSecond, uint32_t *pRat)
{
    DV_RESULT rc = sdk_network_checks(name);
    if (rc >= 0)
        return rc;
    if (!pSignal || !pSecond || !pRat)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    pthread_mutex_lock(&g_net_lock);
    *pSignal = (uint8_t)(wf ? g_wf.signal : g_xml.signal);
    *pRat = (uint32_t)(wf ? g_wf.rat : g_xml.rat);
    pthread_mutex_unlock(&g_net_lock);
    *pSecond = 0;
    dvl_param(name, " OutParam:Signal:%u Rat:%u", *pSignal, *pRat);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT get_rf(const char *name, int wf, uint32_t *pRat, uint32_t *pSecond, uint32_t *pThird)
{
    DV_RESULT rc = sdk_network_checks(name);
    if (rc >= 0)
        return rc;
    if (!pRat || !pSecond || !pThird)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    pthread_mutex_lock(&g_net_lock);
    *pRat = (uint32_t)(wf ? g_wf.rat : g_xml.rat);
    pthread_mutex_unlock(&g_net_lock);
    *pSecond = 0;
    *pThird = 1;
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_RESULT DVS_GetRFInfo(uint32_t *pRat, uint32_t *pSecond, uint32_t *pThird)
{
    return get_rf("DVS_GetRFInfo", 0, pRat, pSecond, pThird);
}

int sdk_wf_network_type(char *out, size_t n)
{
    static const char keys[] = "signalbar,wan_csq,network_type,network_provider,ppp_status,"
                               "modem_main_state,rmcc,rmnc,domain_stat,cell_id";
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return 0;
    int ok = sdk_wf_get_keys("wf_net_rr_get_network_base_info", keys, &reply)
        && sdk_json_text(reply.data, "network_type", out, n);
    sdk_reply_free(&reply);
    return ok;
}

static DV_RESULT get_xrssi(const char *name, int wf, DV_XrssiInfo *pInfo)
{
    DV_RESULT rc = sdk_network_checks(name);
    if (rc >= 0)
        return rc;
    if (!wf)
        SDK_RETURN(name, MSDK_ERROR_SUCCESS);
    if (!pInfo)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    pthread_mutex_lock(&g_net_lock);
    *pInfo = g_wf.xrssi;
    pthread_mutex_unlock(&g_net_lock);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT get_creg(const char *name, int wf, DV_CregInfo *pInfo)
{
    DV_RESULT rc = sdk_network_checks(name);
    if (rc >= 0)
        return rc;
    if (!pInfo)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    pthread_mutex_lock(&g_net_lock);
    *pInfo = wf ? g_wf.creg : g_xml.creg;
    pthread_mutex_unlock(&g_net_lock);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT get_spn(const char *name, uint32_t *pSpnStatus, uint8_t spnSize, DV_WCHAR *pSpn)
{
    DV_RESULT rc = sdk_network_checks(name);
    if (rc >= 0)
        return rc;
    if (!pSpnStatus || !pSpn)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    *pSpnStatus = 0;
    if (spnSize >= 1)
        pSpn[0] = 0;
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

/* Buffer size the device's time text is bounded to (the export carries none). */
#define SDK_TIME_TEXT 64

static DV_RESULT DVJ_GetCurrentNetworkTime(char *pTime)
{
    static const char name[] = "DVJ_GetCurrentNetworkTime";
    DV_RESULT rc = sdk_network_checks(name);
    if (rc >= 0)
        return rc;
    if (!pTime)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "cmd=sntp_current_time&multi_data=1");
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    rc = MSDK_ERROR_FALSE;
    if (sdk_wf_get("wf_get_sntp", &body, &reply, SDK_DEFAULT_TIMEOUT)) {
        static const char mark[] = "sntp_current_time\":\"";
        const char *start = strstr(reply.data, mark);
        const char *end = NULL;
        if (start) {
            start += sizeof mark - 1;
            for (const char *q = strchr(start, '"'); q; q = strchr(q + 1, '"'))
                if (q[1] == '}') {
                    end = q;
                    break;
                }
        }
        if (end && (size_t)(end - start) < SDK_TIME_TEXT) {
            memcpy(pTime, start, (size_t)(end - start));
            pTime[end - start] = '\0';
            dvl_param(name, " OutParam:pTime:%s", pTime);
            rc = MSDK_ERROR_SUCCESS;
        }
    }
    sdk_reply_free(&reply);
    SDK_RETURN(name, rc);
}

static DV_RESULT accept_setting(const char *name, const char *what, uint32_t value)
{
    DV_RESULT rc = sdk_network_checks(name);
    if (rc >= 0)
        return rc;
    dvl_param(name, " InParam:%s:%u", what, value);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

/* ---- exports ---- */

#define BACKEND_NAME(op) (sdk_webform() ? "DVJ_" op : "DVS_" op)

DV_API DV_RESULT DV_InitNetWorkService(void) { return SDK_SWITCH(InitNetWorkService); }
DV_API DV_RESULT DV_UninitNetWorkService(void) { return SDK_SWITCH(UninitNetWorkService); }

DV_API DV_RESULT DV_GetServingNetwork(uint32_t *pRegistrationState, uint32_t *pCSDomain, uint32_t *pPSDomain,
    uint32_t *pRAN, uint32_t *pRoaming, uint16_t *pMCC, uint16_t *pMNC, uint8_t nameSize, char *pName,
    uint8_t RplmnSize, char *pRplmnName, uint32_t *pRoamType)
{
    return get_serving(BACKEND_NAME("GetServingNetwork"), sdk_webform(), pRegistrationState, pCSDomain, pPSDomain, pRAN,
        pRoaming, pMCC, pMNC, nameSize, pName, RplmnSize, pRplmnName, pRoamType);
}

DV_API DV_RESULT DV_GetHomeNetwork(uint16_t *pMCC, uint16_t *pMNC, uint8_t nameSize, char *pName)
{
    return get_home(BACKEND_NAME("GetHomeNetwork"), sdk_webform(), pMCC, pMNC, nameSize, pName);
}

DV_API DV_RESULT DV_GetSignalStrength(uint8_t *pSignal, uint8_t *pSecond, uint32_t *pRat)
{
    return get_signal(BACKEND_NAME("GetSignalStrength"), sdk_webform(), pSignal, pSecond, pRat);
}

DV_API DV_RESULT DV_GetRFInfo(uint32_t *pRat, uint32_t *pSecond, uint32_t *pThird)
{
    return get_rf(BACKEND_NAME("GetRFInfo"), sdk_webform(), pRat, pSecond, pThird);
}

DV_API DV_RESULT DV_GetXRSSIInfo(DV_XrssiInfo *pInfo)
{
    return get_xrssi(BACKEND_NAME("GetXRSSIInfo"), sdk_webform(), pInfo);
}

DV_API DV_RESULT DV_GetCregMode(DV_CregInfo *pCregInfo)
{
    return get_creg(BACKEND_NAME("GetCregMode"), sdk_webform(), pCregInfo);
}

DV_API DV_RESULT DV_GetSpnInfo(uint32_t *pSpnStatus, uint8_t spnSize, DV_WCHAR *pSpn)
{
    return get_spn(BACKEND_NAME("GetSpnInfo"), pSpnStatus, spnSize, pSpn);
}

DV_API DV_RESULT DV_GetCurrentNetworkTime(char *pTime)
{
    if (!sdk_webform())
        return dvl_result("DVS_GetCurrentNetworkTime", MSDK_ERROR_FALSE);
    return DVJ_GetCurrentNetworkTime(pTime);
}

DV_API DV_RESULT DV_SetCregMode(uint32_t cregType)
{
    return accept_setting(BACKEND_NAME("SetCregMode"), "cregType", cregType);
}

DV_API DV_RESULT DV_SetDomainAttachMode(uint32_t mode)
{
    return accept_setting(BACKEND_NAME("SetDomainAttachMode"), "mode", mode);
}

/* Kept, never called. */
DV_API DV_RESULT DV_SetCregNotifyCallback(DV_CregNotifyCallback pCallback)
{
    const char *name = BACKEND_NAME("SetCregNotifyCallback");
    dvl_entry(name);
    SDK_REQUIRE_STATE(name, SDK_STATE_ATTACHED);
    atomic_store(sdk_webform() ? &g_wf_creg_cb : &g_xml_creg_cb, pCallback);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

__attribute__((constructor)) static void sdk_network_register(void)
{
    sdk_steps.wf_network_update = wf_network_update;
    sdk_hooks.wf_network_reset = wf_network_reset;
}

void sdk_network_reset(void)
{
    sdk_worker_stop(&g_refresh_worker);
    atomic_store(&g_service, 0);
    atomic_store(&g_xml_scan_busy, 0);
    atomic_store(&g_wf_scan_busy, 0);
    atomic_store(&g_wf_creg_cb, NULL);
    atomic_store(&g_xml_creg_cb, NULL);
    atomic_store(&g_icera, -1);
    pthread_mutex_lock(&g_net_lock);
    memset(&g_xml, 0, sizeof g_xml);
    g_xml.roaming = 2;
    memset(&g_wf, 0, sizeof g_wf);
    g_wf.roaming = 2;
    pthread_mutex_unlock(&g_net_lock);
}
