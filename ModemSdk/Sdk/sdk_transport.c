/*
 * Carries requests to the device's web server over libcurl and turns the replies into result
 * codes. Two request styles share perform(): XML documents posted to one address, and form bodies
 * posted to a get or set page and answered in JSON. Callers build a body or document, send it with
 * a reply buffer, and have the reply checked, traced with secrets masked, and reduced to a code.
 * Addresses are resolved on first use and kept until sdk_transport_reset(). The own-traffic
 * counters filled here let the adapter statistics leave out the SDK's own requests.
 */
#define _GNU_SOURCE
#include "sdk_transport.h"

#include <ctype.h>
#include <curl/curl.h>
#include <json-c/json.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include "../Common/dv_config.h"
#include "../Common/dv_log.h"

/* Private LAN addresses of the device's web server; SERVER_URL overrides both. */
#define SDK_WF_DEFAULT_HOST "192.168.0.1"
#define SDK_XML_DEFAULT_HOST "192.168.8.1"
#define SDK_XML_API_PATH "/api/client/post"
/* Protocol overhead the own-traffic count adds per request and reply. */
#define SDK_SEND_OVERHEAD 426
#define SDK_RECEIVE_OVERHEAD 382

static char g_xml_url[SDK_URL_SIZE];
static char g_wf_url[SDK_URL_SIZE];
/* Each address is read at the first use of its transport (two threads at once read it once). */
static pthread_mutex_t g_url_lock = PTHREAD_MUTEX_INITIALIZER;
/* Set to 1 only once the matching address buffer is complete, so a reader that sees 1 may use the
   buffer without the lock. */
static atomic_int g_xml_resolved, g_wf_resolved;
static pthread_once_t g_curl_once = PTHREAD_ONCE_INIT;

static atomic_uint_fast64_t g_own_sent;
static atomic_uint_fast64_t g_own_received;
static atomic_int g_own_enabled;

/* A capacity of 0 selects SDK_REPLY_SIZE. One extra zeroed byte is allocated, so the data is a
   terminated string even when the reply fills the whole capacity. Returns 0 when memory runs out;
   after success the caller must release the buffer with sdk_reply_free(). */
int sdk_reply_init(sdk_reply *r, size_t capacity)
{
    r->capacity = capacity ? capacity : SDK_REPLY_SIZE;
    r->length = 0;
    r->data = calloc(1, r->capacity + 1);
    return r->data != NULL;
}

/* Clearing the pointer makes a repeated call free NULL, which does nothing. */
void sdk_reply_free(sdk_reply *r)
{
    free(r->data);
    r->data = NULL;
    r->length = 0;
}

static void resolve_xml(void)
{
    if (!dvc_read_string(DV_CONFIG_FILE, "HTTPSERVER", "SERVER_URL", g_xml_url, sizeof g_xml_url))
        snprintf(g_xml_url, sizeof g_xml_url, "http://" SDK_XML_DEFAULT_HOST SDK_XML_API_PATH);
}

/* The same setting serves both transports, but the defaults differ: this one is a bare host
   because the page is appended for each request, while the XML default already holds its full
   path. */
static void resolve_wf(void)
{
    if (!dvc_read_string(DV_CONFIG_FILE, "HTTPSERVER", "SERVER_URL", g_wf_url, sizeof g_wf_url))
        snprintf(g_wf_url, sizeof g_wf_url, "http://" SDK_WF_DEFAULT_HOST);
}

static void resolve_once(atomic_int *resolved, void (*resolve)(void))
{
    if (atomic_load(resolved))
        return;
    pthread_mutex_lock(&g_url_lock);
    /* Tested again under the lock, since another thread may have resolved the address while this
       one waited. */
    if (!atomic_load(resolved)) {
        resolve();
        atomic_store(resolved, 1);
    }
    pthread_mutex_unlock(&g_url_lock);
}

/* The result points to a static buffer that the caller must not free; it may be rewritten by the
   first use after a reset. */
const char *sdk_xml_url(void)
{
    resolve_once(&g_xml_resolved, resolve_xml);
    return g_xml_url;
}

const char *sdk_wf_base_url(void)
{
    resolve_once(&g_wf_resolved, resolve_wf);
    return g_wf_url;
}

void sdk_own_traffic_start(void)
{
    /* Counters are cleared before counting is switched on, so a request that sees the flag set
       does not have its bytes wiped by this start. */
    atomic_store(&g_own_sent, 0);
    atomic_store(&g_own_received, 0);
    atomic_store(&g_own_enabled, 1);
}

void sdk_own_traffic_stop(void) { atomic_store(&g_own_enabled, 0); }

int sdk_own_traffic_enabled(void) { return atomic_load(&g_own_enabled); }

void sdk_own_traffic_get(uint64_t *sent, uint64_t *received)
{
    *sent = atomic_load(&g_own_sent);
    *received = atomic_load(&g_own_received);
}

typedef struct receive_ctx
{
    sdk_reply *reply;
    int overflow;
} receive_ctx;

/* libcurl may deliver a reply in several pieces, so each is appended and the text terminated
   again. Returning fewer bytes than were offered makes libcurl abort the transfer with an error. */
static size_t on_receive(char *data, size_t size, size_t nmemb, void *ud)
{
    receive_ctx *c = ud;
    size_t n = size * nmemb;
    sdk_reply *r = c->reply;
    /* Comparing with the remaining room avoids a sum that could wrap; length never exceeds
       capacity, so the subtraction cannot go negative. With capacity 10 and length 8, a piece of 3
       is refused and a piece of 2 fits. */
    if (n > r->capacity - r->length) {
        /* Never beyond the buffer: the request fails instead. */
        c->overflow = 1;
        return 0;
    }
    memcpy(r->data + r->length, data, n);
    r->length += (uint32_t)n;
    r->data[r->length] = '\0';
    return n;
}

static void curl_init_once(void) { curl_global_init(CURL_GLOBAL_DEFAULT); }

static void http_log(const char *label, const char *text)
{
    /* Masking can lengthen a text, as an empty value still becomes three stars or more, hence a
       buffer larger than the input. */
    size_t n = strlen(text) * 2 + 64;
    char *clean = malloc(n);
    char *line = malloc(n + 32);
    if (clean && line) {
        sdk_redact(text, clean, n);
        snprintf(line, n + 32, "%s%s", label, clean);
        dvl_debug_output(line);
    }
    free(clean);
    free(line);
}

/* Posts the body and returns 1 only when the transfer succeeds and brings at least one byte. The
   reply must have been initialised; its old content is dropped before sending, so one buffer can
   serve several requests. With a NULL or empty address nothing is sent and the reply stays as it
   was. */
static int perform(const char *url, const char *body, sdk_reply *reply, long seconds)
{
    /* Global libcurl setup has to happen once before handles are used, also when several threads
       send their first request together. */
    pthread_once(&g_curl_once, curl_init_once);
    CURL *h = curl_easy_init();
    if (!h)
        return 0;
    int ok = 0;
    receive_ctx ctx = {reply, 0};
    if (url && *url) {
        reply->length = 0;
        reply->data[0] = '\0';
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_receive);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, &ctx);
        /* libcurl keeps only the pointer, so the body must stay unchanged until the transfer ends.
           Setting it also turns the request into a POST. */
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, body);
        curl_easy_setopt(h, CURLOPT_TIMEOUT, seconds);
        curl_easy_setopt(h, CURLOPT_URL, url);
        curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
        curl_easy_setopt(h, CURLOPT_REFERER, url);
        /* Keeps libcurl from using signals for timeouts, which would disturb a program with
           several threads. */
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        /* An empty proxy overrides proxy variables from the environment, so requests go straight
           to the device. */
        curl_easy_setopt(h, CURLOPT_PROXY, "");
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
        /* The address can come from configuration; other schemes that libcurl knows, such as file,
           are refused. */
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        int http_log_on = dvc_read_int("FEATURE", "WriteHttpLog", 0) != 0;
        if (http_log_on)
            http_log("### HTTP Send::", body);
        CURLcode rc = curl_easy_perform(h);
        if (rc == CURLE_OK && !ctx.overflow) {
            /* The sent side counts even when the reply is empty, as the request did go out: a body
               of 100 bytes adds 100 + 426 = 526. The received side is added only when bytes
               arrived. */
            if (atomic_load(&g_own_enabled))
                atomic_fetch_add(&g_own_sent, strlen(body) + SDK_SEND_OVERHEAD);
            if (reply->length > 0) {
                if (http_log_on)
                    http_log("### HTTP Receive::", reply->data);
                if (atomic_load(&g_own_enabled))
                    atomic_fetch_add(&g_own_received, reply->length + SDK_RECEIVE_OVERHEAD);
                ok = 1;
            }
        }
    }
    curl_easy_cleanup(h);
    return ok;
}

int sdk_xml_post(const char *document, sdk_reply *reply)
{
    return perform(sdk_xml_url(), document, reply, SDK_DEFAULT_TIMEOUT);
}

int sdk_wf_request_timeout(int kind, const char *body, sdk_reply *reply, long seconds)
{
    char url[SDK_URL_SIZE + 64];
    const char *base = sdk_wf_base_url();
    if (!*base)
        return 0;
    /* Any kind other than SDK_WF_SET goes to the get page. The 64 extra bytes in the buffer leave
       room for the page after a base address of full length. */
    snprintf(url, sizeof url, "%s%s", base, kind == SDK_WF_SET ? SDK_WF_SET_PAGE : SDK_WF_GET_PAGE);
    return perform(url, body, reply, seconds);
}

int sdk_wf_request(int kind, const char *body, sdk_reply *reply)
{
    return sdk_wf_request_timeout(kind, body, reply, SDK_DEFAULT_TIMEOUT);
}

/* ---- form bodies ---- */

void sdk_body_init(sdk_body *b)
{
    b->text[0] = '\0';
    b->len = 0;
    b->overflow = 0;
}

/* Appends formatted text as it stands, without form encoding. Overflow is sticky: once a piece
   does not fit, later calls add nothing, and the flag tells the senders to refuse the body. */
void sdk_body_fixed(sdk_body *b, const char *fmt, ...)
{
    if (b->overflow)
        return;
    va_list ap;
    va_start(ap, fmt);
    int w = vsnprintf(b->text + b->len, sizeof b->text - b->len, fmt, ap);
    va_end(ap);
    /* vsnprintf returns the length it needed without the terminator, so a result equal to the room
       left is already too long. The cut piece is removed again, leaving the text as it was before
       the call. */
    if (w < 0 || (size_t)w >= sizeof b->text - b->len) {
        b->overflow = 1;
        b->text[b->len] = '\0';
        return;
    }
    b->len += (size_t)w;
}

/* Encodes for a form body and returns the length written, or -1 when the result and its terminator
   do not fit. For example "a b&" becomes "a+b%26" and returns 6. */
int sdk_form_encode(const char *in, char *out, size_t n)
{
    static const char hex[] = "0123456789ABCDEF";
    size_t w = 0;
    for (const unsigned char *p = (const unsigned char *)in; *p; ++p) {
        if (isalnum(*p) || *p == '-' || *p == '_' || *p == '.' || *p == '*') {
            if (w + 1 >= n)
                return -1;
            out[w++] = (char)*p;
        } else if (*p == ' ') {
            if (w + 1 >= n)
                return -1;
            out[w++] = '+';
        } else {
            /* Three characters plus the later terminator must fit, otherwise no part of the escape
               is written. The two digits are the high and low half of the byte: 0x26 gives 2 and
               6. */
            if (w + 3 >= n)
                return -1;
            out[w++] = '%';
            out[w++] = hex[*p >> 4];
            out[w++] = hex[*p & 15];
        }
    }
    /* Catches an empty input with n of 0, where the loop never checked the size. */
    if (w >= n)
        return -1;
    out[w] = '\0';
    return (int)w;
}

/* Only the value is encoded; the key goes in as given. A NULL value is sent as an empty one. The
   leading '&' joins the pair to the text already in the body. */
void sdk_body_pair(sdk_body *b, const char *key, const char *value)
{
    char enc[SDK_WF_BODY_SIZE];
    if (sdk_form_encode(value ? value : "", enc, sizeof enc) < 0) {
        b->overflow = 1;
        return;
    }
    sdk_body_fixed(b, "&%s=%s", key, enc);
}

/* ---- JSON ---- */

/* Only a text that is JSON as a whole counts: a portal page that begins with
 * JSON is not a device reply. */
struct json_object *sdk_json_parse(const char *text)
{
    if (!text)
        return NULL;
    size_t len = strlen(text);
    /* The tokener takes an int length, so longer texts are refused before the cast. */
    if (len > INT32_MAX)
        return NULL;
    json_tokener *tok = json_tokener_new();
    if (!tok)
        return NULL;
    json_object *obj = json_tokener_parse_ex(tok, text, (int)len);
    int ok = json_tokener_get_error(tok) == json_tokener_success;
    if (ok) {
        /* The tokener reports success at the end of the first value, so the rest must be checked
           here: trailing blanks pass, but an object followed by "<html>" is rejected. The caller
           owns the returned object and releases it with json_object_put(). */
        for (size_t end = json_tokener_get_parse_end(tok); end < len; ++end)
            if (!isspace((unsigned char)text[end])) {
                ok = 0;
                break;
            }
    }
    if (!ok) {
        json_object_put(obj);
        obj = NULL;
    }
    json_tokener_free(tok);
    return obj;
}

#define parse_json sdk_json_parse

/* A bare JSON null is represented by a NULL pointer in json-c, so it counts as not valid. After
   the release only the pointer's value is compared; the object is not touched. */
int sdk_json_valid(const char *text)
{
    json_object *obj = parse_json(text);
    json_object_put(obj);
    return obj != NULL;
}

/* Copies a top-level member as text, cut to n - 1 characters; numbers and nested values arrive in
   their JSON text form. Returns 0 and leaves buf alone when the reply is not an object or the
   member is absent or null. */
int sdk_json_text(const char *reply, const char *field, char *buf, size_t n)
{
    if (!buf || n == 0)
        return 0;
    json_object *root = parse_json(reply);
    json_object *val = NULL;
    int ok = 0;
    if (root && json_object_is_type(root, json_type_object) && json_object_object_get_ex(root, field, &val) && val) {
        const char *s = json_object_get_string(val);
        if (s) {
            snprintf(buf, n, "%s", s);
            size_t len = strlen(buf);
            /* Takes off one pair of quotes that are part of the value itself: a five-character
               "abc" with its quotes moves three characters and ends at index 3. A single quote
               mark alone is kept. */
            if (len >= 2 && buf[0] == '"' && buf[len - 1] == '"') {
                memmove(buf, buf + 1, len - 2);
                buf[len - 2] = '\0';
            }
            ok = 1;
        }
    }
    json_object_put(root);
    return ok;
}

/* An empty member returns 1 but leaves *value unchanged, so callers should set a default first.
   Digits are read up to the first other character: "12ab" gives 12. */
int sdk_json_int(const char *reply, const char *field, int32_t *value)
{
    char text[50];
    if (!sdk_json_text(reply, field, text, sizeof text))
        return 0;
    if (text[0])
        *value = (int32_t)strtol(text, NULL, 10);
    return 1;
}

int sdk_json_result(const char *reply)
{
    char text[20];
    if (!sdk_json_text(reply, "result", text, sizeof text))
        return SDK_RR_DEVICE_ERROR;
    /* Only the first seven characters are compared, so text after "success" does not matter. */
    return strncmp(text, "success", 7) == 0 ? 0 : SDK_RR_DEVICE_ERROR;
}

/* Returns 1 only for a reply that is JSON as a whole; the reply stays with the caller, who frees
   it in either case. An overflowed body is never sent. */
int sdk_wf_get(const char *name, const sdk_body *body, sdk_reply *reply, long seconds)
{
    if (body->overflow)
        return 0;
    if (!sdk_wf_request_timeout(SDK_WF_GET, body->text, reply, seconds))
        return 0;
    if (!sdk_json_valid(reply->data))
        return 0;
    sdk_trace(name, body->text, reply->data);
    return 1;
}

int sdk_wf_set(const char *name, const sdk_body *body) { return sdk_wf_set_text(name, body->text, body->overflow); }

/* SDK_RR_TRANSPORT_FAILED covers everything up to a valid JSON reply, including an overflowed body
   and lack of memory. Once the device has answered in JSON, its "result" member decides the code. */
int sdk_wf_set_text(const char *name, const char *text, int overflow)
{
    if (overflow)
        return SDK_RR_TRANSPORT_FAILED;
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return SDK_RR_TRANSPORT_FAILED;
    int rc = SDK_RR_TRANSPORT_FAILED;
    if (sdk_wf_request(SDK_WF_SET, text, &reply) && sdk_json_valid(reply.data)) {
        sdk_trace(name, text, reply.data);
        rc = sdk_json_result(reply.data);
    }
    sdk_reply_free(&reply);
    return rc;
}

/* ---- XML ---- */

void sdk_xml_begin(xml_writer *w, char *buf, size_t n)
{
    static const char decl[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    /* sizeof decl includes the terminator, so at least one byte beyond the declaration is needed;
       a smaller buffer is given to the writer with size 0 and the declaration is not copied. */
    if (n <= sizeof decl) {
        xml_w_init(w, buf, 0);
        return;
    }
    xml_w_init(w, buf, n);
    memcpy(buf, decl, sizeof decl);
    /* The declaration was copied past the writer, so its length is set by hand, without the
       terminator. The DeviceRequest element opened next stays open until sdk_xml_end(). */
    w->len = sizeof decl - 1;
    xml_w_start(w, "DeviceRequest");
}

int sdk_xml_end(xml_writer *w)
{
    xml_w_end(w);
    return xml_w_finish(w);
}

/* Nests an empty action element as DeviceRequest / object / Request / action. The two ends close
   Request and object; the outer element is closed by sdk_xml_end(). */
int sdk_xml_build_action(char *buf, size_t n, const char *object, const char *action)
{
    xml_writer w;
    sdk_xml_begin(&w, buf, n);
    xml_w_start(&w, object);
    xml_w_start(&w, "Request");
    xml_w_element(&w, action, "");
    xml_w_end(&w);
    xml_w_end(&w);
    return sdk_xml_end(&w);
}

/* SIM / Request / action containing the given elements. */
static int build_sim_request(
    char *buf, size_t n, const char *action, const char *const *names, const char *const *values, int count)
{
    xml_writer w;
    sdk_xml_begin(&w, buf, n);
    xml_w_start(&w, "SIM");
    xml_w_start(&w, "Request");
    xml_w_start(&w, action);
    for (int i = 0; i < count; ++i)
        xml_w_element(&w, names[i], values[i]);
    xml_w_end(&w);
    xml_w_end(&w);
    xml_w_end(&w);
    return sdk_xml_end(&w);
}

int sdk_xml_build_text_param(char *buf, size_t n, const char *text)
{
    const char *names[] = {"PIN"};
    const char *values[] = {text};
    return build_sim_request(buf, n, "EnterPIN", names, values, 1);
}

int sdk_xml_build_network_id(char *buf, size_t n, const char *id)
{
    xml_writer w;
    sdk_xml_begin(&w, buf, n);
    xml_w_start(&w, "CurrentNetwork");
    xml_w_start(&w, "Request");
    xml_w_start(&w, "Update");
    xml_w_start(&w, "Network");
    xml_w_attr(&w, "id", id);
    /* Closes Network, Update, Request and CurrentNetwork, the four elements opened above. */
    for (int i = 0; i < 4; ++i)
        xml_w_end(&w);
    return sdk_xml_end(&w);
}

int sdk_xml_build_two_params(char *buf, size_t n, const char *action, const char *name1, const char *value1,
    const char *name2, const char *value2)
{
    const char *names[] = {name1, name2};
    const char *values[] = {value1, value2};
    return build_sim_request(buf, n, action, names, values, 2);
}

/* Looks for ErrorCode inside Error first, then for an inner Error element. A reply with neither
   gives SDK_RR_DEVICE_ERROR, so a missing code is never taken for success. */
int sdk_xml_error_code(const xml_node *root)
{
    xml_node *n = xml_path(root, "Error", "ErrorCode", NULL);
    if (!n)
        n = xml_path(root, "Error", "Error", NULL);
    return n ? (int)strtol(xml_text(n), NULL, 10) : SDK_RR_DEVICE_ERROR;
}

int sdk_xml_action_check(const char *reply, const char *object, const char *action)
{
    if (!reply)
        return SDK_RR_DEVICE_ERROR;
    xml_node *root = xml_parse(reply, strlen(reply));
    int rc = SDK_RR_DEVICE_ERROR;
    /* The error code counts only if the reply also names the requested object and action; an
       answer to something else stays a device error. */
    if (root && xml_path(root, object, "Response", action, NULL))
        rc = sdk_xml_error_code(root);
    xml_free(root);
    return rc;
}

int sdk_xml_action_request(const char *name, const char *document, const char *object, const char *action)
{
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return SDK_RR_TRANSPORT_FAILED;
    int rc = SDK_RR_TRANSPORT_FAILED;
    if (sdk_xml_post(document, &reply)) {
        sdk_trace(name, document, reply.data);
        rc = sdk_xml_action_check(reply.data, object, action);
    }
    sdk_reply_free(&reply);
    return rc;
}

/* Returns a transport failure when no reply arrives and a device error when it is not XML;
   otherwise the code found in the reply. */
int sdk_xml_select_request(const char *name, const char *document, const char *object, sdk_xml_reader read, void *ctx)
{
    sdk_reply reply;
    if (!sdk_reply_init(&reply, 0))
        return SDK_RR_TRANSPORT_FAILED;
    int rc = SDK_RR_TRANSPORT_FAILED;
    if (sdk_xml_post(document, &reply)) {
        sdk_trace(name, document, reply.data);
        xml_node *root = xml_parse(reply.data, reply.length);
        if (!root) {
            rc = SDK_RR_DEVICE_ERROR;
        } else {
            /* The reader runs before the error code is examined and gets NULL when the Select node
               is absent, so it must handle that. The tree is freed right after, so it must copy
               whatever it keeps. */
            read(xml_path(root, object, "Response", "Select", NULL), root, ctx);
            rc = sdk_xml_error_code(root);
            xml_free(root);
        }
    }
    sdk_reply_free(&reply);
    return rc;
}

/* ---- trace and secrets ---- */

static int is_secret_key(const char *key, size_t len)
{
    /* Numbered keys (WPAPSK1, APN_config3) are judged by their name without the number; an
       APN_config value carries the dial-up password among its pieces, so it goes whole. */
    static const char *const suffixes[] = {"pin", "puk", "password", "passwd", "pwd", "passtmp", "nck", "key",
        "unlockcode", "unlock_code", "pincode", "pukcode", "psk", "apn_config"};
    /* Form keys of PIN, PUK and unlock requests; the lower-case "pinnumber" of a
     * reply is an attempt count and stays. */
    static const char *const exact[] = {"PinNumber", "PUKNumber", "unlock_network_code"};
    /* "WPAPSK1" is judged as "WPAPSK" and matches "psk". A key made only of digits shrinks to
       length 0 and matches nothing. */
    while (len > 0 && key[len - 1] >= '0' && key[len - 1] <= '9')
        --len;
    for (size_t i = 0; i < sizeof suffixes / sizeof suffixes[0]; ++i) {
        size_t sl = strlen(suffixes[i]);
        if (len >= sl && strncasecmp(key + len - sl, suffixes[i], sl) == 0)
            return 1;
    }
    for (size_t i = 0; i < sizeof exact / sizeof exact[0]; ++i) {
        size_t sl = strlen(exact[i]);
        /* Also compared at the end of the key, but with case: "NewPinNumber" matches, "pinnumber"
           does not. */
        if (len >= sl && strncmp(key + len - sl, exact[i], sl) == 0)
            return 1;
    }
    return 0;
}

/* Copies the text and replaces the values of secret keys with stars. Each position is tried as a
   form pair, an XML element and a JSON member, since one routine serves both transports; what
   matches none is copied unchanged. Output longer than n - 1 characters is cut. */
void sdk_redact(const char *in, char *out, size_t n)
{
    size_t w = 0;
/* Always leaves one byte for the terminator; characters beyond that are dropped while the scan
   goes on. */
#define PUT(c)                                                                                                         \
    do {                                                                                                               \
        if (w + 1 < n)                                                                                                 \
            out[w++] = (c);                                                                                            \
    } while (0)
#define PUTS(s)                                                                                                        \
    do {                                                                                                               \
        for (const char *s_ = (s); *s_; ++s_)                                                                          \
            PUT(*s_);                                                                                                  \
    } while (0)
    const char *p = in ? in : "";
    while (*p) {
        /* Form pair: key=value after start or '&'. */
        if (p == in || p[-1] == '&') {
            /* Stopping at '<' and '"' as well keeps XML or JSON text from being read as a form
               key. "a=1&password=xyz" becomes "a=1&password=***". */
            size_t kl = strcspn(p, "=&<\"");
            if (p[kl] == '=' && kl > 0 && is_secret_key(p, kl)) {
                for (size_t i = 0; i <= kl; ++i)
                    PUT(p[i]);
                PUTS("***");
                p += kl + 1;
                p += strcspn(p, "&");
                continue;
            }
        }
        /* XML element: <Name>value< */
        if (*p == '<' && p[1] != '/' && p[1] != '?') {
            size_t kl = strcspn(p + 1, "> /");
            /* A '<' right after the tag means child elements or no text, so the scan moves on and
               judges the children by their own names. "<PIN>1234</PIN>" becomes "<PIN>***</PIN>". */
            if (p[1 + kl] == '>' && p[2 + kl] != '<' && kl > 0 && is_secret_key(p + 1, kl)) {
                for (size_t i = 0; i <= kl + 1; ++i)
                    PUT(p[i]);
                PUTS("***");
                p += kl + 2;
                p += strcspn(p, "<");
                continue;
            }
        }
        /* JSON member: "name": value */
        if (*p == '"') {
            size_t kl = strcspn(p + 1, "\"");
            const char *q = p + 1 + kl;
            if (*q == '"') {
                const char *c = q + 1;
                while (*c == ' ' || *c == '\t')
                    ++c;
                if (*c == ':' && kl > 0 && is_secret_key(p + 1, kl)) {
                    for (const char *s = p; s <= c; ++s)
                        PUT(*s);
                    PUTS("\"***\"");
                    ++c;
                    while (*c == ' ' || *c == '\t')
                        ++c;
                    if (*c == '"') {
                        /* A backslash skips the next character, so an escaped quote does not end
                           the value early. The test of c[1] keeps the step from passing the end of
                           the text. */
                        for (++c; *c && *c != '"'; ++c)
                            if (*c == '\\' && c[1])
                                ++c;
                        if (*c)
                            ++c;
                    } else {
                        /* A value without quotes, such as a number, runs to the next comma or
                           closing brace, which is then copied normally. */
                        c += strcspn(c, ",}");
                    }
                    p = c;
                    continue;
                }
            }
        }
        PUT(*p);
        ++p;
    }
    if (n)
        out[w < n ? w : n - 1] = '\0';
#undef PUT
#undef PUTS
}

void sdk_trace(const char *name, const char *request, const char *reply)
{
    /* Device replies carry the IMSI, numbers and message texts: off unless asked for. */
    if (dvc_read_int("FEATURE", "WriteTrace", 0) == 0)
        return;
    size_t rn = strlen(request) * 2 + 16, pn = strlen(reply) * 2 + 16;
    char *req = malloc(rn), *rep = malloc(pn);
    /* If either buffer is missing, the trace is dropped and the request itself is unaffected. */
    if (req && rep) {
        sdk_redact(request, req, rn);
        sdk_redact(reply, rep, pn);
        fprintf(stdout, "%s:\nrequest:\n%s\nresponse:\n%s\n\n", name, req, rep);
        fflush(stdout);
    }
    free(req);
    free(rep);
}

int sdk_ipv4_to_bytes(const char *text, uint8_t out[4])
{
    if (!text || !out)
        return 0;
    unsigned v[4] = {0, 0, 0, 0};
    const char *p = text;
    for (int i = 0; i < 4 && *p; ++i) {
        char *end;
        v[i] = (unsigned)strtoul(p, &end, 10);
        p = end;
        if (*p != '.')
            break;
        ++p;
    }
    for (int i = 0; i < 4; ++i)
        out[i] = (uint8_t)v[3 - i];
    return 1;
}

/* Fills a fixed-size field: the rest after the text is zeroed, so no old bytes remain. A source of
   size characters or more fills the field without a terminator, so readers must respect the size. */
void sdk_copy_fixed(char *dst, size_t size, const char *src)
{
    size_t len = strnlen(src, size);
    memcpy(dst, src, len);
    memset(dst + len, 0, size - len);
}

void sdk_transport_reset(void)
{
    /* The lock keeps the flags from being cleared in the middle of a resolve. The address buffers
       keep their text, but the next use reads the configuration again. */
    pthread_mutex_lock(&g_url_lock);
    atomic_store(&g_xml_resolved, 0);
    atomic_store(&g_wf_resolved, 0);
    pthread_mutex_unlock(&g_url_lock);
    atomic_store(&g_own_enabled, 0);
    atomic_store(&g_own_sent, 0);
    atomic_store(&g_own_received, 0);
}
