/* HTTP transports of both back-ends and the helpers every request function uses. */
#ifndef SDK_TRANSPORT_H
#define SDK_TRANSPORT_H

#include <stddef.h>
#include <stdint.h>

#include "sdk_xml.h"

/* Internal request results (never returned by an export as such). */
#define SDK_RR_TRANSPORT_FAILED 9999
#define SDK_RR_DEVICE_ERROR 1001

#define SDK_REPLY_SIZE 40960
#define SDK_WF_BODY_SIZE 1000
#define SDK_XML_DOC_SIZE 1024
#define SDK_URL_SIZE 1024
#define SDK_DEFAULT_TIMEOUT 10

#define SDK_WF_SET_PAGE "/webform/webform_set_cmd_process"
#define SDK_WF_GET_PAGE "/webform/webform_get_cmd_process"

enum
{
    SDK_WF_SET = 0,
    SDK_WF_GET = 1
};

/* Reply buffer: length, bytes and a zero byte after them. */
typedef struct sdk_reply
{
    uint32_t length;
    size_t capacity;
    char *data;
} sdk_reply;

/* Allocates a zeroed reply of capacity bytes (SDK_REPLY_SIZE when 0). */
int sdk_reply_init(sdk_reply *r, size_t capacity);
void sdk_reply_free(sdk_reply *r);

/* Device addresses, resolved at first use of each transport. */
const char *sdk_xml_url(void);
const char *sdk_wf_base_url(void);

/* Transports: 1 when a non-empty reply arrived. */
int sdk_xml_post(const char *document, sdk_reply *reply);
int sdk_wf_request(int kind, const char *body, sdk_reply *reply);
int sdk_wf_request_timeout(int kind, const char *body, sdk_reply *reply, long seconds);

/* Own-traffic counters of the SDK's requests. */
void sdk_own_traffic_start(void);
void sdk_own_traffic_stop(void);
void sdk_own_traffic_get(uint64_t *sent, uint64_t *received);
int sdk_own_traffic_enabled(void);

/* ---- Form bodies ---- */

typedef struct sdk_body
{
    char text[SDK_WF_BODY_SIZE];
    size_t len;
    int overflow;
} sdk_body;

void sdk_body_init(sdk_body *b);
/* Appends fixed text as written (command names, keys, hexadecimal texts). */
void sdk_body_fixed(sdk_body *b, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
/* Appends "&key=" and the form-encoded value. */
void sdk_body_pair(sdk_body *b, const char *key, const char *value);
/* application/x-www-form-urlencoded; -1 when out is too small. */
int sdk_form_encode(const char *in, char *out, size_t n);

/* ---- webform request shapes ---- */

/* Get: kind-1 request; 1 when the reply is valid JSON (reply then holds it). */
int sdk_wf_get(const char *name, const sdk_body *body, sdk_reply *reply, long seconds);
/* Set: 0, 1001 or 9999. */
int sdk_wf_set(const char *name, const sdk_body *body);
/* The same for a body held elsewhere (long bodies); overflow non-zero fails without sending. */
int sdk_wf_set_text(const char *name, const char *text, int overflow);

/* ---- JSON helpers (each parses the reply text again) ---- */

int sdk_json_text(const char *reply, const char *field, char *buf, size_t n);
int sdk_json_int(const char *reply, const char *field, int32_t *value);
int sdk_json_result(const char *reply);
struct json_object;
/* The JSON value that text is as a whole (white space may follow), or NULL. */
struct json_object *sdk_json_parse(const char *text);
/* 1 when text is one JSON value as a whole. */
int sdk_json_valid(const char *text);

/* ---- XML request shapes ---- */

/* Starts a document: declaration, line end, <DeviceRequest>. */
void sdk_xml_begin(xml_writer *w, char *buf, size_t n);
/* Closes <DeviceRequest>; 0 when the document fitted. */
int sdk_xml_end(xml_writer *w);

int sdk_xml_build_action(char *buf, size_t n, const char *object, const char *action);
int sdk_xml_build_text_param(char *buf, size_t n, const char *text);
int sdk_xml_build_network_id(char *buf, size_t n, const char *id);
int sdk_xml_build_two_params(char *buf, size_t n, const char *action, const char *name1, const char *value1,
    const char *name2, const char *value2);

/* Error code of a parsed reply: Error/ErrorCode, else Error/Error, else 1001. */
int sdk_xml_error_code(const xml_node *root);
/* Action reply check: error code when object/Response/action exists, else 1001. */
int sdk_xml_action_check(const char *reply, const char *object, const char *action);

/* Posts a document and checks the action reply; 9999 on transport failure. */
int sdk_xml_action_request(const char *name, const char *document, const char *object, const char *action);

/* Select request: parse(select element or NULL, root, ctx) reads the record;
 * returns the reply's error code, 1001 or 9999. */
typedef void (*sdk_xml_reader)(const xml_node *select, const xml_node *root, void *ctx);
int sdk_xml_select_request(const char *name, const char *document, const char *object, sdk_xml_reader read, void *ctx);

/* ---- trace, secrets, addresses ---- */

/* Request trace on standard output, secrets removed; written only while the
 * setting WriteTrace of [FEATURE] is not 0. */
void sdk_trace(const char *name, const char *request, const char *reply);
/* Copies text into out with the values of secret keys replaced by "***". */
void sdk_redact(const char *text, char *out, size_t n);

/* Dotted IPv4 text into four bytes, last number first. */
int sdk_ipv4_to_bytes(const char *text, uint8_t out[4]);

/* Copies src into dst writing exactly size bytes: cut, rest zero. */
void sdk_copy_fixed(char *dst, size_t size, const char *src);

#endif
