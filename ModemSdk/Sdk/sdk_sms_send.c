/* SMS sending, saving and the SMS settings. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "sdk_core.h"
#include "sdk_sms.h"
#include "sdk_transport.h"
#include "sdk_wfutil.h"

#define SEND_BODY_SIZE 16384
#define SEND_RECIPIENTS_MAX 255
#define SAVE_RECIPIENTS_MAX 39
#define XML_SEND_DOC_SIZE 4096

/* Whether the GSM default alphabet holds the unit. */
static int gsm_unit(DV_WCHAR u)
{
    static const DV_WCHAR extra[] = {0x000C, 0x005B, 0x005C, 0x005D, 0x005E, 0x007B, 0x007C, 0x007D, 0x007E, 0x00A4,
        0x0020, 0x0394, 0x03A6, 0x0393, 0x039B, 0x03A9, 0x03A0, 0x03A8, 0x03A3, 0x0398, 0x039E};
    static const DV_WCHAR latin[] = {0x00A0, 0x00A1, 0x00A3, 0x00A4, 0x00A5, 0x00A7, 0x00BF, 0x00C4, 0x00C5, 0x00C6,
        0x00C7, 0x00C9, 0x00D1, 0x00D2, 0x00D6, 0x00D8, 0x00DC, 0x00DF, 0x00E0, 0x00E4, 0x00E5, 0x00E6, 0x00E8, 0x00E9,
        0x00EC, 0x00F1, 0x00F6, 0x00F8, 0x00F9, 0x00FC};
    for (size_t i = 0; i < sizeof extra / sizeof extra[0]; ++i)
        if (u == extra[i])
            return 1;
    if (u == 0x0A || u == 0x0D || (u >= 0x20 && u <= 0x5F) || (u >= 0x61 && u <= 0x7E))
        return 1;
    for (size_t i = 0; i < sizeof latin / sizeof latin[0]; ++i)
        if (u == latin[i])
            return 1;
    return 0;
}

static const char *encode_type(const DV_WCHAR *text, size_t units)
{
    for (size_t i = 0; i < units; ++i)
        if (!gsm_unit(text[i]))
            return "UNICODE";
    return "GSM7_default";
}

/* Recipients joined by ";": the first cut to first_max bytes, the others to 63.
 * 0 when a recipient is missing or the joined text would pass limit. */
static int join_recipients(const DV_WCHAR *const *rec, uint32_t count, size_t first_max, size_t limit, char *out)
{
    size_t len = 0;
    out[0] = '\0';
    for (uint32_t i = 0; i < count; ++i) {
        if (!rec[i])
            return 0;
        char one[256];
        wfu_narrow(rec[i], one, (i == 0 ? first_max : 63) + 1);
        size_t add = strlen(one) + (i ? 1 : 0);
        if (len + add > limit)
            return 0;
        if (i)
            out[len++] = ';';
        memcpy(out + len, one, strlen(one) + 1);
        len += strlen(one);
    }
    return 1;
}

/* The message text as hexadecimal; 1001 when it is too long, 0 when done. */
static int text_hex(const DV_WCHAR *text, char **hex, size_t *units)
{
    *units = wfu_wlen(text, SMS_TEXT_UNITS);
    if (*units > SMS_TEXT_UNITS)
        return SDK_RR_DEVICE_ERROR;
    *hex = malloc(*units * 4 + 1);
    if (!*hex)
        return SDK_RR_DEVICE_ERROR;
    wfu_hex_encode(text, *units, *hex, *units * 4 + 1);
    return 0;
}

/* Local time now and the standard-time offset in quarter hours east of UTC. */
static void now_local(struct tm *tm, int *quarters)
{
    time_t t = time(NULL);
    tzset();
    localtime_r(&t, tm);
    *quarters = (int)(-timezone / 900);
}

/* ---- send ---- */

static DV_RESULT wf_send_checks(const char *name, const DV_WCHAR *msg, const DV_WCHAR *const *rec, uint32_t count)
{
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    if (!msg || !rec || count == 0)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    return -1;
}

/* Newest message of a device folder: its submit reference, deleted on the device. */
static int take_newest(const char *request, int tags, uint32_t *ref, int *empty)
{
    WfSmsNode *folder;
    if (!sms_wf_folder(request, 1, tags, &folder))
        return 0;
    *empty = folder == NULL;
    int ok = 1;
    if (folder) {
        *ref = folder->submit_ref;
        ok = sms_wf_delete_request(folder->id) == 0;
        if (ok) {
            pthread_mutex_lock(&sms_list_lock);
            sms_remove_node(sms_list_of(1), folder->id);
            pthread_mutex_unlock(&sms_list_lock);
        }
    }
    sms_free_nodes(folder);
    return ok;
}

static DV_RESULT wf_send(
    const char *name, const DV_WCHAR *msg, const DV_WCHAR *const *rec, uint32_t count, uint32_t *pRef)
{
    char recipients[SEND_RECIPIENTS_MAX + 1];
    if (!join_recipients(rec, count, SEND_RECIPIENTS_MAX, SEND_RECIPIENTS_MAX, recipients))
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    char *hex;
    size_t units;
    if (text_hex(msg, &hex, &units) != 0)
        SDK_RETURN(name, SDK_RR_DEVICE_ERROR);
    struct tm tm;
    int zone;
    now_local(&tm, &zone);
    int report = sms_report_index();
    wfu_body b;
    int rc = SDK_RR_TRANSPORT_FAILED;
    if (wfu_body_init(&b, SEND_BODY_SIZE)) {
        wfu_body_fixed(&b, "webformId=SEND_SMS");
        wfu_body_pair(&b, "Number", recipients);
        wfu_body_fixed(&b, "&sms_time=%d;%d;%d;%d;%d;%d;%d", tm.tm_year + 1900 - 2000, tm.tm_mon + 1, tm.tm_mday,
            tm.tm_hour, tm.tm_min, tm.tm_sec, zone);
        wfu_body_fixed(&b, "&MessageBody=%s&ID=-1&encode_type=%s&save_flag=%d", hex, encode_type(msg, units), report);
        rc = wfu_set("wf_sms_rr_send_sms", &b);
        wfu_body_free(&b);
    }
    free(hex);
    if (rc != 0)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    int outcome = 2;
    for (int pass = 0; pass < 11 && outcome != 3; ++pass) {
        outcome = sms_op_wait(4);
        sdk_sleep_ms(1000);
    }
    if (!report)
        SDK_RETURN(name, outcome == 3 ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
    uint32_t ref = 0;
    int empty = 1;
    if (outcome == 3) {
        if (!take_newest("wf_sms_rr_sentbox_sms_at_device", 2, &ref, &empty))
            SDK_RETURN(name, MSDK_ERROR_FALSE);
        if (!empty && pRef)
            *pRef = ref;
        SDK_RETURN(name, MSDK_ERROR_SUCCESS);
    }
    /* The failed message stays among the drafts: remove that copy. */
    if (take_newest("wf_sms_rr_draftbox_sms_at_device", 11, &ref, &empty) && !empty && pRef)
        *pRef = 0;
    SDK_RETURN(name, MSDK_ERROR_FALSE);
}

static DV_RESULT DVJ_SendSMS_Http(
    uint32_t len, const DV_WCHAR *msg, const DV_WCHAR *const *rec, uint32_t count, uint32_t *pRef)
{
    static const char name[] = "DVJ_SendSMS_Http";
    (void)len;
    dvl_entry(name);
    DV_RESULT rc = wf_send_checks(name, msg, rec, count);
    if (rc >= 0)
        return rc;
    dvl_param(name, " InParam:recipientCount:%u", count);
    if (!sms_claim())
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    rc = wf_send(name, msg, rec, count, pRef);
    sms_release();
    return rc;
}

void sms_utf8_encode(const DV_WCHAR *in, char *out, size_t n)
{
    size_t w = 0;
    for (; in && *in; ++in) {
        unsigned u = *in;
        size_t len = u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        if (w + len + 1 > n)
            break;
        if (len == 1) {
            out[w++] = (char)u;
        } else if (len == 2) {
            out[w++] = (char)(0xC0 | (u >> 6));
            out[w++] = (char)(0x80 | (u & 0x3F));
        } else {
            out[w++] = (char)(0xE0 | (u >> 12));
            out[w++] = (char)(0x80 | ((u >> 6) & 0x3F));
            out[w++] = (char)(0x80 | (u & 0x3F));
        }
    }
    if (n)
        out[w] = '\0';
}

static DV_RESULT DVS_SendSMS_Http(
    uint32_t len, const DV_WCHAR *msg, const DV_WCHAR *const *rec, uint32_t count, uint32_t *pRef)
{
    static const char name[] = "DVS_SendSMS_Http";
    (void)len;
    (void)pRef;
    dvl_entry(name);
    if (!msg || !rec || count == 0)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    for (uint32_t i = 0; i < count; ++i)
        if (!rec[i])
            SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    struct tm tm;
    int zone;
    now_local(&tm, &zone);
    char when[64], content[800], phone[40];
    snprintf(when, sizeof when, "%02d.%02d.%4d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900,
        tm.tm_hour, tm.tm_min, tm.tm_sec);
    sms_utf8_encode(msg, content, sizeof content);
    char *doc = malloc(XML_SEND_DOC_SIZE);
    if (!doc)
        SDK_RETURN(name, SDK_RR_DEVICE_ERROR);
    xml_writer w;
    sdk_xml_begin(&w, doc, XML_SEND_DOC_SIZE);
    xml_w_start(&w, "SMS");
    xml_w_start(&w, "Request");
    xml_w_start(&w, "Send");
    xml_w_start(&w, "SmsMessage");
    xml_w_attr(&w, "id", "0");
    xml_w_element(&w, "Content", content);
    /* Every recipient gets its own element: none is named without being converted. */
    for (uint32_t i = 0; i < count; ++i) {
        sms_utf8_encode(rec[i], phone, sizeof phone);
        xml_w_element(&w, "Phone", phone);
    }
    xml_w_element(&w, "Priority", "Normal");
    xml_w_element(&w, "Date", when);
    for (int i = 0; i < 4; ++i)
        xml_w_end(&w);
    int rc = sdk_xml_end(&w) == 0 ? sdk_xml_action_request("rr_sms_send", doc, "SMS", "Send") : SDK_RR_DEVICE_ERROR;
    free(doc);
    SDK_RETURN(name, rc);
}

DV_API DV_RESULT DV_SendSMS_Http(uint32_t textLength, const DV_WCHAR *pMessage, const DV_WCHAR *const *pRecipients,
    uint32_t recipientCount, uint32_t *pMessageRef)
{
    return SDK_SWITCH(SendSMS_Http, textLength, pMessage, pRecipients, recipientCount, pMessageRef);
}

/* ---- save ---- */

static int current_db_id(uint32_t *id)
{
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return 0;
    char text[256];
    int32_t v = -1;
    int ok = wfu_get("wf_sms_rr_sms_current_db_id", "sms_current_db_id", 0, &reply)
        && sdk_json_text(reply.data, "sms_current_db_id", text, sizeof text) && wfu_parse_int(text, &v) && v >= 0;
    sdk_reply_free(&reply);
    *id = (uint32_t)v;
    return ok;
}

static DV_RESULT wf_save(const char *name, uint32_t storage, uint32_t count, uint32_t status, uint32_t size,
    const DV_WCHAR *const *rec, const DV_WCHAR *msg, const char *when, int32_t *pIndex)
{
    if (storage > 1 || size >= 1024 || (count && rec[0] && wfu_wlen(rec[0], 63) >= 64))
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    char recipients[SAVE_RECIPIENTS_MAX + 1];
    if (!join_recipients(rec, count, 63, SAVE_RECIPIENTS_MAX, recipients))
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    char *hex;
    size_t units;
    if (text_hex(msg, &hex, &units) != 0)
        SDK_RETURN(name, SDK_RR_DEVICE_ERROR);
    int f[7] = {0, 0, 0, 0, 0, 0, 0};
    sscanf(when, "%d.%d.%d %d:%d:%d %d", &f[1], &f[2], &f[0], &f[3], &f[4], &f[5], &f[6]);
    static const int tags[] = {1, 0, 4, 2};
    wfu_body b;
    int rc = SDK_RR_TRANSPORT_FAILED;
    if (wfu_body_init(&b, SEND_BODY_SIZE)) {
        wfu_body_fixed(&b, "webformId=SAVE_SMS&location=%u&tags=%d", storage, status < 4 ? tags[status] : 0);
        wfu_body_pair(&b, "SMSNumber", recipients);
        wfu_body_fixed(&b, "&sms_time=%d;%d;%d;%d;%d;%d;%d&SMSMessage=%s&Index=%d&encode_type=%s", f[0] - 2000, f[1],
            f[2], f[3], f[4], f[5], f[6] / 4, hex, *pIndex, encode_type(msg, units));
        rc = wfu_set("wf_sms_rr_save_sms", &b);
        wfu_body_free(&b);
    }
    free(hex);
    if (rc != 0 || sms_op_wait(5) != 3)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    if (*pIndex != -1)
        SDK_RETURN(name, MSDK_ERROR_SUCCESS);
    uint32_t id;
    WfSmsNode *n = calloc(1, sizeof *n);
    if (!n || !current_db_id(&id) || !(n->content = strdup(""))) {
        free(n);
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    }
    n->id = id;
    pthread_mutex_lock(&sms_list_lock);
    WfSmsNode **list = sms_list_of(0);
    n->next = *list;
    *list = n;
    pthread_mutex_unlock(&sms_list_lock);
    *pIndex = (int32_t)id;
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT DVJ_SaveSMS_Http(uint32_t storage, uint32_t count, uint32_t status, uint32_t size,
    const DV_WCHAR *const *rec, const DV_WCHAR *msg, const char *when, int32_t *pIndex)
{
    static const char name[] = "DVJ_SaveSMS_Http";
    dvl_entry(name);
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    if (!pIndex || !msg || !when || (count && !rec))
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    dvl_param(name, " InParam:storageType:%u status:%u index:%d", storage, status, *pIndex);
    if (*pIndex != -1 && status != 2)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    if (!sms_claim())
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    rc = wf_save(name, storage, count, status, size, rec, msg, when, pIndex);
    sms_release();
    return rc;
}

static DV_RESULT DVS_SaveSMS_Http(uint32_t storage, uint32_t count, uint32_t status, uint32_t size,
    const DV_WCHAR *const *rec, const DV_WCHAR *msg, const char *when, int32_t *pIndex)
{
    static const char name[] = "DVS_SaveSMS_Http";
    (void)storage, (void)count, (void)status, (void)size, (void)rec, (void)when;
    dvl_entry(name);
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    if (!msg || !pIndex)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    SDK_RETURN(name, MSDK_ERROR_FALSE);
}

DV_API DV_RESULT DV_SaveSMS_Http(uint32_t storageType, uint32_t recipientCount, uint32_t status, uint32_t messageSize,
    const DV_WCHAR *const *pRecipients, const DV_WCHAR *pMessage, const char *pTime, int32_t *pIndex)
{
    return SDK_SWITCH(
        SaveSMS_Http, storageType, recipientCount, status, messageSize, pRecipients, pMessage, pTime, pIndex);
}

/* ---- exports that only check their arguments ---- */

static const char *bname(const char *op, char *buf, size_t n)
{
    snprintf(buf, n, "%s_%s", sdk_webform() ? "DVJ" : "DVS", op);
    return buf;
}

DV_API DV_RESULT DV_SendSMS(uint32_t messageFormat, uint32_t messageSize, const void *pMessage)
{
    char name[40];
    (void)messageFormat, (void)messageSize;
    dvl_entry(bname("SendSMS", name, sizeof name));
    if (sdk_webform()) {
        DV_RESULT rc = sms_checks(name);
        if (rc >= 0)
            return rc;
    }
    SDK_RETURN(name, pMessage ? MSDK_ERROR_SUCCESS : MSDK_ERROR_INVALID_PARAMETER);
}

DV_API DV_RESULT DV_SaveSMS(uint32_t storageType, uint32_t messageFormat, uint32_t unused, uint32_t messageSize,
    const void *pMessage, void *pSixth)
{
    char name[40];
    (void)messageFormat, (void)unused, (void)messageSize;
    dvl_entry(bname("SaveSMS", name, sizeof name));
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    if (!pMessage || !pSixth)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    SDK_RETURN(name, storageType == 3 ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
}

DV_API DV_RESULT DV_GetSMSCAddress(uint8_t addressSize, char *pSMSCAddress, uint8_t typeSize, char *pSMSCType)
{
    char name[40];
    (void)addressSize, (void)typeSize;
    dvl_entry(bname("GetSMSCAddress", name, sizeof name));
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    SDK_RETURN(name, pSMSCAddress && pSMSCType ? MSDK_ERROR_FALSE : MSDK_ERROR_INVALID_PARAMETER);
}

DV_API DV_RESULT DV_SetSMSCAddress(const char *pSMSCAddress, const char *pSMSCType)
{
    char name[40];
    dvl_entry(bname("SetSMSCAddress", name, sizeof name));
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    int bad = !pSMSCAddress || (!sdk_webform() && !pSMSCType);
    SDK_RETURN(name, bad ? MSDK_ERROR_INVALID_PARAMETER : MSDK_ERROR_FALSE);
}

DV_API DV_RESULT DV_SetCharacterSetType(void)
{
    char name[40];
    dvl_entry(bname("SetCharacterSetType", name, sizeof name));
    SDK_RETURN(name, sdk_get_state() < SDK_STATE_OPEN ? MSDK_ERROR_DEVICE_NOT_OPENED : MSDK_ERROR_FALSE);
}

/* ---- settings ---- */

static const char *const k_validity[] = {"twelve_hours", "one_day", "one_week", "largest"};
static const char *const k_storage[] = {"sim_card", "native"};

DV_RESULT sms_read_config(const char *name, DV_SmsConfig *out)
{
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    DV_SmsConfig c;
    memset(&c, 0, sizeof c);
    int32_t store = 0, validity = 0, report = 0;
    int ok = wfu_get("wf_sms_rr_sms_details", "sms_parameter_info", 0, &reply)
        && sdk_json_text(reply.data, "sms_para_sca", c.serviceCentre, sizeof c.serviceCentre)
        && sdk_json_int(reply.data, "sms_para_mem_store", &store)
        && sdk_json_int(reply.data, "sms_para_validity_period", &validity)
        && sdk_json_int(reply.data, "sms_para_status_report", &report);
    sdk_reply_free(&reply);
    if (!ok)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    c.storage = (uint32_t)store;
    c.validityPeriod = (uint32_t)validity;
    c.deliveryReport = (uint32_t)report;
    *out = c;
    atomic_store(&sms_new_storage, store);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_GetSMSConfig(DV_SmsConfig *pConfig)
{
    static const char name[] = "DVJ_GetSMSConfig";
    dvl_entry(name);
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    if (!pConfig)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    return sms_read_config(name, pConfig);
}

DV_API DV_RESULT DV_SetSMSConfig(const DV_SmsConfig *pConfig)
{
    static const char name[] = "DVJ_SetSMSConfig";
    dvl_entry(name);
    DV_RESULT rc = sms_checks(name);
    if (rc >= 0)
        return rc;
    if (!pConfig || pConfig->validityPeriod > 3 || pConfig->storage > 1)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    DV_SmsConfig c = *pConfig;
    /* Cut to 19 characters as they go out, a "+" counting as its three. */
    size_t out = 0, i = 0;
    for (; i < sizeof c.serviceCentre && c.serviceCentre[i]; ++i) {
        size_t add = c.serviceCentre[i] == '+' ? 3 : 1;
        if (out + add > 19)
            break;
        out += add;
    }
    c.serviceCentre[i < sizeof c.serviceCentre ? i : sizeof c.serviceCentre - 1] = '\0';
    if (!sms_claim())
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    sdk_body b;
    sdk_body_init(&b);
    sdk_body_fixed(&b, "webformId=SET_MESSAGE_CENTER&save_time=%s", k_validity[c.validityPeriod]);
    sdk_body_pair(&b, "MessageCenter", c.serviceCentre);
    sdk_body_fixed(&b, "&status_save=%u&save_location=%s", c.deliveryReport, k_storage[c.storage]);
    int ok = sdk_wf_set("wf_sms_rr_sms_set_config", &b) == 0 && sms_op_wait(3) == 3;
    sms_release();
    if (!ok)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    atomic_store(&sms_new_storage, (int)c.storage);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}
