/* SIM toolkit: the SIM's menu, menu selections, answers to its prompts and the
 * events of each new toolkit screen. */
#define _GNU_SOURCE
#include "sdk_core.h"
#include "sdk_polling.h"
#include "sdk_readers.h"
#include "sdk_requests.h"
#include "sdk_transport.h"
#include "sdk_ussd.h"

#include <pthread.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define STK_NAME_MAX 1024
#define STK_DATA_MAX 40960
#define STK_LINE_MAX 1024
#define STK_LINES_READ 100
#define STK_FIELD 512
#define STK_FIELDS 4

enum
{
    STK_EVENT_DISPLAY = 16,
    STK_EVENT_SMSR = 17,
    STK_EVENT_INKEY = 18,
    STK_EVENT_INPUT = 19,
    STK_EVENT_MAIN_MENU = 20,
    STK_EVENT_SECOND_MENU = 21,
    STK_EVENT_END = 22
};

static atomic_int g_service;
/* Pending operations: each accepted action counts up; a poll step clears only
 * the count it saw, so an action accepted meanwhile stays pending. */
static atomic_int g_pending;
static atomic_int g_menu_fetched;
static atomic_int g_first_check;
static _Atomic(DV_CatEventCallback) g_cb;
static atomic_int g_events_on;
static sdk_worker g_worker;
unsigned sdk_stk_period_ms = 1000;

/* Records, guarded against the caller's copy while the worker parses. */
static pthread_mutex_t g_records_lock = PTHREAD_MUTEX_INITIALIZER;
static DV_StkMenu g_main_menu;
static DV_StkMenu g_second_menu;
static DV_StkDisplayText g_display;
static DV_StkSmsrText g_smsr;
static DV_StkInkey g_inkey;
static DV_StkInput g_input;

/* ---- text rules ---- */

int sdk_stk_fields(const char *text, char fields[][STK_FIELD], int max)
{
    int n = 0, quoted = 0, has = 0, after_comma = 1;
    size_t len = 0;
    char cur[STK_FIELD];
#define PUSH()                                                                                                         \
    do {                                                                                                               \
        if (n < max) {                                                                                                 \
            cur[len] = '\0';                                                                                           \
            memcpy(fields[n++], cur, len + 1);                                                                         \
        }                                                                                                              \
        len = 0;                                                                                                       \
        has = 0;                                                                                                       \
    } while (0)
    for (const char *p = text; *p; ++p) {
        if (*p == '"') {
            quoted = !quoted;
            has = 1;
            after_comma = 0;
            continue;
        }
        if (!quoted && *p == ',') {
            if (has || after_comma)
                PUSH();
            after_comma = 1;
            continue;
        }
        if (!quoted && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) {
            if (has) {
                PUSH();
                after_comma = 0;
            }
            continue;
        }
        if (len + 1 < sizeof cur)
            cur[len++] = *p;
        has = 1;
        after_comma = 0;
    }
    if (has || after_comma)
        PUSH();
#undef PUSH
    return n;
}

/* Splits a toolkit text at its first ':' outside quotes into name and data. */
static void split_text(const char *text, char *name, size_t name_size, char **data)
{
    name[0] = '\0';
    *data = NULL;
    int quoted = 0;
    const char *colon = NULL;
    for (const char *p = text; *p; ++p) {
        if (*p == '"')
            quoted = !quoted;
        else if (*p == ':' && !quoted) {
            colon = p;
            break;
        }
    }
    size_t nl = colon ? (size_t)(colon - text) : strlen(text);
    if (nl >= STK_NAME_MAX || nl >= name_size)
        return;
    memcpy(name, text, nl);
    name[nl] = '\0';
    if (colon && strlen(colon + 1) < STK_DATA_MAX)
        *data = strdup(colon + 1);
}

static void copy_field(char *dst, size_t size, const char *src) { snprintf(dst, size, "%s", src); }

static void parse_menu(const char *data, DV_StkMenu *menu)
{
    memset(menu, 0, sizeof *menu);
    if (!data)
        return;
    int line = 0, quoted = 0;
    const char *start = data;
    for (const char *p = data;; ++p) {
        if (*p == '"')
            quoted = !quoted;
        if ((*p == ';' && !quoted) || *p == '\0') {
            size_t len = (size_t)(p - start);
            if (line < 21 && len < STK_LINE_MAX) {
                char text[STK_LINE_MAX];
                memcpy(text, start, len);
                text[len] = '\0';
                char(*f)[STK_FIELD] = calloc(2, STK_FIELD);
                if (f) {
                    int n = sdk_stk_fields(text, f, 2);
                    int32_t number = n > 0 ? (int32_t)strtol(f[0], NULL, 10) : 0;
                    const char *t = n > 1 ? f[1] : "";
                    if (line == 0) {
                        menu->firstLineNumber = number;
                        copy_field(menu->title, sizeof menu->title, t);
                    } else {
                        menu->items[line - 1].number = number;
                        copy_field(menu->items[line - 1].text, sizeof menu->items[0].text, t);
                    }
                    free(f);
                }
            }
            if (++line >= STK_LINES_READ || *p == '\0')
                break;
            start = p + 1;
        }
    }
}

/* Fields of a record's data: texts at the positions in text_at, numbers elsewhere. */
static int record_fields(const char *data, char (**out)[STK_FIELD])
{
    *out = calloc(STK_FIELDS, STK_FIELD);
    if (!*out)
        return 0;
    return data ? sdk_stk_fields(data, *out, STK_FIELDS) : 0;
}

static int32_t number_of(char (*f)[STK_FIELD], int n, int i) { return i < n ? (int32_t)strtol(f[i], NULL, 10) : 0; }

static const char *text_of(char (*f)[STK_FIELD], int n, int i) { return i < n ? f[i] : ""; }

/* Parses data into the record of an event; the caller holds the records lock. */
static void parse_record(int event, const char *data)
{
    char(*f)[STK_FIELD];
    int n = record_fields(data, &f);
    switch (event) {
    case STK_EVENT_DISPLAY:
        memset(&g_display, 0, sizeof g_display);
        g_display.immediate_rsp_required = number_of(f, n, 0);
        copy_field(g_display.text, sizeof g_display.text, text_of(f, n, 1));
        break;
    case STK_EVENT_SMSR:
        memset(&g_smsr, 0, sizeof g_smsr);
        copy_field(g_smsr.text, sizeof g_smsr.text, text_of(f, n, 0));
        g_smsr.parsed = 1;
        break;
    case STK_EVENT_INKEY:
        memset(&g_inkey, 0, sizeof g_inkey);
        copy_field(g_inkey.text, sizeof g_inkey.text, text_of(f, n, 0));
        g_inkey.value = number_of(f, n, 1);
        break;
    case STK_EVENT_INPUT:
        memset(&g_input, 0, sizeof g_input);
        copy_field(g_input.text, sizeof g_input.text, text_of(f, n, 0));
        g_input.encoding = number_of(f, n, 1);
        g_input.value2 = number_of(f, n, 2);
        g_input.value3 = number_of(f, n, 3);
        break;
    case STK_EVENT_MAIN_MENU:
        parse_menu(data, &g_main_menu);
        break;
    case STK_EVENT_SECOND_MENU:
        parse_menu(data, &g_second_menu);
        break;
    default:
        break;
    }
    free(f);
}

static void raise_event(uint32_t event)
{
    static const char name[] = "_DVJ_CATEvent";
    if (!atomic_load(&g_events_on))
        return;
    dvl_entry(name);
    dvl_param(name, " eventID:%u", event);
    DV_CatEventCallback cb = atomic_load(&g_cb);
    if (cb)
        cb(event);
}

/* ---- requests ---- */

/* Reads the toolkit text of key into a fresh allocation; NULL when missing. */
static char *wf_get_text(const char *request, const char *key)
{
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "cmd=%s", key);
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return NULL;
    char *text = NULL;
    if (sdk_wf_get(request, &body, &reply, SDK_DEFAULT_TIMEOUT)) {
        text = malloc(SDK_REPLY_SIZE);
        if (text && !sdk_json_text(reply.data, key, text, SDK_REPLY_SIZE)) {
            free(text);
            text = NULL;
        }
    }
    sdk_reply_free(&reply);
    return text;
}

static int wf_stk_rr_stk_operate_result(int32_t *flag)
{
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "cmd=stk_write_flag");
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return 0;
    int ok = sdk_wf_get("wf_stk_rr_stk_operate_result", &body, &reply, SDK_DEFAULT_TIMEOUT)
        && sdk_json_int(reply.data, "stk_write_flag", flag);
    sdk_reply_free(&reply);
    return ok;
}

/* STK_PROCESS form with an operator and optional pairs. */
static int stk_process(
    const char *request, const char *op, const char *key1, const char *value1, const char *key2, const char *value2)
{
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "webformId=STK_PROCESS&operator=%s", op);
    if (key1)
        sdk_body_pair(&body, key1, value1);
    if (key2)
        sdk_body_pair(&body, key2, value2);
    return sdk_wf_set(request, &body);
}

/* Reads the main menu into its record; 1 when the device had one. */
static int fetch_main_menu(void)
{
    char *text = wf_get_text("wf_stk_rr_stk_get_main_menu", "stk_menu");
    char name[STK_NAME_MAX];
    char *data = NULL;
    if (text)
        split_text(text, name, sizeof name, &data);
    pthread_mutex_lock(&g_records_lock);
    parse_menu(data, &g_main_menu);
    pthread_mutex_unlock(&g_records_lock);
    free(data);
    free(text);
    return text != NULL;
}

/* ---- worker ---- */

static int event_of_name(const char *name)
{
    if (strstr(name, "XPSTM") || strstr(name, "XSTM"))
        return STK_EVENT_MAIN_MENU;
    if (strstr(name, "XSTI"))
        return STK_EVENT_SECOND_MENU;
    if (strstr(name, "XDIST"))
        return STK_EVENT_DISPLAY;
    if (strstr(name, "XGINK"))
        return STK_EVENT_INKEY;
    if (strstr(name, "XGINP"))
        return STK_EVENT_INPUT;
    if (strstr(name, "XEND"))
        return STK_EVENT_END;
    if (strstr(name, "XSMSR"))
        return STK_EVENT_SMSR;
    return 0;
}

static void poll_step(void)
{
    char name[STK_NAME_MAX];
    char *data = NULL;
    if (atomic_load(&g_menu_fetched) && atomic_load(&g_first_check)) {
        char *text = wf_get_text("wf_stk_rr_stk_get_stk_info", "stk");
        if (text) {
            split_text(text, name, sizeof name, &data);
            if (strstr(name, "XFDIST") && data && data[0]) {
                pthread_mutex_lock(&g_records_lock);
                parse_record(STK_EVENT_DISPLAY, data);
                pthread_mutex_unlock(&g_records_lock);
                raise_event(STK_EVENT_DISPLAY);
            }
            free(data);
            data = NULL;
            free(text);
        }
        atomic_store(&g_menu_fetched, 0);
        atomic_store(&g_first_check, 0);
    }
    int seen = atomic_load(&g_pending);
    if (!seen)
        return;
    int32_t count = 0;
    sdk_GetDeviceCount(&count);
    if (count == 0) {
        dvl_line(2, "#####_DVJ_GetStkOperateState count====0");
        return;
    }
    int32_t flag = 0;
    if (!wf_stk_rr_stk_operate_result(&flag))
        return;
    if (flag == 1 || flag == 2 || flag == 9 || flag == 99)
        return;
    if (flag == 3) {
        fetch_main_menu();
        raise_event(STK_EVENT_MAIN_MENU);
    } else {
        char *text = wf_get_text("wf_stk_rr_stk_get_stk_info", "stk");
        int event = 0;
        if (text) {
            split_text(text, name, sizeof name, &data);
            event = event_of_name(name);
        }
        if (event) {
            pthread_mutex_lock(&g_records_lock);
            parse_record(event, data);
            pthread_mutex_unlock(&g_records_lock);
            raise_event((uint32_t)event);
        }
        free(data);
        free(text);
    }
    atomic_compare_exchange_strong(&g_pending, &seen, 0);
    dvl_line(2, "#####_DVJ_GetStkOperateState post polling end");
}

static void worker_body(sdk_worker *w)
{
    while (!sdk_worker_stopping(w)) {
        poll_step();
        if (sdk_worker_wait(w, sdk_stk_period_ms))
            return;
    }
}

/* ---- exports ---- */

static DV_RESULT ready_checks(const char *name)
{
    dvl_entry(name);
    if (!atomic_load(&g_service))
        return dvl_result(name, MSDK_ERROR_NOT_INITIALIZED);
    SDK_REQUIRE_STATE(name, SDK_STATE_SIM_READY);
    return -1;
}

static DV_RESULT attached_checks(const char *name)
{
    dvl_entry(name);
    if (!atomic_load(&g_service))
        return dvl_result(name, MSDK_ERROR_NOT_INITIALIZED);
    SDK_REQUIRE_STATE(name, SDK_STATE_ATTACHED);
    return -1;
}

/* Request result of an action: 0 marks the operation pending. */
static DV_RESULT action_result(const char *name, int rc)
{
    if (rc == 0)
        atomic_fetch_add(&g_pending, 1);
    SDK_RETURN(name, rc);
}

DV_API DV_RESULT DV_InitStkService(void)
{
    static const char name[] = "DVJ_InitStkService";
    DV_RESULT rc = sdk_service_checks(name, 1, atomic_load(&g_service));
    if (rc >= 0)
        return rc;
    atomic_store(&g_pending, 0);
    atomic_store(&g_menu_fetched, 0);
    atomic_store(&g_first_check, 1);
    atomic_store(&g_service, 1);
    sdk_worker_start(&g_worker, worker_body);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_UninitStkService(void)
{
    static const char name[] = "DVJ_UninitStkService";
    DV_RESULT rc = sdk_service_checks(name, 0, atomic_load(&g_service));
    if (rc >= 0)
        return rc;
    atomic_store(&g_service, 0);
    atomic_store(&g_pending, 0);
    sdk_worker_stop(&g_worker);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_CATGetMainMenu(void)
{
    static const char name[] = "DVJ_CATGetMainMenu";
    pthread_mutex_lock(&g_records_lock);
    memset(&g_main_menu, 0, sizeof g_main_menu);
    pthread_mutex_unlock(&g_records_lock);
    DV_RESULT rc = ready_checks(name);
    if (rc >= 0)
        return rc;
    fetch_main_menu();
    atomic_store(&g_menu_fetched, 1);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_CATSendMenuCommand(int32_t menuType, int32_t menuID)
{
    static const char name[] = "DVJ_CATSendMenuCommand";
    DV_RESULT rc = ready_checks(name);
    if (rc >= 0)
        return rc;
    dvl_param(name, " InParam:menuType:%d menuID:%d", menuType, menuID);
    char item[16];
    snprintf(item, sizeof item, "%d", menuID);
    if (menuType == 1)
        rc = stk_process("wf_stk_rr_stk_get_main_menu_item", "stk_menu", "item_no", item, NULL, NULL);
    else if (menuType == 2)
        rc = stk_process("wf_stk_rr_stk_get_sub_menu_item", "stk_menu_item", "item_no", item, NULL, NULL);
    else
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    if (rc != 0)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    return action_result(name, 0);
}

DV_API DV_RESULT DV_GetCATEventResult(uint32_t eventID, uint32_t eventLen, void *pData)
{
    static const char name[] = "DVJ_GetCATEventResult";
    DV_RESULT rc = attached_checks(name);
    if (rc >= 0)
        return rc;
    dvl_param(name, " InParam:eventID:%u eventLen:%u", eventID, eventLen);
    const void *record = NULL;
    size_t size = 0;
    switch (eventID) {
    case STK_EVENT_DISPLAY:
        record = &g_display;
        size = sizeof g_display;
        break;
    case STK_EVENT_SMSR:
        record = &g_smsr;
        size = sizeof g_smsr;
        break;
    case STK_EVENT_INKEY:
        record = &g_inkey;
        size = sizeof g_inkey;
        break;
    case STK_EVENT_INPUT:
        record = &g_input;
        size = sizeof g_input;
        break;
    case STK_EVENT_MAIN_MENU:
        record = &g_main_menu;
        size = sizeof g_main_menu;
        break;
    case STK_EVENT_SECOND_MENU:
        record = &g_second_menu;
        size = sizeof g_second_menu;
        break;
    default:
        break;
    }
    if (!record || !pData || eventLen != size)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    pthread_mutex_lock(&g_records_lock);
    memcpy(pData, record, size);
    pthread_mutex_unlock(&g_records_lock);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_CATSendTerminalResponse(uint32_t refID, uint32_t dataLen, const void *pData)
{
    static const char name[] = "DVJ_CATSendTerminalResponse";
    DV_RESULT rc = ready_checks(name);
    if (rc >= 0)
        return rc;
    dvl_param(name, " InParam:refID:%u dataLen:%u", refID, dataLen);
    if (refID == STK_EVENT_DISPLAY)
        return action_result(name, stk_process("wf_stk_rr_stk_set_stk_text", "stk_text", NULL, NULL, NULL, NULL));
    if (refID == STK_EVENT_INKEY && dataLen == sizeof g_inkey && pData) {
        pthread_mutex_lock(&g_records_lock);
        memcpy(&g_inkey, pData, sizeof g_inkey);
        pthread_mutex_unlock(&g_records_lock);
        return action_result(name, 0);
    }
    if (refID == STK_EVENT_INPUT && dataLen == sizeof g_input && pData) {
        DV_StkInput input;
        memcpy(&input, pData, sizeof input);
        input.text[sizeof input.text - 1] = '\0';
        pthread_mutex_lock(&g_records_lock);
        g_input = input;
        pthread_mutex_unlock(&g_records_lock);
        char encoding[16];
        snprintf(encoding, sizeof encoding, "%d", input.encoding);
        return action_result(name,
            stk_process(
                "wf_stk_rr_stk_get_input", "stk_get_input", "stk_content", input.text, "stk_encode_type", encoding));
    }
    SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
}

DV_API DV_RESULT DV_CATSendMenuBackCommand(int32_t menuID)
{
    static const char name[] = "DVJ_CATSendMenuBackCommand";
    DV_RESULT rc = ready_checks(name);
    if (rc >= 0)
        return rc;
    dvl_param(name, " InParam:menuID:%d", menuID);
    if (menuID == 1)
        return action_result(name, stk_process("wf_stk_rr_stk_set_exit", "stk_exit", NULL, NULL, NULL, NULL));
    if (menuID == 2)
        return action_result(name, stk_process("wf_stk_rr_stk_set_back", "stk_back", NULL, NULL, NULL, NULL));
    SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
}

DV_API DV_RESULT DV_SetCATEventCallback(DV_CatEventCallback pCallback)
{
    static const char name[] = "DVJ_SetCATEventCallback";
    DV_RESULT rc = attached_checks(name);
    if (rc >= 0)
        return rc;
    atomic_store(&g_cb, pCallback);
    atomic_store(&g_events_on, 1);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

void sdk_stk_reset(void)
{
    sdk_worker_stop(&g_worker);
    atomic_store(&g_service, 0);
    atomic_store(&g_pending, 0);
    atomic_store(&g_menu_fetched, 0);
    atomic_store(&g_first_check, 0);
    atomic_store(&g_cb, NULL);
    atomic_store(&g_events_on, 0);
    pthread_mutex_lock(&g_records_lock);
    memset(&g_main_menu, 0, sizeof g_main_menu);
    memset(&g_second_menu, 0, sizeof g_second_menu);
    memset(&g_display, 0, sizeof g_display);
    memset(&g_smsr, 0, sizeof g_smsr);
    memset(&g_inkey, 0, sizeof g_inkey);
    memset(&g_input, 0, sizeof g_input);
    pthread_mutex_unlock(&g_records_lock);
}

void sdk_read_stk_menu(const char *data, DV_StkMenu *menu) { parse_menu(data, menu); }
