/* USB: switching modems' storage interfaces off and on (the interface's "authorized" attribute,
 * with the device's configuration flags kept in the machine hive as the device's record, so that
 * an absent device is switched on again too), and probing the USB buses for given devices. The
 * kernel makes a re-plugged interface authorized again; the disabled records are therefore also
 * written out as udev rules, which switch such an interface off as it appears. */
#define _GNU_SOURCE
#include "device_tool.h"

#include "lunetra_files.h"
#include "lunetra_paths.h"
#include "lunetra_registry.h"
#include "lunetra_sysinfo.h"

#include <ctype.h>
#include <dirent.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

/* The length of "USB\VID_0408&PID_EA40&MI_00": 4 for the bus, 8 + 1 for the vendor, 8 + 1 for the
   product and 5 for the interface. The interface name behind it is not compared, so a modem
   matches in whatever port it sits. */
#define DT_ID_COMPARED 27
/* With the full pause, ten rounds keep the operation busy for about 60 seconds. */
#define DT_DISABLE_ROUNDS 10
#define DT_DISABLE_PAUSE_MS 6000
#define DT_CONFIG_DISABLED 0x1u

static const char enum_key[] = "System\\CurrentControlSet\\Enum";
/* Relative on purpose: lunetra_system_path turns it into the full path. */
static const char rules_file[] = "etc/udev/rules.d/70-lunetra-storage.rules";

/* Each list ends with NULL, which is what stops matches(). Letter case is free, since the
   comparison ignores it. */
static const char *const samsung_ids[] = {"USB\\Vid_04e9&Pid_6761&MI_01", "USB\\Vid_04e8&Pid_6761&MI_01", NULL};
static const char *const pelko_ids[] = {"USB\\VID_0408&PID_EA40&MI_00", "USB\\VID_0408&PID_EA41&MI_00", NULL};
static const char *const lunetra_ids[] = {"USB\\VID_0408&PID_EA42&MI_00", NULL};

static int matches(const char *instance_id, const char *const *patterns)
{
    for (; *patterns; ++patterns) {
        if (strlen(instance_id) >= DT_ID_COMPARED && strncasecmp(instance_id, *patterns, DT_ID_COMPARED) == 0)
            return 1;
    }
    return 0;
}

static int usb_folder(char *out, size_t n) { return lunetra_system_path("sys/bus/usb/devices", out, n) > 0; }

/* The first line of a sysfs attribute, without its line end. */
static int read_attribute(const char *folder, const char *entry, const char *name, char *out, size_t n)
{
    char path[PATH_MAX];
    /* A path that was cut would name some other file, so it is refused. */
    if (snprintf(path, sizeof path, "%s/%s/%s", folder, entry, name) >= (int)sizeof path)
        return 0;
    FILE *file = fopen(path, "re");
    if (!file)
        return 0;
    int ok = fgets(out, (int)n, file) != NULL;
    fclose(file);
    if (ok)
        out[strcspn(out, "\r\n")] = '\0';
    /* An empty first line counts as a failure, so callers never get an empty value as a success. */
    return ok && out[0];
}

static int write_attribute(const char *folder, const char *entry, const char *name, const char *value)
{
    char path[PATH_MAX];
    if (snprintf(path, sizeof path, "%s/%s/%s", folder, entry, name) >= (int)sizeof path)
        return 0;
    FILE *file = fopen(path, "we");
    if (!file)
        return 0;
    int ok = fputs(value, file) >= 0;
    /* The text is still in the stream's buffer after fputs, so a refusal by the kernel shows up
       only in fclose. fclose stands first so that the file is closed even when fputs failed. */
    return fclose(file) == 0 && ok;
}

/* digits is the most the text may have, not an exact count: "04e8" with 4 gives 0x04E8, and so
   would a shorter number be accepted. The value is set only on success. */
static int hex_id(const char *text, unsigned digits, unsigned *value)
{
    char *end;
    unsigned long v = strtoul(text, &end, 16);
    /* strtoul itself skips leading blanks and accepts a sign; the test of the first character
       refuses both. *end catches anything left behind the number. */
    if (!isxdigit((unsigned char)text[0]) || *end || strlen(text) > digits)
        return 0;
    *value = (unsigned)v;
    return 1;
}

/* "USB\VID_xxxx&PID_xxxx&MI_nn\<interface>" for an interface entry ("1-1.2:1.0"). */
static int interface_instance_id(const char *folder, const char *entry, char *out, size_t n)
{
    char device[NAME_MAX + 1], text[32];
    unsigned vid, pid, number;
    /* The part before the colon names the device: "1-1.2:1.0" belongs to "1-1.2". Vendor and
       product are read from the device's folder, the interface number from the interface's own. An
       entry without a colon is no interface and gives 0. */
    size_t cut = strcspn(entry, ":");
    if (!entry[cut] || cut >= sizeof device)
        return 0;
    memcpy(device, entry, cut);
    device[cut] = '\0';
    if (!read_attribute(folder, device, "idVendor", text, sizeof text) || !hex_id(text, 4, &vid)
        || !read_attribute(folder, device, "idProduct", text, sizeof text) || !hex_id(text, 4, &pid)
        || !read_attribute(folder, entry, "bInterfaceNumber", text, sizeof text) || !hex_id(text, 2, &number))
        return 0;
    /* Vendor 0408, product ea40 and interface 00 at "1-1.2:1.0" give
       "USB\VID_0408&PID_EA40&MI_00\1-1.2:1.0". parse_instance_id takes this form apart again, so
       the two must change together. */
    int w = snprintf(out, n, "USB\\VID_%04X&PID_%04X&MI_%02X\\%s", vid, pid, number, entry);
    return w > 0 && (size_t)w < n;
}

/* The strings lie in buffers that are reused for the next entry, so a visitor that wants to keep
   one must copy it. */
typedef void (*interface_visitor)(const char *folder, const char *entry, const char *instance_id, void *context);

static void for_each_interface(const char *const *patterns, interface_visitor visit, void *context)
{
    char folder[PATH_MAX], id[PATH_MAX];
    if (!usb_folder(folder, sizeof folder))
        return;
    DIR *dir = opendir(folder);
    if (!dir)
        return;
    struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        /* Entries that cannot be read or do not form an id, devices among them, are passed over
           and the walk goes on. */
        if (entry->d_name[0] != '.' && interface_instance_id(folder, entry->d_name, id, sizeof id)
            && matches(id, patterns))
            visit(folder, entry->d_name, id, context);
    }
    closedir(dir);
}

typedef struct flags_change
{
    const char *key;
    int disabled;
} flags_change;

/* Sets or clears only the disabled bit and keeps the others: 0x4 becomes 0x5 when disabling, and
   0x5 becomes 0x4 again when enabling. The key is added if needed. */
static int change_flags(lunetra_hive *hive, void *context)
{
    const flags_change *change = context;
    lunetra_hive_key *key = lunetra_hive_add_key(hive, change->key);
    if (!key)
        return -1;
    uint32_t flags = 0;
    const lunetra_hive_value *value = lunetra_hive_find_value(key, "ConfigFlags");
    /* A value of another type or size is read as flags 0, so its bytes are not taken for a number. */
    if (value && value->type == LUNETRA_REG_DWORD && value->size == 4)
        memcpy(&flags, value->data, 4);
    uint32_t wanted = change->disabled ? flags | DT_CONFIG_DISABLED : flags & ~DT_CONFIG_DISABLED;
    /* An unchanged value is not written again. A missing one is written even when it is 0, so
       enabling an interface leaves a record too. */
    if (value && wanted == flags)
        return 0;
    return lunetra_hive_set_value(key, "ConfigFlags", LUNETRA_REG_DWORD, &wanted, 4) == 0 ? 1 : -1;
}

static void record_flags(const char *instance_id, int disabled)
{
    char key[PATH_MAX];
    if (snprintf(key, sizeof key, "%s\\%s", enum_key, instance_id) >= (int)sizeof key)
        return;
    flags_change change = {key, disabled};
    lunetra_registry_edit(LUNETRA_HIVE_MACHINE, change_flags, &change);
}

static void disable_interface(const char *folder, const char *entry, const char *instance_id, void *context)
{
    char state[8];
    (void)context;
    /* One already off is left alone. */
    if (read_attribute(folder, entry, "authorized", state, sizeof state) && strcmp(state, "0") != 0
        && write_attribute(folder, entry, "authorized", "0"))
        record_flags(instance_id, 1);
}

static void enable_interface(const char *folder, const char *entry, const char *instance_id, void *context)
{
    (void)context;
    /* Written whatever the present state is, and the record is cleared even if the write fails, so
       that the rules no longer switch the interface off when it is plugged in again. */
    write_attribute(folder, entry, "authorized", "1");
    record_flags(instance_id, 0);
}

/* The devices of the records that are not present: their flags are cleared too. */
static int enable_records(lunetra_hive *hive, void *context)
{
    const char *const *patterns = context;
    char prefix[PATH_MAX];
    int changed = 0;
    int length = lunetra_hive_normalize_key(enum_key, prefix, sizeof prefix);
    if (length < 0)
        return -1;
    for (size_t i = 0; i < hive->key_count; ++i) {
        lunetra_hive_key *key = &hive->keys[i];
        lunetra_hive_value *value = lunetra_hive_find_value(key, "ConfigFlags");
        uint32_t flags;
        /* The length test comes first, as it makes sure there is something behind the prefix to
           look at. The backslash test keeps out a key whose name merely begins with the same
           letters. Type and size are checked before the four bytes are copied. */
        if (key->path_length <= (size_t)length + 1 || strncasecmp(key->path, prefix, (size_t)length) != 0
            || key->path[length] != '\\' || !matches(key->path + length + 1, patterns) || !value
            || value->type != LUNETRA_REG_DWORD || value->size != 4)
            continue;
        memcpy(&flags, value->data, 4);
        if (flags & DT_CONFIG_DISABLED) {
            flags &= ~DT_CONFIG_DISABLED;
            /* The flags are changed inside the hive's own data, so changed must be returned as 1
               to report it. */
            memcpy(value->data, &flags, 4);
            changed = 1;
        }
    }
    return changed;
}

/* "USB\VID_xxxx&PID_xxxx&MI_nn\<interface>" back into its parts; the interface name only as the
 * kernel spells one ("1-1.2:1.0"), so that nothing else reaches a rule. */
static int parse_instance_id(const char *id, unsigned *vid, unsigned *pid, unsigned *number, const char **entry)
{
    static const char *const parts[] = {"USB\\VID_", "&PID_", "&MI_"};
    static const unsigned digits[] = {4, 4, 2};
    unsigned *values[] = {vid, pid, number};
    for (int i = 0; i < 3; ++i) {
        size_t length = strlen(parts[i]);
        char text[8];
        if (strncasecmp(id, parts[i], length) != 0)
            return 0;
        id += length;
        /* The exact number of digits is demanded, and strnlen makes sure that they are there
           before memcpy reads them. */
        if (strnlen(id, digits[i]) != digits[i])
            return 0;
        memcpy(text, id, digits[i]);
        text[digits[i]] = '\0';
        if (!hex_id(text, digits[i], values[i]))
            return 0;
        id += digits[i];
    }
    /* The name goes between quotes in a udev rule, where a quote would end the string and a '*'
       would match other interfaces. Only digits, '.', '-' and ':' pass, with at least one colon.
       The entry handed out points into id and lives no longer than it does. */
    if (*id++ != '\\' || !*id || strspn(id, "0123456789.-:") != strlen(id) || !strchr(id, ':'))
        return 0;
    *entry = id;
    return 1;
}

/* A growing text that is kept terminated; length leaves out the terminator. Once failed is set it
   stays set, so an incomplete set of rules is not written. */
typedef struct rules_text
{
    char *text;
    size_t length, capacity;
    int failed;
} rules_text;

static void append_rule(rules_text *rules, const char *entry, unsigned vid, unsigned pid, unsigned number)
{
    char line[PATH_MAX];
    /* "==" compares and the single "=" assigns. ATTRS also looks at the parent devices, needed
       because vendor and product belong to the device, while ATTR reads the interface itself. */
    int w = snprintf(line, sizeof line,
        "ACTION==\"add\", SUBSYSTEM==\"usb\", ENV{DEVTYPE}==\"usb_interface\", KERNEL==\"%s\", "
        "ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\", ATTR{bInterfaceNumber}==\"%02x\", "
        "ATTR{authorized}=\"0\"\n",
        entry, vid, pid, number);
    if (w < 0 || (size_t)w >= sizeof line) {
        rules->failed = 1;
        return;
    }
    if (rules->length + (size_t)w + 1 > rules->capacity) {
        /* Grows to twice the old capacity plus the line. For lines of 200 characters, the first
           gives 2 * (0 + 201) = 402 bytes, the second fits at 401, and the third needs 601 and
           grows the text to 2 * (402 + 201) = 1206. */
        size_t grown = 2 * (rules->capacity + (size_t)w + 1);
        char *bigger = realloc(rules->text, grown);
        if (!bigger) {
            rules->failed = 1;
            return;
        }
        rules->text = bigger;
        rules->capacity = grown;
    }
    /* The terminator is copied along, and the next line overwrites it. */
    memcpy(rules->text + rules->length, line, (size_t)w + 1);
    rules->length += (size_t)w;
}

/* Reads the hive under its lock and changes nothing: one rule per disabled storage record. */
static int collect_rules(lunetra_hive *hive, void *context)
{
    static const char *const *const families[] = {samsung_ids, pelko_ids, lunetra_ids};
    rules_text *rules = context;
    char prefix[PATH_MAX];
    int length = lunetra_hive_normalize_key(enum_key, prefix, sizeof prefix);
    if (length < 0)
        return -1;
    for (size_t i = 0; i < hive->key_count; ++i) {
        const lunetra_hive_key *key = &hive->keys[i];
        const char *id = key->path + length + 1;
        const lunetra_hive_value *value;
        uint32_t flags;
        unsigned vid, pid, number;
        const char *entry;
        int ours = 0;
        if (key->path_length <= (size_t)length + 1 || strncasecmp(key->path, prefix, (size_t)length) != 0
            || key->path[length] != '\\')
            continue;
        /* All three families are collected whichever one is being switched, because they share one
           rules file: collecting one alone would drop the rules of the others. */
        for (size_t f = 0; f < sizeof families / sizeof families[0]; ++f)
            ours = ours || matches(id, families[f]);
        value = lunetra_hive_find_value(key, "ConfigFlags");
        if (!ours || !value || value->type != LUNETRA_REG_DWORD || value->size != 4
            || !parse_instance_id(id, &vid, &pid, &number, &entry))
            continue;
        memcpy(&flags, value->data, 4);
        if (flags & DT_CONFIG_DISABLED)
            append_rule(rules, entry, vid, pid, number);
    }
    return 0;
}

/* The rules follow the records: written whole when there are disabled ones, removed when none. */
static void write_udev_rules(void)
{
    char path[PATH_MAX], folder[PATH_MAX];
    rules_text rules = {NULL, 0, 0, 0};
    /* On a failure the existing rules file stays as it is, rather than being replaced by part of
       the rules. */
    if (lunetra_system_path(rules_file, path, sizeof path) < 0
        || lunetra_registry_edit(LUNETRA_HIVE_MACHINE, collect_rules, &rules) != 0 || rules.failed) {
        free(rules.text);
        return;
    }
    if (rules.length == 0) {
        unlink(path);
    } else {
        snprintf(folder, sizeof folder, "%s", path);
        *strrchr(folder, '/') = '\0';
        /* The folder may not exist yet, so it is made before the file is put in place. */
        if (lunetra_make_dirs(folder, 0755) == 0)
            lunetra_file_replace(path, rules.text, rules.length, 0644);
    }
    free(rules.text);
}

/* The setting can only shorten the pause. "250" gives 250 and "0" gives no pause; "9000", "5s" and
   an empty value give the full 6000. "-1" does as well, since strtoul turns it into a huge number. */
static unsigned disable_pause_ms(void)
{
    char text[16];
    char *end;
    if (!dt_setting("StorageDisablePauseMs", 0, text, sizeof text))
        return DT_DISABLE_PAUSE_MS;
    unsigned long value = strtoul(text, &end, 10);
    return *text && !*end && value <= DT_DISABLE_PAUSE_MS ? (unsigned)value : DT_DISABLE_PAUSE_MS;
}

/* A modem may bring its storage interface back, or show it late: several rounds catch it. */
static int disable_storage(const char *const *patterns)
{
    unsigned pause = disable_pause_ms();
    for (int round = 0; round < DT_DISABLE_ROUNDS; ++round) {
        for_each_interface(patterns, disable_interface, NULL);
        /* Written in every round, so that an interface recorded in this round is covered by a rule
           before the pause begins, when the modem may bring it back. */
        write_udev_rules();
        dt_sleep_ms(pause);
    }
    return 0;
}

static int enable_storage(const char *const *patterns)
{
    /* Present interfaces come first, then the records of absent ones. The rules come last because
       they are built from the records; written earlier, they would still switch these interfaces
       off. */
    for_each_interface(patterns, enable_interface, NULL);
    lunetra_registry_edit(LUNETRA_HIVE_MACHINE, enable_records, (void *)patterns);
    write_udev_rules();
    return 0;
}

/* The six storage operations take no arguments and differ only in their id list. Their result is 0
   however many interfaces were found. */
int dt_disable_samsung_storage(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    return disable_storage(samsung_ids);
}

int dt_enable_samsung_storage(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    return enable_storage(samsung_ids);
}

int dt_disable_pelko_storage(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    return disable_storage(pelko_ids);
}

int dt_enable_pelko_storage(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    return enable_storage(pelko_ids);
}

int dt_disable_lunetra_storage(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    return disable_storage(lunetra_ids);
}

int dt_enable_lunetra_storage(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    return enable_storage(lunetra_ids);
}

/* count tells how many places of products are filled; the others are zero and are not compared. */
typedef struct probe_set
{
    unsigned vendor;
    unsigned products[6];
    size_t count;
} probe_set;

static const probe_set ep_sets[] = {{0x8086, {0x0180, 0x0181, 0x0182, 0x1403, 0x1405, 0x1406}, 6}};
static const probe_set kp_sets[] = {{0x8086, {0x0186, 0x0187, 0x0188}, 3}, {0x8087, {0x07D6, 0x07D7, 0x07D9}, 3}};

/* Every USB device of every bus, behind hubs too, is one entry of the bus folder. */
static int probe_usb_buses(const probe_set *sets, size_t set_count)
{
    char folder[PATH_MAX], text[32];
    int found = 0;
    if (!usb_folder(folder, sizeof folder))
        return 0;
    DIR *dir = opendir(folder);
    if (!dir)
        return 0;
    struct dirent *entry;
    /* found is tested before readdir, so the walk ends with the first hit. */
    while (!found && (entry = readdir(dir)) != NULL) {
        unsigned vid, pid;
        /* Names with a colon are interfaces; the vendor and product attributes belong to the
           device entries. */
        if (entry->d_name[0] == '.' || strchr(entry->d_name, ':')
            || !read_attribute(folder, entry->d_name, "idVendor", text, sizeof text) || !hex_id(text, 4, &vid)
            || !read_attribute(folder, entry->d_name, "idProduct", text, sizeof text) || !hex_id(text, 4, &pid))
            continue;
        for (size_t s = 0; s < set_count && !found; ++s) {
            /* A product counts only together with its own set's vendor: 8087:07D7 is found in the
               second of kp_sets, while 8086:07D7 is not. */
            for (size_t p = 0; p < sets[s].count && !found; ++p)
                found = sets[s].vendor == vid && sets[s].products[p] == pid;
        }
    }
    closedir(dir);
    return found;
}

int dt_check_intel_ep(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    /* The 1 here and the 2 below are the numbers of sets in the arrays and must follow when a set
       is added. A bus folder that cannot be opened also reads as "not found". */
    return probe_usb_buses(ep_sets, 1) ? 0 : 1;
}

int dt_check_intel_kp(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    return probe_usb_buses(kp_sets, 2) ? 0 : 1;
}
