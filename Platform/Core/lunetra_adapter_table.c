#define _GNU_SOURCE
#include "lunetra_adapter_table.h"
#include "lunetra_files.h"
#include "lunetra_paths.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

void lunetra_adapter_table_init(lunetra_adapter_table *table)
{
    memset(table, 0, sizeof *table);
    table->available = 1;
    table->counters64 = 1;
}

static int is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

static void trim(const char **b, const char **e)
{
    while (*b < *e && is_blank(**b))
        ++*b;
    while (*e > *b && is_blank((*e)[-1]))
        --*e;
}

static int text_value(char *out, size_t n, const char *b, const char *e)
{
    /* A key given twice leaves no trace of its first value. */
    memset(out, 0, n);
    size_t len = (size_t)(e - b);
    if (len >= n || memchr(b, '\0', len))
        return 0;
    memcpy(out, b, len);
    out[len] = '\0';
    return 1;
}

static int number_value(uint64_t *out, uint64_t max, const char *b, const char *e)
{
    char num[32];
    if (b == e || !text_value(num, sizeof num, b, e))
        return 0;
    for (const char *c = num; *c; ++c)
        if (!isdigit((unsigned char)*c))
            return 0;
    errno = 0;
    unsigned long long v = strtoull(num, NULL, 10);
    if (errno != 0 || v > max)
        return 0;
    *out = v;
    return 1;
}

static int flag_value(int *out, const char *b, const char *e)
{
    uint64_t v;
    if (!number_value(&v, 1, b, e))
        return 0;
    *out = (int)v;
    return 1;
}

static int address_value(char *out, size_t n, uint32_t *host, const char *b, const char *e)
{
    char text[16];
    struct in_addr a;
    if (b == e && out) {
        out[0] = '\0';
        return 1;
    }
    if (!text_value(text, sizeof text, b, e) || inet_pton(AF_INET, text, &a) != 1)
        return 0;
    if (out)
        snprintf(out, n, "%s", text);
    if (host)
        *host = ntohl(a.s_addr);
    return 1;
}

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = (char)tolower((unsigned char)c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

static int mac_value(lunetra_adapter *a, const char *b, const char *e)
{
    size_t count = 0;
    memset(a->physical_address, 0, sizeof a->physical_address);
    while (b < e) {
        if (*b == ':' || *b == '-') {
            ++b;
            continue;
        }
        if (e - b < 2 || hex_digit(b[0]) < 0 || hex_digit(b[1]) < 0 || count == sizeof a->physical_address)
            return 0;
        a->physical_address[count++] = (unsigned char)(hex_digit(b[0]) << 4 | hex_digit(b[1]));
        b += 2;
    }
    a->physical_address_length = count;
    return 1;
}

static int ipv4_list(lunetra_adapter *a, const char *b, const char *e)
{
    a->ipv4_count = 0;
    memset(a->ipv4, 0, sizeof a->ipv4);
    while (b < e) {
        while (b < e && (is_blank(*b) || *b == ','))
            ++b;
        const char *w = b;
        while (w < e && !is_blank(*w) && *w != ',')
            ++w;
        if (w == b)
            break;
        if (a->ipv4_count == LUNETRA_MAX_IPV4 || !address_value(a->ipv4[a->ipv4_count], 16, NULL, b, w))
            return 0;
        ++a->ipv4_count;
        b = w;
    }
    return 1;
}

enum section
{
    NONE,
    NETWORK,
    ADAPTER,
    ROUTE,
    OTHER
};

static int key_is(const char *kb, size_t kl, const char *name)
{
    return kl == strlen(name) && strncasecmp(kb, name, kl) == 0;
}

static int network_key(lunetra_adapter_table *t, const char *kb, size_t kl, const char *vb, const char *ve)
{
    uint64_t v;
    if (key_is(kb, kl, "available"))
        return flag_value(&t->available, vb, ve);
    if (key_is(kb, kl, "counters64"))
        return flag_value(&t->counters64, vb, ve);
    if (key_is(kb, kl, "dnsPort")) {
        if (!number_value(&v, 65535, vb, ve))
            return 0;
        t->dns_port = (unsigned)v;
    }
    return 1;
}

static int adapter_key(lunetra_adapter *a, const char *kb, size_t kl, const char *vb, const char *ve)
{
    uint64_t v;
    if (key_is(kb, kl, "Index")) {
        if (!number_value(&v, UINT32_MAX, vb, ve))
            return 0;
        a->index = (unsigned)v;
        return 1;
    }
    if (key_is(kb, kl, "Id"))
        return text_value(a->id, sizeof a->id, vb, ve);
    if (key_is(kb, kl, "HardwareId"))
        return text_value(a->hardware_id, sizeof a->hardware_id, vb, ve);
    if (key_is(kb, kl, "Description"))
        return text_value(a->description, sizeof a->description, vb, ve);
    if (key_is(kb, kl, "FriendlyName"))
        return text_value(a->friendly_name, sizeof a->friendly_name, vb, ve);
    if (key_is(kb, kl, "PhysicalAddress"))
        return mac_value(a, vb, ve);
    if (key_is(kb, kl, "Up"))
        return flag_value(&a->up, vb, ve);
    if (key_is(kb, kl, "Ipv4"))
        return ipv4_list(a, vb, ve);
    if (key_is(kb, kl, "Gateway"))
        return address_value(a->gateway, sizeof a->gateway, NULL, vb, ve);
    if (key_is(kb, kl, "RxBytes"))
        return number_value(&a->received, UINT64_MAX, vb, ve);
    if (key_is(kb, kl, "TxBytes"))
        return number_value(&a->sent, UINT64_MAX, vb, ve);
    if (key_is(kb, kl, "DriverVersion"))
        return text_value(a->driver_version, sizeof a->driver_version, vb, ve);
    return 1;
}

static int route_key(lunetra_route *r, const char *kb, size_t kl, const char *vb, const char *ve)
{
    uint64_t v;
    if (key_is(kb, kl, "Destination"))
        return address_value(NULL, 0, &r->destination, vb, ve);
    if (key_is(kb, kl, "Mask"))
        return address_value(NULL, 0, &r->mask, vb, ve);
    if (key_is(kb, kl, "Gateway"))
        return address_value(NULL, 0, &r->gateway, vb, ve);
    if (key_is(kb, kl, "Index") || key_is(kb, kl, "Metric")) {
        if (!number_value(&v, UINT32_MAX, vb, ve))
            return 0;
        if (key_is(kb, kl, "Index"))
            r->index = (unsigned)v;
        else
            r->metric = (unsigned)v;
    }
    return 1;
}

int lunetra_adapter_table_parse(const char *text, size_t length, lunetra_adapter_table *table, int *line)
{
    lunetra_adapter_table_init(table);
    enum section in = NONE;
    int number = 0;
    const char *p = text, *end = text + length;
    while (p < end) {
        const char *le = memchr(p, '\n', (size_t)(end - p));
        if (!le)
            le = end;
        const char *b = p, *e = le;
        ++number;
        p = le + 1;
        trim(&b, &e);
        if (b == e || *b == ';' || *b == '#')
            continue;
        int ok = 1;
        if (*b == '[') {
            const char *nb = b + 1, *ne = e;
            if (ne[-1] != ']' || ne - nb < 1) {
                ok = 0;
            } else {
                --ne;
                trim(&nb, &ne);
                size_t nl = (size_t)(ne - nb);
                if (key_is(nb, nl, "Network")) {
                    in = NETWORK;
                } else if (key_is(nb, nl, "Adapter")) {
                    in = ADAPTER;
                    if (table->adapter_count == LUNETRA_MAX_ADAPTERS) {
                        ok = 0;
                    } else {
                        lunetra_adapter *a = &table->adapters[table->adapter_count++];
                        memset(a, 0, sizeof *a);
                        a->up = 1;
                    }
                } else if (key_is(nb, nl, "Route")) {
                    in = ROUTE;
                    if (table->route_count == LUNETRA_MAX_ROUTES)
                        ok = 0;
                    else
                        memset(&table->routes[table->route_count++], 0, sizeof(lunetra_route));
                } else {
                    in = OTHER;
                }
            }
        } else {
            const char *eq = memchr(b, '=', (size_t)(e - b));
            if (!eq || eq == b) {
                ok = 0;
            } else {
                const char *kb = b, *ke = eq, *vb = eq + 1, *ve = e;
                trim(&kb, &ke);
                trim(&vb, &ve);
                size_t kl = (size_t)(ke - kb);
                if (in == NETWORK)
                    ok = network_key(table, kb, kl, vb, ve);
                else if (in == ADAPTER)
                    ok = adapter_key(&table->adapters[table->adapter_count - 1], kb, kl, vb, ve);
                else if (in == ROUTE)
                    ok = route_key(&table->routes[table->route_count - 1], kb, kl, vb, ve);
            }
        }
        if (!ok) {
            if (line)
                *line = number;
            return 0;
        }
    }
    if (line)
        *line = 0;
    return 1;
}

typedef struct out_buf
{
    char *data;
    size_t length, cap;
    int failed;
} out_buf;

static void add(out_buf *o, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

#include <stdarg.h>

static void add(out_buf *o, const char *fmt, ...)
{
    if (o->failed)
        return;
    for (;;) {
        va_list args;
        va_start(args, fmt);
        int w = vsnprintf(o->data ? o->data + o->length : NULL, o->data ? o->cap - o->length : 0, fmt, args);
        va_end(args);
        if (w < 0) {
            o->failed = 1;
            return;
        }
        if (o->data && o->length + (size_t)w < o->cap) {
            o->length += (size_t)w;
            return;
        }
        size_t cap = (o->cap ? o->cap * 2 : 4096) + (size_t)w;
        char *bigger = realloc(o->data, cap);
        if (!bigger) {
            o->failed = 1;
            return;
        }
        o->data = bigger;
        o->cap = cap;
    }
}

static int one_line(const char *s) { return !strchr(s, '\n') && !strchr(s, '\r'); }

static const char *dotted(uint32_t host, char *buf)
{
    struct in_addr a = {.s_addr = htonl(host)};
    inet_ntop(AF_INET, &a, buf, 16);
    return buf;
}

char *lunetra_adapter_table_format(const lunetra_adapter_table *t, size_t *length)
{
    out_buf o = {0};
    add(&o, "[Network]\navailable=%d\ncounters64=%d\ndnsPort=%u\n", t->available ? 1 : 0, t->counters64 ? 1 : 0,
        t->dns_port);
    for (int i = 0; i < t->adapter_count && i < LUNETRA_MAX_ADAPTERS; ++i) {
        const lunetra_adapter *a = &t->adapters[i];
        if (!one_line(a->id) || !one_line(a->hardware_id) || !one_line(a->description) || !one_line(a->friendly_name)
            || !one_line(a->driver_version) || !one_line(a->gateway))
            o.failed = 1;
        add(&o,
            "\n[Adapter]\nIndex=%u\nId=%s\nHardwareId=%s\nDescription=%s\nFriendlyName=%s\n"
            "PhysicalAddress=",
            a->index, a->id, a->hardware_id, a->description, a->friendly_name);
        for (size_t k = 0; k < a->physical_address_length && k < sizeof a->physical_address; ++k)
            add(&o, "%s%02X", k ? ":" : "", a->physical_address[k]);
        add(&o, "\nUp=%d\nIpv4=", a->up ? 1 : 0);
        for (int k = 0; k < a->ipv4_count && k < LUNETRA_MAX_IPV4; ++k)
            add(&o, "%s%s", k ? " " : "", a->ipv4[k]);
        add(&o, "\nGateway=%s\nRxBytes=%llu\nTxBytes=%llu\nDriverVersion=%s\n", a->gateway,
            (unsigned long long)a->received, (unsigned long long)a->sent, a->driver_version);
    }
    for (int i = 0; i < t->route_count && i < LUNETRA_MAX_ROUTES; ++i) {
        const lunetra_route *r = &t->routes[i];
        char d[16], m[16], g[16];
        add(&o, "\n[Route]\nDestination=%s\nMask=%s\nGateway=%s\nIndex=%u\nMetric=%u\n", dotted(r->destination, d),
            dotted(r->mask, m), dotted(r->gateway, g), r->index, r->metric);
    }
    if (o.failed) {
        free(o.data);
        return NULL;
    }
    /* What cannot be read back is not written. */
    lunetra_adapter_table *check = malloc(sizeof *check);
    int readable = check && lunetra_adapter_table_parse(o.data, o.length, check, NULL);
    free(check);
    if (!readable) {
        free(o.data);
        return NULL;
    }
    if (length)
        *length = o.length;
    return o.data;
}

int lunetra_adapter_table_path(char *out, size_t n)
{
    return lunetra_folder_file(LUNETRA_DEVICES, LUNETRA_ADAPTER_FILE, out, n) < 0 ? -1 : 0;
}

int lunetra_adapter_table_read(lunetra_adapter_table *table)
{
    char path[PATH_MAX];
    char *text;
    size_t length;
    lunetra_adapter_table_init(table);
    if (lunetra_adapter_table_path(path, sizeof path) != 0)
        return -1;
    if (lunetra_file_read(path, 1 << 20, &text, &length, NULL) != 0)
        return errno == ENOENT ? 0 : -1;
    int ok = lunetra_adapter_table_parse(text, length, table, NULL);
    free(text);
    return ok ? 1 : -1;
}

int lunetra_adapter_table_write(const lunetra_adapter_table *table)
{
    char path[PATH_MAX], folder[PATH_MAX];
    size_t length;
    if (lunetra_adapter_table_path(path, sizeof path) != 0
        || lunetra_folder_path(LUNETRA_DEVICES, folder, sizeof folder) < 0 || lunetra_make_dirs(folder, 0755) != 0)
        return -1;
    char *text = lunetra_adapter_table_format(table, &length);
    if (!text)
        return -1;
    int rc = lunetra_file_replace(path, text, length, 0644);
    free(text);
    return rc;
}
