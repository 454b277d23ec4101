/* USSD service: requests, replies, cancellation and the answer events. */
#define _GNU_SOURCE
#include "sdk_ussd.h"
#include "sdk_core.h"
#include "sdk_polling.h"
#include "sdk_readers.h"
#include "sdk_requests.h"
#include "sdk_transport.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define USSD_STATUS_SIZE 4096
#define USSD_ANSWER_SIZE 1024
#define USSD_STATUS_DCS 72
#define USSD_TIMEOUT_STEPS 40

enum
{
    USSD_SEND = 0,
    USSD_CANCEL = 1,
    USSD_REPLY = 2
};
static const char *const k_kind_text[] = {"ussd_send", "ussd_cancel", "ussd_reply"};

static atomic_int g_service;
static atomic_int g_send_pending;
static atomic_int g_cancel_pending;
static int g_poll_counter;
static _Atomic(DV_UssdEventCallback) g_wf_cb, g_xml_cb;
static sdk_worker g_worker;
unsigned sdk_ussd_period_ms = 1000;

/* Last XML answer, delivered by the worker like the form back-end's answers. */
static pthread_mutex_t g_xml_lock = PTHREAD_MUTEX_INITIALIZER;
static char g_xml_message[512];
static int32_t g_xml_operation = -1;
static int g_xml_answer_pending;

void sdk_ussd_encode_status(const char *key, char *out, size_t n)
{
    static const char hex[] = "0123456789ABCDEF";
    memset(out, 0, n);
    size_t w = 0;
    for (const unsigned char *p = (const unsigned char *)key; *p && w + 4 < n; ++p) {
        /* UTF-16 big-endian of an ASCII key: a zero byte, then the character. */
        out[w++] = '0';
        out[w++] = '0';
        out[w++] = hex[*p >> 4];
        out[w++] = hex[*p & 15];
    }
}

size_t sdk_ussd_encode_text(const char *utf8, char *out, size_t n)
{
    static const char hex[] = "0123456789ABCDEF";
    memset(out, 0, n);
    size_t w = 0;
    const unsigned char *p = (const unsigned char *)utf8;
    while (*p) {
        uint32_t c = *p++;
        int more = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (c >= 0x80 && (c < 0xC0 || c >= 0xF8)) {
            c = 0xFFFD;
        } else if (more) {
            c &= 0x3Fu >> more;
            for (int i = 0; i < more; ++i, ++p) {
                if ((*p & 0xC0) != 0x80) {
                    c = 0xFFFD;
                    break;
                }
                c = c << 6 | (*p & 0x3Fu);
            }
            if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
                c = 0xFFFD;
        }
        uint16_t units[2];
        int count = 1;
        if (c >= 0x10000) {
            c -= 0x10000;
            units[0] = (uint16_t)(0xD800 | (c >> 10));
            units[1] = (uint16_t)(0xDC00 | (c & 0x3FF));
            count = 2;
        } else {
            units[0] = (uint16_t)c;
        }
        if (w + 4u * (size_t)count + 1 > n)
            break;
        for (int i = 0; i < count; ++i)
            for (int shift = 12; shift >= 0; shift -= 4)
                out[w++] = hex[(units[i] >> shift) & 15];
    }
    return w;
}

static void deliver_to(DV_UssdEventCallback cb, const char *name, uint32_t enableResponse, uint32_t dataLen,
    const char *data, uint32_t dcs)
{
    if (!cb)
        return;
    dvl_entry(name);
    dvl_param(name, " enableResponse:%u dataLen:%u pData:%s dcs:%u", enableResponse, dataLen, data, dcs);
    cb(enableResponse, dataLen, data, dcs);
}

static void deliver(uint32_t enableResponse, uint32_t dataLen, const char *data, uint32_t dcs)
{
    deliver_to(atomic_load(&g_wf_cb), "_DVJ_UssdEvent", enableResponse, dataLen, data, dcs);
}

/* The XML answer as UTF-16 hexadecimal with the status texts' coding scheme;
 * an answer that asks for a reply keeps the dialogue open (1), else 0. */
static void xml_deliver_step(void)
{
    char message[sizeof g_xml_message];
    int32_t operation;
    pthread_mutex_lock(&g_xml_lock);
    int pending = g_xml_answer_pending;
    g_xml_answer_pending = 0;
    memcpy(message, g_xml_message, sizeof message);
    operation = g_xml_operation;
    pthread_mutex_unlock(&g_xml_lock);
    if (!pending)
        return;
    char *buf = malloc(USSD_STATUS_SIZE);
    if (!buf)
        return;
    sdk_ussd_encode_text(message, buf, USSD_STATUS_SIZE);
    deliver_to(
        atomic_load(&g_xml_cb), "_DVS_UssdEvent", operation == 1 ? 1 : 0, USSD_STATUS_SIZE, buf, USSD_STATUS_DCS);
    free(buf);
}

static void deliver_status(uint32_t enableResponse, const char *key)
{
    char *buf = malloc(USSD_STATUS_SIZE);
    if (!buf)
        return;
    sdk_ussd_encode_status(key, buf, USSD_STATUS_SIZE);
    deliver(enableResponse, USSD_STATUS_SIZE, buf, USSD_STATUS_DCS);
    free(buf);
}

/* ---- webform requests ---- */

static int wf_ussd_rr_ussd_operate(int kind, const char *send, const char *reply)
{
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "webformId=USSD_PROCESS&USSD_operator=%s", k_kind_text[kind]);
    sdk_body_pair(&body, "USSD_send_number", send);
    sdk_body_pair(&body, "USSD_reply_number", reply);
    return sdk_wf_set("wf_ussd_rr_ussd_operate", &body);
}

static int wf_get_one(const char *name, const char *key, sdk_reply *reply)
{
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "cmd=%s", key);
    return sdk_wf_get(name, &body, reply, SDK_DEFAULT_TIMEOUT);
}

static int wf_ussd_rr_ussd_operate_result(int32_t *flag)
{
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return 0;
    int ok = wf_get_one("wf_ussd_rr_ussd_operate_result", "ussd_write_flag", &reply)
        && sdk_json_int(reply.data, "ussd_write_flag", flag);
    sdk_reply_free(&reply);
    return ok;
}

static int wf_ussd_rr_ussd_response(char *data, size_t n, int32_t *action, int32_t *dcs)
{
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return 0;
    int ok = wf_get_one("wf_ussd_rr_ussd_response", "ussd_data_info", &reply);
    if (ok) {
        int a = sdk_json_text(reply.data, "ussd_data", data, n);
        int b = sdk_json_int(reply.data, "ussd_action", action);
        int c = sdk_json_int(reply.data, "ussd_dcs", dcs);
        ok = a && b && c;
    }
    sdk_reply_free(&reply);
    return ok;
}

/* ---- worker ---- */

void sdk_ussd_poll_step(void)
{
    if (!atomic_load(&g_send_pending) && !atomic_load(&g_cancel_pending))
        return;
    int32_t count = 0;
    sdk_GetDeviceCount(&count);
    if (count == 0) {
        dvl_line(2, "#####_DVJ_GetUssdOperateState count====0");
        return;
    }
    if (++g_poll_counter > USSD_TIMEOUT_STEPS) {
        atomic_store(&g_send_pending, 0);
        atomic_store(&g_cancel_pending, 0);
        g_poll_counter = 0;
        deliver_status(5, "USSD_UnknowError_Str");
        return;
    }
    int32_t flag = 0;
    if (!wf_ussd_rr_ussd_operate_result(&flag) || flag == 15)
        return;
    if (atomic_exchange(&g_send_pending, 0)) {
        if (flag == 16) {
            char *data = calloc(1, USSD_ANSWER_SIZE);
            int32_t action = 0, dcs = 0;
            if (data) {
                wf_ussd_rr_ussd_response(data, USSD_ANSWER_SIZE, &action, &dcs);
                deliver(1, USSD_ANSWER_SIZE, data, (uint32_t)dcs);
                free(data);
            }
        } else {
            const char *key = flag == 1 ? "USSD_NoNetworkService_Str"
                : flag == 13            ? "USSD_Cancel_OK"
                                        : "USSD_UnknowError_Str";
            deliver_status(flag == 1 || flag == 4 ? 3 : 5, key);
        }
    } else {
        atomic_store(&g_cancel_pending, 0);
        deliver_status(2, "USSD_Cancel_OK");
    }
    g_poll_counter = 0;
}

static void worker_body(sdk_worker *w)
{
    while (!sdk_worker_stopping(w)) {
        xml_deliver_step();
        sdk_ussd_poll_step();
        if (sdk_worker_wait(w, sdk_ussd_period_ms))
            return;
    }
}

/* ---- exports ---- */

static DV_RESULT DVJ_InitUssdService(void)
{
    static const char name[] = "DVJ_InitUssdService";
    DV_RESULT rc = sdk_service_checks(name, 1, atomic_load(&g_service));
    if (rc >= 0)
        return rc;
    atomic_store(&g_send_pending, 0);
    atomic_store(&g_cancel_pending, 0);
    g_poll_counter = 0;
    sdk_worker_start(&g_worker, worker_body);
    atomic_store(&g_service, 1);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVS_InitUssdService(void)
{
    static const char name[] = "DVS_InitUssdService";
    DV_RESULT rc = sdk_service_checks(name, 1, atomic_load(&g_service));
    if (rc >= 0)
        return rc;
    pthread_mutex_lock(&g_xml_lock);
    g_xml_answer_pending = 0;
    pthread_mutex_unlock(&g_xml_lock);
    sdk_worker_start(&g_worker, worker_body);
    atomic_store(&g_service, 1);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT uninit(const char *name, int webform)
{
    DV_RESULT rc = sdk_service_checks(name, 0, atomic_load(&g_service));
    if (rc >= 0)
        return rc;
    atomic_store(&g_service, 0);
    if (webform) {
        atomic_store(&g_send_pending, 0);
        atomic_store(&g_cancel_pending, 0);
    }
    /* Whichever back-end started it, the worker does not outlive the service. */
    sdk_worker_stop(&g_worker);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVJ_UninitUssdService(void) { return uninit("DVJ_UninitUssdService", 1); }
static DV_RESULT DVS_UninitUssdService(void) { return uninit("DVS_UninitUssdService", 0); }

/* SDK state checks of the requests; -1 when they pass. */
static DV_RESULT online_checks(const char *name)
{
    SDK_REQUIRE_STATE(name, SDK_STATE_ONLINE);
    SDK_REQUIRE_STATE(name, SDK_STATE_SIM_READY);
    return -1;
}

static DV_RESULT DVJ_USSDSendResponse(uint32_t dataLen, const char *pData, uint32_t kind)
{
    static const char name[] = "DVJ_USSDSendResponse";
    dvl_entry(name);
    if (!atomic_load(&g_service))
        SDK_RETURN(name, MSDK_ERROR_NOT_INITIALIZED);
    DV_RESULT rc = online_checks(name);
    if (rc >= 0)
        return rc;
    if (!pData)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    dvl_param(name, " InParam:dataLen:%u pData:%s requestKind:%u", dataLen, pData, kind);
    if (kind == USSD_SEND)
        rc = wf_ussd_rr_ussd_operate(USSD_SEND, pData, "");
    else if (kind == USSD_REPLY)
        rc = wf_ussd_rr_ussd_operate(USSD_REPLY, "", pData);
    else
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    if (rc != 0)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    atomic_store(&g_cancel_pending, 0);
    atomic_store(&g_send_pending, 1);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static void read_answer(const xml_node *select, const xml_node *root, void *ctx)
{
    (void)root, (void)ctx;
    const xml_node *m = select ? xml_child(select, "Message") : NULL;
    const xml_node *op = select ? xml_child(select, "OperationType") : NULL;
    pthread_mutex_lock(&g_xml_lock);
    snprintf(g_xml_message, sizeof g_xml_message, "%s", m ? xml_text(m) : "");
    g_xml_operation = op ? (int32_t)strtol(xml_text(op), NULL, 10) : -1;
    pthread_mutex_unlock(&g_xml_lock);
}

static DV_RESULT DVS_USSDSendResponse(uint32_t dataLen, const char *pData, uint32_t kind)
{
    static const char name[] = "DVS_USSDSendResponse";
    dvl_entry(name);
    DV_RESULT rc = online_checks(name);
    if (rc >= 0)
        return rc;
    if (!pData)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    dvl_param(name, " InParam:dataLen:%u pData:%s requestKind:%u", dataLen, pData, kind);
    char doc[SDK_XML_DOC_SIZE];
    xml_writer w;
    sdk_xml_begin(&w, doc, sizeof doc);
    xml_w_start(&w, "USSD");
    xml_w_start(&w, "Request");
    xml_w_start(&w, "Send");
    xml_w_element(&w, "Command", pData);
    for (int i = 0; i < 3; ++i)
        xml_w_end(&w);
    if (sdk_xml_end(&w) != 0)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    rc = sdk_xml_action_request("rr_ussd_send", doc, "USSD", "Send");
    if (rc != 0)
        SDK_RETURN(name, rc);
    if (sdk_xml_build_action(doc, sizeof doc, "USSD", "Select") != 0)
        SDK_RETURN(name, SDK_RR_DEVICE_ERROR);
    rc = sdk_xml_select_request("rr_ussd_get", doc, "USSD", read_answer, NULL);
    if (rc == 0 && atomic_load(&g_service)) {
        pthread_mutex_lock(&g_xml_lock);
        g_xml_answer_pending = 1;
        pthread_mutex_unlock(&g_xml_lock);
    }
    SDK_RETURN(name, rc);
}

static DV_RESULT DVJ_USSDCancel(void)
{
    static const char name[] = "DVJ_USSDCancel";
    dvl_entry(name);
    if (!atomic_load(&g_service))
        SDK_RETURN(name, MSDK_ERROR_NOT_INITIALIZED);
    DV_RESULT rc = online_checks(name);
    if (rc >= 0)
        return rc;
    if (wf_ussd_rr_ussd_operate(USSD_CANCEL, "", "") != 0)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    atomic_store(&g_cancel_pending, 1);
    atomic_store(&g_send_pending, 0);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVS_USSDCancel(void)
{
    static const char name[] = "DVS_USSDCancel";
    dvl_entry(name);
    SDK_REQUIRE_STATE(name, SDK_STATE_ATTACHED);
    DV_RESULT rc = online_checks(name);
    if (rc >= 0)
        return rc;
    if (!atomic_load(&g_service))
        SDK_RETURN(name, MSDK_ERROR_NOT_INITIALIZED);
    SDK_RETURN(name, MSDK_ERROR_FALSE);
}

static DV_RESULT set_callback(const char *name, _Atomic(DV_UssdEventCallback) *slot, DV_UssdEventCallback cb)
{
    dvl_entry(name);
    SDK_REQUIRE_STATE(name, SDK_STATE_ATTACHED);
    atomic_store(slot, cb);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVJ_SetUSSDEventCallback(DV_UssdEventCallback cb)
{
    return set_callback("DVJ_SetUSSDEventCallback", &g_wf_cb, cb);
}

static DV_RESULT DVS_SetUSSDEventCallback(DV_UssdEventCallback cb)
{
    return set_callback("DVS_SetUSSDEventCallback", &g_xml_cb, cb);
}

DV_API DV_RESULT DV_InitUssdService(void) { return SDK_SWITCH(InitUssdService); }
DV_API DV_RESULT DV_UninitUssdService(void) { return SDK_SWITCH(UninitUssdService); }
DV_API DV_RESULT DV_USSDCancel(void) { return SDK_SWITCH(USSDCancel); }

DV_API DV_RESULT DV_USSDSendResponse(uint32_t dataLen, const char *pData, uint32_t requestKind)
{
    return SDK_SWITCH(USSDSendResponse, dataLen, pData, requestKind);
}

DV_API DV_RESULT DV_SetUSSDEventCallback(DV_UssdEventCallback pCallback)
{
    return SDK_SWITCH(SetUSSDEventCallback, pCallback);
}

void sdk_ussd_reset(void)
{
    sdk_worker_stop(&g_worker);
    atomic_store(&g_service, 0);
    atomic_store(&g_send_pending, 0);
    atomic_store(&g_cancel_pending, 0);
    g_poll_counter = 0;
    atomic_store(&g_wf_cb, NULL);
    atomic_store(&g_xml_cb, NULL);
    pthread_mutex_lock(&g_xml_lock);
    g_xml_message[0] = '\0';
    g_xml_operation = -1;
    g_xml_answer_pending = 0;
    pthread_mutex_unlock(&g_xml_lock);
}

void sdk_read_ussd_answer(const xml_node *select) { read_answer(select, NULL, NULL); }
