/* Folders of the SDK: where its settings are read and its own files written. */
#ifndef DV_PATHS_H
#define DV_PATHS_H

#include <stddef.h>

/* Vendor sub-folder of the program's folder that holds both libraries. */
#define DV_VENDOR_FOLDER "DravoSeamless"

/* The process's data folder under the run-time root (the machine's as the superuser, else the
 * user's), which holds the vendor folder. Read once. */
const char *dvp_root(void);

/* The same when it was already resolved, else NULL (safe in a signal handler). */
const char *dvp_root_if_resolved(void);

/* Folder of the machine-wide lock files, with a trailing '/'. */
const char *dvp_locks_folder(void);

/* Folder of the settings files, with a trailing '/': <root>/DravoSeamless/ when
 * it holds a config.ini at first use, else the folder of the library file. */
const char *dvp_settings_folder(void);

/* Folder the SDK writes its own files into (created 0700 on demand), trailing '/'. */
const char *dvp_data_folder(void);

/* Creates a folder and its parents (mode 0700). 0 on success. */
int dvp_make_dirs(const char *path);

/* Opens path for writing inside a folder, never through a symbolic link.
 * flags are added to O_WRONLY|O_CREAT|O_NOFOLLOW|O_CLOEXEC; mode 0600. */
int dvp_open_for_write(const char *path, int flags);

/* Joins folder (with trailing '/') and name into out; 0 when it fits. */
int dvp_join(char *out, size_t n, const char *folder, const char *name);

#endif
