#include "sdk_xml.h"

#include <expat.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#define XML_MAX_DEPTH 64
#define XML_MAX_NODES 20000

struct xml_node
{
    char *name;
    char *text;
    size_t text_len;
    size_t text_cap;
    char **attrs; /* name, value, ..., NULL */
    struct xml_node *parent;
    struct xml_node *first;
    struct xml_node *last;
    struct xml_node *next;
};

void *(*sdk_xml_realloc)(void *, size_t) = realloc;

typedef struct parse_ctx
{
    XML_Parser parser;
    xml_node *root;
    xml_node *cur;
    int depth;
    int nodes;
    int failed;
} parse_ctx;

static void fail(parse_ctx *c)
{
    c->failed = 1;
    XML_StopParser(c->parser, XML_FALSE);
}

static void XMLCALL on_start(void *ud, const XML_Char *name, const XML_Char **atts)
{
    parse_ctx *c = ud;
    if (c->failed)
        return;
    if (++c->depth > XML_MAX_DEPTH || ++c->nodes > XML_MAX_NODES || (!c->cur && c->root)) {
        fail(c);
        return;
    }
    xml_node *n = calloc(1, sizeof *n);
    size_t natts = 0;
    while (atts[natts])
        ++natts;
    if (!n || !(n->name = strdup(name)) || !(n->attrs = calloc(natts + 1, sizeof(char *)))) {
        if (n) {
            free(n->name);
            free(n);
        }
        fail(c);
        return;
    }
    for (size_t i = 0; i < natts; ++i)
        if (!(n->attrs[i] = strdup(atts[i])))
            c->failed = 1;
    n->parent = c->cur;
    if (c->cur) {
        if (c->cur->last)
            c->cur->last->next = n;
        else
            c->cur->first = n;
        c->cur->last = n;
    } else {
        c->root = n;
    }
    c->cur = n;
}

static void XMLCALL on_end(void *ud, const XML_Char *name)
{
    parse_ctx *c = ud;
    (void)name;
    if (c->failed || !c->cur)
        return;
    c->depth--;
    c->cur = c->cur->parent;
}

static void XMLCALL on_text(void *ud, const XML_Char *s, int len)
{
    parse_ctx *c = ud;
    if (c->failed || !c->cur || len <= 0)
        return;
    xml_node *n = c->cur;
    /* Each entity arrives as a piece of its own: grow geometrically so that
     * building a text stays linear in its length. */
    size_t need = n->text_len + (size_t)len + 1;
    if (need > n->text_cap) {
        size_t cap = n->text_cap ? n->text_cap : 32;
        while (cap < need)
            cap *= 2;
        char *t = sdk_xml_realloc(n->text, cap);
        if (!t) {
            fail(c);
            return;
        }
        n->text = t;
        n->text_cap = cap;
    }
    memcpy(n->text + n->text_len, s, (size_t)len);
    n->text_len += (size_t)len;
    n->text[n->text_len] = '\0';
}

xml_node *xml_parse(const char *text, size_t len)
{
    if (!text || len > (size_t)0x7fffffff)
        return NULL;
    parse_ctx c = {0};
    c.parser = XML_ParserCreate("UTF-8");
    if (!c.parser)
        return NULL;
    XML_SetUserData(c.parser, &c);
    XML_SetElementHandler(c.parser, on_start, on_end);
    XML_SetCharacterDataHandler(c.parser, on_text);
    int ok = XML_Parse(c.parser, text, (int)len, XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(c.parser);
    if (!ok || c.failed || !c.root) {
        xml_free(c.root);
        return NULL;
    }
    return c.root;
}

void xml_free(xml_node *n)
{
    while (n) {
        xml_node *next = n->next;
        xml_free(n->first);
        if (n->attrs)
            for (char **a = n->attrs; *a; ++a)
                free(*a);
        free(n->attrs);
        free(n->name);
        free(n->text);
        free(n);
        n = next;
    }
}

const char *xml_name(const xml_node *n) { return n ? n->name : ""; }

const char *xml_text(const xml_node *n) { return n && n->text ? n->text : ""; }

const char *xml_attr(const xml_node *n, const char *name)
{
    if (!n || !n->attrs)
        return NULL;
    for (char **a = n->attrs; a[0] && a[1]; a += 2)
        if (strcmp(a[0], name) == 0)
            return a[1];
    return NULL;
}

xml_node *xml_child(const xml_node *n, const char *name)
{
    if (!n)
        return NULL;
    for (xml_node *c = n->first; c; c = c->next)
        if (strcmp(c->name, name) == 0)
            return c;
    return NULL;
}

xml_node *xml_next_named(const xml_node *n)
{
    if (!n)
        return NULL;
    for (xml_node *c = n->next; c; c = c->next)
        if (strcmp(c->name, n->name) == 0)
            return c;
    return NULL;
}

xml_node *xml_path(const xml_node *n, ...)
{
    va_list ap;
    va_start(ap, n);
    xml_node *cur = (xml_node *)n;
    const char *name;
    while (cur && (name = va_arg(ap, const char *)))
        cur = xml_child(cur, name);
    va_end(ap);
    return cur;
}

static void put(xml_writer *w, const char *s, size_t len)
{
    if (w->overflow)
        return;
    if (w->len + len + 1 > w->size) {
        w->overflow = 1;
        return;
    }
    memcpy(w->buf + w->len, s, len);
    w->len += len;
    w->buf[w->len] = '\0';
}

static void puts_(xml_writer *w, const char *s) { put(w, s, strlen(s)); }

static void put_escaped(xml_writer *w, const char *s, int attr)
{
    for (; *s; ++s) {
        switch (*s) {
        case '&':
            puts_(w, "&amp;");
            break;
        case '<':
            puts_(w, "&lt;");
            break;
        case '>':
            puts_(w, "&gt;");
            break;
        case '"':
            if (attr) {
                puts_(w, "&quot;");
                break;
            } /* fall through */
        default:
            put(w, s, 1);
        }
    }
}

static void close_open_tag(xml_writer *w)
{
    if (w->open_tag) {
        puts_(w, ">");
        w->open_tag = 0;
    }
}

void xml_w_init(xml_writer *w, char *buf, size_t size)
{
    memset(w, 0, sizeof *w);
    w->buf = buf;
    w->size = size;
    if (size)
        buf[0] = '\0';
    else
        w->overflow = 1;
}

void xml_w_start(xml_writer *w, const char *name)
{
    close_open_tag(w);
    if (w->depth >= 16) {
        w->overflow = 1;
        return;
    }
    w->stack[w->depth++] = name;
    puts_(w, "<");
    puts_(w, name);
    w->open_tag = 1;
}

void xml_w_attr(xml_writer *w, const char *name, const char *value)
{
    if (!w->open_tag) {
        w->overflow = 1;
        return;
    }
    puts_(w, " ");
    puts_(w, name);
    puts_(w, "=\"");
    put_escaped(w, value ? value : "", 1);
    puts_(w, "\"");
}

void xml_w_text(xml_writer *w, const char *text)
{
    close_open_tag(w);
    put_escaped(w, text ? text : "", 0);
}

void xml_w_end(xml_writer *w)
{
    if (w->depth == 0) {
        w->overflow = 1;
        return;
    }
    close_open_tag(w);
    const char *name = w->stack[--w->depth];
    puts_(w, "</");
    puts_(w, name);
    puts_(w, ">");
}

void xml_w_element(xml_writer *w, const char *name, const char *text)
{
    xml_w_start(w, name);
    xml_w_text(w, text);
    xml_w_end(w);
}

int xml_w_finish(xml_writer *w) { return (w->overflow || w->depth != 0) ? -1 : 0; }
