/* SMS store and reading, the notifications of new messages and cell broadcast
 * messages, in both back-ends. */
#define _GNU_SOURCE
#include "sdk_sms.h"

#include <json-c/json.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "../Common/dv_config.h"
#include "sdk_clock.h"
#include "sdk_core.h"
#include "sdk_polling.h"
#include "sdk_sms_parse.h"
#include "sdk_transport.h"
#include "sdk_wfutil.h"

#define SMS_NOT_FOUND_WF 802
#define XML_TABLE_SIZE 256
#define CB_PER_PAGE 10
/* Folder pages: ten messages of the longest text fit one reply of the phone
 * book's size; fifty pages are the 500 messages a folder listing asked for. */
#define SMS_PAGE_SIZE 10
#define SMS_FOLDER_PAGES 50
#define SMS_PAGE_REPLY_SIZE 163840

pthread_mutex_t sms_list_lock = PTHREAD_MUTEX_INITIALIZER;
atomic_int sms_service;
atomic_int sms_busy;
atomic_int sms_new_storage = -1;

static WfSmsNode *g_device_list, *g_sim_list, *g_report_list;

typedef struct XmlSmsRecord
{
    uint32_t id;
    uint32_t status;
    DV_SmsMessage msg;
} XmlSmsRecord;

typedef struct XmlSmsTable
{
    uint32_t count;
    XmlSmsRecord records[XML_TABLE_SIZE];
} XmlSmsTable;

static XmlSmsTable g_sim_table, g_device_table;

typedef struct WfCbNode
{
    char *content;
    uint32_t id;
    uint32_t channel;
    struct WfCbNode *next;
} WfCbNode;

static WfCbNode *g_cb_list;

/* Callback slots of each back-end. */
static _Atomic(DV_NewSmsCallback) g_wf_new_sms, g_xml_new_sms;
static _Atomic(DV_NewClass0SmsHttpCallback) g_wf_class0;
static _Atomic(DV_CellBroadcastCallback) g_wf_cb, g_xml_cb;
static _Atomic(DV_StoredCallback) g_class0_plain[2], g_report_plain[2];

/* ---- shared helpers ---- */

DV_RESULT sms_checks(const char *name)
{
    if (!atomic_load(&sms_service))
        SDK_RETURN(name, MSDK_ERROR_NOT_INITIALIZED);
    if (sdk_get_state() < SDK_STATE_SIM_READY)
        SDK_RETURN(name, MSDK_ERROR_SIM_NOT_READY);
    return -1;
}

int sms_report_index(void) { return dvc_read_int("FEATURE", "SmsIsReportIndex", 0) != 0; }

int sms_claim(void)
{
    int expected = 0;
    return atomic_compare_exchange_strong(&sms_busy, &expected, 1);
}

void sms_release(void) { atomic_store(&sms_busy, 0); }

static int operate_result(int code, int32_t *value)
{
    char keys[64];
    snprintf(keys, sizeof keys, "sms_cmd_status_info&sms_cmd=%d", code);
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return 0;
    int ok = wfu_get("wf_sms_rr_sms_operate_result", keys, 0, &reply)
        && sdk_json_int(reply.data, "sms_cmd_status_result", value);
    sdk_reply_free(&reply);
    return ok;
}

int sms_op_wait(int code)
{
    int32_t result = 2;
    /* On the polling thread the pauses end when the device is closed. */
    for (int ones = 0;;) {
        if (sdk_pause_ms(500))
            break;
        int32_t v = 2;
        if (!operate_result(code, &v))
            break;
        result = v;
        if (v != 1 || ++ones >= 51)
            break;
        if (sdk_pause_ms(500) || !atomic_load(&sms_busy))
            break;
    }
    return result;
}

WfSmsNode **sms_list_of(int storage)
{
    switch (storage) {
    case 1:
        return &g_device_list;
    case 0:
    case 3:
        return &g_sim_list;
    case 4:
        return &g_report_list;
    default:
        return NULL;
    }
}

void sms_free_nodes(WfSmsNode *list)
{
    while (list) {
        WfSmsNode *next = list->next;
        free(list->content);
        free(list);
        list = next;
    }
}

void sms_remove_node(WfSmsNode **list, uint32_t id)
{
    for (WfSmsNode **p = list; p && *p; p = &(*p)->next)
        if ((*p)->id == id) {
            WfSmsNode *gone = *p;
            *p = gone->next;
            gone->next = NULL;
            sms_free_nodes(gone);
            return;
        }
}

static WfSmsNode *find_node(WfSmsNode *list, uint32_t id)
{
    for (; list; list = list->next)
        if (list->id == id)
            return list;
    return NULL;
}

typedef struct node_tail
{
    WfSmsNode *head;
    WfSmsNode **tail;
    int elements; /* of the page being read */
    int fresh;    /* messages of that page not listed before */
} node_tail;

static int add_sms_node(json_object *e, void *ctx)
{
    node_tail *t = ctx;
    t->elements++;
    WfSmsNode *n = calloc(1, sizeof *n);
    if (!n)
        return 0;
    int rc = sms_parse_wf_message(e, sms_report_index(), n);
    if (rc <= 0 || find_node(t->head, n->id)) {
        /* No identifier, or one listed already (a device that ignores the page). */
        free(n->content);
        free(n);
        return rc >= 0;
    }
    t->fresh++;
    *t->tail = n;
    t->tail = &n->next;
    return 1;
}

/* A folder is read a page at a time: a full folder does not fit one reply. */
static int query_messages(const char *name, const char *cmd, const char *tail, int per_page, WfSmsNode **out)
{
    *out = NULL;
    node_tail t = {NULL, NULL, 0, 0};
    t.tail = &t.head;
    sdk_reply reply;
    if (!sdk_reply_init(&reply, SMS_PAGE_REPLY_SIZE))
        return 0;
    int ok = 1;
    for (int page = 0; ok && page < SMS_FOLDER_PAGES; ++page) {
        sdk_body b;
        sdk_body_init(&b);
        sdk_body_fixed(&b, "cmd=%s&page=%d&data_per_page=%d%s", cmd, page, per_page, tail);
        t.elements = t.fresh = 0;
        ok =
            sdk_wf_get(name, &b, &reply, SDK_DEFAULT_TIMEOUT) && wfu_for_each(reply.data, "messages", add_sms_node, &t);
        if (t.elements < per_page || t.fresh == 0)
            break;
    }
    sdk_reply_free(&reply);
    if (!ok) {
        /* A folder read in part is not a listing. */
        sms_free_nodes(t.head);
        return 0;
    }
    *out = t.head;
    return 1;
}

int sms_wf_folder(const char *name, int mem_store, int tags, WfSmsNode **out)
{
    char tail[100];
    snprintf(tail, sizeof tail, "&mem_store=%d&tags=%d&order_by=order by id desc", mem_store, tags);
    return query_messages(name, "sms_data_total", tail, SMS_PAGE_SIZE, out);
}

int sms_wf_delete_request(uint32_t id)
{
    sdk_body b;
    sdk_body_init(&b);
    sdk_body_fixed(&b, "webformId=DELETE_SMS&msg_id=%u;", id);
    return sdk_wf_set("wf_sms_rr_delete_sms", &b);
}

/* ---- record conversion ---- */

static void wf_convert(const WfSmsNode *n, int storage, DV_SmsMessage *m)
{
    sms_wf_to_record(n, storage, sms_report_index(), m);
}

static void rr_convert(const RrSmsNode *n, uint32_t status, XmlSmsRecord *r)
{
    memset(r, 0, sizeof *r);
    r->id = n->id;
    r->status = status;
    sms_xml_to_record(n, &r->msg);
}

/* Appends to a table; 0 when it is full (the message is not kept). */
static int table_append(XmlSmsTable *t, const RrSmsNode *n, uint32_t status)
{
    if (t->count >= XML_TABLE_SIZE)
        return 0;
    rr_convert(n, status, &t->records[t->count++]);
    return 1;
}

/* ---- XML requests ---- */

static RrSmsNode *rr_parse_sms(const xml_node *parent)
{
    RrSmsNode *head = NULL, **tail = &head;
    for (const xml_node *c = xml_child(parent, "SmsMessage"); c; c = xml_next_named(c)) {
        RrSmsNode *n = calloc(1, sizeof *n);
        if (!n)
            break;
        sms_parse_xml_message(c, n);
        *tail = n;
        tail = &n->next;
    }
    return head;
}

static void rr_free_sms(RrSmsNode *list)
{
    while (list) {
        RrSmsNode *next = list->next;
        free(list);
        list = next;
    }
}

static void read_page(const xml_node *select, const xml_node *root, void *ctx)
{
    (void)select;
    const xml_node *page = xml_path(root, "SMS", "Response", "Page", NULL);
    *(RrSmsNode **)ctx = page ? rr_parse_sms(page) : NULL;
}

/* SMS / Request / action with attributes, optionally holding one SmsMessage id. */
static int rr_sms_document(
    char *doc, size_t n, const char *action, const char *store, const char *folder, int with_id, uint32_t id)
{
    xml_writer w;
    sdk_xml_begin(&w, doc, n);
    xml_w_start(&w, "SMS");
    xml_w_start(&w, "Request");
    xml_w_start(&w, action);
    if (store)
        xml_w_attr(&w, "StorePlace", store);
    if (folder)
        xml_w_attr(&w, "Folder", folder);
    if (with_id) {
        char text[16];
        snprintf(text, sizeof text, "%u", id);
        if (strcmp(action, "Delete") == 0)
            xml_w_attr(&w, "AllDelete", "Flase");
        xml_w_start(&w, "SmsMessage");
        xml_w_attr(&w, "id", text);
        xml_w_end(&w);
    }
    xml_w_end(&w);
    xml_w_end(&w);
    xml_w_end(&w);
    return sdk_xml_end(&w);
}

static int rr_sms_get_page(const char *store, const char *folder, RrSmsNode **out)
{
    char doc[SDK_XML_DOC_SIZE];
    *out = NULL;
    if (rr_sms_document(doc, sizeof doc, "Page", store, folder, 0, 0) != 0)
        return SDK_RR_DEVICE_ERROR;
    return sdk_xml_select_request("rr_sms_get_page", doc, "SMS", read_page, out);
}

/* ---- list exports ---- */

/* Adds an identifier when the caller has room for it. */
static void put_id(uint32_t *list, uint32_t cap, uint32_t *written, uint32_t id)
{
    if (*written < cap)
        list[(*written)++] = id;
}

static DV_RESULT DVJ_GetSMSIndexList(uint32_t t, uint32_t *pSize, uint32_t *pList)
{
    static const char name[] = "DVJ_GetSMSIndexList";
    dvl_entry(name);
    if (sdk_get_state() < SDK_STATE_SIM_READY)
        SDK_RETURN(name, MSDK_ERROR_SIM_NOT_READY);
    if (!atomic_load(&sms_service))
        SDK_RETURN(name, MSDK_ERROR_NOT_INITIALIZED);
    if (!pSize || !pList)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    dvl_param(name, " InParam:storageType:%u", t);
    dvl_param(name, " InParam:pMessageListSize:%u", *pSize);
    WfSmsNode **list = sms_list_of((int)t);
    if (t == 4 || !list) {
        *pSize = 0;
        SDK_RETURN(name, MSDK_ERROR_SUCCESS);
    }
    int mem = t == 1 ? 1 : 0;
    static const struct
    {
        const char *dev, *sim;
        int tags;
    } folders[] = {{"wf_sms_rr_draftbox_sms_at_device", "wf_sms_rr_draftbox_sms_at_sim", 11},
        {"wf_sms_rr_sentbox_sms_at_device", "wf_sms_rr_sentbox_sms_at_sim", 2},
        {"wf_sms_rr_inbox_sms_at_device", "wf_sms_rr_inbox_sms_at_sim", 12}};
    pthread_mutex_lock(&sms_list_lock);
    sms_free_nodes(*list);
    *list = NULL;
    pthread_mutex_unlock(&sms_list_lock);
    uint32_t cap = *pSize, written = 0, dropped = 0;
    uint32_t complete_class0[64];
    size_t class0 = 0;
    for (int f = 0; f < 3; ++f) {
        WfSmsNode *got;
        if (!sms_wf_folder(mem ? folders[f].dev : folders[f].sim, mem, folders[f].tags, &got))
            SDK_RETURN(name, MSDK_ERROR_FALSE);
        for (WfSmsNode *n = got; n; n = n->next) {
            if (n->sms_class != 0) {
                if (written < cap)
                    put_id(pList, cap, &written, n->id);
                else
                    ++dropped;
            } else if (f == 2 && n->all_received == 1 && class0 < 64) {
                complete_class0[class0++] = n->id;
            }
        }
        pthread_mutex_lock(&sms_list_lock);
        WfSmsNode **tail = list;
        while (*tail)
            tail = &(*tail)->next;
        *tail = got;
        pthread_mutex_unlock(&sms_list_lock);
    }
    for (size_t i = 0; i < class0; ++i)
        DV_DeleteSMS((uint32_t)atomic_load(&sms_new_storage), complete_class0[i], 0);
    if (dropped)
        dvl_line(2, "%s: %u identifiers beyond the caller's list", name, dropped);
    *pSize = written;
    dvl_param(name, " OutParam:pMessageListSize:%u", written);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVS_GetSMSIndexList(uint32_t t, uint32_t *pSize, uint32_t *pList)
{
    static const char name[] = "DVS_GetSMSIndexList";
    dvl_entry(name);
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    if (!pSize || !pList)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    dvl_param(name, " InParam:storageType:%u", t);
    if (t != 1 && t != 3) {
        *pSize = 0;
        SDK_RETURN(name, MSDK_ERROR_SUCCESS);
    }
    const char *store = t == 1 ? "Device" : "SIM";
    XmlSmsTable *table = t == 1 ? &g_device_table : &g_sim_table;
    static const char *const folders[] = {"Inbox", "Sent", "Drafts"};
    pthread_mutex_lock(&sms_list_lock);
    memset(table, 0, sizeof *table);
    pthread_mutex_unlock(&sms_list_lock);
    uint32_t cap = *pSize, written = 0;
    for (int f = 0; f < 3; ++f) {
        RrSmsNode *page;
        int r = rr_sms_get_page(store, folders[f], &page);
        if (r != 0) {
            rr_free_sms(page);
            SDK_RETURN(name, r);
        }
        pthread_mutex_lock(&sms_list_lock);
        for (RrSmsNode *n = page; n; n = n->next) {
            uint32_t status = f == 0 ? n->unread : f == 1 ? 2 : 3;
            if (table_append(table, n, status))
                put_id(pList, cap, &written, n->id);
        }
        pthread_mutex_unlock(&sms_list_lock);
        rr_free_sms(page);
    }
    *pSize = written;
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_GetSMSIndexList(uint32_t storageType, uint32_t *pMessageListSize, uint32_t *pMessageList)
{
    return SDK_SWITCH(GetSMSIndexList, storageType, pMessageListSize, pMessageList);
}

/* ---- reading ---- */

static DV_RESULT read_checks(const char *name, uint32_t *pStatus, uint32_t *pFormat, DV_SmsMessage *pMessage)
{
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    if (!pStatus || !pFormat || !pMessage)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    return -1;
}

static DV_RESULT DVJ_GetSMS_Http(uint32_t t, uint32_t i, uint32_t *pStatus, uint32_t *pFormat, DV_SmsMessage *pMessage)
{
    static const char name[] = "DVJ_GetSMS_Http";
    dvl_entry(name);
    DV_RESULT rc = read_checks(name, pStatus, pFormat, pMessage);
    if (rc >= 0)
        return rc;
    dvl_param(name, " InParam:storageType:%u", t);
    dvl_param(name, " InParam:messageIndex:%u", i);
    WfSmsNode **list = sms_list_of((int)t);
    int found = 0, complete = 0;
    pthread_mutex_lock(&sms_list_lock);
    WfSmsNode *n = list ? find_node(*list, i) : NULL;
    if (n) {
        found = 1;
        complete = n->all_received == 1;
        wf_convert(n, (int)t, pMessage);
        *pStatus = pMessage->status;
        *pFormat = 1;
        if (t == 4)
            sms_remove_node(list, i);
    }
    pthread_mutex_unlock(&sms_list_lock);
    if (!found)
        SDK_RETURN(name, SMS_NOT_FOUND_WF);
    if (t == 1 && complete)
        DV_DeleteSMS(t, i, 0);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVS_GetSMS_Http(uint32_t t, uint32_t i, uint32_t *pStatus, uint32_t *pFormat, DV_SmsMessage *pMessage)
{
    static const char name[] = "DVS_GetSMS_Http";
    dvl_entry(name);
    DV_RESULT rc = read_checks(name, pStatus, pFormat, pMessage);
    if (rc >= 0)
        return rc;
    XmlSmsTable *table = t == 1 ? &g_device_table : t == 3 ? &g_sim_table : NULL;
    rc = MSDK_ERROR_SMS_NOT_SUPPORTED;
    pthread_mutex_lock(&sms_list_lock);
    for (uint32_t k = 0; table && k < table->count; ++k) {
        const XmlSmsRecord *r = &table->records[k];
        if (r->id != i)
            continue;
        *pStatus = r->status;
        *pFormat = 1;
        memcpy(pMessage->text, r->msg.text, sizeof pMessage->text);
        memcpy(pMessage->address, r->msg.address, sizeof pMessage->address);
        pMessage->year = r->msg.year;
        pMessage->month = r->msg.month;
        pMessage->day = r->msg.day;
        pMessage->hour = r->msg.hour;
        pMessage->minute = r->msg.minute;
        pMessage->second = r->msg.second;
        rc = MSDK_ERROR_SUCCESS;
        break;
    }
    pthread_mutex_unlock(&sms_list_lock);
    SDK_RETURN(name, rc);
}

DV_API DV_RESULT DV_GetSMS_Http(
    uint32_t storageType, uint32_t messageIndex, uint32_t *pStatus, uint32_t *pFormat, DV_SmsMessage *pMessage)
{
    return SDK_SWITCH(GetSMS_Http, storageType, messageIndex, pStatus, pFormat, pMessage);
}

DV_API DV_RESULT DV_GetSMS(uint32_t storageType, uint32_t messageIndex, void *p1, void *p2, void *p3, void *p4)
{
    (void)storageType;
    (void)messageIndex;
    const char *name = sdk_webform() ? "DVJ_GetSMS" : "DVS_GetSMS";
    dvl_entry(name);
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    if (!p1 || !p2 || !p3 || !p4)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

/* ---- delete and mark read ---- */

/* Webform set request followed by the operation wait; 0 or 1. */
static DV_RESULT wf_operation(const char *name, const char *request, const sdk_body *body, int code)
{
    if (!sms_claim())
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    int ok = sdk_wf_set(request, body) == 0 && sms_op_wait(code) == 3;
    sms_release();
    return ok ? -1 : dvl_result(name, MSDK_ERROR_FALSE);
}

static DV_RESULT DVJ_DeleteSMS(uint32_t t, uint32_t i, uint32_t tag)
{
    static const char name[] = "DVJ_DeleteSMS";
    dvl_entry(name);
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    dvl_param(name, " InParam:storageType:%u", t);
    dvl_param(name, " InParam:MessageIndex:%u", i);
    dvl_param(name, " InParam:MessageTag:%u", tag);
    sdk_body b;
    sdk_body_init(&b);
    sdk_body_fixed(&b, "webformId=DELETE_SMS&msg_id=%u;", i);
    rc = wf_operation(name, "wf_sms_rr_delete_sms", &b, 6);
    if (rc >= 0)
        return rc;
    pthread_mutex_lock(&sms_list_lock);
    sms_remove_node(sms_list_of((int)t), i);
    pthread_mutex_unlock(&sms_list_lock);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVS_DeleteSMS(uint32_t t, uint32_t i, uint32_t tag)
{
    static const char name[] = "DVS_DeleteSMS";
    dvl_entry(name);
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    dvl_param(name, " InParam:MessageTag:%u", tag);
    if (t != 1 && t != 3)
        return SDK_RR_DEVICE_ERROR;
    char doc[SDK_XML_DOC_SIZE];
    if (rr_sms_document(doc, sizeof doc, "Delete", t == 1 ? "Device" : "SIM", NULL, 1, i) != 0)
        return SDK_RR_DEVICE_ERROR;
    return sdk_xml_action_request("rr_sms_delete", doc, "SMS", "Delete");
}

DV_API DV_RESULT DV_DeleteSMS(uint32_t storageType, uint32_t MessageIndex, uint32_t MessageTag)
{
    return SDK_SWITCH(DeleteSMS, storageType, MessageIndex, MessageTag);
}

static DV_RESULT modify_status(const char *name, int xml, uint32_t t, uint32_t *pIndex, uint32_t tag)
{
    dvl_entry(name);
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    dvl_param(name, " InParam:storageType:%u MessageTag:%u", t, tag);
    if (!pIndex)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    if (xml) {
        char doc[SDK_XML_DOC_SIZE];
        if (rr_sms_document(doc, sizeof doc, "MarkAsRead", NULL, NULL, 1, *pIndex) != 0)
            SDK_RETURN(name, SDK_RR_DEVICE_ERROR);
        SDK_RETURN(name, sdk_xml_action_request("rr_sms_mark_as_read", doc, "SMS", "MarkAsRead"));
    }
    sdk_body b;
    sdk_body_init(&b);
    sdk_body_fixed(&b, "webformId=SET_MSG_READ&msg_id=%u;&tag=0", *pIndex);
    rc = wf_operation(name, "wf_sms_rr_mark_sms_as_read", &b, 7);
    return rc >= 0 ? rc : dvl_result(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVJ_ModifySMSStatus(uint32_t t, uint32_t *p, uint32_t tag)
{
    return modify_status("DVJ_ModifySMSStatus", 0, t, p, tag);
}

static DV_RESULT DVS_ModifySMSStatus(uint32_t t, uint32_t *p, uint32_t tag)
{
    return modify_status("DVS_ModifySMSStatus", 1, t, p, tag);
}

DV_API DV_RESULT DV_ModifySMSStatus(uint32_t storageType, uint32_t *pMessageIndex, uint32_t messageTag)
{
    return SDK_SWITCH(ModifySMSStatus, storageType, pMessageIndex, messageTag);
}

/* ---- storability ---- */

static void log_storability(const char *name, const DV_SmsStorability *s)
{
    dvl_param(name, " OutParam:mem1:%.12s used1:%u total1:%u", s->mem1, s->used1, s->total1);
    dvl_param(name, " OutParam:mem2:%.12s used2:%u total2:%u", s->mem2, s->used2, s->total2);
    dvl_param(name, " OutParam:mem3:%.12s used3:%u total3:%u", s->mem3, s->used3, s->total3);
}

static DV_RESULT DVJ_GetSmsStorability(uint32_t t, DV_SmsStorability *p)
{
    static const char name[] = "DVJ_GetSmsStorability";
    static const char *const keys[8] = {"sms_nv_total", "sms_sim_total", "sms_nv_rev_total", "sms_nv_send_total",
        "sms_nv_draftbox_total", "sms_sim_rev_total", "sms_sim_send_total", "sms_sim_draftbox_total"};
    dvl_entry(name);
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    if (!p)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    int32_t v[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    sdk_reply reply;
    int ok = sdk_reply_init(&reply, 0) && wfu_get("wf_sms_rr_sms_count", "sms_capacity_info", 0, &reply);
    for (int k = 0; ok && k < 8; ++k)
        ok = sdk_json_int(reply.data, keys[k], &v[k]) && v[k] >= 0;
    sdk_reply_free(&reply);
    dvl_result("DVJ_GetSMSCount", ok ? 0 : 1);
    if (!ok)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    /* Counts are checked above: the sums of three cannot overflow 32 bits. */
    if (t == 0 || t == 3) {
        p->used1 = (uint32_t)v[5] + (uint32_t)v[6] + (uint32_t)v[7];
        p->total1 = (uint32_t)v[1];
    } else if (t == 1) {
        p->used1 = (uint32_t)v[2] + (uint32_t)v[3] + (uint32_t)v[4];
        p->total1 = (uint32_t)v[0];
    } else {
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    }
    log_storability(name, p);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVS_GetSmsStorability(uint32_t t, DV_SmsStorability *p)
{
    static const char name[] = "DVS_GetSmsStorability";
    (void)t;
    dvl_entry(name);
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    if (!p)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    log_storability(name, p);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_GetSmsStorability(uint32_t storageType, DV_SmsStorability *pSmsStorability)
{
    return SDK_SWITCH(GetSmsStorability, storageType, pSmsStorability);
}

/* ---- service start and stop ---- */

static void free_cb_list(void)
{
    while (g_cb_list) {
        WfCbNode *next = g_cb_list->next;
        free(g_cb_list->content);
        free(g_cb_list);
        g_cb_list = next;
    }
}

static DV_RESULT init_checks(const char *name)
{
    int state = sdk_get_state();
    if (state < SDK_STATE_ATTACHED)
        SDK_RETURN(name, MSDK_ERROR_NOT_ATTACHED);
    if (state < SDK_STATE_OPEN)
        SDK_RETURN(name, MSDK_ERROR_DEVICE_NOT_OPENED);
    if (state < SDK_STATE_ONLINE)
        SDK_RETURN(name, MSDK_ERROR_DEVICE_NOT_ONLINE);
    return -1;
}

static DV_RESULT DVJ_InitSmsService(void)
{
    static const char name[] = "DVJ_InitSmsService";
    dvl_entry(name);
    DV_RESULT rc = init_checks(name);
    if (rc >= 0)
        return rc;
    if (atomic_load(&sms_service))
        SDK_RETURN(name, MSDK_ERROR_INITIALIZED);
    int ready = 0;
    for (int i = 0; i < 120 && !ready; ++i) {
        int32_t v = 0;
        ready = operate_result(1, &v) && v == 3;
        if (!ready)
            sdk_sleep_ms(1000);
    }
    if (!ready)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    sms_release();
    atomic_store(&sms_service, 1);
    DV_SmsConfig cfg;
    sms_read_config("DVJ_GetSMSConfig", &cfg);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVS_InitSmsService(void)
{
    static const char name[] = "DVS_InitSmsService";
    dvl_entry(name);
    DV_RESULT rc = init_checks(name);
    if (rc >= 0)
        return rc;
    if (atomic_exchange(&sms_service, 1))
        SDK_RETURN(name, MSDK_ERROR_INITIALIZED);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_InitSmsService(void) { return SDK_SWITCH(InitSmsService); }

static DV_RESULT uninit(const char *name, int xml)
{
    dvl_entry(name);
    int state = sdk_get_state();
    if (state < SDK_STATE_ATTACHED)
        SDK_RETURN(name, MSDK_ERROR_NOT_ATTACHED);
    if (xml && state < SDK_STATE_OPEN)
        SDK_RETURN(name, MSDK_ERROR_DEVICE_NOT_OPENED);
    if (!atomic_exchange(&sms_service, 0))
        SDK_RETURN(name, MSDK_ERROR_NOT_INITIALIZED);
    if (!xml) {
        pthread_mutex_lock(&sms_list_lock);
        sms_free_nodes(g_device_list);
        sms_free_nodes(g_sim_list);
        sms_free_nodes(g_report_list);
        g_device_list = g_sim_list = g_report_list = NULL;
        free_cb_list();
        pthread_mutex_unlock(&sms_list_lock);
        sms_release();
    }
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVJ_UninitSmsService(void) { return uninit("DVJ_UninitSmsService", 0); }
static DV_RESULT DVS_UninitSmsService(void) { return uninit("DVS_UninitSmsService", 1); }
DV_API DV_RESULT DV_UninitSmsService(void) { return SDK_SWITCH(UninitSmsService); }

/* ---- callbacks ---- */

static DV_RESULT store_callback(const char *op, const void *cb)
{
    char name[64];
    snprintf(name, sizeof name, "%s_%s", sdk_webform() ? "DVJ" : "DVS", op);
    dvl_entry(name);
    if (sdk_get_state() < SDK_STATE_ATTACHED)
        SDK_RETURN(name, MSDK_ERROR_NOT_ATTACHED);
    dvl_param(name, " InParam:pCallback:%s%p", cb ? "" : "NULL ", cb);
    return -1;
}

#define STORE(op, slot_wf, slot_xml, cb)                                                                               \
    do {                                                                                                               \
        DV_RESULT rc_ = store_callback(op, (const void *)cb);                                                          \
        if (rc_ >= 0)                                                                                                  \
            return rc_;                                                                                                \
        __typeof__(slot_wf) xml_slot_ = slot_xml;                                                                      \
        if (sdk_webform())                                                                                             \
            atomic_store(slot_wf, cb);                                                                                 \
        else if (xml_slot_)                                                                                            \
            atomic_store(xml_slot_, cb);                                                                               \
        return dvl_result(sdk_webform() ? "DVJ_" op : "DVS_" op, MSDK_ERROR_SUCCESS);                                  \
    } while (0)

DV_API DV_RESULT DV_SetNewSMSCallback(DV_NewSmsCallback pCallback)
{
    STORE("SetNewSMSCallback", &g_wf_new_sms, &g_xml_new_sms, pCallback);
}

DV_API DV_RESULT DV_SetNewClass0SmsHttpCallback(DV_NewClass0SmsHttpCallback pCallback)
{
    STORE("SetNewClass0SmsHttpCallback", &g_wf_class0, NULL, pCallback);
}

DV_API DV_RESULT DV_SetCellBroadcastCallback(DV_CellBroadcastCallback pCallback)
{
    STORE("SetCellBroadcastCallback", &g_wf_cb, &g_xml_cb, pCallback);
}

DV_API DV_RESULT DV_SetNewClass0SmsCallback(DV_StoredCallback pCallback)
{
    STORE("SetNewClass0SmsCallback", &g_class0_plain[0], &g_class0_plain[1], pCallback);
}

DV_API DV_RESULT DV_SetNewSmsReportCallback(DV_StoredCallback pCallback)
{
    STORE("SetNewSmsReportCallback", &g_report_plain[0], &g_report_plain[1], pCallback);
}

/* ---- exports that only check ---- */

static DV_RESULT check_only(const char *op, const void *ptr, int needs_ptr)
{
    char name[64];
    snprintf(name, sizeof name, "%s_%s", sdk_webform() ? "DVJ" : "DVS", op);
    dvl_entry(name);
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    if (needs_ptr && !ptr)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    return dvl_result(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_SetNewSMSStorageType(uint32_t storageType)
{
    char name[64];
    snprintf(name, sizeof name, "%s_SetNewSMSStorageType", sdk_webform() ? "DVJ" : "DVS");
    dvl_entry(name);
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    SDK_RETURN(name, storageType == 1 || storageType == 3 ? MSDK_ERROR_SUCCESS : MSDK_ERROR_INVALID_PARAMETER);
}

DV_API DV_RESULT DV_GetStorageForNewSms(int32_t *piLocation)
{
    return check_only("GetStorageForNewSms", piLocation, 1);
}

DV_API DV_RESULT DV_SetStorageForNewSms(int32_t iLocation)
{
    (void)iLocation;
    return check_only("SetStorageForNewSms", NULL, 0);
}

DV_API DV_RESULT DV_GetSmsServiceMode(int32_t *piSmsServiceMode)
{
    return check_only("GetSmsServiceMode", piSmsServiceMode, 1);
}

DV_API DV_RESULT DV_SetSmsServiceMode(int32_t iSmsServiceMode)
{
    (void)iSmsServiceMode;
    return check_only("SetSmsServiceMode", NULL, 0);
}

DV_API DV_RESULT DV_SetNewSmsIndication(const DV_NewSmsIndication *p)
{
    return check_only("SetNewSmsIndication", p, 1);
}

/* ---- notifications of the polling round ---- */

static WfSmsNode *copy_node(const WfSmsNode *n)
{
    WfSmsNode *c = malloc(sizeof *c);
    if (!c)
        return NULL;
    *c = *n;
    c->next = NULL;
    c->content = strdup(n->content);
    if (!c->content) {
        free(c);
        return NULL;
    }
    return c;
}

static void wf_new_sms(void)
{
    DV_NewSmsCallback cb = atomic_load(&g_wf_new_sms);
    if (!cb)
        return;
    dvl_entry("DVJ_NewSmsCheck");
    int storage = atomic_load(&sms_new_storage);
    WfSmsNode **list = (storage == 0 || storage == 1 || storage == 3) ? sms_list_of(storage) : NULL;
    if (!list)
        return;
    WfSmsNode *unread;
    char tail[100];
    snprintf(tail, sizeof tail, "&mem_store=%d&tags=1&order_by=order by id desc", storage == 1 ? 1 : 0);
    if (!query_messages(storage == 1 ? "wf_sms_rr_unread_sms_at_device" : "wf_sms_rr_unread_sms_at_sim",
            "sms_data_total", tail, SMS_PAGE_SIZE, &unread)
        || !unread)
        return;
    DV_SmsMessage *record = calloc(1, sizeof *record);
    DV_NewClass0SmsHttpCallback class0 = atomic_load(&g_wf_class0);
    pthread_mutex_lock(&sms_list_lock);
    for (WfSmsNode *n = unread; n; n = n->next) {
        WfSmsNode *old = find_node(*list, n->id);
        if (!old) {
            WfSmsNode *c = copy_node(n);
            if (c) {
                c->next = *list;
                *list = c;
            }
        } else if (strlen(old->content) == strlen(n->content)) {
            continue;
        } else {
            WfSmsNode *keep = old->next;
            char *content = strdup(n->content);
            if (!content)
                continue;
            free(old->content);
            *old = *n;
            old->content = content;
            old->next = keep;
        }
        if (n->sms_class != 0) {
            cb((uint32_t)storage, 0, n->id);
        } else if (class0 && record) {
            wf_convert(n, storage, record);
            class0(record);
        }
    }
    pthread_mutex_unlock(&sms_list_lock);
    free(record);
    for (WfSmsNode *n = unread; n; n = n->next)
        if (n->sms_class == 0 && n->all_received == 1)
            DV_DeleteSMS((uint32_t)storage, n->id, 0);
    sms_free_nodes(unread);
}

static void wf_new_report(void)
{
    WfSmsNode *reports;
    if (!query_messages("wf_sms_rr_sms_report", "sms_status_rpt_data", "", 20, &reports) || !reports)
        return;
    pthread_mutex_lock(&sms_list_lock);
    WfSmsNode **tail = &g_report_list;
    while (*tail)
        tail = &(*tail)->next;
    while (reports) {
        WfSmsNode *n = reports;
        reports = n->next;
        n->next = NULL;
        /* A report the device lists again is announced again, not stored twice. */
        if (find_node(g_report_list, n->id)) {
            sms_free_nodes(n);
            continue;
        }
        *tail = n;
        tail = &n->next;
    }
    DV_NewSmsCallback cb = atomic_load(&g_wf_new_sms);
    for (WfSmsNode *n = g_report_list; cb && n; n = n->next)
        cb(4, 1, n->id);
    pthread_mutex_unlock(&sms_list_lock);
}

static void wf_cell_broadcast(void)
{
    DV_CellBroadcastCallback cb = atomic_load(&g_wf_cb);
    if (!cb)
        return;
    pthread_mutex_lock(&sms_list_lock);
    cb(0, 0);
    pthread_mutex_unlock(&sms_list_lock);
}

static void rr_new_sms(RrSmsNode *list)
{
    DV_NewSmsCallback cb = atomic_load(&g_xml_new_sms);
    if (!list || !cb)
        return;
    dvl_entry("DVS_NewSmsCheck");
    pthread_mutex_lock(&sms_list_lock);
    for (RrSmsNode *n = list; n; n = n->next)
        table_append(&g_sim_table, n, n->unread);
    pthread_mutex_unlock(&sms_list_lock);
    cb(3, 0, list->id);
}

/* ---- cell broadcast ---- */

typedef struct cb_collect
{
    WfCbNode *head;
    WfCbNode **tail;
    uint32_t count;
} cb_collect;

static int add_cb_node(json_object *e, void *ctx)
{
    cb_collect *c = ctx;
    if (c->count >= CB_PER_PAGE)
        return 0; /* never more than the page that was asked for */
    int32_t id = wfu_member_int(e, "id", 7, -1);
    if (id < 0)
        return 1;
    WfCbNode *n = calloc(1, sizeof *n);
    if (!n)
        return 0;
    n->id = (uint32_t)id;
    n->channel = (uint32_t)wfu_member_int(e, "channel", 9, 0);
    n->content = wfu_member_alloc(e, "content", SMS_CONTENT_CHARS);
    if (!n->content) {
        free(n);
        return 0;
    }
    *c->tail = n;
    c->tail = &n->next;
    ++c->count;
    return 1;
}

static DV_RESULT cb_checks(const char *name)
{
    if (sdk_get_state() < SDK_STATE_SIM_READY)
        SDK_RETURN(name, MSDK_ERROR_SIM_NOT_READY);
    if (!atomic_load(&sms_service))
        SDK_RETURN(name, MSDK_ERROR_NOT_INITIALIZED);
    return -1;
}

DV_API DV_RESULT DV_GetCellBroadcastIndexList(uint32_t *pBroadcastListSize, uint32_t *pBroadcastList)
{
    static const char name[] = "DVJ_GetCellBroadcastIndexList";
    dvl_entry(name);
    DV_RESULT rc = cb_checks(name);
    if (rc >= 0)
        return rc;
    if (!pBroadcastListSize || !pBroadcastList)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    pthread_mutex_lock(&sms_list_lock);
    free_cb_list();
    pthread_mutex_unlock(&sms_list_lock);
    sdk_body b;
    sdk_body_init(&b);
    sdk_body_fixed(&b, "cmd=cb_data_total&page=0&data_per_page=%d", CB_PER_PAGE);
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    cb_collect c = {NULL, NULL, 0};
    c.tail = &c.head;
    int ok = sdk_wf_get("wf_sms_rr_sms_get_cell_broadcast_info", &b, &reply, SDK_DEFAULT_TIMEOUT)
        && wfu_for_each(reply.data, "cb_msg", add_cb_node, &c);
    sdk_reply_free(&reply);
    if (!ok)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    uint32_t k = 0;
    for (WfCbNode *n = c.head; n; n = n->next)
        pBroadcastList[k++] = n->id;
    *pBroadcastListSize = k;
    pthread_mutex_lock(&sms_list_lock);
    free_cb_list();
    g_cb_list = c.head;
    pthread_mutex_unlock(&sms_list_lock);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_GetCellBroadcastInfo(DV_WCHAR *cellBroadContent, uint32_t *pId, uint32_t *pChannel)
{
    static const char name[] = "DVJ_GetCellBroadcastInfo";
    dvl_entry(name);
    DV_RESULT rc = cb_checks(name);
    if (rc >= 0)
        return rc;
    if (!cellBroadContent || !pChannel || !pId)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    pthread_mutex_lock(&sms_list_lock);
    for (WfCbNode *n = g_cb_list; n; n = n->next)
        if (n->id == *pId) {
            wfu_hex_decode(n->content, cellBroadContent, SMS_TEXT_UNITS + 1, 0);
            *pId = n->id;
            *pChannel = n->channel;
            break;
        }
    pthread_mutex_unlock(&sms_list_lock);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_DeleteCellBroadcastList(uint32_t indexNum, const uint32_t *indexList)
{
    static const char name[] = "DVJ_DeleteCellBroadcastList";
    dvl_entry(name);
    if (indexNum && !indexList)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    char ids[128] = "";
    size_t len = 0;
    for (uint32_t k = 0; k < indexNum; ++k) {
        char one[16];
        int w = snprintf(one, sizeof one, "%u;", indexList[k]);
        if (len + (size_t)w >= sizeof ids)
            break;
        memcpy(ids + len, one, (size_t)w + 1);
        len += (size_t)w;
    }
    sdk_body b;
    sdk_body_init(&b);
    sdk_body_fixed(&b, "webformId=CBM_DELETE_MSG&cbm_msg_id=%s", ids);
    SDK_RETURN(
        name, sdk_wf_set("wf_sms_rr_sms_delete_cell_broadcast_info", &b) == 0 ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
}

__attribute__((constructor)) static void sdk_sms_register(void)
{
    sdk_steps.wf_new_sms = wf_new_sms;
    sdk_steps.wf_new_report = wf_new_report;
    sdk_steps.wf_cell_broadcast = wf_cell_broadcast;
    sdk_steps.rr_parse_sms = rr_parse_sms;
    sdk_steps.rr_free_sms = rr_free_sms;
    sdk_steps.rr_new_sms = rr_new_sms;
}

void sdk_sms_reset(void)
{
    atomic_store(&sms_service, 0);
    atomic_store(&sms_busy, 0);
    atomic_store(&sms_new_storage, -1);
    pthread_mutex_lock(&sms_list_lock);
    sms_free_nodes(g_device_list);
    sms_free_nodes(g_sim_list);
    sms_free_nodes(g_report_list);
    g_device_list = g_sim_list = g_report_list = NULL;
    memset(&g_sim_table, 0, sizeof g_sim_table);
    memset(&g_device_table, 0, sizeof g_device_table);
    free_cb_list();
    pthread_mutex_unlock(&sms_list_lock);
    atomic_store(&g_wf_new_sms, NULL);
    atomic_store(&g_xml_new_sms, NULL);
    atomic_store(&g_wf_class0, NULL);
    atomic_store(&g_wf_cb, NULL);
    atomic_store(&g_xml_cb, NULL);
    for (int i = 0; i < 2; ++i) {
        atomic_store(&g_class0_plain[i], NULL);
        atomic_store(&g_report_plain[i], NULL);
    }
}
