/* The run-time root and the folders under it: the one place that decides where the system's
 * files live, for the C++ modules and the C libraries alike. */
#ifndef LUNETRA_PATHS_H
#define LUNETRA_PATHS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef enum lunetra_folder
{
    LUNETRA_MACHINE_DATA,   /* machine-wide application data */
    LUNETRA_MACHINE_CONFIG, /* machine registry hive and global settings */
    LUNETRA_USER_DATA,      /* per-user application data */
    LUNETRA_USER_CONFIG,    /* per-user registry hive */
    LUNETRA_RUNTIME,        /* sockets, pid files */
    LUNETRA_LOCKS,          /* named machine-wide locks */
    LUNETRA_PIPES,          /* named pipes */
    LUNETRA_LOG,            /* machine-wide logs */
    LUNETRA_DEVICES,        /* the simulated machine: device tree, adapter table */
    LUNETRA_TEMP,
    LUNETRA_OWN_DATA /* this process's data: the machine's as the superuser, else the user's */
} lunetra_folder;

/* Copies the root (LUNETRA_ROOT or the override) into out. Returns its length, 0 when there is
 * none (the usual system places are used), -1 when it does not fit. */
int lunetra_root(char *out, size_t n);

/* Overrides LUNETRA_ROOT for this process; NULL or "" goes back to the environment. */
void lunetra_set_root(const char *root);

/* The folder without a trailing '/'. Returns its length, or -1 when it does not fit. */
int lunetra_folder_path(lunetra_folder which, char *out, size_t n);

/* Joins a folder and a file name into out; -1 when it does not fit. */
int lunetra_folder_file(lunetra_folder which, const char *name, char *out, size_t n);

/* Creates the folder and its parents when missing (mode for those it creates). 0 on success,
 * also when it exists; -1 when it cannot be made or is not a folder. */
int lunetra_make_dirs(const char *path, unsigned mode);

int lunetra_is_privileged(void);

#ifdef __cplusplus
}
#endif

#endif
