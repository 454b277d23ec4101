#define _GNU_SOURCE
#include "sdk_requests.h"
#include "sdk_core.h"
#include "sdk_data.h"

#include <json-c/json.h>
#include <stdio.h>
#include <string.h>

void sdk_cut(char *dst, size_t n, const char *src)
{
    size_t len = strnlen(src, n - 1);
    memcpy(dst, src, len);
    dst[len] = '\0';
}

void sdk_log_u32(const char *name, const char *desc, const uint32_t *p)
{
    dvl_param_ptr(name, desc, p, p ? (long)*p : 0);
}

int sdk_service_checks(const char *name, int starting, int running)
{
    dvl_entry(name);
    SDK_REQUIRE_STATE(name, SDK_STATE_ATTACHED);
    if (starting && running)
        return dvl_result(name, MSDK_ERROR_INITIALIZED);
    if (!starting && !running)
        return dvl_result(name, MSDK_ERROR_NOT_INITIALIZED);
    return -1;
}

int sdk_wf_get_masked(const char *name, const sdk_body *body, sdk_reply *reply, void (*mask)(struct json_object *root))
{
    if (body->overflow)
        return 0;
    if (!sdk_wf_request_timeout(SDK_WF_GET, body->text, reply, SDK_DEFAULT_TIMEOUT))
        return 0;
    if (!sdk_json_valid(reply->data))
        return 0;
    json_object *root = sdk_json_parse(reply->data);
    if (!root)
        return 0;
    if (mask) {
        mask(root);
        sdk_trace(name, body->text, json_object_to_json_string_ext(root, JSON_C_TO_STRING_PLAIN));
    } else {
        sdk_trace(name, body->text, reply->data);
    }
    json_object_put(root);
    return 1;
}

int sdk_json_fields(const char *reply, const sdk_json_field *fields, size_t count)
{
    int all = 1;
    for (size_t i = 0; i < count; ++i)
        if (!sdk_json_text(reply, fields[i].key, fields[i].buf, fields[i].size))
            all = 0;
    return all;
}

static int wf_get_fields(
    const char *name, const char *keys, void (*mask)(json_object *), const sdk_json_field *fields, size_t count)
{
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "cmd=%s&multi_data=1", keys);
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return 0;
    int ok = sdk_wf_get_masked(name, &body, &reply, mask) && sdk_json_fields(reply.data, fields, count);
    sdk_reply_free(&reply);
    return ok;
}

int sdk_wf_get_keys(const char *name, const char *keys, sdk_reply *reply)
{
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "cmd=%s&multi_data=1", keys);
    if (!sdk_wf_get_masked(name, &body, reply, NULL))
        return 0;
    char key[64];
    for (const char *p = keys; *p;) {
        size_t len = strcspn(p, ",");
        snprintf(key, sizeof key, "%.*s", (int)len, p);
        char probe[2];
        if (!sdk_json_text(reply->data, key, probe, sizeof probe))
            return 0;
        p += len + (p[len] == ',');
    }
    return 1;
}

/* The access point's Wi-Fi key never reaches the trace. */
static void mask_wifi_key(json_object *root)
{
    if (json_object_object_get_ex(root, "WPAPSK1", NULL))
        json_object_object_add(root, "WPAPSK1", json_object_new_string("***"));
}

int sdk_wf_wan_addresses(char *v4, size_t n4, char *v6, size_t n6)
{
    static const char *const keys[] = {"imei", "web_version", "wa_inner_version", "hardware_version",
        "modem_highest_net_tech", "MAX_Access_num", "SSID1", "AuthMode", "WPAPSK1", "lan_ipaddr", "wan_ipaddr",
        "ipv6_wan_ipaddr", "LocalDomain", "model_name", "manufacturer", "modem_msn"};
    enum
    {
        COUNT = sizeof keys / sizeof keys[0]
    };
    char scratch[COUNT][64];
    sdk_json_field fields[COUNT];
    char list[512] = "";
    for (size_t i = 0; i < COUNT; ++i) {
        fields[i].key = keys[i];
        fields[i].buf = scratch[i];
        fields[i].size = sizeof scratch[i];
        if (strcmp(keys[i], "wan_ipaddr") == 0)
            fields[i].buf = v4, fields[i].size = n4;
        else if (strcmp(keys[i], "ipv6_wan_ipaddr") == 0)
            fields[i].buf = v6, fields[i].size = n6;
        strcat(strcat(list, i ? "," : ""), keys[i]);
    }
    return wf_get_fields("wf_dev_rr_get_device_info", list, mask_wifi_key, fields, COUNT);
}

int sdk_wf_sim_home(char *hmcc, char *hmnc, char *hplmn, size_t n)
{
    char msisdn[50], imsi[50], iccid[50];
    const sdk_json_field fields[] = {
        {"hplmn", hplmn, n},
        {"msisdn", msisdn, sizeof msisdn},
        {"hmcc", hmcc, n},
        {"hmnc", hmnc, n},
        {"sim_imsi", imsi, sizeof imsi},
        {"sim_iccid", iccid, sizeof iccid},
    };
    return wf_get_fields("wf_dev_rr_get_sim_info", "hplmn,msisdn,hmcc,hmnc,sim_imsi,sim_iccid", NULL, fields,
        sizeof fields / sizeof fields[0]);
}

typedef struct technology_ctx
{
    char *out;
    size_t n;
} technology_ctx;

static void read_technology(const xml_node *select, const xml_node *root, void *ctx)
{
    (void)root;
    technology_ctx *c = ctx;
    const xml_node *t = select ? xml_child(select, "CurrentRadioAccessTechnology") : NULL;
    snprintf(c->out, c->n, "%s", t ? xml_text(t) : "");
}

int sdk_rr_device_technology(char *out, size_t n)
{
    char doc[SDK_XML_DOC_SIZE];
    if (sdk_xml_build_action(doc, sizeof doc, "Device", "Select") != 0)
        return 0;
    technology_ctx ctx = {out, n};
    return sdk_xml_select_request("rr_device_get_info", doc, "Device", read_technology, &ctx) == 0;
}

int sdk_rr_device_set_technology(const char *text)
{
    char doc[SDK_XML_DOC_SIZE];
    xml_writer w;
    sdk_xml_begin(&w, doc, sizeof doc);
    xml_w_start(&w, "Device");
    xml_w_start(&w, "Request");
    xml_w_start(&w, "Update");
    xml_w_element(&w, "CurrentRadioAccessTechnology", text);
    xml_w_end(&w);
    xml_w_end(&w);
    xml_w_end(&w);
    if (sdk_xml_end(&w) != 0)
        return SDK_RR_DEVICE_ERROR;
    return sdk_xml_action_request("rr_device_update", doc, "Device", "Update");
}
