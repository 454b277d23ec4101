/* Settings reader of the SDK's INI-style files beside the libraries. */
#ifndef DV_CONFIG_H
#define DV_CONFIG_H

#include <stddef.h>

#define DV_CONFIG_FILE "config.ini"
#define DV_SDK_CONFIG_FILE "sdk.config.ini"
#define DV_PROFILE_FILE "CONFIG.INI"
/* Largest settings text that is read at all. */
#define DV_CONFIG_MAX_TEXT 16191

/* Looks key up in text (exact, case-sensitive sections and keys).
 * On success zero-fills buf, copies at most n-1 characters and returns 1;
 * otherwise returns 0 and leaves buf untouched. */
int dvc_find_in_text(const char *text, const char *section, const char *key, char *buf, size_t n);

/* Reads file (a name in the settings folder) and looks key up as above. */
int dvc_read_string(const char *file, const char *section, const char *key, char *buf, size_t n);

/* Integer setting of config.ini: decimal conversion of the value, def when missing. */
int dvc_read_int(const char *section, const char *key, int def);

/* Profile reader (case-insensitive sections and keys, trimmed values) of
 * CONFIG.INI, falling back to config.ini; copies def when not found. */
void dvc_profile_string(const char *section, const char *key, const char *def, char *buf, size_t n);

/* Same lookup on a given text; 1 when found. */
int dvc_profile_find_in_text(const char *text, const char *section, const char *key, char *buf, size_t n);

/* Reads a whole file up to max bytes into a new zero-terminated buffer; NULL when
 * missing or longer than max. */
char *dvc_load_file(const char *path, size_t max);

#endif
