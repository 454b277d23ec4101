#define _GNU_SOURCE
#include "sdk_polling.h"
#include "sdk_clock.h"
#include "sdk_core.h"
#include "sdk_transport.h"

#include <errno.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

sdk_poll_steps sdk_steps;
RrNewsInfo sdk_news_cache;
pthread_mutex_t sdk_news_lock = PTHREAD_MUTEX_INITIALIZER;

static sdk_worker g_wf_poller;
static sdk_worker g_news_worker;
static uint32_t g_tick;
static uint32_t g_adaptive;

/* ---- worker threads ---- */

static _Thread_local unsigned tl_generation;
static _Thread_local sdk_worker *tl_worker;

typedef struct worker_start
{
    sdk_worker *w;
    unsigned generation;
} worker_start;

static void *worker_main(void *arg)
{
    worker_start start = *(worker_start *)arg;
    free(arg);
    tl_generation = start.generation;
    tl_worker = start.w;
    start.w->body(start.w);
    /* A thread left running by an earlier stop may end after a later one. */
    unsigned ended = atomic_load(&start.w->ended);
    while (ended < start.generation && !atomic_compare_exchange_weak(&start.w->ended, &ended, start.generation)) { }
    sdk_clock_wake_all();
    return NULL;
}

sdk_worker *sdk_worker_current(void) { return tl_worker; }

int sdk_worker_stopping(sdk_worker *w) { return atomic_load(&w->stop) || atomic_load(&w->generation) != tl_generation; }

static int stopping_cb(void *w) { return sdk_worker_stopping(w); }

int sdk_worker_wait(sdk_worker *w, unsigned ms) { return sdk_clock_wait(ms, stopping_cb, w); }

int sdk_worker_start(sdk_worker *w, void (*body)(sdk_worker *))
{
    worker_start *start = malloc(sizeof *start);
    if (!start)
        return 0;
    start->w = w;
    start->generation = atomic_fetch_add(&w->generation, 1) + 1;
    atomic_store(&w->stop, 0);
    /* Wakes a thread of an earlier start so that it ends. */
    sdk_clock_wake_all();
    w->body = body;
    pthread_t thread;
    if (pthread_create(&thread, NULL, worker_main, start) != 0) {
        free(start);
        return 0;
    }
    w->thread = thread;
    atomic_store(&w->running, 1);
    return 1;
}

typedef struct stop_wait
{
    sdk_worker *w;
    unsigned generation;
} stop_wait;

static int ended_cb(void *arg)
{
    stop_wait *s = arg;
    return atomic_load(&s->w->ended) == s->generation;
}

int sdk_worker_stop(sdk_worker *w)
{
    if (!atomic_load(&w->running))
        return 0;
    atomic_store(&w->stop, 1);
    sdk_clock_wake_all();
    stop_wait s = {w, atomic_load(&w->generation)};
    if (pthread_equal(pthread_self(), w->thread)) {
        /* Stopped from its own callback: it cannot wait for itself. */
        pthread_detach(w->thread);
    } else if (sdk_clock_wait(SDK_WORKER_STOP_MS, ended_cb, &s)) {
        /* Joined, so the caller may unload the library once this returns. */
        pthread_join(w->thread, NULL);
    } else {
        dvl_line(2, "worker did not stop within %u ms", SDK_WORKER_STOP_MS);
        pthread_detach(w->thread);
    }
    atomic_store(&w->running, 0);
    return 1;
}

/* ---- webform poll record ---- */

enum field_kind
{
    F_INT,
    F_TEXT,
    F_INDEX,
    F_RSCP,
    F_ROAM
};

typedef struct poll_field
{
    const char *key;
    enum field_kind kind;
    size_t offset;
    const char *const *names; /* F_INDEX: list ended by NULL */
} poll_field;

static const char *const k_ppp[] = {"UnknownState", "ppp_disconnected", "ppp_connected", "ppp_connecting",
    "ppp_disconnecting", "ipv6_connected", "ipv4_ipv6_connected", NULL};
static const char *const k_modem[] = {
    "modem_init_complete", "modem_waitpin", "modem_waitpuk", "modem_imsi_waitnck", "modem_sim_undetected", NULL};
static const char *const k_domain[] = {"UnknownState", "CS_ONLY", "PS_ONLY", "CS_PS", NULL};

#define PF(key, kind, field, names)                                                                                    \
    {                                                                                                                  \
        key, kind, offsetof(WfPollingInfo, field), names                                                               \
    }
static const poll_field k_poll_fields[] = {
    PF("signalbar", F_INT, signalbar, NULL),
    PF("wan_csq", F_INT, wan_csq, NULL),
    PF("network_type", F_TEXT, network_type, NULL),
    PF("network_provider", F_TEXT, network_provider, NULL),
    PF("ppp_status", F_INDEX, ppp_status, k_ppp),
    PF("modem_main_state", F_INDEX, modem_main_state, k_modem),
    PF("rmcc", F_TEXT, rmcc, NULL),
    PF("rmnc", F_TEXT, rmnc, NULL),
    PF("domain_stat", F_INDEX, domain_stat, k_domain),
    PF("cell_id", F_TEXT, cell_id, NULL),
    PF("lac_code", F_TEXT, lac_code, NULL),
    PF("rssi", F_INT, rssi, NULL),
    PF("rscp", F_RSCP, rscp, NULL),
    PF("lte_rssi", F_INT, lte_rssi, NULL),
    PF("lte_rsrq", F_INT, lte_rsrq, NULL),
    PF("lte_rsrp", F_INT, lte_rsrp, NULL),
    PF("lte_snr", F_INT, lte_snr, NULL),
    PF("ecio", F_TEXT, ecio, NULL),
    PF("sms_received_flag", F_INT, sms_received_flag, NULL),
    PF("sts_received_flag", F_INT, sts_received_flag, NULL),
    PF("simcard_roam", F_ROAM, simcard_roam, NULL),
    PF("cbm_received_flag", F_INT, cbm_received_flag, NULL),
};
#undef PF
#define POLL_FIELDS (sizeof k_poll_fields / sizeof k_poll_fields[0])

static int32_t index_of(const char *text, const char *const *names)
{
    for (int32_t i = 0; names[i]; ++i)
        if (strcmp(text, names[i]) == 0)
            return i;
    return 0;
}

int sdk_wf_parse_polling(const char *reply, WfPollingInfo *info)
{
    static const char *const roam[] = {"Home", "Internal", "International", NULL};
    int all = 1;
    for (size_t i = 0; i < POLL_FIELDS; ++i) {
        const poll_field *f = &k_poll_fields[i];
        char *base = (char *)info + f->offset;
        int32_t *num = (int32_t *)(void *)base;
        char text[SDK_TEXT40];
        int found;
        switch (f->kind) {
        case F_INT:
            found = sdk_json_int(reply, f->key, num);
            break;
        case F_RSCP:
            found = sdk_json_int(reply, f->key, num);
            if (found)
                *num *= 2;
            break;
        case F_TEXT:
            found = sdk_json_text(reply, f->key, base, SDK_TEXT40);
            break;
        case F_INDEX:
            found = sdk_json_text(reply, f->key, text, sizeof text);
            if (found)
                *num = index_of(text, f->names);
            break;
        case F_ROAM:
            found = sdk_json_text(reply, f->key, text, sizeof text);
            if (found)
                *num = index_of(text, roam);
            break;
        default:
            found = 0;
        }
        /* The cell broadcast flag is read but does not count. */
        if (!found && strcmp(f->key, "cbm_received_flag") != 0)
            all = 0;
    }
    return all;
}

int wf_get_polling(WfPollingInfo *info)
{
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "cmd=");
    for (size_t i = 0; i < POLL_FIELDS; ++i)
        sdk_body_fixed(&body, "%s%s", i ? "," : "", k_poll_fields[i].key);
    sdk_body_fixed(&body,
        "&multi_data=1&sms_received_flag_flag=0"
        "&sts_received_flag_flag=0&cbm_received_flag_flag=0");
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return 0;
    int ok = sdk_wf_get("wf_get_polling", &body, &reply, SDK_DEFAULT_TIMEOUT) && sdk_wf_parse_polling(reply.data, info);
    sdk_reply_free(&reply);
    return ok;
}

/* ---- polling thread ---- */

int sdk_wf_tick_polls(uint32_t session_state, uint32_t tx, uint32_t rx, uint32_t *adaptive)
{
    if (session_state != 2)
        return 1;
    uint32_t every;
    if (tx > 7500000u || rx > 7500000u)
        every = 30;
    else if (tx > 3750000u || rx > 3750000u)
        every = 15;
    else if (tx >= 250000u || rx >= 250000u)
        every = 5;
    else
        every = 2;
    return (*adaptive)++ % every == 0;
}

void sdk_wf_polling_round(void)
{
    dvl_line(2, "#####_DVJ_GetPollingInfo enter");
    int32_t count = 0;
    sdk_GetDeviceCount(&count);
    if (count == 0) {
        dvl_line(2, "#####_DVJ_GetPollingInfo count====0");
        return;
    }
    dvl_line(2, "#####_DVJ_GetPollingInfo post polling start");
    WfPollingInfo info;
    memset(&info, 0, sizeof info);
    if (wf_get_polling(&info)) {
        if (info.sms_received_flag != 0 && sdk_steps.wf_new_sms)
            sdk_steps.wf_new_sms();
        if (info.sts_received_flag != 0 && sdk_steps.wf_new_report)
            sdk_steps.wf_new_report();
        if (info.cbm_received_flag > 0 && sdk_steps.wf_cell_broadcast)
            sdk_steps.wf_cell_broadcast();
        if (sdk_steps.wf_network_update) {
            WfPollingInfo copy = info;
            sdk_steps.wf_network_update(&copy);
        }
        if (sdk_steps.wf_connection_state)
            sdk_steps.wf_connection_state(info.ppp_status);
        if (sdk_steps.wf_counter_refresh)
            sdk_steps.wf_counter_refresh();
    }
    if (sdk_steps.wf_fota_registered && sdk_steps.wf_fota_registered() && sdk_steps.wf_fota_step)
        sdk_steps.wf_fota_step();
    dvl_line(2, "#####_DVJ_GetPollingInfo post polling end");
}

static void wf_poller_body(sdk_worker *w)
{
    for (;;) {
        if (sdk_worker_stopping(w))
            return;
        uint32_t n = g_tick++;
        if (n % 10 != 0) {
            if ((n + 1) % 5 == 0 && sdk_steps.wf_counter_refresh)
                sdk_steps.wf_counter_refresh();
            if (sdk_worker_wait(w, 200))
                return;
            continue;
        }
        uint32_t state = sdk_steps.wf_session_state ? sdk_steps.wf_session_state() : 0;
        uint32_t tx = 0, rx = 0;
        if (state == 2 && sdk_steps.wf_rates)
            sdk_steps.wf_rates(&tx, &rx);
        if (!sdk_wf_tick_polls(state, tx, rx, &g_adaptive))
            continue;
        if (sdk_worker_stopping(w))
            return;
        sdk_wf_polling_round();
    }
}

void sdk_wf_polling_start(void)
{
    if (!atomic_load(&g_wf_poller.running))
        sdk_worker_start(&g_wf_poller, wf_poller_body);
}

void sdk_wf_polling_stop(void) { sdk_worker_stop(&g_wf_poller); }

int sdk_wf_polling_running(void) { return atomic_load(&g_wf_poller.running); }

/* ---- XML news ---- */

static int32_t result_value(const xml_node *group, const char *name)
{
    const char *t = xml_text(xml_child(group, name));
    if (!xml_child(group, name))
        return RR_RESULT_OTHER;
    if (strcmp(t, "Processing") == 0)
        return RR_RESULT_PROCESSING;
    if (strcmp(t, "Success") == 0)
        return RR_RESULT_SUCCESS;
    if (strcmp(t, "Fail") == 0)
        return RR_RESULT_FAIL;
    return RR_RESULT_OTHER;
}

static void copy_text(char *dst, size_t n, const xml_node *node)
{
    if (node)
        snprintf(dst, n, "%s", xml_text(node));
}

static int32_t map_text(
    const xml_node *node, const char *const *names, const int32_t *values, int32_t other, int32_t missing)
{
    if (!node)
        return missing;
    const char *t = xml_text(node);
    for (int i = 0; names[i]; ++i)
        if (strcmp(t, names[i]) == 0)
            return values[i];
    return other;
}

void sdk_rr_parse_network(const xml_node *n, RrNetworkInfo *info)
{
    static const char *const types[] = {"G2", "G4", NULL};
    static const int32_t type_values[] = {2, 4};
    static const char *const bearers[] = {"GSM", "GPRS", "EDGE", "WCDMA", "HSDPA", "HSUPA", "HSPA", "TD_SCDMA", "HSPA+",
        "EVDO Rev.0", "EVDO Rev.A", "EVDO Rev.B", NULL};
    static const int32_t bearer_values[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    static const char *const states[] = {"Forbidden", "Not Allowed", "Registering", "Registered", "Connecting",
        "Connected", "Disconnecting", "Disconnected", NULL};
    static const int32_t state_values[] = {1, 2, 4, 5, 6, 7, 8, 9};
    memset(info, 0, sizeof *info);
    const char *id = xml_attr(n, "id");
    info->id = id ? (int32_t)strtol(id, NULL, 10) : -1;
    copy_text(info->full_name, sizeof info->full_name, xml_child(n, "OperatorFullName"));
    copy_text(info->short_name, sizeof info->short_name, xml_child(n, "OperatorShorName"));
    copy_text(info->plmn, sizeof info->plmn, xml_child(n, "PLMN"));
    info->network_type = map_text(xml_child(n, "hapiNetworkType"), types, type_values, 3, 3);
    info->bearer = map_text(xml_child(n, "Bearer"), bearers, bearer_values, 13, 4);
    copy_text(info->lac, sizeof info->lac, xml_child(n, "LAC"));
    copy_text(info->cell_id, sizeof info->cell_id, xml_child(n, "CellID"));
    copy_text(info->rnc_id, sizeof info->rnc_id, xml_child(n, "RncID"));
    info->state = map_text(xml_child(n, "State"), states, state_values, 3, 3);
    const char *roam = xml_text(xml_child(n, "Roaming"));
    info->roaming = strcmp(roam, "True") == 0 || strcmp(roam, "TRUE") == 0;
    const xml_node *sig = xml_child(n, "SignalStrength");
    info->signal_strength = sig ? (int32_t)strtol(xml_text(sig), NULL, 10) : -1;
    copy_text(info->wwan_address, sizeof info->wwan_address, xml_child(n, "WwanIPAddress"));
    copy_text(info->primary_dns, sizeof info->primary_dns, xml_child(n, "WwanPrimaryDNS"));
    copy_text(info->secondary_dns, sizeof info->secondary_dns, xml_child(n, "WwanSecondaryDNS"));
}

void sdk_rr_parse_news(const xml_node *select, RrNewsInfo *info)
{
    static const char *const transfer[7] = {"CurrentConnectTime", "DataTransferBytesDownload",
        "DataTransferBytesUpload", "DataTransferRateDownloadBytesPerSecond", "DataTransferRateUploadBytesPerSecond",
        "TotalConnectTime", "TotalLifeTime"};
    if (!select)
        return;
    const xml_node *t = xml_child(select, "Transfer");
    if (t) {
        int32_t *v[7] = {&info->current_connect_time, &info->bytes_downloaded, &info->bytes_uploaded,
            &info->download_rate, &info->upload_rate, &info->total_connect_time, &info->total_life_time};
        for (int i = 0; i < 7; ++i) {
            const xml_node *e = xml_child(t, transfer[i]);
            *v[i] = e ? (int32_t)strtol(xml_text(e), NULL, 10) : -1;
        }
    }
    const xml_node *net = xml_child(select, "Network");
    if (net)
        sdk_rr_parse_network(net, &info->network);
    const xml_node *sms = xml_child(select, "Sms");
    if (sms && sdk_steps.rr_parse_sms)
        info->sms = sdk_steps.rr_parse_sms(sms);
    const xml_node *c = xml_child(select, "Connection");
    if (c) {
        info->device_update_result = result_value(c, "DeviceUpdateResult");
        info->connect_result = result_value(c, "ConnectResult");
        info->disconnect_result = result_value(c, "DisconnectResult");
        info->search_network_result = result_value(c, "SearchNetworkResult");
        info->network_update_result = result_value(c, "CurrNetworkUpdateResult");
    }
    const xml_node *s = xml_child(select, "SIM");
    if (s) {
        info->pin_enter_result = result_value(s, "PINEnterResult");
        info->puk_enter_result = result_value(s, "PUKEnterResult");
        info->pin_update_result = result_value(s, "PINUpdateResult");
        info->pin_state_update_result = result_value(s, "PINStateUpdateResult");
    }
    const xml_node *m = xml_path(select, "UssdResponse", "MSISDN", NULL);
    if (m) {
        /* Cut at 50 bytes, no terminator when full. */
        const char *number = xml_text(m);
        memcpy(info->msisdn, number, strnlen(number, sizeof info->msisdn));
    }
}

static void read_news(const xml_node *select, const xml_node *root, void *ctx)
{
    (void)root;
    sdk_rr_parse_news(select, ctx);
}

int get_polling(RrNewsInfo *info)
{
    char doc[SDK_XML_DOC_SIZE];
    if (sdk_xml_build_action(doc, sizeof doc, "News", "Select") != 0)
        return SDK_RR_DEVICE_ERROR;
    return sdk_xml_select_request("get_polling", doc, "News", read_news, info);
}

void sdk_news_poll(void)
{
    RrNewsInfo info;
    memset(&info, 0, sizeof info);
    int rc = get_polling(&info);
    if (rc != 0) {
        if (info.sms && sdk_steps.rr_free_sms)
            sdk_steps.rr_free_sms(info.sms);
        return;
    }
    pthread_mutex_lock(&sdk_news_lock);
    sdk_news_cache = info;
    sdk_news_cache.sms = NULL;
    if (sdk_steps.rr_new_sms)
        sdk_steps.rr_new_sms(info.sms);
    if (info.sms && sdk_steps.rr_free_sms)
        sdk_steps.rr_free_sms(info.sms);
    if (sdk_steps.rr_data_count) {
        int32_t values[7] = {info.current_connect_time, info.bytes_downloaded, info.bytes_uploaded, info.download_rate,
            info.upload_rate, info.total_connect_time, info.total_life_time};
        sdk_steps.rr_data_count(values);
    }
    pthread_mutex_unlock(&sdk_news_lock);
}

static void news_body(sdk_worker *w)
{
    while (!sdk_worker_stopping(w)) {
        sdk_news_poll();
        if (sdk_worker_wait(w, 2000))
            return;
    }
}

void sdk_news_start(void)
{
    if (!atomic_load(&g_news_worker.running))
        sdk_worker_start(&g_news_worker, news_body);
}

void sdk_news_stop(void) { sdk_worker_stop(&g_news_worker); }

int sdk_news_running(void) { return atomic_load(&g_news_worker.running); }

void sdk_polling_reset(void)
{
    sdk_worker_stop(&g_wf_poller);
    sdk_worker_stop(&g_news_worker);
    g_tick = 0;
    g_adaptive = 0;
    pthread_mutex_lock(&sdk_news_lock);
    memset(&sdk_news_cache, 0, sizeof sdk_news_cache);
    pthread_mutex_unlock(&sdk_news_lock);
}
