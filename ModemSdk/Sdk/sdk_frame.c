/* Library entry, crash note, back-end selection and the frame's exports. */
#define _GNU_SOURCE
#include "sdk_core.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "../Common/dv_config.h"
#include "../Common/dv_paths.h"
#include "lunetra_files.h"

const char dvl_output_name[] = "ModemSdk";

static atomic_int sdk_selector;
DV_RESULT sdk_require_state(int threshold)
{
    static const DV_RESULT below[] = {
        MSDK_ERROR_NOT_ATTACHED, MSDK_ERROR_DEVICE_NOT_OPENED, MSDK_ERROR_DEVICE_NOT_ONLINE, MSDK_ERROR_SIM_NOT_READY};
    if (threshold < SDK_STATE_ATTACHED || threshold > SDK_STATE_SIM_READY)
        return MSDK_ERROR_SUCCESS;
    return sdk_get_state() < threshold ? below[threshold - 1] : MSDK_ERROR_SUCCESS;
}

int sdk_webform(void) { return atomic_load(&sdk_selector) == SDK_BACKEND_WEBFORM; }

#define SDK_MUTEX_NAME "DV_{DD30D97F-E693-4f1e-8AB5-57CA3B62BF60}"

static int g_run_fd = -1;

/* ---- crash note ---- */

static const int k_crash_signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
#define CRASH_SIGNALS (sizeof k_crash_signals / sizeof k_crash_signals[0])
static struct sigaction g_old_actions[CRASH_SIGNALS];
static int g_crash_installed;
static const char k_crash_tail[] = "/" DV_VENDOR_FOLDER "/sdkcrash.dmp";

static void put_dec(int fd, unsigned long v, int hex)
{
    char buf[32];
    int i = (int)sizeof buf;
    do {
        unsigned d = (unsigned)(v % (hex ? 16 : 10));
        buf[--i] = (char)(d < 10 ? '0' + d : 'a' + d - 10);
        v /= hex ? 16 : 10;
    } while (v && i > 0);
    ssize_t ignored = write(fd, buf + i, sizeof buf - (size_t)i);
    (void)ignored;
}

static void put_str(int fd, const char *s)
{
    ssize_t ignored = write(fd, s, strlen(s));
    (void)ignored;
}

/* Writes a short note (signal, address, thread) and no memory: process memory
 * holds PINs and passwords. Then hands the signal on to the earlier handler. */
static void on_crash(int sig, siginfo_t *info, void *uctx)
{
    (void)uctx;
    for (size_t i = 0; i < CRASH_SIGNALS; ++i)
        if (k_crash_signals[i] == sig)
            sigaction(sig, &g_old_actions[i], NULL);
    const char *root = dvp_root_if_resolved();
    char path[PATH_MAX];
    size_t rl = root ? strlen(root) : 0;
    if (root && rl + sizeof k_crash_tail <= sizeof path) {
        memcpy(path, root, rl);
        memcpy(path + rl, k_crash_tail, sizeof k_crash_tail);
        int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            put_str(fd, "signal=");
            put_dec(fd, (unsigned long)sig, 0);
            put_str(fd, " address=0x");
            put_dec(fd, (unsigned long)(info ? info->si_addr : 0), 1);
            put_str(fd, " thread=");
            put_dec(fd, (unsigned long)syscall(SYS_gettid), 0);
            put_str(fd, "\n");
            close(fd);
        }
    }
    if (sig == SIGABRT || (info && info->si_code <= 0))
        raise(sig);
}

__attribute__((constructor)) static void sdk_library_load(void)
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_crash;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    for (size_t i = 0; i < CRASH_SIGNALS; ++i)
        sigaction(k_crash_signals[i], &sa, &g_old_actions[i]);
    g_crash_installed = 1;
}

__attribute__((destructor)) static void sdk_library_unload(void)
{
    if (!g_crash_installed)
        return;
    /* Our handler's code goes away with the library: put the earlier ones back. */
    for (size_t i = 0; i < CRASH_SIGNALS; ++i) {
        struct sigaction cur;
        if (sigaction(k_crash_signals[i], NULL, &cur) == 0 && cur.sa_sigaction == on_crash)
            sigaction(k_crash_signals[i], &g_old_actions[i], NULL);
    }
    g_crash_installed = 0;
}

/* ---- common exports ---- */

DV_API DV_RESULT DV_IsAlreadyRun(uint8_t *pbAlreadyRun)
{
    static const char name[] = "DVS_IsAlreadyRun";
    dvl_entry(name);
    if (!pbAlreadyRun)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    dvl_param(name, " InParam:((void*)pbAlreadyRun):%d", *pbAlreadyRun);
    if (sdk_get_state() >= SDK_STATE_ATTACHED) {
        *pbAlreadyRun = 1;
        SDK_RETURN(name, MSDK_ERROR_SDK_ALREADY_ATTACHED);
    }
    char folder[PATH_MAX], path[PATH_MAX];
    snprintf(folder, sizeof folder, "%s", dvp_locks_folder());
    int fd = -1;
    if (dvp_make_dirs(folder) == 0 && dvp_join(path, sizeof path, folder, SDK_MUTEX_NAME ".lock") == 0)
        fd = lunetra_file_open_private(path); /* others cannot hold it to keep clients out */
    /* An earlier handle is replaced, not closed: the mutex stays held by this process. */
    int existed = 0;
    if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0)
        existed = errno == EWOULDBLOCK;
    if (fd >= 0)
        g_run_fd = fd;
    *pbAlreadyRun = (existed || fd < 0) ? 1 : 0;
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_CloseRun(void)
{
    static const char name[] = "DVS_CloseRun";
    dvl_entry(name);
    if (g_run_fd >= 0) {
        close(g_run_fd);
        g_run_fd = -1;
    }
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

DV_API DV_RESULT DV_GetDeviceCapabilities(void) { return MSDK_ERROR_FALSE; }

/* ---- switching exports of the frame ---- */

DV_API DV_RESULT DV_SdkAttach(void)
{
    atomic_store(&sdk_selector, dvc_read_int("FEATURE", "SdkType", 0));
    return SDK_SWITCH(SdkAttach);
}

DV_API DV_RESULT DV_SdkDetach(void) { return SDK_SWITCH(SdkDetach); }

DV_API DV_RESULT DV_GetSDKVersion(uint8_t stringSize, char *buffer)
{
    return SDK_SWITCH(GetSDKVersion, stringSize, buffer);
}

DV_API DV_RESULT DV_OpenDevice(const char *pDevName) { return SDK_SWITCH(OpenDevice, pDevName); }
DV_API DV_RESULT DV_CloseDevice(void) { return SDK_SWITCH(CloseDevice); }
DV_API DV_RESULT DV_StartDevice(void) { return SDK_SWITCH(StartDevice); }

DV_API DV_RESULT DV_GetCurrentDevice(uint8_t stringSize, char *buffer)
{
    return SDK_SWITCH(GetCurrentDevice, stringSize, buffer);
}

/* ---- log path ---- */

#define SDK_LOG_PATH_UNITS 1024
static DV_WCHAR g_log_path[SDK_LOG_PATH_UNITS];

/* UTF-16 to UTF-8; returns bytes written or -1 when out is too small. */
static int utf16_to_utf8(const DV_WCHAR *in, char *out, size_t n)
{
    size_t w = 0;
    for (size_t i = 0; in[i]; ++i) {
        uint32_t c = in[i];
        if (c >= 0xD800 && c <= 0xDBFF && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (in[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        char tmp[4];
        size_t len;
        if (c < 0x80) {
            tmp[0] = (char)c;
            len = 1;
        } else if (c < 0x800) {
            tmp[0] = (char)(0xC0 | (c >> 6));
            tmp[1] = (char)(0x80 | (c & 0x3F));
            len = 2;
        } else if (c < 0x10000) {
            tmp[0] = (char)(0xE0 | (c >> 12));
            tmp[1] = (char)(0x80 | ((c >> 6) & 0x3F));
            tmp[2] = (char)(0x80 | (c & 0x3F));
            len = 3;
        } else {
            tmp[0] = (char)(0xF0 | (c >> 18));
            tmp[1] = (char)(0x80 | ((c >> 12) & 0x3F));
            tmp[2] = (char)(0x80 | ((c >> 6) & 0x3F));
            tmp[3] = (char)(0x80 | (c & 0x3F));
            len = 4;
        }
        if (w + len + 1 > n)
            return -1;
        memcpy(out + w, tmp, len);
        w += len;
    }
    out[w] = '\0';
    return (int)w;
}

DV_API DV_RESULT DV_SetLogPath(const DV_WCHAR *pLogPath)
{
    const char *name = sdk_webform() ? "DVJ_SetLogPath" : "DVS_SetLogPath";
    if (!pLogPath)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    size_t len = 0;
    while (pLogPath[len])
        ++len;
    /* Room for an appended separator and the terminator. */
    if (len > SDK_LOG_PATH_UNITS - 2)
        SDK_RETURN(name, MSDK_ERROR_INVALID_PARAMETER);
    memcpy(g_log_path, pLogPath, (len + 1) * sizeof(DV_WCHAR));
    if (len == 0)
        SDK_RETURN(name, MSDK_ERROR_SUCCESS);
    if (g_log_path[len - 1] != '\\' && g_log_path[len - 1] != '/') {
        int has_backslash = 0;
        for (size_t i = 0; i < len; ++i)
            has_backslash |= g_log_path[i] == '\\';
        g_log_path[len] = has_backslash ? '\\' : '/';
        g_log_path[len + 1] = 0;
    }
    char text[SDK_LOG_PATH_UNITS * 4 + 2];
    int tl = utf16_to_utf8(g_log_path, text, sizeof text - 1);
    char path[PATH_MAX];
    if (tl >= 0 && dvp_join(path, sizeof path, dvp_data_folder(), "temp.ini") == 0) {
        unlink(path);
        int fd = dvp_open_for_write(path, O_EXCL | O_APPEND);
        if (fd >= 0) {
            text[tl] = '\n';
            ssize_t ignored = write(fd, text, (size_t)tl + 1);
            (void)ignored;
            close(fd);
        }
    }
    SDK_RETURN(name, MSDK_ERROR_SUCCESS);
}

void sdk_frame_reset(void)
{
    atomic_store(&sdk_selector, 0);
    sdk_set_state(SDK_STATE_DETACHED);
    memset(g_log_path, 0, sizeof g_log_path);
    if (g_run_fd >= 0) {
        close(g_run_fd);
        g_run_fd = -1;
    }
}
