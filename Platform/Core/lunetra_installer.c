#define _GNU_SOURCE
#include "lunetra_installer.h"

#include "lunetra_registry.h"

#include <ctype.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

int lunetra_installer_is_code(const char *code)
{
    static const char form[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    if (!code || strlen(code) != sizeof form - 1)
        return 0;
    for (size_t i = 0; form[i]; ++i) {
        if (form[i] == 'x' ? !isxdigit((unsigned char)code[i]) : code[i] != form[i])
            return 0;
    }
    return 1;
}

static int key_of(const char *base, const char *code, char *out, size_t n)
{
    int length = snprintf(out, n, "%s\\%s", base, code);
    return length < 0 || (size_t)length >= n ? -1 : 0;
}

int lunetra_installer_related_product(const char *upgrade_code, char *out, size_t n)
{
    char key[256], path[PATH_MAX];
    int found = 0;
    if (!lunetra_installer_is_code(upgrade_code)
        || key_of(LUNETRA_INSTALLER_UPGRADE_CODES, upgrade_code, key, sizeof key)
        || lunetra_registry_hive_path(LUNETRA_HIVE_MACHINE, path, sizeof path) < 0)
        return 0;
    lunetra_hive hive;
    if (lunetra_registry_load(path, &hive, NULL) == 1) {
        const lunetra_hive_key *entry = lunetra_hive_find_key(&hive, key);
        for (size_t i = 0; entry && !found && i < entry->value_count; ++i) {
            const char *name = entry->values[i].name;
            if (lunetra_installer_is_code(name) && strlen(name) < n) {
                strcpy(out, name);
                found = 1;
            }
        }
    }
    lunetra_hive_free(&hive);
    return found;
}

int lunetra_installer_product_string(const char *product_code, const char *name, char *out, size_t n)
{
    char key[256];
    if (!lunetra_installer_is_code(product_code) || key_of(LUNETRA_INSTALLER_UNINSTALL, product_code, key, sizeof key))
        return 0;
    return lunetra_registry_get_string(LUNETRA_HIVE_MACHINE, key, name, out, n);
}

static int remove_product(lunetra_hive *hive, void *context)
{
    const char *product = context;
    char key[256], prefix[256];
    int changed = 0;
    if (key_of(LUNETRA_INSTALLER_UNINSTALL, product, key, sizeof key)
        || lunetra_hive_normalize_key(LUNETRA_INSTALLER_UPGRADE_CODES, prefix, sizeof prefix) < 0)
        return -1;
    changed |= lunetra_hive_delete_key(hive, key);
    size_t prefix_length = strlen(prefix);
    for (size_t i = 0; i < hive->key_count; ++i) {
        lunetra_hive_key *entry = &hive->keys[i];
        /* The upgrade-code keys directly below the folder. */
        if (entry->path_length > prefix_length + 1 && strncasecmp(entry->path, prefix, prefix_length) == 0
            && entry->path[prefix_length] == '\\' && !strchr(entry->path + prefix_length + 1, '\\'))
            changed |= lunetra_hive_delete_value(entry, product);
    }
    return changed ? 1 : 0;
}

int lunetra_installer_remove_product(const char *product_code)
{
    if (!lunetra_installer_is_code(product_code))
        return -1;
    return lunetra_registry_edit(LUNETRA_HIVE_MACHINE, remove_product, (void *)product_code);
}

int lunetra_installer_add_product(const char *upgrade_code, const char *product_code, const char *install_location)
{
    char key[256];
    static const unsigned char none[2] = {0, 0};
    if (!lunetra_installer_is_code(upgrade_code) || !lunetra_installer_is_code(product_code)
        || key_of(LUNETRA_INSTALLER_UPGRADE_CODES, upgrade_code, key, sizeof key)
        || lunetra_registry_set(LUNETRA_HIVE_MACHINE, key, product_code, LUNETRA_REG_SZ, none, sizeof none))
        return -1;
    if (key_of(LUNETRA_INSTALLER_UNINSTALL, product_code, key, sizeof key))
        return -1;
    if (!install_location) {
        /* The key alone records the product. */
        return lunetra_registry_set(LUNETRA_HIVE_MACHINE, key, "DisplayName", LUNETRA_REG_SZ, none, sizeof none);
    }
    return lunetra_registry_set_string(LUNETRA_HIVE_MACHINE, key, "InstallLocation", install_location);
}
