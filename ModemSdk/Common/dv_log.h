/* Diagnostic lines of the SDK libraries: levels, prefixes and operation lines. */
#ifndef DV_LOG_H
#define DV_LOG_H

#include <stdint.h>

/* Output name of the library's debug output, defined once by each library. */
extern const char dvl_output_name[];

#define DVL_MAX_LINE 1023

/* Log settings as read at the first line (WriteLog, LogMaxSize, LogOutputType). */
typedef struct dvl_settings
{
    int write_log;
    int log_max_size;
    int log_output_type;
} dvl_settings;

const dvl_settings *dvl_get_settings(void);
/* The log settings are read again at the next line. */
void dvl_reset(void);

/* 1 when a line of this level (0..4) passes the WriteLog threshold. */
int dvl_level_enabled(int write_log, int level);

/* Prefix of a level, for example "### K9VX ## " for level 3. */
const char *dvl_prefix(int level);

/* Hands one finished text to the debug output (no thread id, no level). The
 * output file is kept below LogMaxSize KiB (4 MiB when unset) by starting a
 * new one and keeping one old file beside it. */
void dvl_debug_output(const char *text);

/* Free-form line of a level. */
void dvl_line(int level, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

/* Entry line "FUN:<name>", level 3. */
void dvl_entry(const char *name);

/* Parameter line: "FUN:<name>" followed by the formatted description, level 4.
 * A PIN, PUK, unlock code, password or key is named here, never given a value. */
void dvl_param(const char *name, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

/* Result line "FUN:<name> Result:<code>,<text>", level 3; returns code. */
int32_t dvl_result(const char *name, int32_t code);

/* Source-file name used by the "$$$$%s" diagnostic lines. */
#define DVL_SOURCE (__builtin_strrchr(__FILE__, '/') ? __builtin_strrchr(__FILE__, '/') + 1 : __FILE__)

#endif

/* Pointer parameter line: desc followed by ":<value>" or ":NULL". */
void dvl_param_ptr(const char *name, const char *desc, const void *ptr, long value);
