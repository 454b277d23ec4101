/* A registry hive in memory and its text form:
 *
 *   LUNETRA-REGISTRY 1
 *   [Software\Vendor\Key]
 *   Name dword 0x00000001
 *   Other qword 0x0000000000000002
 *   Text sz some text
 *   @ hex:3 00ff                      ("@" is the key's unnamed value; hex:<type> for the rest)
 *
 * Bytes below 0x20, 0x7f, '%', '[', ']', '@' (and blanks in value names) are written as %xx.
 * Key paths are names joined by '\'; key and value names compare ignoring ASCII case and keep the
 * case they were created with. String data is UTF-16LE with its terminating zero, as callers use
 * it; the file keeps it as UTF-8. */
#ifndef LUNETRA_HIVE_H
#define LUNETRA_HIVE_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUNETRA_HIVE_HEADER "LUNETRA-REGISTRY 1"

enum
{
    LUNETRA_REG_NONE = 0,
    LUNETRA_REG_SZ = 1,
    LUNETRA_REG_EXPAND_SZ = 2,
    LUNETRA_REG_BINARY = 3,
    LUNETRA_REG_DWORD = 4,
    LUNETRA_REG_MULTI_SZ = 7,
    LUNETRA_REG_QWORD = 11
};

typedef struct lunetra_hive_value
{
    char *name; /* UTF-8; "" for the unnamed value */
    uint32_t type;
    unsigned char *data;
    size_t size;
} lunetra_hive_value;

typedef struct lunetra_hive_key
{
    char *path; /* UTF-8, without leading, trailing or doubled '\'; "" is the root */
    size_t path_length;
    lunetra_hive_value *values;
    size_t value_count, value_cap;
} lunetra_hive_key;

/* Keys in no particular order; the root key is always there after init or parse. */
typedef struct lunetra_hive
{
    lunetra_hive_key *keys;
    size_t key_count, key_cap;
} lunetra_hive;

/* 0 on success; -1 when memory runs out. */
int lunetra_hive_init(lunetra_hive *hive);
void lunetra_hive_free(lunetra_hive *hive);

/* Parses length bytes. 1 for a hive of ours (lines it cannot read are skipped; empty text is an
 * empty hive); 0 when the text is something else, or one of ours cut short (its last line has no
 * line break: the lines before it are read); -1 when memory runs out. The hive is initialised in
 * every case. */
int lunetra_hive_parse(const char *text, size_t length, lunetra_hive *hive);

/* The text form, keys in the order of their lower-case paths, in a new buffer (free()). */
char *lunetra_hive_format(const lunetra_hive *hive, size_t *length);

/* Normalises path ('\'-joined names) into out; -1 when it does not fit. */
int lunetra_hive_normalize_key(const char *path, char *out, size_t n);

lunetra_hive_key *lunetra_hive_find_key(const lunetra_hive *hive, const char *path);
/* Finds the key or creates it and the keys above it. NULL when memory runs out. */
lunetra_hive_key *lunetra_hive_add_key(lunetra_hive *hive, const char *path);
/* Removes the key and everything below it; 1 when it existed. The root key stays. */
int lunetra_hive_delete_key(lunetra_hive *hive, const char *path);

lunetra_hive_value *lunetra_hive_find_value(const lunetra_hive_key *key, const char *name);
/* Sets or adds a value; an existing value keeps the case of its name. 0 on success. */
int lunetra_hive_set_value(lunetra_hive_key *key, const char *name, uint32_t type, const void *data, size_t size);
/* 1 when the value existed. */
int lunetra_hive_delete_value(lunetra_hive_key *key, const char *name);

/* UTF-8 text to string data (UTF-16LE with a terminating zero); a new buffer, NULL on failure. */
unsigned char *lunetra_hive_encode_string(const char *text, size_t *size);
/* String data to UTF-8 up to the first zero unit, into out; -1 when it does not fit. */
int lunetra_hive_decode_string(const unsigned char *data, size_t size, char *out, size_t n);

#ifdef __cplusplus
}
#endif

#endif
