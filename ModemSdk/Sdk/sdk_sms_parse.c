#define _GNU_SOURCE
#include "sdk_sms_parse.h"
#include "sdk_wfutil.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Whole decimal number of a piece of text (sign allowed, blanks around it). */
static int parse_number(const char *text, size_t len, int32_t *out)
{
    char buf[16];
    while (len && (*text == ' ' || *text == '\t'))
        ++text, --len;
    while (len && (text[len - 1] == ' ' || text[len - 1] == '\t'))
        --len;
    if (len == 0 || len >= sizeof buf)
        return 0;
    memcpy(buf, text, len);
    buf[len] = '\0';
    char *end;
    long v = strtol(buf, &end, 10);
    if (*end || v < -100000 || v > 100000)
        return 0;
    *out = (int32_t)v;
    return 1;
}

int sms_parse_wf_date(const char *text, int32_t date[7])
{
    static const int32_t lo[7] = {0, 1, 1, 0, 0, 0, -48};
    static const int32_t hi[7] = {99, 12, 31, 23, 59, 59, 56};
    int32_t v[7];
    const char *p = text;
    for (int i = 0; i < 7; ++i) {
        size_t len = i < 6 ? strcspn(p, ",") : strlen(p);
        if ((i < 6 && p[len] != ',') || !parse_number(p, len, &v[i]) || v[i] < lo[i] || v[i] > hi[i])
            return 0;
        p += len + (i < 6);
    }
    memcpy(date, v, sizeof v);
    return 1;
}

/* A count of parts: 0 when missing or out of range. */
static int32_t part_count(struct json_object *e, const char *key)
{
    int32_t v = wfu_member_int(e, key, 15, 0);
    return v >= 0 && v <= SMS_MAX_PARTS ? v : 0;
}

int sms_parse_wf_message(struct json_object *e, int report_refs, WfSmsNode *n)
{
    int32_t id = wfu_member_int(e, "id", 7, -1);
    if (id < 0)
        return 0; /* an element without a usable identifier cannot be read back */
    n->id = (uint32_t)id;
    if (report_refs) {
        n->report_ref = (uint32_t)wfu_member_int(e, "sms_rpt_msg_ref", 15, 0);
        n->submit_ref = (uint32_t)wfu_member_int(e, "sms_submit_msg_ref", 15, 0);
    }
    n->tag = wfu_member_int(e, "tag", 15, 0);
    wfu_member_text(e, "number", n->number, sizeof n->number);
    int32_t all = wfu_member_int(e, "received_all_concat_sms", 15, 0);
    n->all_received = all == 1 ? 1 : 0;
    n->parts_total = part_count(e, "concat_sms_total");
    n->parts_received = part_count(e, "concat_sms_received");
    n->sms_class = wfu_member_int(e, "sms_class", 15, 4);
    char date[64];
    n->has_date = wfu_member_text(e, "date", date, sizeof date) && sms_parse_wf_date(date, n->date);
    n->content = wfu_member_alloc(e, "content", SMS_CONTENT_CHARS);
    return n->content ? 1 : -1;
}

void sms_wf_to_record(const WfSmsNode *n, int storage, int report_refs, DV_SmsMessage *m)
{
    if (storage == 4) {
        char c = n->content ? n->content[0] : 0;
        m->text[0] = (c >= '0' && c <= '9') ? (DV_WCHAR)(c - '0') : 0;
    } else if (n->content) {
        wfu_hex_decode(n->content, m->text, SMS_TEXT_UNITS, 0);
    }
    if (report_refs)
        m->reportReference = n->report_ref;
    size_t i = 0;
    for (; n->number[i] && i < 40; ++i)
        m->address[i] = (uint8_t)n->number[i];
    m->address[i] = 0;
    if ((n->tag == 0 || n->tag == 1 || storage == 4) && n->has_date) {
        m->year = 2000u + (uint32_t)n->date[0];
        m->month = (uint32_t)n->date[1];
        m->day = (uint32_t)n->date[2];
        m->hour = (uint32_t)n->date[3];
        m->minute = (uint32_t)n->date[4];
        m->second = (uint32_t)n->date[5];
        m->timeZoneMinutes = 15 * n->date[6];
    }
    switch (n->tag) {
    case 1:
        m->status = 0;
        break;
    case 0:
        m->status = 1;
        break;
    case 3:
    case 4:
    case 11:
        m->status = 2;
        break;
    case 2:
        m->status = 3;
        break;
    default:
        break;
    }
    if (n->parts_received == 0 && n->parts_total == 0 && n->all_received == 1) {
        m->partsReceived = m->partsTotal = 1;
    } else {
        m->partsTotal = (uint32_t)n->parts_total;
        m->partsReceived = (uint32_t)n->parts_received;
    }
}

static void copy_child(char *dst, size_t keep, const xml_node *parent, const char *name)
{
    const xml_node *c = xml_child(parent, name);
    if (c)
        snprintf(dst, keep + 1, "%s", xml_text(c));
}

void sms_parse_xml_message(const xml_node *e, RrSmsNode *n)
{
    const char *id = xml_attr(e, "id");
    int32_t v = 0;
    if (id && wfu_parse_int(id, &v) && v >= 0)
        n->id = (uint32_t)v;
    const xml_node *st = xml_child(e, "Status");
    n->unread = st && strcmp(xml_text(st), "Unread") == 0;
    copy_child(n->content, 800, e, "Content");
    copy_child(n->phone, 40, e, "Phone");
    copy_child(n->date, 30, e, "Date");
}

int sms_parse_xml_date(const char *text, uint32_t out[6])
{
    static const int lo[6] = {1, 1, 1, 0, 0, 0};
    static const int hi[6] = {12, 31, 9999, 23, 59, 59};
    int v[6];
    if (sscanf(text, "%2d.%2d.%4d %2d:%2d:%2d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
        return 0;
    for (int i = 0; i < 6; ++i)
        if (v[i] < lo[i] || v[i] > hi[i])
            return 0;
    for (int i = 0; i < 6; ++i)
        out[i] = (uint32_t)v[i];
    return 1;
}

/* UTF-8 as the device writes it into UTF-16 units (cap with the terminator). */
static void utf8_decode(const char *in, DV_WCHAR *out, size_t cap)
{
    const unsigned char *p = (const unsigned char *)in;
    size_t w = 0;
    while (*p && w + 1 < cap) {
        unsigned c = *p;
        if (c >= 0xE0 && p[1] && p[2]) {
            out[w++] = (DV_WCHAR)(((c & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
            p += 3;
        } else if (c >= 0xC0 && c <= 0xDF && p[1]) {
            out[w++] = (DV_WCHAR)(((c & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else {
            out[w++] = (DV_WCHAR)c;
            ++p;
        }
    }
    out[w] = 0;
}

void sms_xml_to_record(const RrSmsNode *n, DV_SmsMessage *m)
{
    utf8_decode(n->content, m->text, sizeof m->text / sizeof m->text[0]);
    utf8_decode(n->phone, m->address, sizeof m->address / sizeof m->address[0]);
    uint32_t d[6];
    if (sms_parse_xml_date(n->date, d)) {
        m->month = d[0];
        m->day = d[1];
        m->year = d[2];
        m->hour = d[3];
        m->minute = d[4];
        m->second = d[5];
    }
}
