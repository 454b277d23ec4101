#define _GNU_SOURCE
#include "lunetra_device_file.h"
#include "lunetra_files.h"
#include "lunetra_paths.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <unistd.h>

static int is_hex(const char *s, size_t length)
{
    if (strlen(s) != length)
        return 0;
    for (size_t i = 0; i < length; ++i)
        if (!isxdigit((unsigned char)s[i]))
            return 0;
    return 1;
}

static void upper(char *s)
{
    for (; *s; ++s)
        *s = (char)toupper((unsigned char)*s);
}

/* The serial becomes one element of a device path: it must not carry separators. */
static int is_safe_serial(const char *s)
{
    size_t len = strlen(s);
    if (len == 0 || len > 128)
        return 0;
    for (; *s; ++s)
        if (*s == '\\' || *s == '#' || *s == '/' || (unsigned char)*s < 0x20)
            return 0;
    return 1;
}

static int is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

/* Copies [b, e) into out; 0 when it does not fit or holds a zero byte. */
static int copy(char *out, size_t n, const char *b, const char *e)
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

static const char *const k_classes[] = {"Ports", "Modem", "Net"};

int lunetra_device_parse(const char *text, size_t length, lunetra_device *device)
{
    lunetra_device d;
    memset(&d, 0, sizeof d);
    int fits = 1;
    const char *p = text, *end = text + length;
    while (p < end) {
        const char *le = memchr(p, '\n', (size_t)(end - p));
        if (!le)
            le = end;
        const char *eq = memchr(p, '=', (size_t)(le - p));
        if (eq && eq > p) {
            const char *kb = p, *ke = eq, *vb = eq + 1, *ve = le;
            while (kb < ke && is_blank(*kb))
                ++kb;
            while (ke > kb && is_blank(ke[-1]))
                --ke;
            while (vb < ve && is_blank(*vb))
                ++vb;
            while (ve > vb && is_blank(ve[-1]))
                --ve;
            size_t kl = (size_t)(ke - kb);
#define KEY(s) (kl == sizeof(s) - 1 && memcmp(kb, s, kl) == 0)
            if (KEY("class"))
                fits &= copy(d.device_class, sizeof d.device_class, vb, ve);
            else if (KEY("vid"))
                fits &= copy(d.vid, sizeof d.vid, vb, ve);
            else if (KEY("pid"))
                fits &= copy(d.pid, sizeof d.pid, vb, ve);
            else if (KEY("mi"))
                fits &= copy(d.mi, sizeof d.mi, vb, ve);
            else if (KEY("serial"))
                fits &= copy(d.serial, sizeof d.serial, vb, ve);
            else if (KEY("friendlyName"))
                fits &= copy(d.friendly_name, sizeof d.friendly_name, vb, ve);
            else if (KEY("port"))
                fits &= copy(d.port, sizeof d.port, vb, ve);
#undef KEY
        }
        p = le + 1;
    }
    if (!fits)
        return 0;
    int known = 0;
    for (size_t i = 0; i < sizeof k_classes / sizeof *k_classes; ++i) {
        if (strcasecmp(d.device_class, k_classes[i]) == 0) {
            snprintf(d.device_class, sizeof d.device_class, "%s", k_classes[i]);
            known = 1;
        }
    }
    if (!known || !is_hex(d.vid, 4) || !is_hex(d.pid, 4))
        return 0;
    if (d.mi[0] && !is_hex(d.mi, 2))
        return 0;
    if (!is_safe_serial(d.serial))
        return 0;
    upper(d.vid);
    upper(d.pid);
    upper(d.mi);
    *device = d;
    return 1;
}

/* Values are one line each; anything that would start another line cannot be written. */
static int is_one_line(const char *s) { return strchr(s, '\n') == NULL && strchr(s, '\r') == NULL; }

int lunetra_device_format(const lunetra_device *device, char *out, size_t n)
{
    if (!is_one_line(device->friendly_name) || !is_one_line(device->port))
        return -1;
    int w;
    if (device->mi[0])
        w = snprintf(out, n, "class=%s\nvid=%s\npid=%s\nmi=%s\nserial=%s\nfriendlyName=%s\nport=%s\n",
            device->device_class, device->vid, device->pid, device->mi, device->serial, device->friendly_name,
            device->port);
    else
        w = snprintf(out, n, "class=%s\nvid=%s\npid=%s\nserial=%s\nfriendlyName=%s\nport=%s\n", device->device_class,
            device->vid, device->pid, device->serial, device->friendly_name, device->port);
    if (w < 0 || (size_t)w >= n)
        return -1;
    /* What cannot be read back is not written. */
    lunetra_device check;
    if (!lunetra_device_parse(out, (size_t)w, &check))
        return -1;
    return w;
}

static int is_safe_name(const char *name)
{
    if (!name || !*name || name[0] == '.' || strlen(name) > 200)
        return 0;
    for (; *name; ++name)
        if (*name == '/' || (unsigned char)*name < 0x20)
            return 0;
    return 1;
}

static int device_path(const char *name, char *out, size_t n)
{
    char file[256];
    if (!is_safe_name(name))
        return -1;
    snprintf(file, sizeof file, "%s" LUNETRA_DEVICE_SUFFIX, name);
    return lunetra_folder_file(LUNETRA_DEVICES, file, out, n) < 0 ? -1 : 0;
}

int lunetra_device_register(const char *name, const lunetra_device *device)
{
    char path[PATH_MAX], folder[PATH_MAX], text[2048];
    int length = lunetra_device_format(device, text, sizeof text);
    if (length < 0 || device_path(name, path, sizeof path) != 0
        || lunetra_folder_path(LUNETRA_DEVICES, folder, sizeof folder) < 0 || lunetra_make_dirs(folder, 0755) != 0)
        return -1;
    return lunetra_file_replace(path, text, (size_t)length, 0644);
}

int lunetra_device_unregister(const char *name)
{
    char path[PATH_MAX];
    if (device_path(name, path, sizeof path) != 0)
        return -1;
    return unlink(path) == 0 || errno == ENOENT ? 0 : -1;
}
