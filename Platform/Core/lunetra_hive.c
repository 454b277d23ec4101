#define _GNU_SOURCE
#include "lunetra_hive.h"

#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* ---- names ---- */

static unsigned char fold(unsigned char c) { return c >= 'A' && c <= 'Z' ? (unsigned char)(c - 'A' + 'a') : c; }

static int name_compare(const char *a, const char *b)
{
    for (;; ++a, ++b) {
        unsigned char x = fold((unsigned char)*a), y = fold((unsigned char)*b);
        if (x != y || !x)
            return (int)x - (int)y;
    }
}

static int name_prefix(const char *path, const char *prefix, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (fold((unsigned char)path[i]) != fold((unsigned char)prefix[i]) || !path[i])
            return 0;
    return 1;
}

static char *copy_text(const char *s, size_t length)
{
    char *out = malloc(length + 1);
    if (out) {
        memcpy(out, s, length);
        out[length] = '\0';
    }
    return out;
}

int lunetra_hive_normalize_key(const char *path, char *out, size_t n)
{
    size_t used = 0;
    if (n == 0)
        return -1;
    for (const char *p = path ? path : ""; *p;) {
        while (*p == '\\')
            ++p;
        const char *e = p;
        while (*e && *e != '\\')
            ++e;
        if (e == p)
            break;
        size_t part = (size_t)(e - p);
        if (used + part + (used ? 1 : 0) >= n)
            return -1;
        if (used)
            out[used++] = '\\';
        memcpy(out + used, p, part);
        used += part;
        p = e;
    }
    out[used] = '\0';
    return (int)used;
}

/* ---- the hive ---- */

int lunetra_hive_init(lunetra_hive *hive)
{
    memset(hive, 0, sizeof *hive);
    return lunetra_hive_add_key(hive, "") ? 0 : -1;
}

static void free_value(lunetra_hive_value *v)
{
    free(v->name);
    free(v->data);
}

static void free_key(lunetra_hive_key *k)
{
    for (size_t i = 0; i < k->value_count; ++i)
        free_value(&k->values[i]);
    free(k->values);
    free(k->path);
}

void lunetra_hive_free(lunetra_hive *hive)
{
    if (!hive)
        return;
    for (size_t i = 0; i < hive->key_count; ++i)
        free_key(&hive->keys[i]);
    free(hive->keys);
    memset(hive, 0, sizeof *hive);
}

static lunetra_hive_key *find_exact(const lunetra_hive *hive, const char *normal)
{
    /* Case folding keeps the length: only paths of the same length are compared. */
    size_t length = strlen(normal);
    for (size_t i = 0; i < hive->key_count; ++i)
        if (hive->keys[i].path_length == length && name_compare(hive->keys[i].path, normal) == 0)
            return &hive->keys[i];
    return NULL;
}

lunetra_hive_key *lunetra_hive_find_key(const lunetra_hive *hive, const char *path)
{
    size_t n = strlen(path ? path : "") + 1;
    char *normal = malloc(n);
    if (!normal)
        return NULL;
    lunetra_hive_key *key = NULL;
    if (lunetra_hive_normalize_key(path, normal, n) >= 0)
        key = find_exact(hive, normal);
    free(normal);
    return key;
}

static lunetra_hive_key *append_key(lunetra_hive *hive, const char *normal, size_t length)
{
    if (hive->key_count == hive->key_cap) {
        size_t cap = hive->key_cap ? hive->key_cap * 2 : 16;
        lunetra_hive_key *bigger = realloc(hive->keys, cap * sizeof *bigger);
        if (!bigger)
            return NULL;
        hive->keys = bigger;
        hive->key_cap = cap;
    }
    lunetra_hive_key *key = &hive->keys[hive->key_count];
    memset(key, 0, sizeof *key);
    key->path = copy_text(normal, length);
    if (!key->path)
        return NULL;
    key->path_length = length;
    ++hive->key_count;
    return key;
}

lunetra_hive_key *lunetra_hive_add_key(lunetra_hive *hive, const char *path)
{
    size_t n = strlen(path ? path : "") + 1;
    char *normal = malloc(n);
    if (!normal)
        return NULL;
    lunetra_hive_key *key = NULL;
    int length = lunetra_hive_normalize_key(path, normal, n);
    if (length < 0)
        goto done;
    /* Most keys asked for exist, or at least their parents do. */
    key = find_exact(hive, normal);
    if (key)
        goto done;
    if (!find_exact(hive, "") && !append_key(hive, "", 0))
        goto done;
    /* Each key above it, then the key itself. */
    for (int i = 0; i <= length; ++i) {
        if (i < length && normal[i] != '\\')
            continue;
        char saved = normal[i];
        normal[i] = '\0';
        key = find_exact(hive, normal);
        if (!key)
            key = append_key(hive, normal, (size_t)i);
        normal[i] = saved;
        if (!key)
            goto done;
    }
done:
    free(normal);
    return key;
}

int lunetra_hive_delete_key(lunetra_hive *hive, const char *path)
{
    size_t n = strlen(path ? path : "") + 1;
    char *normal = malloc(n);
    int existed = 0;
    int length = normal ? lunetra_hive_normalize_key(path, normal, n) : -1;
    if (length > 0) {
        size_t kept = 0;
        for (size_t i = 0; i < hive->key_count; ++i) {
            lunetra_hive_key *k = &hive->keys[i];
            int same = name_compare(k->path, normal) == 0;
            int below = name_prefix(k->path, normal, (size_t)length) && k->path[length] == '\\';
            if (same)
                existed = 1;
            if (same || below)
                free_key(k);
            else
                hive->keys[kept++] = *k;
        }
        hive->key_count = kept;
    }
    free(normal);
    return existed;
}

lunetra_hive_value *lunetra_hive_find_value(const lunetra_hive_key *key, const char *name)
{
    for (size_t i = 0; i < key->value_count; ++i)
        if (name_compare(key->values[i].name, name ? name : "") == 0)
            return &key->values[i];
    return NULL;
}

int lunetra_hive_set_value(lunetra_hive_key *key, const char *name, uint32_t type, const void *data, size_t size)
{
    unsigned char *copy = malloc(size ? size : 1);
    if (!copy)
        return -1;
    if (size)
        memcpy(copy, data, size);
    lunetra_hive_value *v = lunetra_hive_find_value(key, name);
    if (!v) {
        if (key->value_count == key->value_cap) {
            size_t cap = key->value_cap ? key->value_cap * 2 : 4;
            lunetra_hive_value *bigger = realloc(key->values, cap * sizeof *bigger);
            if (!bigger) {
                free(copy);
                return -1;
            }
            key->values = bigger;
            key->value_cap = cap;
        }
        char *stored = copy_text(name ? name : "", strlen(name ? name : ""));
        if (!stored) {
            free(copy);
            return -1;
        }
        v = &key->values[key->value_count++];
        v->name = stored;
        v->data = NULL;
    }
    free(v->data);
    v->type = type;
    v->data = copy;
    v->size = size;
    return 0;
}

int lunetra_hive_delete_value(lunetra_hive_key *key, const char *name)
{
    lunetra_hive_value *v = lunetra_hive_find_value(key, name);
    if (!v)
        return 0;
    free_value(v);
    size_t at = (size_t)(v - key->values);
    memmove(v, v + 1, (key->value_count - at - 1) * sizeof *v);
    --key->value_count;
    return 1;
}

/* ---- strings ---- */

/* Decodes one UTF-8 sequence; invalid input counts as one byte and U+FFFD. */
static uint32_t next_code_point(const unsigned char **p, const unsigned char *end)
{
    const unsigned char *s = *p;
    unsigned c = *s;
    int extra;
    uint32_t cp, min;
    if (c < 0x80) {
        *p = s + 1;
        return c;
    } else if ((c & 0xE0) == 0xC0) {
        extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
        *p = s + 1;
        return 0xFFFD;
    }
    if (end - s <= extra) {
        *p = s + 1;
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        if ((s[i] & 0xC0) != 0x80) {
            *p = s + 1;
            return 0xFFFD;
        }
        cp = cp << 6 | (s[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        *p = s + 1;
        return 0xFFFD;
    }
    *p = s + extra + 1;
    return cp;
}

static unsigned char *utf8_to_string_data(const char *text, size_t length, size_t *size)
{
    /* At most one UTF-16 unit per byte, plus the terminating zero. */
    unsigned char *out = malloc(length * 2 + 2), *o = out;
    if (!out)
        return NULL;
    const unsigned char *p = (const unsigned char *)text, *end = p + length;
    while (p < end) {
        uint32_t cp = next_code_point(&p, end);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            uint16_t hi = (uint16_t)(0xD800 | (cp >> 10)), lo = (uint16_t)(0xDC00 | (cp & 0x3FF));
            *o++ = (unsigned char)(hi & 0xFF), *o++ = (unsigned char)(hi >> 8);
            *o++ = (unsigned char)(lo & 0xFF), *o++ = (unsigned char)(lo >> 8);
        } else {
            *o++ = (unsigned char)(cp & 0xFF), *o++ = (unsigned char)(cp >> 8);
        }
    }
    *o++ = 0, *o++ = 0;
    *size = (size_t)(o - out);
    return out;
}

unsigned char *lunetra_hive_encode_string(const char *text, size_t *size)
{
    return utf8_to_string_data(text ? text : "", strlen(text ? text : ""), size);
}

static unsigned unit_at(const unsigned char *data, size_t i)
{
    return (unsigned)data[2 * i] | (unsigned)data[2 * i + 1] << 8;
}

/* UTF-8 of the units [0, units); a lone surrogate becomes U+FFFD. Returns the length written,
 * or the length it needs when out is too small. */
static size_t units_to_utf8(const unsigned char *data, size_t units, char *out, size_t n, int *lossy)
{
    size_t used = 0;
    for (size_t i = 0; i < units; ++i) {
        uint32_t cp = unit_at(data, i);
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units && unit_at(data, i + 1) >= 0xDC00
            && unit_at(data, i + 1) <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (unit_at(data, i + 1) - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
            if (lossy)
                *lossy = 1;
        }
        unsigned char b[4];
        size_t k;
        if (cp < 0x80)
            b[0] = (unsigned char)cp, k = 1;
        else if (cp < 0x800)
            b[0] = (unsigned char)(0xC0 | cp >> 6), b[1] = (unsigned char)(0x80 | (cp & 0x3F)), k = 2;
        else if (cp < 0x10000)
            b[0] = (unsigned char)(0xE0 | cp >> 12), b[1] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F)),
            b[2] = (unsigned char)(0x80 | (cp & 0x3F)), k = 3;
        else
            b[0] = (unsigned char)(0xF0 | cp >> 18), b[1] = (unsigned char)(0x80 | ((cp >> 12) & 0x3F)),
            b[2] = (unsigned char)(0x80 | ((cp >> 6) & 0x3F)), b[3] = (unsigned char)(0x80 | (cp & 0x3F)), k = 4;
        if (out && used + k < n)
            memcpy(out + used, b, k);
        used += k;
    }
    if (out && n)
        out[used < n ? used : n - 1] = '\0';
    return used;
}

int lunetra_hive_decode_string(const unsigned char *data, size_t size, char *out, size_t n)
{
    size_t units = 0;
    while (units < size / 2 && unit_at(data, units) != 0)
        ++units;
    size_t length = units_to_utf8(data, units, out, n, NULL);
    return length < n ? (int)length : -1;
}

/* A string goes out as text only when it comes back byte for byte. */
static int is_plain_string(const unsigned char *data, size_t size)
{
    if (size < 2 || size % 2 != 0)
        return 0;
    size_t units = size / 2;
    for (size_t i = 0; i + 1 < units; ++i)
        if (unit_at(data, i) == 0)
            return 0;
    if (unit_at(data, units - 1) != 0)
        return 0;
    int lossy = 0;
    units_to_utf8(data, units - 1, NULL, 0, &lossy);
    return !lossy;
}

/* ---- the text form ---- */

typedef struct out_buf
{
    char *data;
    size_t length, cap;
    int failed;
} out_buf;

static void put(out_buf *o, const char *s, size_t n)
{
    if (o->failed)
        return;
    if (o->length + n + 1 > o->cap) {
        size_t cap = o->cap ? o->cap : 4096;
        while (o->length + n + 1 > cap)
            cap *= 2;
        char *bigger = realloc(o->data, cap);
        if (!bigger) {
            o->failed = 1;
            return;
        }
        o->data = bigger;
        o->cap = cap;
    }
    memcpy(o->data + o->length, s, n);
    o->length += n;
    o->data[o->length] = '\0';
}

static void puts_(out_buf *o, const char *s) { put(o, s, strlen(s)); }

static void escape(out_buf *o, const char *s, size_t n, int blank)
{
    static const char hex[] = "0123456789abcdef";
    for (size_t i = 0; i < n; ++i) {
        unsigned char u = (unsigned char)s[i];
        if (u < 0x20 || (u == 0x20 && blank) || u == 0x7f || u == '%' || u == '[' || u == ']' || u == '@') {
            char e[3] = {'%', hex[u >> 4], hex[u & 15]};
            put(o, e, 3);
        } else {
            put(o, (const char *)&u, 1);
        }
    }
}

static void format_value(out_buf *o, const lunetra_hive_value *v)
{
    char num[40];
    if (v->name[0])
        escape(o, v->name, strlen(v->name), 1);
    else
        puts_(o, "@");
    if (v->type == LUNETRA_REG_DWORD && v->size == 4) {
        uint32_t x =
            (uint32_t)v->data[0] | (uint32_t)v->data[1] << 8 | (uint32_t)v->data[2] << 16 | (uint32_t)v->data[3] << 24;
        snprintf(num, sizeof num, " dword 0x%08x", x);
        puts_(o, num);
    } else if (v->type == LUNETRA_REG_QWORD && v->size == 8) {
        uint64_t x = 0;
        for (int i = 7; i >= 0; --i)
            x = x << 8 | v->data[i];
        snprintf(num, sizeof num, " qword 0x%016llx", (unsigned long long)x);
        puts_(o, num);
    } else if (v->type == LUNETRA_REG_SZ && is_plain_string(v->data, v->size)) {
        size_t units = v->size / 2 - 1;
        size_t need = units_to_utf8(v->data, units, NULL, 0, NULL);
        char *text = malloc(need + 1);
        if (!text) {
            o->failed = 1;
            return;
        }
        units_to_utf8(v->data, units, text, need + 1, NULL);
        puts_(o, " sz ");
        escape(o, text, need, 0);
        free(text);
    } else {
        static const char hex[] = "0123456789abcdef";
        snprintf(num, sizeof num, " hex:%u ", (unsigned)v->type);
        puts_(o, num);
        for (size_t i = 0; i < v->size; ++i) {
            char h[2] = {hex[v->data[i] >> 4], hex[v->data[i] & 15]};
            put(o, h, 2);
        }
    }
    puts_(o, "\n");
}

static int key_order(const void *a, const void *b)
{
    const lunetra_hive_key *x = *(lunetra_hive_key *const *)a, *y = *(lunetra_hive_key *const *)b;
    return name_compare(x->path, y->path);
}

char *lunetra_hive_format(const lunetra_hive *hive, size_t *length)
{
    out_buf o = {0};
    const lunetra_hive_key **order = malloc((hive->key_count ? hive->key_count : 1) * sizeof *order);
    if (!order)
        return NULL;
    for (size_t i = 0; i < hive->key_count; ++i)
        order[i] = &hive->keys[i];
    qsort(order, hive->key_count, sizeof *order, key_order);
    puts_(&o, LUNETRA_HIVE_HEADER "\n");
    int root_written = 0;
    for (size_t i = 0; i < hive->key_count; ++i) {
        const lunetra_hive_key *k = order[i];
        if (!k->path[0]) {
            /* A hive read twice may hold the root once only. */
            if (root_written)
                continue;
            root_written = 1;
        }
        puts_(&o, "[");
        escape(&o, k->path, strlen(k->path), 0);
        puts_(&o, "]\n");
        for (size_t v = 0; v < k->value_count; ++v)
            format_value(&o, &k->values[v]);
    }
    free(order);
    if (o.failed || !o.data) {
        free(o.data);
        return NULL;
    }
    if (length)
        *length = o.length;
    return o.data;
}

static int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/* %xx sequences to bytes, in a new buffer; NULL for a malformed escape or, unless zero_ok, a
 * zero byte. */
static char *unescape(const char *s, size_t n, int zero_ok, size_t *length)
{
    char *out = malloc(n + 1);
    size_t used = 0;
    if (!out)
        return NULL;
    for (size_t i = 0; i < n; ++i) {
        char c = s[i];
        if (c == '%') {
            if (i + 2 >= n || hex_digit(s[i + 1]) < 0 || hex_digit(s[i + 2]) < 0) {
                free(out);
                return NULL;
            }
            c = (char)(hex_digit(s[i + 1]) << 4 | hex_digit(s[i + 2]));
            i += 2;
        }
        if (c == '\0' && !zero_ok) {
            free(out);
            return NULL;
        }
        out[used++] = c;
    }
    out[used] = '\0';
    if (length)
        *length = used;
    return out;
}

static int parse_hex_number(const char *s, size_t n, int digits, uint64_t *out)
{
    if (n >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s += 2, n -= 2;
    if (n == 0 || n > (size_t)digits)
        return 0;
    uint64_t v = 0;
    for (size_t i = 0; i < n; ++i) {
        int d = hex_digit(s[i]);
        if (d < 0)
            return 0;
        v = v << 4 | (uint64_t)d;
    }
    *out = v;
    return 1;
}

/* 1 when the line is a value it could read and store; 0 to skip it; -1 out of memory. */
static int parse_value(lunetra_hive_key *key, const char *line, size_t n)
{
    const char *s1 = memchr(line, ' ', n);
    if (!s1 || s1 == line)
        return 0;
    const char *rest = s1 + 1, *end = line + n;
    const char *s2 = memchr(rest, ' ', (size_t)(end - rest));
    if (!s2)
        s2 = end;
    const char *type = rest;
    size_t type_length = (size_t)(s2 - rest);
    const char *data = s2 < end ? s2 + 1 : end;
    size_t data_length = (size_t)(end - data);

    char *name;
    size_t name_length = (size_t)(s1 - line);
    if (name_length == 1 && line[0] == '@')
        name = copy_text("", 0);
    else
        name = unescape(line, name_length, 0, NULL);
    if (!name)
        return 0;

    int ok = 0;
    unsigned char *bytes = NULL;
    size_t size = 0;
    uint32_t t = 0;
    uint64_t x;
    if (type_length == 5 && memcmp(type, "dword", 5) == 0) {
        if (parse_hex_number(data, data_length, 8, &x)) {
            bytes = malloc(4);
            if (bytes) {
                for (int i = 0; i < 4; ++i)
                    bytes[i] = (unsigned char)(x >> (8 * i));
                size = 4, t = LUNETRA_REG_DWORD, ok = 1;
            }
        }
    } else if (type_length == 5 && memcmp(type, "qword", 5) == 0) {
        if (parse_hex_number(data, data_length, 16, &x)) {
            bytes = malloc(8);
            if (bytes) {
                for (int i = 0; i < 8; ++i)
                    bytes[i] = (unsigned char)(x >> (8 * i));
                size = 8, t = LUNETRA_REG_QWORD, ok = 1;
            }
        }
    } else if (type_length == 2 && memcmp(type, "sz", 2) == 0) {
        size_t text_length;
        char *text = unescape(data, data_length, 1, &text_length);
        if (text) {
            bytes = utf8_to_string_data(text, text_length, &size);
            t = LUNETRA_REG_SZ, ok = bytes != NULL;
            free(text);
        }
    } else if (type_length > 4 && memcmp(type, "hex:", 4) == 0 && type_length - 4 <= 10 && data_length % 2 == 0) {
        uint64_t number = 0;
        ok = 1;
        for (size_t i = 4; i < type_length; ++i) {
            if (type[i] < '0' || type[i] > '9')
                ok = 0;
            else
                number = number * 10 + (uint64_t)(type[i] - '0');
        }
        ok = ok && number <= UINT32_MAX;
        if (ok) {
            bytes = malloc(data_length / 2 + 1);
            for (size_t i = 0; bytes && i < data_length / 2; ++i) {
                int hi = hex_digit(data[2 * i]), lo = hex_digit(data[2 * i + 1]);
                if (hi < 0 || lo < 0)
                    ok = 0;
                else
                    bytes[i] = (unsigned char)(hi << 4 | lo);
            }
            ok = ok && bytes;
            size = data_length / 2, t = (uint32_t)number;
        }
    }
    int result = 0;
    if (ok)
        result = lunetra_hive_set_value(key, name, t, bytes, size) == 0 ? 1 : -1;
    free(bytes);
    free(name);
    return result;
}

int lunetra_hive_parse(const char *text, size_t length, lunetra_hive *hive)
{
    if (lunetra_hive_init(hive) != 0)
        return -1;
    if (length == 0)
        return 1;
    const char *end = text + length;
    const char *le = memchr(text, '\n', length);
    if (!le)
        le = end;
    /* The header line, trimmed. */
    const char *hb = text, *he = le;
    while (hb < he && (*hb == ' ' || *hb == '\t' || *hb == '\r'))
        ++hb;
    while (he > hb && (he[-1] == ' ' || he[-1] == '\t' || he[-1] == '\r'))
        --he;
    if ((size_t)(he - hb) != sizeof LUNETRA_HIVE_HEADER - 1 || memcmp(hb, LUNETRA_HIVE_HEADER, (size_t)(he - hb)) != 0)
        return 0;
    lunetra_hive_key *current = lunetra_hive_find_key(hive, "");
    size_t current_index = 0;
    /* Every line we write ends with a line break: a last line without one is what is left of a
     * file cut short. The lines before it are read, but the file is not taken for a whole hive. */
    const int cut = le < end && end[-1] != '\n';
    for (const char *p = le < end ? le + 1 : end; p < end;) {
        const char *e = memchr(p, '\n', (size_t)(end - p));
        if (!e)
            break;
        size_t n = (size_t)(e - p);
        if (n >= 2 && p[0] == '[' && p[n - 1] == ']') {
            char *name = unescape(p + 1, n - 2, 0, NULL);
            current = name ? lunetra_hive_add_key(hive, name) : NULL;
            if (name && !current) {
                free(name);
                return -1;
            }
            free(name);
            if (current)
                current_index = (size_t)(current - hive->keys);
        } else if (n > 0 && current) {
            /* Adding keys may move the array: find the current key again by its place. */
            current = &hive->keys[current_index];
            if (parse_value(current, p, n) < 0)
                return -1;
        }
        p = e + 1;
    }
    return cut ? 0 : 1;
}
