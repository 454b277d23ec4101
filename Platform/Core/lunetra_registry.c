#define _GNU_SOURCE
#include "lunetra_registry.h"
#include "lunetra_paths.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#define MAX_HIVE_TEXT (64u << 20)

int lunetra_registry_hive_path(lunetra_hive_which which, char *out, size_t n)
{
    if (which == LUNETRA_HIVE_MACHINE)
        return lunetra_folder_file(LUNETRA_MACHINE_CONFIG, "machine.hive", out, n) < 0 ? -1 : 0;
    return lunetra_folder_file(LUNETRA_USER_CONFIG, "user.hive", out, n) < 0 ? -1 : 0;
}

int lunetra_registry_load(const char *path, lunetra_hive *hive, lunetra_file_stamp *stamp)
{
    char *text;
    size_t length;
    lunetra_file_stamp local;
    if (!stamp)
        stamp = &local;
    memset(stamp, 0, sizeof *stamp);
    stamp->size = -1;
    if (lunetra_file_read(path, MAX_HIVE_TEXT, &text, &length, stamp) != 0) {
        int missing = errno == ENOENT;
        if (lunetra_hive_init(hive) != 0)
            return -1;
        return missing ? 1 : 0;
    }
    int rc = lunetra_hive_parse(text, length, hive);
    free(text);
    return rc;
}

/* Only the owner of the hive's folder (or the superuser) changes a hive. */
static int may_write(const char *dir)
{
    struct stat st;
    if (stat(dir, &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    uid_t self = geteuid();
    return self == 0 || st.st_uid == self;
}

int lunetra_registry_edit(lunetra_hive_which which, lunetra_hive_editor editor, void *context)
{
    char path[PATH_MAX], dir[PATH_MAX], lock[PATH_MAX + 8];
    int machine = which == LUNETRA_HIVE_MACHINE;
    if (lunetra_registry_hive_path(which, path, sizeof path) != 0)
        return -1;
    snprintf(dir, sizeof dir, "%s", path);
    char *slash = strrchr(dir, '/');
    if (slash)
        *slash = '\0';
    if (lunetra_make_dirs(dir, machine ? 0755 : 0700) != 0 || !may_write(dir))
        return -1;
    snprintf(lock, sizeof lock, "%s.lock", path);
    /* Only this user's programs take it, and only for one read and write. */
    int fd = lunetra_file_lock(lock, 10000);
    if (fd < 0)
        return -1;
    lunetra_file_remove_leftovers(path);
    lunetra_hive hive;
    int rc = -1;
    if (lunetra_registry_load(path, &hive, NULL) == 1) {
        int change = editor(&hive, context);
        if (change == 0) {
            rc = 0;
        } else if (change > 0) {
            size_t length;
            char *text = lunetra_hive_format(&hive, &length);
            if (text && lunetra_file_replace(path, text, length, machine ? 0644 : 0600) == 0)
                rc = 0;
            free(text);
        }
    }
    lunetra_hive_free(&hive);
    lunetra_file_unlock(fd);
    return rc;
}

static int read_hive(lunetra_hive_which which, lunetra_hive *hive)
{
    char path[PATH_MAX];
    if (which == LUNETRA_HIVE_MACHINE)
        lunetra_registry_import_legacy();
    if (lunetra_registry_hive_path(which, path, sizeof path) != 0)
        return lunetra_hive_init(hive) == 0 ? 0 : -1;
    return lunetra_registry_load(path, hive, NULL);
}

int lunetra_registry_get(
    lunetra_hive_which which, const char *key, const char *name, uint32_t *type, void *data, size_t *size)
{
    lunetra_hive hive;
    int found = 0;
    if (read_hive(which, &hive) >= 0) {
        lunetra_hive_key *k = lunetra_hive_find_key(&hive, key);
        lunetra_hive_value *v = k ? lunetra_hive_find_value(k, name) : NULL;
        if (v) {
            found = 1;
            if (type)
                *type = v->type;
            if (size) {
                if (data && v->size <= *size)
                    memcpy(data, v->data, v->size);
                *size = v->size;
            }
        }
    }
    lunetra_hive_free(&hive);
    return found;
}

int lunetra_registry_get_string(lunetra_hive_which which, const char *key, const char *name, char *out, size_t n)
{
    lunetra_hive hive;
    int found = 0;
    if (read_hive(which, &hive) >= 0) {
        lunetra_hive_key *k = lunetra_hive_find_key(&hive, key);
        lunetra_hive_value *v = k ? lunetra_hive_find_value(k, name) : NULL;
        if (v && (v->type == LUNETRA_REG_SZ || v->type == LUNETRA_REG_EXPAND_SZ))
            found = lunetra_hive_decode_string(v->data, v->size, out, n) >= 0;
    }
    lunetra_hive_free(&hive);
    return found;
}

int lunetra_registry_get_dword(lunetra_hive_which which, const char *key, const char *name, uint32_t *value)
{
    unsigned char data[512];
    size_t size = sizeof data;
    uint32_t type;
    if (!lunetra_registry_get(which, key, name, &type, data, &size) || size > sizeof data)
        return 0;
    if (type == LUNETRA_REG_DWORD && size == 4) {
        *value = (uint32_t)data[0] | (uint32_t)data[1] << 8 | (uint32_t)data[2] << 16 | (uint32_t)data[3] << 24;
        return 1;
    }
    char text[256];
    if (type != LUNETRA_REG_SZ || lunetra_hive_decode_string(data, size, text, sizeof text) < 0)
        return 0;
    char *end;
    errno = 0;
    unsigned long v = strtoul(text, &end, 0);
    if (end == text || errno != 0 || v > UINT32_MAX)
        return 0;
    *value = (uint32_t)v;
    return 1;
}

struct set_request
{
    const char *key, *name;
    uint32_t type;
    const void *data;
    size_t size;
};

static int set_editor(lunetra_hive *hive, void *context)
{
    const struct set_request *r = context;
    lunetra_hive_key *k = lunetra_hive_add_key(hive, r->key);
    if (!k || lunetra_hive_set_value(k, r->name, r->type, r->data, r->size) != 0)
        return -1;
    return 1;
}

int lunetra_registry_set(
    lunetra_hive_which which, const char *key, const char *name, uint32_t type, const void *data, size_t size)
{
    struct set_request r = {key, name ? name : "", type, data, size};
    return lunetra_registry_edit(which, set_editor, &r);
}

int lunetra_registry_set_string(lunetra_hive_which which, const char *key, const char *name, const char *text)
{
    size_t size;
    unsigned char *data = lunetra_hive_encode_string(text, &size);
    if (!data)
        return -1;
    int rc = lunetra_registry_set(which, key, name, LUNETRA_REG_SZ, data, size);
    free(data);
    return rc;
}

int lunetra_registry_set_dword(lunetra_hive_which which, const char *key, const char *name, uint32_t value)
{
    unsigned char data[4] = {
        (unsigned char)value, (unsigned char)(value >> 8), (unsigned char)(value >> 16), (unsigned char)(value >> 24)};
    return lunetra_registry_set(which, key, name, LUNETRA_REG_DWORD, data, sizeof data);
}

struct delete_request
{
    const char *key;
    int existed;
};

static int delete_editor(lunetra_hive *hive, void *context)
{
    struct delete_request *r = context;
    r->existed = lunetra_hive_delete_key(hive, r->key);
    return r->existed;
}

int lunetra_registry_delete_key(lunetra_hive_which which, const char *key)
{
    struct delete_request r = {key, 0};
    char normal[1024];
    if (lunetra_hive_normalize_key(key, normal, sizeof normal) <= 0)
        return -1;
    if (lunetra_registry_edit(which, delete_editor, &r) != 0)
        return -1;
    return r.existed;
}

/* ---- the older store ---- */

static int is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

static void trim(const char **b, const char **e)
{
    while (*b < *e && is_blank(**b))
        ++*b;
    while (*e > *b && is_blank((*e)[-1]))
        --*e;
}

struct legacy
{
    const char *text;
    size_t length;
};

static int import_editor(lunetra_hive *hive, void *context)
{
    const struct legacy *l = context;
    char *section = NULL;
    int changed = 0;
    const char *p = l->text, *end = l->text + l->length;
    while (p < end) {
        const char *le = memchr(p, '\n', (size_t)(end - p));
        if (!le)
            le = end;
        const char *b = p, *e = le;
        p = le + 1;
        trim(&b, &e);
        if (b == e || *b == ';')
            continue;
        if (*b == '[') {
            const char *close = memchr(b, ']', (size_t)(e - b));
            const char *nb = b + 1, *ne = close ? close : e;
            trim(&nb, &ne);
            free(section);
            section = strndup(nb, (size_t)(ne - nb));
            if (!section)
                return -1;
            continue;
        }
        const char *eq = memchr(b, '=', (size_t)(e - b));
        if (!section || !eq)
            continue;
        const char *kb = b, *ke = eq, *vb = eq + 1, *ve = e;
        trim(&kb, &ke);
        trim(&vb, &ve);
        char *name = strndup(kb, (size_t)(ke - kb));
        char *value = strndup(vb, (size_t)(ve - vb));
        size_t size = 0;
        unsigned char *data = value ? lunetra_hive_encode_string(value, &size) : NULL;
        lunetra_hive_key *k = data && name ? lunetra_hive_add_key(hive, section) : NULL;
        int ok = k && lunetra_hive_set_value(k, name, LUNETRA_REG_SZ, data, size) == 0;
        free(name);
        free(value);
        free(data);
        if (!ok) {
            free(section);
            return -1;
        }
        changed = 1;
    }
    free(section);
    return changed;
}

int lunetra_registry_import_legacy(void)
{
    char path[PATH_MAX];
    if (lunetra_folder_file(LUNETRA_DEVICES, "registry.ini", path, sizeof path) < 0 || access(path, F_OK) != 0)
        return 0;
    struct legacy l;
    char *text;
    if (lunetra_file_read(path, 1 << 20, &text, &l.length, NULL) != 0)
        return -1;
    l.text = text;
    int rc = lunetra_registry_edit(LUNETRA_HIVE_MACHINE, import_editor, &l);
    free(text);
    if (rc != 0)
        return -1;
    unlink(path);
    return 1;
}
