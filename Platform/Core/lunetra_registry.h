/* The registry hives on disk: one for the machine (<machine config>/machine.hive) and one per
 * user (<user config>/user.hive). Every change is made under an exclusive flock of the hive's lock
 * file, on a fresh read, and written to a temporary file that replaces the hive by rename. Only
 * the owner of a hive's folder (or the superuser) changes it. */
#ifndef LUNETRA_REGISTRY_H
#define LUNETRA_REGISTRY_H

#include "lunetra_files.h"
#include "lunetra_hive.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum lunetra_hive_which
{
    LUNETRA_HIVE_MACHINE,
    LUNETRA_HIVE_USER
} lunetra_hive_which;

int lunetra_registry_hive_path(lunetra_hive_which which, char *out, size_t n);

/* Reads a hive file. 1 for a hive of ours or a missing file (an empty hive; stamp->size is then
 * -1); 0 for a file that is not ours or cannot be read; -1 when memory runs out. The hive is
 * initialised in every case; stamp may be NULL. */
int lunetra_registry_load(const char *path, lunetra_hive *hive, lunetra_file_stamp *stamp);

/* Changes a hive: the editor gets it as it is now and returns 1 to write it, 0 to leave it,
 * -1 to fail. 0 on success (also when nothing changed); -1 when the hive cannot be changed,
 * including a hive file that is not ours, which is never overwritten. */
typedef int (*lunetra_hive_editor)(lunetra_hive *hive, void *context);
int lunetra_registry_edit(lunetra_hive_which which, lunetra_hive_editor editor, void *context);

/* One value; *size is the buffer's size in, the value's size out. 1 found (the data fits when
 * *size did not grow), 0 not found. */
int lunetra_registry_get(
    lunetra_hive_which which, const char *key, const char *name, uint32_t *type, void *data, size_t *size);
/* A string value as UTF-8; 1 found, 0 not found, not a string or too long. */
int lunetra_registry_get_string(lunetra_hive_which which, const char *key, const char *name, char *out, size_t n);
/* A dword, or a string holding a number (as older stores kept them); 1 found. */
int lunetra_registry_get_dword(lunetra_hive_which which, const char *key, const char *name, uint32_t *value);

/* 0 on success; the key and those above it are created. */
int lunetra_registry_set(
    lunetra_hive_which which, const char *key, const char *name, uint32_t type, const void *data, size_t size);
int lunetra_registry_set_string(lunetra_hive_which which, const char *key, const char *name, const char *text);
int lunetra_registry_set_dword(lunetra_hive_which which, const char *key, const char *name, uint32_t value);
/* Removes the key and everything below it: 1 removed, 0 not there, -1 cannot be changed. */
int lunetra_registry_delete_key(lunetra_hive_which which, const char *key);

/* Older simulated machines kept machine values in <devices>/registry.ini ("[key]" sections of
 * "name=value" lines). When that file exists its values are added to the machine hive as strings
 * and the file is removed. 1 converted, 0 nothing to do, -1 failed (the file is kept). */
int lunetra_registry_import_legacy(void);

#ifdef __cplusplus
}
#endif

#endif
