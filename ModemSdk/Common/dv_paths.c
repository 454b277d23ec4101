/*
 * Works out the home, settings, data and lock folders once per process and hands out pointers to
 * them. The getters run resolve through one pthread_once, which fills the static buffers; after
 * that they are only read, so a caller may keep a returned pointer but must not free or change it.
 * The data folder getter also creates its folder on disk.
 */
#define _GNU_SOURCE
#include "dv_paths.h"

#include "lunetra_paths.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static char g_home[PATH_MAX];
static char g_settings[PATH_MAX + 32];
/* Room for the vendor folder's name after any home folder. */
static char g_data[PATH_MAX + 32];
static char g_locks[PATH_MAX + 32];
static pthread_once_t g_once = PTHREAD_ONCE_INIT;
static volatile sig_atomic_t g_resolved;

static void resolve(void)
{
    if (lunetra_folder_path(LUNETRA_OWN_DATA, g_home, sizeof g_home) < 0)
        snprintf(g_home, sizeof g_home, ".");
    snprintf(g_data, sizeof g_data, "%s/" DV_VENDOR_FOLDER "/", g_home);
    if (lunetra_folder_path(LUNETRA_LOCKS, g_locks, PATH_MAX) < 0)
        snprintf(g_locks, sizeof g_locks, "%s/locks", g_home);
    strncat(g_locks, "/", sizeof g_locks - strlen(g_locks) - 1);

    /* The SDK creates this folder for its own files, so only a config.ini that
     * someone put there moves the settings away from the library's folder. */
    char probe[PATH_MAX];
    struct stat st;
    /* The regular-file test matters: a folder that happens to be named config.ini does not move
       the settings. */
    if (dvp_join(probe, sizeof probe, g_data, "config.ini") == 0 && stat(probe, &st) == 0 && S_ISREG(st.st_mode)) {
        snprintf(g_settings, sizeof g_settings, "%s", g_data);
        g_resolved = 1;
        return;
    }
    Dl_info info;
    /* Any address inside this library would do; dladdr gives back the file that holds it. Cutting
       after the last slash turns "lib/x.so" into "lib/". */
    if (dladdr((void *)&resolve, &info) && info.dli_fname) {
        snprintf(g_settings, sizeof g_settings, "%s", info.dli_fname);
        char *slash = strrchr(g_settings, '/');
        if (slash)
            slash[1] = '\0';
        else
            snprintf(g_settings, sizeof g_settings, "./");
    } else {
        snprintf(g_settings, sizeof g_settings, "./");
    }
    g_resolved = 1;
}

const char *dvp_root_if_resolved(void) { return g_resolved ? g_home : NULL; }

const char *dvp_root(void)
{
    pthread_once(&g_once, resolve);
    return g_home;
}

const char *dvp_settings_folder(void)
{
    pthread_once(&g_once, resolve);
    return g_settings;
}

const char *dvp_data_folder(void)
{
    static atomic_int made;
    pthread_once(&g_once, resolve);
    /* A failed creation leaves made at 0, so the next call tries again. */
    if (!atomic_load(&made) && dvp_make_dirs(g_data) == 0)
        atomic_store(&made, 1);
    return g_data;
}

const char *dvp_locks_folder(void)
{
    pthread_once(&g_once, resolve);
    return g_locks;
}

int dvp_make_dirs(const char *path) { return lunetra_make_dirs(path, 0700); }

int dvp_open_for_write(const char *path, int flags)
{
    return open(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | flags, 0600);
}

int dvp_join(char *out, size_t n, const char *folder, const char *name)
{
    int w = snprintf(out, n, "%s%s", folder, name);
    /* snprintf returns the full length without the NUL, so w equal to n is already too long: "a/"
       and "bc" need n of at least 5. */
    return (w < 0 || (size_t)w >= n) ? -1 : 0;
}
