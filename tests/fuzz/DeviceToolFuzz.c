/* The device tool's readers of outside text: its settings file, the sysfs attributes that make an
 * interface's instance id, the instance ids kept in the machine hive (read back into a udev rule)
 * and the rule built from them. The first byte chooses; the rest is the text. The tool's USB part
 * is compiled in whole, so its own readers are the ones run. */
#include "dt_usb.c"

#include <sys/stat.h>

static void check(int condition)
{
    if (!condition)
        __builtin_trap();
}

static void settings(char *text)
{
    static const char *const names[] = {"StorageDisablePauseMs", "FlasherPath", "x"};
    for (int i = 0; i < 3; ++i) {
        char copy[4097], out[16];
        memcpy(copy, text, strlen(text) + 1);
        memset(out, 0x55, sizeof out);
        if (dt_setting_in(copy, names[i], i, out, sizeof out))
            check(memchr(out, '\0', sizeof out) != NULL && !strchr(out, '\n') && !strchr(out, '\r'));
    }
}

/* A kept instance id: accepted ones name a kernel interface and read back the same when written
 * again; their rule is one line that holds no quote of its own. */
static void instance_id(const char *text)
{
    unsigned vid = 0, pid = 0, number = 0;
    const char *entry = NULL;
    if (!parse_instance_id(text, &vid, &pid, &number, &entry))
        return;
    check(vid <= 0xFFFF && pid <= 0xFFFF && number <= 0xFF && entry && strchr(entry, ':'));
    check(strspn(entry, "0123456789.-:") == strlen(entry));
    char again[PATH_MAX + 64];
    snprintf(again, sizeof again, "USB\\VID_%04X&PID_%04X&MI_%02X\\%s", vid, pid, number, entry);
    unsigned vid2 = 0, pid2 = 0, number2 = 0;
    const char *entry2 = NULL;
    check(parse_instance_id(again, &vid2, &pid2, &number2, &entry2) && vid2 == vid && pid2 == pid
        && number2 == number && strcmp(entry2, entry) == 0);
    rules_text rules = {NULL, 0, 0, 0};
    append_rule(&rules, entry, vid, pid, number);
    if (!rules.failed) {
        check(rules.length > 0 && rules.text[rules.length - 1] == '\n');
        check(memchr(rules.text, '\n', rules.length) == rules.text + rules.length - 1);
        check(strstr(rules.text, entry) != NULL);
    }
    free(rules.text);
}

static char sysfs_folder[] = "/tmp/devicetool-fuzz-XXXXXX";
static const char *const sysfs_files[] = {"1-1.2/idVendor", "1-1.2/idProduct", "1-1.2:1.0/bInterfaceNumber"};

static void remove_sysfs(void)
{
    char path[PATH_MAX];
    for (int i = 0; i < 3; ++i) {
        snprintf(path, sizeof path, "%s/%s", sysfs_folder, sysfs_files[i]);
        unlink(path);
    }
    snprintf(path, sizeof path, "%s/1-1.2:1.0", sysfs_folder);
    rmdir(path);
    snprintf(path, sizeof path, "%s/1-1.2", sysfs_folder);
    rmdir(path);
    rmdir(sysfs_folder);
}

/* What sysfs shows for one interface, written into a folder of our own: an instance id made from it
 * is one the hive reader takes back with the same values. */
static void sysfs(const char *text)
{
    const char *folder = sysfs_folder;
    static int made = 0;
    if (!made) {
        check(mkdtemp(sysfs_folder) != NULL);
        atexit(remove_sysfs);
        char path[PATH_MAX];
        snprintf(path, sizeof path, "%s/1-1.2", folder);
        check(mkdir(path, 0700) == 0);
        snprintf(path, sizeof path, "%s/1-1.2:1.0", folder);
        check(mkdir(path, 0700) == 0);
        made = 1;
    }
    const char *part = text;
    for (int i = 0; i < 3; ++i) {
        size_t length = strcspn(part, "|");
        char path[PATH_MAX];
        snprintf(path, sizeof path, "%s/%s", folder, sysfs_files[i]);
        FILE *file = fopen(path, "we");
        check(file != NULL);
        fwrite(part, 1, length, file);
        fclose(file);
        part += length;
        if (*part)
            ++part;
    }
    char id[256];
    if (!interface_instance_id(folder, "1-1.2:1.0", id, sizeof id))
        return;
    unsigned vid = 0, pid = 0, number = 0;
    const char *entry = NULL;
    check(parse_instance_id(id, &vid, &pid, &number, &entry) && strcmp(entry, "1-1.2:1.0") == 0);
    check(matches(id, samsung_ids) == 0 || (vid & 0xFFFE) == 0x04E8);
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 4096)
        return 0;
    char text[4097];
    memcpy(text, data + 1, size - 1);
    text[size - 1] = '\0';
    switch (data[0] % 3) {
    case 0:
        settings(text);
        break;
    case 1:
        instance_id(text);
        break;
    default:
        sysfs(text);
        break;
    }
    return 0;
}
