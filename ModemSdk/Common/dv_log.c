#define _GNU_SOURCE
#include "dv_log.h"
#include "dv_config.h"
#include "dv_paths.h"
#include "dv_result.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

static pthread_mutex_t g_log_lock = PTHREAD_MUTEX_INITIALIZER;
static dvl_settings g_settings;
static atomic_int g_settings_read;

static const char *const k_prefixes[5] = {
    "### K9VX ##### ",
    "### K9VX #### ",
    "### K9VX ### ",
    "### K9VX ## ",
    "### K9VX # ",
};

const dvl_settings *dvl_get_settings(void)
{
    static pthread_mutex_t read_lock = PTHREAD_MUTEX_INITIALIZER;
    if (!atomic_load(&g_settings_read)) {
        pthread_mutex_lock(&read_lock);
        if (!atomic_load(&g_settings_read)) {
            g_settings.write_log = dvc_read_int("FEATURE", "WriteLog", 0);
            g_settings.log_max_size = dvc_read_int("FEATURE", "LogMaxSize", 0);
            g_settings.log_output_type = dvc_read_int("FEATURE", "LogOutputType", 0);
            atomic_store(&g_settings_read, 1);
        }
        pthread_mutex_unlock(&read_lock);
    }
    return &g_settings;
}

int dvl_level_enabled(int write_log, int level)
{
    return level >= 0 && level <= 4 && write_log >= 1 && write_log <= 5 - level;
}

const char *dvl_prefix(int level) { return (level >= 0 && level <= 4) ? k_prefixes[level] : ""; }

/* Debug output file cap when LogMaxSize (KiB) does not set one. */
#define DVL_DEFAULT_CAP_KIB 4096

static pthread_mutex_t g_file_lock = PTHREAD_MUTEX_INITIALIZER;

void dvl_debug_output(const char *text)
{
    char path[PATH_MAX], old[PATH_MAX];
    char name[128];
    snprintf(name, sizeof name, "%s.debug.log", dvl_output_name);
    if (dvp_join(path, sizeof path, dvp_data_folder(), name) != 0
        || snprintf(old, sizeof old, "%s.1", path) >= (int)sizeof old)
        return;
    size_t len = strlen(text);
    char line[DVL_MAX_LINE + 2];
    if (len > DVL_MAX_LINE)
        len = DVL_MAX_LINE;
    memcpy(line, text, len);
    line[len] = '\n';
    int cap_kib = dvl_get_settings()->log_max_size;
    off_t cap = (off_t)(cap_kib > 0 ? cap_kib : DVL_DEFAULT_CAP_KIB) * 1024;
    pthread_mutex_lock(&g_file_lock);
    int fd = dvp_open_for_write(path, O_APPEND);
    struct stat st;
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size > 0 && st.st_size + (off_t)len + 1 > cap) {
        /* Full: the current file becomes the one old file and a new one starts. */
        close(fd);
        rename(path, old);
        fd = dvp_open_for_write(path, O_APPEND | O_TRUNC);
    }
    if (fd >= 0) {
        ssize_t ignored = write(fd, line, len + 1);
        (void)ignored;
        close(fd);
    }
    pthread_mutex_unlock(&g_file_lock);
}

void dvl_reset(void) { atomic_store(&g_settings_read, 0); }

static void emit(int level, const char *text)
{
    if (!dvl_level_enabled(dvl_get_settings()->write_log, level))
        return;
    char line[DVL_MAX_LINE + 1];
    snprintf(line, sizeof line, "threadid=%lx\t%s%s", (unsigned long)syscall(SYS_gettid), dvl_prefix(level), text);
    dvl_debug_output(line);
}

void dvl_line(int level, const char *fmt, ...)
{
    if (!dvl_level_enabled(dvl_get_settings()->write_log, level))
        return;
    char text[DVL_MAX_LINE + 1];
    pthread_mutex_lock(&g_log_lock);
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(text, sizeof text, fmt, ap);
    va_end(ap);
    emit(level, text);
    pthread_mutex_unlock(&g_log_lock);
}

void dvl_entry(const char *name) { dvl_line(3, "FUN:%s", name); }

void dvl_param(const char *name, const char *fmt, ...)
{
    if (!dvl_level_enabled(dvl_get_settings()->write_log, 4))
        return;
    char text[DVL_MAX_LINE + 1];
    pthread_mutex_lock(&g_log_lock);
    int w = snprintf(text, sizeof text, "FUN:%s", name);
    if (w > 0 && (size_t)w < sizeof text) {
        va_list ap;
        va_start(ap, fmt);
        vsnprintf(text + w, sizeof text - (size_t)w, fmt, ap);
        va_end(ap);
    }
    emit(4, text);
    pthread_mutex_unlock(&g_log_lock);
}

int32_t dvl_result(const char *name, int32_t code)
{
    dvl_line(3, "FUN:%s Result:%d,%s", name, code, dv_result_name(code));
    return code;
}

void dvl_param_ptr(const char *name, const char *desc, const void *ptr, long value)
{
    if (ptr)
        dvl_param(name, "%s:%ld", desc, value);
    else
        dvl_param(name, "%s:NULL", desc);
}
