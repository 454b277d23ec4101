/* Small XML layer over expat: parse a reply into a tree, walk child paths, and
 * write request documents. */
#ifndef SDK_XML_H
#define SDK_XML_H

#include <stddef.h>

typedef struct xml_node xml_node;

/* Allocator of element texts (tests count its calls). */
extern void *(*sdk_xml_realloc)(void *, size_t);

/* Parses a whole document; NULL when it is not well-formed. */
xml_node *xml_parse(const char *text, size_t len);
void xml_free(xml_node *root);

const char *xml_name(const xml_node *node);
/* Text content (empty string when none). */
const char *xml_text(const xml_node *node);
/* Attribute value or NULL. */
const char *xml_attr(const xml_node *node, const char *name);
/* First child element of that name, or NULL. */
xml_node *xml_child(const xml_node *node, const char *name);
/* Next sibling element of the same name, or NULL. */
xml_node *xml_next_named(const xml_node *node);
/* Follows a NULL-terminated list of child names. */
xml_node *xml_path(const xml_node *node, ...) __attribute__((sentinel));

/* Writer into a fixed buffer; any overflow makes xml_w_finish fail. */
typedef struct xml_writer
{
    char *buf;
    size_t size;
    size_t len;
    int overflow;
    int open_tag; /* a start tag waits for its '>' */
    const char *stack[16];
    int depth;
} xml_writer;

void xml_w_init(xml_writer *w, char *buf, size_t size);
void xml_w_start(xml_writer *w, const char *name);
void xml_w_attr(xml_writer *w, const char *name, const char *value);
void xml_w_text(xml_writer *w, const char *text);
void xml_w_end(xml_writer *w);
/* Element with a text: start, text, end. */
void xml_w_element(xml_writer *w, const char *name, const char *text);
/* 0 when the whole document fitted (closed and terminated), -1 otherwise. */
int xml_w_finish(xml_writer *w);

#endif
