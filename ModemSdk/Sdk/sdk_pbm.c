/* Phone book of the webform back-end: readiness, capacity, contacts, saving and
 * deleting with the device's write flag. */
#define _GNU_SOURCE
#include <json-c/json.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "sdk_core.h"
#include "sdk_readers.h"
#include "sdk_transport.h"
#include "sdk_wfutil.h"

#define PBM_REPLY_SIZE 163840
#define PBM_DEFAULT_PAGE 600
#define PBM_WRITE_FAILED 153
#define PBM_NAME_UNITS 63

static atomic_int g_pbm_service;
static atomic_int g_sim_max, g_dev_max;

/* Several integer keys of one get request; present gets one bit per key found.
 * 1 when the reply was JSON. */
static int read_ints(
    const char *name, const char *cmd, const char *const *keys, int32_t *values, int count, unsigned *present)
{
    sdk_reply reply;
    *present = 0;
    if (!sdk_reply_init(&reply, 0))
        return 0;
    int ok = wfu_get(name, cmd, 0, &reply);
    for (int i = 0; ok && i < count; ++i)
        if (sdk_json_int(reply.data, keys[i], &values[i]))
            *present |= 1u << i;
    sdk_reply_free(&reply);
    return ok;
}

DV_API DV_RESULT DV_InitPhoneBookService(void)
{
    static const char name[] = "DVJ_InitPhoneBookService";
    dvl_entry(name);
    if (sdk_get_state() < SDK_STATE_ATTACHED)
        SDK_RETURN(name, MSDK_ERROR_NOT_ATTACHED);
    if (sdk_get_state() < SDK_STATE_OPEN)
        SDK_RETURN(name, MSDK_ERROR_DEVICE_NOT_OPENED);
    if (atomic_load(&g_pbm_service))
        SDK_RETURN(name, MSDK_ERROR_INITIALIZED);
    static const char *const keys[] = {"pbm_init_flag", "pbm_load_complete"};
    int32_t v[2] = {6, 1};
    int ready = 0;
    for (int pauses = 0;; ++pauses) {
        sdk_reply reply;
        if (!sdk_reply_init(&reply, 0))
            break;
        int32_t got[2] = {v[0], v[1]};
        int ok = wfu_get("wf_pbm_rr_get_init_flag", "pbm_init_flag,pbm_load_complete", 1, &reply)
            && sdk_json_int(reply.data, keys[0], &got[0]) && sdk_json_int(reply.data, keys[1], &got[1]);
        sdk_reply_free(&reply);
        if (!ok)
            break;
        v[0] = got[0];
        v[1] = got[1];
        if (v[0] == 0 && v[1] == 0) {
            ready = 1;
            break;
        }
        if (pauses == 60)
            break;
        sdk_sleep_ms(1000);
    }
    if (!ready && v[0] != 0)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    atomic_store(&g_pbm_service, 1);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_UninitPhoneBookService(void)
{
    static const char name[] = "DVJ_UninitPhoneBookService";
    dvl_entry(name);
    if (sdk_get_state() < SDK_STATE_ATTACHED)
        SDK_RETURN(name, MSDK_ERROR_NOT_ATTACHED);
    if (!atomic_exchange(&g_pbm_service, 0))
        SDK_RETURN(name, MSDK_ERROR_NOT_INITIALIZED);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

static DV_RESULT pbm_checks(const char *name)
{
    if (!atomic_load(&g_pbm_service))
        SDK_RETURN(name, MSDK_ERROR_NOT_INITIALIZED);
    if (sdk_get_state() < SDK_STATE_SIM_READY)
        SDK_RETURN(name, MSDK_ERROR_SIM_NOT_READY);
    return -1;
}

static int32_t not_negative(int32_t v) { return v < 0 ? 0 : v; }

DV_API DV_RESULT DV_GetPhonebookInfo(uint32_t storageType, DV_PbmInfo *pInfo)
{
    static const char name[] = "DVJ_GetPhonebookInfo";
    dvl_entry(name);
    DV_RESULT rc = pbm_checks(name);
    if (rc >= 0)
        return rc;
    if (!pInfo)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    dvl_param(name, " InParam:storageType:%u", storageType);
    for (uint32_t i = 0; i < 6; ++i)
        pInfo->fields[i].type = i;
    pInfo->extendedFields = pInfo->reservedFlag = pInfo->extendedFieldsCopy = 0;
    unsigned present;
    if (storageType == 0) {
        static const char *const keys[] = {"pbm_sim_type", "pbm_sim_max_record_num", "pbm_sim_used_record_num",
            "pbm_sim_max_name_len", "pbm_sim_max_number_len", "pbm_sim_max_anr_len", "pbm_sim_max_anr1_len",
            "pbm_sim_max_email_len", "pbm_sim_max_sne_len"};
        int32_t v[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
        int json =
            read_ints("wf_pbm_rr_get_capacity_sim", "pbm_capacity_info&pbm_location=pbm_sim", keys, v, 9, &present);
        if (json)
            atomic_store(&g_sim_max, not_negative(v[1]));
        /* The five first keys decide; the four lengths after them are optional. */
        if (json && (present & 0x1F) == 0x1F) {
            pInfo->recordsTotal = (uint32_t)not_negative(v[1]);
            pInfo->recordsUsed = (uint32_t)not_negative(v[2]);
            pInfo->fields[0].maxLength = (uint32_t)not_negative(v[4]);
            pInfo->fields[1].maxLength = (uint32_t)not_negative(v[3]);
            pInfo->fields[2].maxLength = (uint32_t)not_negative(v[5]);
            pInfo->fields[3].maxLength = (uint32_t)not_negative(v[6]);
            pInfo->fields[4].maxLength = (uint32_t)not_negative(v[8]);
            pInfo->fields[5].maxLength = (uint32_t)not_negative(v[7]);
        }
        if (pInfo->fields[2].maxLength || pInfo->fields[3].maxLength || pInfo->fields[4].maxLength
            || pInfo->fields[5].maxLength)
            pInfo->extendedFields = pInfo->extendedFieldsCopy = 1;
    } else {
        static const char *const keys[] = {"pbm_dev_max_record_num", "pbm_dev_used_record_num"};
        int32_t v[2] = {0, 0};
        int json = read_ints(
            "wf_pbm_rr_get_capacity_device", "pbm_capacity_info&pbm_location=pbm_native", keys, v, 2, &present);
        if (json)
            atomic_store(&g_dev_max, not_negative(v[0]));
        if (json && present == 3) {
            pInfo->recordsTotal = (uint32_t)not_negative(v[0]);
            pInfo->recordsUsed = (uint32_t)not_negative(v[1]);
        }
    }
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

/* ---- contacts ---- */

typedef struct contact_fill
{
    DV_PbmContact *out;
    uint32_t *ids;
    uint32_t cap;
    uint32_t count;
} contact_fill;

static int add_contact(json_object *e, void *ctx)
{
    contact_fill *f = ctx;
    if (f->count >= f->cap)
        return 0;
    DV_PbmContact *c = &f->out[f->count];
    memset(c, 0, sizeof *c);
    char hex[256];
    c->id = (uint32_t)wfu_member_int(e, "pbm_id", 9, 0);
    c->index = (uint32_t)wfu_member_int(e, "pbm_index", 9, 0);
    c->location = (uint32_t)wfu_member_int(e, "pbm_location", 9, 0);
    c->type = (uint32_t)wfu_member_int(e, "pbm_type", 15, 0);
    if (wfu_member_text(e, "pbm_name", hex, sizeof hex))
        wfu_hex_decode(hex, c->name, 64, 1);
    if (wfu_member_text(e, "pbm_email", hex, sizeof hex))
        wfu_hex_decode(hex, c->email, 64, 1);
    wfu_member_text(e, "pbm_number", c->number, sizeof c->number);
    wfu_member_text(e, "pbm_anr", c->additionalNumber, sizeof c->additionalNumber);
    wfu_member_text(e, "pbm_anr1", c->secondAdditionalNumber, sizeof c->secondAdditionalNumber);
    wfu_member_text(e, "pbm_sne", c->secondName, sizeof c->secondName);
    wfu_member_text(e, "pbm_group", c->group, sizeof c->group);
    if (f->ids)
        f->ids[f->count] = c->id;
    ++f->count;
    return 1;
}

/* The count holds the caller's room in contacts (and identifiers) on entry. */
DV_API DV_RESULT DV_Get_PbmDataTotal(
    const char *pbmGroup, int32_t pbmLocation, DV_PbmContact *pContacts, uint32_t *pIds, uint32_t *pCount)
{
    static const char name[] = "DVJ_Get_PbmDataTotal";
    dvl_entry(name);
    DV_RESULT rc = pbm_checks(name);
    if (rc >= 0)
        return rc;
    if (!pCount)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    dvl_param(name, " InParam:pbmGroup:%s", pbmGroup ? pbmGroup : "NULL");
    dvl_param(name, " InParam:pbmLocation:%d", pbmLocation);
    dvl_param(name, " InParam:pCount:%u", *pCount);
    int64_t page = (int64_t)atomic_load(&g_sim_max) + atomic_load(&g_dev_max);
    if (page <= 0 || page > INT32_MAX)
        page = PBM_DEFAULT_PAGE;
    sdk_body b;
    sdk_body_init(&b);
    sdk_body_fixed(&b, "cmd=pbm_data_total&mem_store=%d&page=0&data_per_page=%lld", pbmLocation, (long long)page);
    sdk_body_pair(&b, "pbm_group", pbmGroup ? pbmGroup : "");
    sdk_reply reply;
    if (!sdk_reply_init(&reply, PBM_REPLY_SIZE))
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    contact_fill f = {pContacts, pIds, pContacts ? *pCount : 0, 0};
    int ok =
        sdk_wf_get("wf_pbm_rr_get_data_total", &b, &reply, 30) && wfu_for_each(reply.data, "pbm_data", add_contact, &f);
    sdk_reply_free(&reply);
    if (!ok)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    if (pContacts)
        *pCount = f.count;
    dvl_param(name, " OutParam:pCount:%u", f.count);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

/* Write flag: 0 done; read again up to ten times a second apart; 153 failed. */
static int write_wait(void)
{
    static const char *const keys[] = {"pbm_write_flag"};
    int32_t v = -1;
    unsigned present;
    for (int reading = 0; reading <= 10; ++reading) {
        if (reading)
            sdk_sleep_ms(1000);
        int32_t got = v;
        if (read_ints("wf_pbm_rr_get_current_state", "pbm_write_flag", keys, &got, 1, &present) && present)
            v = got;
        if (v == 0)
            return 1;
        if (reading && v == PBM_WRITE_FAILED)
            return 0;
    }
    return 0;
}

static const char *group_text(uint32_t code)
{
    static const char *const groups[] = {"common", "family", "friend", "colleague"};
    return code >= 1 && code <= 4 ? groups[code - 1] : "";
}

/* A text of a fixed field with its terminator inside the field. */
static int fits(const char *text, size_t size) { return strnlen(text, size) < size; }

DV_API DV_RESULT DV_SavePbmContact(DV_PbmContactInput contact, int32_t *iSavedID)
{
    static const char name[] = "DVJ_SavePbmContact";
    dvl_entry(name);
    dvl_param(name, " InParam:storage:%u index:%u group:%u", contact.storage, contact.index, contact.group);
    char name_hex[PBM_NAME_UNITS * 4 + 1], email_hex[PBM_NAME_UNITS * 4 + 1];
    size_t name_units = wfu_wlen(contact.name, PBM_NAME_UNITS);
    size_t email_units = wfu_wlen(contact.email, PBM_NAME_UNITS);
    /* Unterminated fields are refused rather than read past their end. */
    if (name_units > PBM_NAME_UNITS || email_units > PBM_NAME_UNITS
        || !fits(contact.mobileNumber, sizeof contact.mobileNumber)
        || !fits(contact.homeNumber, sizeof contact.homeNumber)
        || !fits(contact.officeNumber, sizeof contact.officeNumber))
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    wfu_hex_encode(contact.name, name_units, name_hex, sizeof name_hex);
    wfu_hex_encode(contact.email, email_units, email_hex, sizeof email_hex);
    int sim = contact.storage == 0;
    if (sim)
        sdk_sleep_ms(1000);
    sdk_body b;
    sdk_body_init(&b);
    sdk_body_fixed(&b, "webformId=PBM_CONTACT_ADD&location=%d&name=%s", sim ? 0 : 1, name_hex);
    sdk_body_pair(&b, "mobilephone_num", contact.mobileNumber);
    sdk_body_fixed(&b, "&%s=%u", sim ? "edit_index" : "add_index_pc", contact.index);
    sdk_body_pair(&b, "homephone_num", contact.homeNumber);
    sdk_body_pair(&b, "officephone_num", contact.officeNumber);
    sdk_body_fixed(&b, "&email=%s", email_hex);
    if (!sim)
        sdk_body_pair(&b, "groupchoose", group_text(contact.group));
    if (sdk_wf_set(sim ? "wf_pbm_rr_save_contact_to_sim" : "wf_pbm_rr_save_contact_to_device", &b) != 0
        || !write_wait())
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    static const char *const keys[] = {"pbm_cur_index"};
    int32_t id = 0;
    unsigned present;
    if (read_ints("wf_pbm_rr_get_last_saved_ID", "pbm_cur_index", keys, &id, 1, &present) && present && iSavedID)
        *iSavedID = id;
    dvl_param(name, " OutParam:iSavedID:%d", id);
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_Delete_PbmContact(uint32_t count, const uint32_t *pIds)
{
    static const char name[] = "DVJ_Delete_PbmContact";
    dvl_entry(name);
    dvl_param(name, " InParam:count:%u", count);
    if (count && !pIds)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    char ids[256] = "";
    size_t len = 0;
    for (uint32_t i = 0; i < count; ++i) {
        char one[16];
        int w = snprintf(one, sizeof one, "%u,", pIds[i]);
        if (len + (size_t)w > sizeof ids - 1)
            break;
        memcpy(ids + len, one, (size_t)w + 1);
        len += (size_t)w;
    }
    sdk_body b;
    sdk_body_init(&b);
    sdk_body_fixed(&b, "webformId=PBM_CONTACT_DEL&del_option=delete_num&delete_id=%s", ids);
    if (sdk_wf_set("wf_pbm_rr_delete_contact", &b) != 0)
        SDK_RETURN(name, MSDK_ERROR_FALSE);
    SDK_RETURN(name, write_wait() ? MSDK_ERROR_SUCCESS : MSDK_ERROR_FALSE);
}

void sdk_pbm_reset(void)
{
    atomic_store(&g_pbm_service, 0);
    atomic_store(&g_sim_max, 0);
    atomic_store(&g_dev_max, 0);
}

uint32_t sdk_read_pbm_contacts(const char *reply, DV_PbmContact *out, uint32_t *ids, uint32_t capacity)
{
    contact_fill f = {out, ids, capacity, 0};
    wfu_for_each(reply, "pbm_data", add_contact, &f);
    return f.count;
}
