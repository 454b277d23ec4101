#define _GNU_SOURCE
#include "sdk_wfutil.h"

#include <errno.h>
#include <json-c/json.h>
#include <limits.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

int wfu_get(const char *name, const char *keys, int multi, sdk_reply *reply)
{
    sdk_body body;
    sdk_body_init(&body);
    sdk_body_fixed(&body, "cmd=%s%s", keys, multi ? "&multi_data=1" : "");
    return sdk_wf_get(name, &body, reply, SDK_DEFAULT_TIMEOUT);
}

int wfu_body_init(wfu_body *b, size_t cap)
{
    b->text = malloc(cap);
    b->cap = b->text ? cap : 0;
    b->len = 0;
    b->overflow = b->text == NULL;
    if (b->text)
        b->text[0] = '\0';
    return b->text != NULL;
}

void wfu_body_free(wfu_body *b)
{
    free(b->text);
    b->text = NULL;
}

static void append_v(wfu_body *b, const char *fmt, va_list ap)
{
    if (b->overflow)
        return;
    int w = vsnprintf(b->text + b->len, b->cap - b->len, fmt, ap);
    if (w < 0 || (size_t)w >= b->cap - b->len) {
        b->overflow = 1;
        b->text[b->len] = '\0';
        return;
    }
    b->len += (size_t)w;
}

void wfu_body_fixed(wfu_body *b, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    append_v(b, fmt, ap);
    va_end(ap);
}

void wfu_body_pair(wfu_body *b, const char *key, const char *value)
{
    if (b->overflow)
        return;
    size_t n = strlen(value ? value : "") * 3 + 1;
    char *enc = malloc(n);
    if (!enc || sdk_form_encode(value ? value : "", enc, n) < 0)
        b->overflow = 1;
    else
        wfu_body_fixed(b, "&%s=%s", key, enc);
    free(enc);
}

int wfu_set(const char *name, const wfu_body *body) { return sdk_wf_set_text(name, body->text, body->overflow); }

int wfu_get_body(const char *name, const wfu_body *body, sdk_reply *reply, long seconds)
{
    if (body->overflow)
        return 0;
    if (!sdk_wf_request_timeout(SDK_WF_GET, body->text, reply, seconds) || !sdk_json_valid(reply->data))
        return 0;
    sdk_trace(name, body->text, reply->data);
    return 1;
}

size_t wfu_wlen(const DV_WCHAR *text, size_t max)
{
    size_t n = 0;
    while (n <= max && text[n])
        ++n;
    return n;
}

int wfu_hex_encode(const DV_WCHAR *text, size_t units, char *out, size_t n)
{
    static const char hex[] = "0123456789ABCDEF";
    if (units * 4 + 1 > n)
        return -1;
    for (size_t i = 0; i < units; ++i) {
        out[i * 4] = hex[(text[i] >> 12) & 15];
        out[i * 4 + 1] = hex[(text[i] >> 8) & 15];
        out[i * 4 + 2] = hex[(text[i] >> 4) & 15];
        out[i * 4 + 3] = hex[text[i] & 15];
    }
    out[units * 4] = '\0';
    return (int)(units * 4);
}

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

size_t wfu_hex_decode(const char *hex, DV_WCHAR *out, size_t cap, int stop_at_zero)
{
    if (cap == 0)
        return 0;
    size_t w = 0;
    for (const char *p = hex; w + 1 < cap; p += 4) {
        int d[4];
        int ok = 1;
        for (int i = 0; i < 4; ++i) {
            d[i] = p[i] ? hex_digit(p[i]) : -1;
            if (d[i] < 0) {
                ok = 0;
                break;
            }
        }
        if (!ok)
            break;
        DV_WCHAR u = (DV_WCHAR)((d[0] << 12) | (d[1] << 8) | (d[2] << 4) | d[3]);
        if (u == 0) {
            if (stop_at_zero)
                break;
            continue;
        }
        out[w++] = u;
    }
    out[w] = 0;
    return w;
}

void wfu_narrow(const DV_WCHAR *in, char *out, size_t n)
{
    if (n == 0)
        return;
    size_t w = 0;
    for (; in && in[w] && w + 1 < n; ++w)
        out[w] = (char)(in[w] & 0xFF);
    out[w] = '\0';
}

int wfu_parse_int(const char *text, int32_t *out)
{
    char *end;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (end == text || errno || v < INT32_MIN || v > INT32_MAX) {
        *out = 0;
        return 0;
    }
    *out = (int32_t)v;
    return 1;
}

int wfu_valid_code(const char *code, size_t min, size_t max)
{
    if (!code)
        return 0;
    size_t n = 0;
    for (; code[n]; ++n)
        if (code[n] < '0' || code[n] > '9' || n >= max)
            return 0;
    return n >= min;
}

/* ---- JSON members ---- */

/* Text form of a member, surrounding quotes removed, cut to n - 1; 1 when present. */
int wfu_member_text(json_object *o, const char *key, char *buf, size_t n)
{
    json_object *v;
    if (!json_object_object_get_ex(o, key, &v) || !v)
        return 0;
    const char *s = json_object_get_string(v);
    if (!s)
        return 0;
    snprintf(buf, n, "%s", s);
    size_t len = strlen(buf);
    if (len >= 2 && buf[0] == '"' && buf[len - 1] == '"') {
        memmove(buf, buf + 1, len - 2);
        buf[len - 2] = '\0';
    }
    return 1;
}

/* Number member; dflt when missing or not a number. */
int32_t wfu_member_int(json_object *o, const char *key, size_t width, int32_t dflt)
{
    char text[16];
    int32_t v;
    if (width >= sizeof text)
        width = sizeof text - 1;
    if (!wfu_member_text(o, key, text, width + 1) || !wfu_parse_int(text, &v))
        return dflt;
    return v;
}

/* Member text of any length up to max characters, allocated. */
char *wfu_member_alloc(json_object *o, const char *key, size_t max)
{
    char *buf = calloc(1, max + 1);
    if (buf && !wfu_member_text(o, key, buf, max + 1))
        buf[0] = '\0';
    return buf;
}

/* Array of objects under key: calls each(element, ctx) in order; 0 when the reply
 * is not JSON. A missing array is empty. */
int wfu_for_each(const char *reply, const char *key, int (*each)(json_object *, void *), void *ctx)
{
    json_object *root = sdk_json_parse(reply);
    if (!root)
        return 0;
    json_object *arr;
    if (json_object_is_type(root, json_type_object) && json_object_object_get_ex(root, key, &arr)
        && json_object_is_type(arr, json_type_array)) {
        size_t n = json_object_array_length(arr);
        for (size_t i = 0; i < n; ++i) {
            json_object *e = json_object_array_get_idx(arr, i);
            if (e && json_object_is_type(e, json_type_object) && !each(e, ctx))
                break;
        }
    }
    json_object_put(root);
    return 1;
}
