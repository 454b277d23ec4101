/* Helpers of the messaging and device families: webform gets of key lists,
 * set requests with long bodies, UTF-16 hexadecimal texts and code checks. */
#ifndef SDK_WFUTIL_H
#define SDK_WFUTIL_H

#include <stddef.h>
#include <stdint.h>

#include "ModemSdk.h"
#include "sdk_transport.h"

/* Get request "cmd=<keys>" (plus "&multi_data=1" when multi); 1 when the reply
 * is JSON. The reply stays in reply. */
int wfu_get(const char *name, const char *keys, int multi, sdk_reply *reply);

/* Form body of any length up to its capacity. */
typedef struct wfu_body
{
    char *text;
    size_t len;
    size_t cap;
    int overflow;
} wfu_body;

int wfu_body_init(wfu_body *b, size_t cap);
void wfu_body_free(wfu_body *b);
void wfu_body_fixed(wfu_body *b, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
/* "&key=" and the form-encoded value. */
void wfu_body_pair(wfu_body *b, const char *key, const char *value);

/* Set request with a long body: 0, 1001 or 9999. */
int wfu_set(const char *name, const wfu_body *body);
/* Get request with a long body and its own reply size; 1 when the reply is JSON. */
int wfu_get_body(const char *name, const wfu_body *body, sdk_reply *reply, long seconds);

/* Units before the terminating zero, counting at most max (max + 1 means longer). */
size_t wfu_wlen(const DV_WCHAR *text, size_t max);
/* Each unit as four upper-case hexadecimal digits; -1 when out is too small. */
int wfu_hex_encode(const DV_WCHAR *text, size_t units, char *out, size_t n);
/* Four hexadecimal digits per unit into out (cap units with the terminator);
 * zero units are dropped, or end the text when stop_at_zero. Returns units written. */
size_t wfu_hex_decode(const char *hex, DV_WCHAR *out, size_t cap, int stop_at_zero);
/* UTF-16 to single-byte text, each unit cut to its low byte; at most n - 1 bytes. */
void wfu_narrow(const DV_WCHAR *in, char *out, size_t n);

/* Decimal conversion of a whole text that fits 32 bits; 0 when it does not. */
int wfu_parse_int(const char *text, int32_t *out);

/* A code of digits only with a length from min to max. */
int wfu_valid_code(const char *code, size_t min, size_t max);

struct json_object;

/* Text form of a member, surrounding quotes removed, cut to n - 1; 1 when present. */
int wfu_member_text(struct json_object *o, const char *key, char *buf, size_t n);
/* Number member of at most width characters; dflt when missing or not a number. */
int32_t wfu_member_int(struct json_object *o, const char *key, size_t width, int32_t dflt);
/* Member text of up to max characters, allocated (empty when missing). */
char *wfu_member_alloc(struct json_object *o, const char *key, size_t max);
/* Calls each(element, ctx) for the objects of the array under key, in order, until
 * each returns 0; 0 when the reply is not JSON. A missing array is empty. */
int wfu_for_each(const char *reply, const char *key, int (*each)(struct json_object *, void *), void *ctx);

#endif
