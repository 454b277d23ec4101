/* Data service: initialisation, session start and stop, session state and the
 * session-state callbacks of both back-ends. */
#define _GNU_SOURCE
#include "sdk_data.h"
#include "sdk_core.h"
#include "sdk_polling.h"
#include "sdk_requests.h"
#include "sdk_transport.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>

#include "../Common/dv_config.h"

static atomic_int g_initialised;
static int32_t g_wf_connect_type = 1;
static int32_t g_xml_connect_type = 1;
static atomic_int g_wds_state = SDK_SESSION_DISCONNECTED;
static int32_t g_wds_previous = SDK_SESSION_DISCONNECTED;
static atomic_int g_xml_state = SDK_SESSION_DISCONNECTED;
static int32_t g_xml_previous = SDK_SESSION_DISCONNECTED;
static _Atomic(DV_SessionStateCallback) g_wf_cb, g_wf_cb6, g_xml_cb, g_xml_cb6;

/* Serialises each notifier's state write, comparison and side effects; never
 * held while a callback runs. */
static pthread_mutex_t g_notify_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_mutex_t g_address_lock = PTHREAD_MUTEX_INITIALIZER;
static char g_ipv4[SDK_IPV4_TEXT];
static char g_ipv6[SDK_IPV6_TEXT];

int sdk_data_initialised(void) { return atomic_load(&g_initialised); }
int32_t sdk_wds_state(void) { return atomic_load(&g_wds_state); }
int32_t sdk_xml_session_state(void) { return atomic_load(&g_xml_state); }

int sdk_wf_connected(void)
{
    int32_t s = sdk_wds_state();
    return s == SDK_SESSION_CONNECTED || s == SDK_SESSION_IPV6 || s == SDK_SESSION_DUAL;
}

void sdk_data_ipv4_text(char out[SDK_IPV4_TEXT])
{
    pthread_mutex_lock(&g_address_lock);
    memcpy(out, g_ipv4, SDK_IPV4_TEXT);
    pthread_mutex_unlock(&g_address_lock);
}

void sdk_data_ipv6_text(char out[SDK_IPV6_TEXT])
{
    pthread_mutex_lock(&g_address_lock);
    memcpy(out, g_ipv6, SDK_IPV6_TEXT);
    pthread_mutex_unlock(&g_address_lock);
}

uint32_t sdk_text_to_address(const char *text)
{
    uint32_t parts[4] = {0, 0, 0, 0};
    const char *p = text ? text : "";
    for (int i = 0; i < 4 && *p; ++i) {
        unsigned long v = 0;
        while (*p >= '0' && *p <= '9')
            v = (v * 10 + (unsigned long)(*p++ - '0')) % 256;
        parts[i] = (uint32_t)v;
        if (*p != '.')
            break;
        ++p;
    }
    return parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
}

void sdk_address_to_text(uint32_t a, char *out, size_t n)
{
    snprintf(out, n, "%u.%u.%u.%u", a >> 24, (a >> 16) & 255u, (a >> 8) & 255u, a & 255u);
}

static void log_callback(const char *name, const char *what, DV_SessionStateCallback cb)
{
    if (cb)
        dvl_param(name, " %s:%lx", what, (unsigned long)(uintptr_t)cb);
    else
        dvl_param(name, " %s:NULL", what);
}

/* ---- webform notifier ---- */

typedef struct planned_call
{
    DV_SessionStateCallback cb;
    uint32_t state;
} planned_call;

static int plan_calls(int32_t cur, int32_t prev, planned_call calls[2])
{
    DV_SessionStateCallback v4 = atomic_load(&g_wf_cb), v6 = atomic_load(&g_wf_cb6);
    int n = 0;
#define CALL(cb_, st_)                                                                                                 \
    do {                                                                                                               \
        calls[n].cb = (cb_);                                                                                           \
        calls[n].state = (uint32_t)(st_);                                                                              \
        ++n;                                                                                                           \
    } while (0)
    switch (cur) {
    case SDK_SESSION_CONNECTED:
        if (prev == SDK_SESSION_DUAL)
            CALL(v6, 1);
        else
            CALL(v4, 2);
        break;
    case SDK_SESSION_IPV6:
        if (prev == SDK_SESSION_DUAL)
            CALL(v4, 1);
        else
            CALL(v6, 2);
        break;
    case SDK_SESSION_DISCONNECTED:
        if (prev == SDK_SESSION_CONNECTED) {
            CALL(v4, 1);
        } else if (prev == SDK_SESSION_IPV6) {
            CALL(v6, 1);
        } else {
            CALL(v4, 1);
            CALL(v6, 1);
        }
        break;
    case SDK_SESSION_DUAL:
        CALL(v4, 2);
        CALL(v6, 2);
        break;
    default:
        CALL(v4, cur);
        CALL(v6, cur);
    }
#undef CALL
    return n;
}

static uint32_t g_wds_change; /* counts state changes; under g_notify_lock */

static int session_up(int32_t state)
{
    return state == SDK_SESSION_CONNECTED || state == SDK_SESSION_IPV6 || state == SDK_SESSION_DUAL;
}

static int still_connected(void) { return sdk_wf_connected(); }

/* The address request and the counter thread's stop run outside the notifier
 * lock: a close or a session start never waits behind a slow device. */
void sdk_wf_session_set(int32_t state)
{
    static const char name[] = "_DVJ_OnSessionStateChange";
    planned_call calls[2];
    int n = 0;
    int went_down = 0, came_up = 0;
    uint32_t change = 0;
    pthread_mutex_lock(&g_notify_lock);
    atomic_store(&g_wds_state, state);
    dvl_entry(name);
    log_callback(name, "gfnSessionStateEvent", atomic_load(&g_wf_cb));
    log_callback(name, "gfnSessionStateEventIpv6", atomic_load(&g_wf_cb6));
    int32_t prev = g_wds_previous;
    if (state != prev) {
        change = ++g_wds_change;
        if (state == SDK_SESSION_DISCONNECTED) {
            pthread_mutex_lock(&g_address_lock);
            g_ipv4[0] = '\0';
            g_ipv6[0] = '\0';
            pthread_mutex_unlock(&g_address_lock);
            sdk_state_event(SDK_EV_SESSION_DOWN);
            went_down = 1;
        } else if (session_up(state)) {
            sdk_state_event(SDK_EV_SESSION_UP);
            came_up = 1;
        }
        n = plan_calls(state, prev, calls);
        g_wds_previous = state;
        dvl_param(name, " gWdsState:%d sessionEndReason:%d", state, 0);
    }
    pthread_mutex_unlock(&g_notify_lock);
    if (went_down)
        sdk_counters_session_end();
    if (came_up) {
        char v4[SDK_IPV4_TEXT] = "", v6[SDK_IPV6_TEXT] = "";
        if (sdk_wf_wan_addresses(v4, sizeof v4, v6, sizeof v6)) {
            pthread_mutex_lock(&g_notify_lock);
            /* A later change has won meanwhile: its addresses stand. */
            if (change == g_wds_change) {
                pthread_mutex_lock(&g_address_lock);
                snprintf(g_ipv4, sizeof g_ipv4, "%s", v4);
                if (state != SDK_SESSION_CONNECTED)
                    snprintf(g_ipv6, sizeof g_ipv6, "%s", v6);
                pthread_mutex_unlock(&g_address_lock);
            }
            pthread_mutex_unlock(&g_notify_lock);
        }
        sdk_counters_session_start(still_connected);
    }
    for (int i = 0; i < n; ++i)
        if (calls[i].cb)
            calls[i].cb(calls[i].state, 0);
}

/* Polling round: the "ppp_status" index of the poll. */
static void wf_connection_state(int32_t index)
{
    static const char name[] = "_DVJ_WDS_ConnectionStateCallback";
    if (index == 0)
        return;
    dvl_entry(name);
    if (!sdk_data_initialised())
        return;
    dvl_param(name, " gWdsState:%d", index);
    sdk_wf_session_set(index);
}

static void wf_session_closed(void) { sdk_wf_session_set(SDK_SESSION_DISCONNECTED); }

static uint32_t wf_session_state_step(void) { return (uint32_t)sdk_wds_state(); }

/* ---- XML notifier ---- */

void sdk_xml_session_from_network(int32_t code)
{
    static const char name[] = "_DVS_OnSessionStateChange";
    int32_t state;
    switch (code) {
    case 6:
        state = SDK_SESSION_CONNECTING;
        break;
    case 7:
        state = SDK_SESSION_CONNECTED;
        break;
    case 8:
        state = SDK_SESSION_DISCONNECTING;
        break;
    case 9:
        state = SDK_SESSION_DISCONNECTED;
        break;
    default:
        return;
    }
    DV_SessionStateCallback cb = NULL;
    int changed = 0;
    pthread_mutex_lock(&g_notify_lock);
    atomic_store(&g_xml_state, state);
    dvl_entry(name);
    cb = atomic_load(&g_xml_cb);
    log_callback(name, "gfnSessionStateEvent", cb);
    if (state != g_xml_previous) {
        g_xml_previous = state;
        changed = 1;
        if (state == SDK_SESSION_DISCONNECTED)
            sdk_state_event(SDK_EV_SESSION_DOWN);
        else if (state == SDK_SESSION_CONNECTED)
            sdk_state_event(SDK_EV_SESSION_UP);
        if (cb)
            dvl_param(name, " gWdsState:%d sessionEndReason:%d", state, 0);
    }
    pthread_mutex_unlock(&g_notify_lock);
    if (changed && cb)
        cb((uint32_t)state, 0);
}

/* ---- init and uninit ---- */

static DV_RESULT init_data(const char *name, int webform, int32_t connectType)
{
    dvl_entry(name);
    SDK_REQUIRE_STATE(name, SDK_STATE_ATTACHED);
    dvl_param(name, " InParam:connectType:%d", connectType);
    if (connectType < 1 || connectType > 7)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    int32_t *stored = webform ? &g_wf_connect_type : &g_xml_connect_type;
    if (sdk_data_initialised())
        SDK_RETURN(name, connectType == *stored ? MSDK_ERROR_INITIALIZED : MSDK_ERROR_OTHER_TYPE_INITIALIZED);
    sdk_profile_reset(webform);
    *stored = connectType;
    atomic_store(&g_initialised, 1);
    sdk_state_event(SDK_EV_SESSION_DOWN);
    if (webform)
        sdk_statistic_type = dvc_read_int("FEATURE", "GetStatisticType", 0);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_RESULT DVJ_InitDataService(int32_t connectType) { return init_data("DVJ_InitDataService", 1, connectType); }

DV_RESULT DVS_InitDataService(int32_t connectType) { return init_data("DVS_InitDataService", 0, connectType); }

static DV_RESULT uninit_data(const char *name, int webform)
{
    dvl_entry(name);
    SDK_REQUIRE_STATE(name, SDK_STATE_ATTACHED);
    if (!sdk_data_initialised())
        SDK_RETURN(name, MSDK_ERROR_NOT_INITIALIZED);
    if (webform && sdk_statistic_type == 0)
        sdk_counters_stop_thread();
    atomic_store(&g_initialised, 0);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_RESULT DVJ_UninitDataService(void) { return uninit_data("DVJ_UninitDataService", 1); }
DV_RESULT DVS_UninitDataService(void) { return uninit_data("DVS_UninitDataService", 0); }

/* ---- session start and stop ---- */

DV_RESULT sdk_data_checks(const char *name)
{
    dvl_entry(name);
    if (!sdk_data_initialised())
        return dvl_result(name, MSDK_ERROR_NOT_INITIALIZED);
    SDK_REQUIRE_STATE(name, SDK_STATE_OPEN);
    return -1;
}

static void log_text(const char *name, const char *desc, const char *text)
{
    dvl_param(name, " InParam:%s:%s", desc, text ? text : "NULL");
}

static int xml_device_action(const char *request, const char *action)
{
    char doc[SDK_XML_DOC_SIZE];
    if (sdk_xml_build_action(doc, sizeof doc, "Device", action) != 0)
        return SDK_RR_DEVICE_ERROR;
    return sdk_xml_action_request(request, doc, "Device", action);
}

DV_RESULT DVS_StartDataSession(uint32_t *pConnectType, uint32_t *pPrimaryDNS, uint32_t *pSecondaryDNS,
    uint32_t *pPrimaryNBNS, uint32_t *pSecondaryNBNS, const char *pAPNName, const char *pDialNum, uint32_t *pIPAddress,
    uint32_t *pAuthentication, uint32_t *pPDPType, const char *pUsername, const char *pPassword,
    uint32_t *pFailureReason)
{
    static const char name[] = "DVS_StartDataSession";
    DV_RESULT rc = sdk_data_checks(name);
    if (rc >= 0)
        return rc;
    sdk_log_u32(name, " InParam:((void*)pConnectType)", pConnectType);
    sdk_log_u32(name, " InParam:((void*)pPrimaryDNS)", pPrimaryDNS);
    sdk_log_u32(name, " InParam:((void*)pSecondaryDNS)", pSecondaryDNS);
    sdk_log_u32(name, " InParam:((void*)pPrimaryNBNS)", pPrimaryNBNS);
    sdk_log_u32(name, " InParam:((void*)pSecondaryNBNS)", pSecondaryNBNS);
    log_text(name, "pAPNName", pAPNName);
    log_text(name, "pDialNum", pDialNum);
    sdk_log_u32(name, " InParam:((void*)pIPAddress)", pIPAddress);
    sdk_log_u32(name, " InParam:((void*)pAuthentication)", pAuthentication);
    sdk_log_u32(name, " InParam:((void*)pPDPType)", pPDPType);
    log_text(name, "pUsername", pUsername);
    dvl_param(name, " InParam:pPassword");
    if (!pConnectType || !pFailureReason) {
        rc = MSDK_ERROR_INVALID_PARAMETER;
    } else {
        char profile_name[128];
        sdk_profile_xml_name(profile_name, sizeof profile_name);
        DVS_SetDefaultProfile((int32_t)*pConnectType, pPDPType, pIPAddress, pPrimaryDNS, pSecondaryDNS, pAuthentication,
            profile_name, pAPNName, pDialNum, pUsername, pPassword);
        rc = xml_device_action("rr_device_connect", "Connect") == 0 ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE;
    }
    if (pFailureReason) {
        *pFailureReason = (uint32_t)rc;
        dvl_param(name, " OutParam:((void*)pFailureReason):%d", rc);
    }
    SDK_RETURN(name, rc);
}

DV_RESULT DVJ_StartDataSession(uint32_t *pConnectType, uint32_t *pPrimaryDNS, uint32_t *pSecondaryDNS,
    uint32_t *pPrimaryNBNS, uint32_t *pSecondaryNBNS, const char *pAPNName, const char *pDialNum, uint32_t *pIPAddress,
    uint32_t *pAuthentication, uint32_t *pPDPType, const char *pUsername, const char *pPassword,
    uint32_t *pFailureReason)
{
    (void)pConnectType, (void)pPrimaryDNS, (void)pSecondaryDNS, (void)pPrimaryNBNS;
    (void)pSecondaryNBNS, (void)pAPNName, (void)pDialNum, (void)pIPAddress;
    (void)pAuthentication, (void)pPDPType, (void)pUsername, (void)pPassword;
    static const char name[] = "DVJ_StartDataSession";
    DV_RESULT rc = sdk_data_checks(name);
    if (rc >= 0)
        return rc;
    /* The callbacks learn "connecting" before the request goes out. */
    sdk_wf_session_set(SDK_SESSION_CONNECTING);
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "webformId=CONNECT_NETWORK");
    int raw = sdk_wf_set("wf_net_rr_connect_network", &body);
    if (pFailureReason)
        *pFailureReason = (uint32_t)raw;
    dvl_param(name, " OutParam:((void*)pFailureReason):%d", raw);
    SDK_RETURN(name, raw != 0 ? MSDK_ERROR_FALSE : MSDK_ERROR_SUCCESS);
}

DV_RESULT DVS_StopDataSession(void)
{
    static const char name[] = "DVS_StopDataSession";
    DV_RESULT rc = sdk_data_checks(name);
    if (rc >= 0)
        return rc;
    int32_t s = sdk_xml_session_state();
    if (s != SDK_SESSION_CONNECTED && s != SDK_SESSION_CONNECTING)
        SDK_RETURN(name, MSDK_ERROR_DATA_DISCONNECTED);
    SDK_RETURN(
        name, xml_device_action("rr_device_disconnect", "Disconnect") == 0 ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
}

DV_RESULT DVJ_StopDataSession(void)
{
    static const char name[] = "DVJ_StopDataSession";
    DV_RESULT rc = sdk_data_checks(name);
    if (rc >= 0)
        return rc;
    if (!sdk_wf_connected() && sdk_wds_state() != SDK_SESSION_CONNECTING)
        SDK_RETURN(name, MSDK_ERROR_DATA_DISCONNECTED);
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "webformId=DISCONNECT_NETWORK");
    if (sdk_wf_set("wf_net_rr_disconnect_network", &body) != 0)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    sdk_wf_session_set(SDK_SESSION_DISCONNECTING);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

/* ---- state queries ---- */

static DV_RESULT state_checks(const char *name, uint32_t *pState)
{
    DV_RESULT rc = sdk_data_checks(name);
    if (rc >= 0)
        return rc;
    if (!pState)
        return dvl_result(name, MSDK_ERROR_INVALID_PARAMETER);
    return -1;
}

DV_RESULT DVS_GetSessionState(uint32_t *pState)
{
    static const char name[] = "DVS_GetSessionState";
    DV_RESULT rc = state_checks(name, pState);
    if (rc >= 0)
        return rc;
    *pState = (uint32_t)sdk_xml_session_state();
    dvl_param(name, " OutParam:((void*)pState):%u", *pState);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_RESULT DVJ_GetSessionState(uint32_t *pState)
{
    static const char name[] = "DVJ_GetSessionState";
    DV_RESULT rc = state_checks(name, pState);
    if (rc >= 0)
        return rc;
    int32_t s = sdk_wds_state();
    *pState = (uint32_t)(s == SDK_SESSION_DUAL ? 2 : s == SDK_SESSION_IPV6 ? 1 : s);
    dvl_param(name, " OutParam:((void*)pState):%u", *pState);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_RESULT DVJ_GetSessionStateIpv6(uint32_t *pState)
{
    static const char name[] = "DVJ_GetSessionStateIpv6";
    DV_RESULT rc = state_checks(name, pState);
    if (rc >= 0)
        return rc;
    int32_t s = sdk_wds_state();
    *pState = (uint32_t)(s == SDK_SESSION_IPV6 || s == SDK_SESSION_DUAL ? 2 : s == SDK_SESSION_CONNECTED ? 1 : s);
    dvl_param(name, " OutParam:((void*)pState):%u", *pState);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT set_callback(const char *name, _Atomic(DV_SessionStateCallback) *slot, DV_SessionStateCallback cb)
{
    dvl_entry(name);
    SDK_REQUIRE_STATE(name, SDK_STATE_ATTACHED);
    atomic_store(slot, cb);
    log_callback(name, "InParam:pCallback", cb);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_RESULT DVJ_SetSessionStateCallback(DV_SessionStateCallback cb)
{
    return set_callback("DVJ_SetSessionStateCallback", &g_wf_cb, cb);
}

DV_RESULT DVS_SetSessionStateCallback(DV_SessionStateCallback cb)
{
    return set_callback("DVS_SetSessionStateCallback", &g_xml_cb, cb);
}

DV_RESULT DVJ_SetSessionStateCallbackIpv6(DV_SessionStateCallback cb)
{
    return set_callback("DVJ_SetSessionStateCallbackIpv6", &g_wf_cb6, cb);
}

/* Stored, never called: the XML back-end has no IPv6 session. */
DV_RESULT DVS_SetSessionStateCallbackIpv6(DV_SessionStateCallback cb)
{
    return set_callback("DVS_SetSessionStateCallbackIpv6", &g_xml_cb6, cb);
}

/* ---- exports ---- */

DV_API DV_RESULT DV_InitDataService(int32_t connectType) { return SDK_SWITCH(InitDataService, connectType); }

DV_API DV_RESULT DV_UninitDataService(void) { return SDK_SWITCH(UninitDataService); }

DV_API DV_RESULT DV_StartDataSession(uint32_t *pConnectType, uint32_t *pPrimaryDNS, uint32_t *pSecondaryDNS,
    uint32_t *pPrimaryNBNS, uint32_t *pSecondaryNBNS, const char *pAPNName, const char *pDialNum, uint32_t *pIPAddress,
    uint32_t *pAuthentication, uint32_t *pPDPType, const char *pUsername, const char *pPassword,
    uint32_t *pFailureReason)
{
    return SDK_SWITCH(StartDataSession, pConnectType, pPrimaryDNS, pSecondaryDNS, pPrimaryNBNS, pSecondaryNBNS,
        pAPNName, pDialNum, pIPAddress, pAuthentication, pPDPType, pUsername, pPassword, pFailureReason);
}

DV_API DV_RESULT DV_StopDataSession(void) { return SDK_SWITCH(StopDataSession); }

DV_API DV_RESULT DV_GetSessionState(uint32_t *pState) { return SDK_SWITCH(GetSessionState, pState); }

DV_API DV_RESULT DV_GetSessionStateIpv6(uint32_t *pState)
{
    if (!sdk_webform())
        return dvl_result("DVS_GetSessionStateIpv6", MSDK_ERROR_NOT_SUPPORTED);
    return DVJ_GetSessionStateIpv6(pState);
}

DV_API DV_RESULT DV_SetSessionStateCallback(DV_SessionStateCallback pCallback)
{
    return SDK_SWITCH(SetSessionStateCallback, pCallback);
}

DV_API DV_RESULT DV_SetSessionStateCallbackIpv6(DV_SessionStateCallback pCallback)
{
    return SDK_SWITCH(SetSessionStateCallbackIpv6, pCallback);
}

__attribute__((constructor)) static void sdk_data_register(void)
{
    sdk_steps.wf_connection_state = wf_connection_state;
    sdk_steps.wf_session_state = wf_session_state_step;
    sdk_steps.wf_rates = sdk_counters_wf_rates;
    sdk_steps.wf_counter_refresh = sdk_counters_refresh;
    sdk_steps.rr_data_count = sdk_counters_xml;
    sdk_hooks.wf_session_closed = wf_session_closed;
}

void sdk_data_reset(void)
{
    pthread_mutex_lock(&g_notify_lock);
    atomic_store(&g_initialised, 0);
    g_wf_connect_type = 1;
    g_xml_connect_type = 1;
    atomic_store(&g_wds_state, SDK_SESSION_DISCONNECTED);
    g_wds_previous = SDK_SESSION_DISCONNECTED;
    atomic_store(&g_xml_state, SDK_SESSION_DISCONNECTED);
    g_xml_previous = SDK_SESSION_DISCONNECTED;
    atomic_store(&g_wf_cb, NULL);
    atomic_store(&g_wf_cb6, NULL);
    atomic_store(&g_xml_cb, NULL);
    atomic_store(&g_xml_cb6, NULL);
    pthread_mutex_unlock(&g_notify_lock);
    pthread_mutex_lock(&g_address_lock);
    g_ipv4[0] = '\0';
    g_ipv6[0] = '\0';
    pthread_mutex_unlock(&g_address_lock);
}
