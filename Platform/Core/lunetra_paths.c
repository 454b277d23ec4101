#define _GNU_SOURCE
#include "lunetra_paths.h"

#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static char g_override[PATH_MAX];
static int g_overridden;

/* The lexical clean-up the C++ side always did: no doubled or trailing '/', no "." or "..". */
static void clean_path(const char *in, char *out, size_t n)
{
    char buf[PATH_MAX];
    size_t len = 0;
    int absolute = in[0] == '/';
    const char *p = in;
    buf[0] = '\0';
    while (*p) {
        while (*p == '/')
            ++p;
        const char *e = p;
        while (*e && *e != '/')
            ++e;
        size_t part = (size_t)(e - p);
        if (part == 0)
            break;
        if (part == 1 && p[0] == '.') {
            /* nothing */
        } else if (part == 2 && p[0] == '.' && p[1] == '.') {
            char *slash = strrchr(buf, '/');
            int leading =
                len == 0 || (len >= 2 && strcmp(buf + len - 2, "..") == 0 && (len == 2 || buf[len - 3] == '/'));
            if (leading && !absolute) {
                if (len + 3 < sizeof buf) {
                    if (len)
                        buf[len++] = '/';
                    memcpy(buf + len, "..", 3);
                    len += 2;
                }
            } else if (slash) {
                len = (size_t)(slash - buf);
                buf[len] = '\0';
            } else {
                len = 0;
                buf[0] = '\0';
            }
        } else if (len + part + 2 < sizeof buf) {
            if (len || absolute)
                buf[len++] = '/';
            memcpy(buf + len, p, part);
            len += part;
            buf[len] = '\0';
        }
        p = e;
    }
    if (len == 0)
        snprintf(out, n, "%s", absolute ? "/" : (in[0] ? "." : ""));
    else
        snprintf(out, n, "%s", buf);
}

int lunetra_root(char *out, size_t n)
{
    char root[PATH_MAX] = "";
    pthread_mutex_lock(&g_lock);
    if (g_overridden)
        snprintf(root, sizeof root, "%s", g_override);
    pthread_mutex_unlock(&g_lock);
    if (!root[0]) {
        const char *env = getenv("LUNETRA_ROOT");
        if (env && *env)
            clean_path(env, root, sizeof root);
    }
    size_t len = strlen(root);
    if (len >= n)
        return -1;
    memcpy(out, root, len + 1);
    return (int)len;
}

void lunetra_set_root(const char *root)
{
    pthread_mutex_lock(&g_lock);
    g_overridden = root && *root;
    if (g_overridden)
        clean_path(root, g_override, sizeof g_override);
    else
        g_override[0] = '\0';
    pthread_mutex_unlock(&g_lock);
}

int lunetra_is_privileged(void) { return geteuid() == 0; }


static const char *home(void)
{
    const char *h = getenv("HOME");
    return h && *h ? h : "";
}

/* An XDG base folder, else the usual place under the home folder. */
static void xdg(const char *variable, const char *fallback, char *out, size_t n)
{
    const char *value = getenv(variable);
    char base[PATH_MAX];
    if (value && *value)
        clean_path(value, base, sizeof base);
    else {
        char joined[PATH_MAX];
        snprintf(joined, sizeof joined, "%s/%s", home(), fallback);
        clean_path(joined, base, sizeof base);
    }
    snprintf(out, n, "%s/lunetra-internet", strcmp(base, "/") == 0 ? "" : base);
}

static int put(char *out, size_t n, const char *text)
{
    size_t len = strlen(text);
    if (len >= n)
        return -1;
    memcpy(out, text, len + 1);
    return (int)len;
}

int lunetra_folder_path(lunetra_folder which, char *out, size_t n)
{
    char root[PATH_MAX], path[PATH_MAX * 2];
    int rooted = lunetra_root(root, sizeof root) > 0;
    switch (which) {
    case LUNETRA_MACHINE_DATA:
        if (rooted)
            snprintf(path, sizeof path, "%s/machine/data", root);
        else
            snprintf(path, sizeof path, "/var/lib/lunetra-internet");
        break;
    case LUNETRA_MACHINE_CONFIG:
        if (rooted)
            snprintf(path, sizeof path, "%s/machine/config", root);
        else
            snprintf(path, sizeof path, "/var/lib/lunetra-internet/config");
        break;
    case LUNETRA_USER_DATA:
    case LUNETRA_USER_CONFIG:
        if (rooted) {
            /* By the uid, as the run's cache folder: no variable of the caller's picks another user's. */
            snprintf(path, sizeof path, "%s/users/%u/%s", root, (unsigned)getuid(),
                which == LUNETRA_USER_DATA ? "data" : "config");
        } else if (which == LUNETRA_USER_DATA) {
            xdg("XDG_DATA_HOME", ".local/share", path, sizeof path);
        } else {
            xdg("XDG_CONFIG_HOME", ".config", path, sizeof path);
        }
        break;
    case LUNETRA_RUNTIME:
        if (rooted)
            snprintf(path, sizeof path, "%s/run", root);
        else
            snprintf(path, sizeof path, "/run/lunetra-internet");
        break;
    case LUNETRA_LOCKS:
    case LUNETRA_PIPES:
    case LUNETRA_DEVICES: {
        char runtime[PATH_MAX];
        if (which == LUNETRA_DEVICES && rooted) {
            snprintf(path, sizeof path, "%s/devices", root);
            break;
        }
        if (lunetra_folder_path(LUNETRA_RUNTIME, runtime, sizeof runtime) < 0)
            return -1;
        snprintf(path, sizeof path, "%s/%s", runtime,
            which == LUNETRA_LOCKS       ? "locks"
                : which == LUNETRA_PIPES ? "pipes"
                                         : "devices");
        break;
    }
    case LUNETRA_LOG:
        if (rooted)
            snprintf(path, sizeof path, "%s/log", root);
        else
            snprintf(path, sizeof path, "/var/log/lunetra-internet");
        break;
    case LUNETRA_TEMP:
        if (rooted) {
            snprintf(path, sizeof path, "%s/tmp", root);
        } else {
            const char *tmp = getenv("TMPDIR");
            clean_path(tmp && *tmp ? tmp : "/tmp", path, sizeof path);
        }
        break;
    case LUNETRA_OWN_DATA:
        return lunetra_folder_path(lunetra_is_privileged() ? LUNETRA_MACHINE_DATA : LUNETRA_USER_DATA, out, n);
    default:
        return -1;
    }
    return put(out, n, path);
}

int lunetra_folder_file(lunetra_folder which, const char *name, char *out, size_t n)
{
    char folder[PATH_MAX];
    if (lunetra_folder_path(which, folder, sizeof folder) < 0)
        return -1;
    int w = snprintf(out, n, "%s/%s", folder, name);
    return (w < 0 || (size_t)w >= n) ? -1 : w;
}

int lunetra_make_dirs(const char *path, unsigned mode)
{
    char buf[PATH_MAX];
    if (!path || !*path)
        return -1;
    clean_path(path, buf, sizeof buf);
    struct stat st;
    if (stat(buf, &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : -1;
    char *slash = strrchr(buf, '/');
    if (slash && slash != buf) {
        *slash = '\0';
        int parent = lunetra_make_dirs(buf, mode);
        *slash = '/';
        if (parent != 0)
            return -1;
    }
    if (mkdir(buf, (mode_t)mode) != 0 && errno != EEXIST)
        return -1;
    return 0;
}
