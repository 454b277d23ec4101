#include "dv_config.h"
#include "dv_paths.h"

#include <ctype.h>
#include <errno.h>
#include <limits.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>

static pthread_mutex_t g_settings_lock = PTHREAD_MUTEX_INITIALIZER;

char *dvc_load_file(const char *path, size_t max)
{
    FILE *f = fopen(path, "rb");
    if (!f)
        return NULL;
    /* Line ends are translated first; the limit counts the translated text. */
    size_t raw_max = 2 * max + 2;
    char *buf = malloc(raw_max + 1);
    if (!buf) {
        fclose(f);
        return NULL;
    }
    size_t len = fread(buf, 1, raw_max, f);
    int more = fgetc(f) != EOF;
    fclose(f);
    size_t w = 0;
    for (size_t r = 0; r < len; ++r) {
        if (buf[r] == '\r' && r + 1 < len && buf[r + 1] == '\n')
            continue;
        buf[w++] = buf[r];
    }
    if (more || w > max) {
        free(buf);
        return NULL;
    }
    buf[w] = '\0';
    return buf;
}

static const char *line_end(const char *p)
{
    const char *e = strchr(p, '\n');
    return e ? e : p + strlen(p);
}

int dvc_find_in_text(const char *text, const char *section, const char *key, char *buf, size_t n)
{
    if (!text || !section || !*section || !key || !*key || !buf || n == 0)
        return 0;
    size_t slen = strlen(section), klen = strlen(key);
    for (const char *p = text; *p; p = line_end(p), p += (*p == '\n')) {
        if (*p != '[')
            continue;
        const char *name = p + 1;
        const char *close = strchr(name, ']');
        size_t nlen = close ? (size_t)(close - name) : strlen(name);
        if (nlen != slen || strncmp(name, section, slen) != 0)
            continue;
        if (!close)
            return 0;
        const char *q = close + 1;
        while (*q && isspace((unsigned char)*q))
            ++q;
        for (; *q && *q != '['; q = line_end(q), q += (*q == '\n')) {
            const char *le = line_end(q);
            if (*q == ';' || *q == '=')
                continue;
            const char *eq = memchr(q, '=', (size_t)(le - q));
            if (!eq)
                continue;
            const char *ke = eq;
            while (ke > q && isspace((unsigned char)ke[-1]))
                --ke;
            if ((size_t)(ke - q) != klen || strncmp(q, key, klen) != 0)
                continue;
            size_t vlen = (size_t)(le - (eq + 1));
            if (vlen > n - 1)
                vlen = n - 1;
            memset(buf, 0, n);
            memcpy(buf, eq + 1, vlen);
            return 1;
        }
        if (!*q)
            return 0;
    }
    return 0;
}

/* Settings files found missing, with the stamp their folder had then: the device poll asks for
 * the same absent file every second, and only a change of the folder can bring it. Under
 * g_settings_lock. */
#define DVC_MISSING_SLOTS 4
static struct
{
    char path[PATH_MAX];
    struct timespec folder_stamp;
    int used;
} g_missing[DVC_MISSING_SLOTS];
static int g_missing_next;

static int folder_stamp(struct timespec *out)
{
    struct stat st;
    if (stat(dvp_settings_folder(), &st) != 0)
        return 0;
    *out = st.st_mtim;
    return 1;
}

static int known_missing(const char *path, const struct timespec *stamp)
{
    for (int i = 0; i < DVC_MISSING_SLOTS; ++i)
        if (g_missing[i].used && g_missing[i].folder_stamp.tv_sec == stamp->tv_sec
            && g_missing[i].folder_stamp.tv_nsec == stamp->tv_nsec && strcmp(g_missing[i].path, path) == 0)
            return 1;
    return 0;
}

static void remember_missing(const char *path, const struct timespec *stamp)
{
    /* A file made in the same tick of the file system's clock as the folder's last change would
     * leave the stamp as it is: only a folder unchanged for a while is trusted. */
    struct timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0 || now.tv_sec - stamp->tv_sec < 2)
        return;
    int slot = g_missing_next;
    g_missing_next = (g_missing_next + 1) % DVC_MISSING_SLOTS;
    for (int i = 0; i < DVC_MISSING_SLOTS; ++i)
        if (g_missing[i].used && strcmp(g_missing[i].path, path) == 0)
            slot = i;
    snprintf(g_missing[slot].path, sizeof g_missing[slot].path, "%s", path);
    g_missing[slot].folder_stamp = *stamp;
    g_missing[slot].used = 1;
}

int dvc_read_string(const char *file, const char *section, const char *key, char *buf, size_t n)
{
    if (!file || !*file)
        return 0;
    char path[PATH_MAX];
    if (dvp_join(path, sizeof path, dvp_settings_folder(), file) != 0)
        return 0;
    pthread_mutex_lock(&g_settings_lock);
    struct timespec stamp;
    const int stamped = folder_stamp(&stamp);
    int ok = 0;
    if (!stamped || !known_missing(path, &stamp)) {
        char *text = dvc_load_file(path, DV_CONFIG_MAX_TEXT);
        if (!text && errno == ENOENT && stamped)
            remember_missing(path, &stamp);
        ok = text && dvc_find_in_text(text, section, key, buf, n);
        free(text);
    }
    pthread_mutex_unlock(&g_settings_lock);
    return ok;
}

int dvc_read_int(const char *section, const char *key, int def)
{
    char value[32];
    if (!dvc_read_string(DV_CONFIG_FILE, section, key, value, sizeof value))
        return def;
    return (int)strtol(value, NULL, 10);
}

static void trim(const char **b, const char **e)
{
    while (*b < *e && isspace((unsigned char)**b))
        ++*b;
    while (*e > *b && isspace((unsigned char)(*e)[-1]))
        --*e;
}

int dvc_profile_find_in_text(const char *text, const char *section, const char *key, char *buf, size_t n)
{
    if (!text || !section || !key || !buf || n == 0)
        return 0;
    int in_section = 0;
    for (const char *p = text; *p; p = line_end(p), p += (*p == '\n')) {
        const char *b = p, *e = line_end(p);
        trim(&b, &e);
        if (b == e || *b == ';')
            continue;
        if (*b == '[') {
            const char *close = memchr(b, ']', (size_t)(e - b));
            const char *nb = b + 1, *ne = close ? close : e;
            trim(&nb, &ne);
            in_section = (size_t)(ne - nb) == strlen(section) && strncasecmp(nb, section, (size_t)(ne - nb)) == 0;
            continue;
        }
        if (!in_section)
            continue;
        const char *eq = memchr(b, '=', (size_t)(e - b));
        if (!eq)
            continue;
        const char *kb = b, *ke = eq, *vb = eq + 1, *ve = e;
        trim(&kb, &ke);
        trim(&vb, &ve);
        if ((size_t)(ke - kb) != strlen(key) || strncasecmp(kb, key, (size_t)(ke - kb)) != 0)
            continue;
        size_t vlen = (size_t)(ve - vb);
        if (vlen > n - 1)
            vlen = n - 1;
        memcpy(buf, vb, vlen);
        buf[vlen] = '\0';
        return 1;
    }
    return 0;
}

void dvc_profile_string(const char *section, const char *key, const char *def, char *buf, size_t n)
{
    static const char *const files[] = {DV_PROFILE_FILE, DV_CONFIG_FILE};
    if (!buf || n == 0)
        return;
    pthread_mutex_lock(&g_settings_lock);
    int found = 0;
    for (size_t i = 0; i < 2 && !found; ++i) {
        char path[PATH_MAX];
        if (dvp_join(path, sizeof path, dvp_settings_folder(), files[i]) != 0)
            continue;
        char *text = dvc_load_file(path, 1 << 20);
        if (text) {
            found = dvc_profile_find_in_text(text, section, key, buf, n);
            free(text);
            /* The first file that exists answers, as one file does on Windows. */
            break;
        }
    }
    pthread_mutex_unlock(&g_settings_lock);
    if (!found)
        snprintf(buf, n, "%s", def ? def : "");
}
