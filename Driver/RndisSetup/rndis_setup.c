/* RndisSetup: puts the RNDIS driver package beside the program into the driver store ahead of the
 * device ("preinstall") or takes it out again ("uninstall"). Every step is logged on the console
 * and in Setup.log; the result is the exit code (0, or the Windows error of the failing step). */
#define _GNU_SOURCE
#include "lunetra_errors.h"
#include "lunetra_files.h"
#include "lunetra_paths.h"
#include "lunetra_process.h"
#include "lunetra_sysinfo.h"

#include <openssl/evp.h>

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#define RS_VERSION "2.00.00.0001"
#define RS_MAX_LINE 255
#define RS_MAX_INF (16 << 20)

static void log_line(const char *format, ...) __attribute__((format(printf, 1, 2)));

static void log_line(const char *format, ...)
{
    char line[RS_MAX_LINE + 1];
    struct timeval now;
    struct tm local;
    gettimeofday(&now, NULL);
    localtime_r(&now.tv_sec, &local);
    int used = snprintf(line, sizeof line, "%d/%d/%d %d:%d:%d:%d ", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, (int)(now.tv_usec / 1000));
    if (used > 0 && used < (int)sizeof line) {
        va_list args;
        va_start(args, format);
        vsnprintf(line + used, sizeof line - (size_t)used, format, args);
        va_end(args);
    }
    fputs(line, stdout);
    fflush(stdout);
    char folder[PATH_MAX], path[PATH_MAX];
    if (lunetra_folder_path(LUNETRA_LOG, folder, sizeof folder) > 0 && lunetra_make_dirs(folder, 0755) == 0
        && lunetra_folder_file(LUNETRA_LOG, "Setup.log", path, sizeof path) > 0) {
        FILE *file = fopen(path, "ae");
        if (file) {
            fputs(line, file);
            fclose(file);
        }
    }
}

static const char *file_name(const char *path)
{
    const char *slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

/* The first "*.inf" file the folder lists. 0, or the error. */
static int find_package(const char *folder, char *out, size_t n)
{
    DIR *dir = opendir(folder);
    if (!dir)
        return lunetra_error_from_errno(errno);
    int result = LUNETRA_ERROR_FILE_NOT_FOUND;
    struct dirent *entry;
    while (result == LUNETRA_ERROR_FILE_NOT_FOUND && (entry = readdir(dir)) != NULL) {
        size_t length = strlen(entry->d_name);
        struct stat st;
        if (length <= 4 || strcasecmp(entry->d_name + length - 4, ".inf") != 0)
            continue;
        if (snprintf(out, n, "%s%s", folder, entry->d_name) >= (int)n)
            result = LUNETRA_ERROR_FILENAME_EXCED_RANGE;
        else if (stat(out, &st) == 0 && S_ISREG(st.st_mode))
            result = 0;
    }
    closedir(dir);
    return result;
}

/* Where the copy of a package goes: the store folder, under a name made from the package's bytes,
 * so that the same package always finds its own copy. 0, or the error. */
static int store_copy_path(const char *text, size_t length, char *out, size_t n)
{
    char folder[PATH_MAX];
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned digest_length = 0;
    if (lunetra_folder_path(LUNETRA_MACHINE_DATA, folder, sizeof folder) < 0)
        return LUNETRA_ERROR_FILENAME_EXCED_RANGE;
    if (EVP_Digest(text, length, digest, &digest_length, EVP_sha256(), NULL) != 1)
        return LUNETRA_ERROR_NOT_ENOUGH_MEMORY;
    int used = snprintf(out, n, "%s/DriverStore/oem", folder);
    for (unsigned i = 0; i < 16 && used > 0 && (size_t)used < n; ++i)
        used += snprintf(out + used, n - (size_t)used, "%02x", digest[i]);
    if (used > 0 && (size_t)used < n)
        used += snprintf(out + used, n - (size_t)used, ".inf");
    return used > 0 && (size_t)used < n ? 0 : LUNETRA_ERROR_FILENAME_EXCED_RANGE;
}

enum copy_style
{
    COPY_NO_OVERWRITE,
    COPY_REPLACE_ONLY
};

/* Copies the package into the store and names the copy. A copy already there is
 * LUNETRA_ERROR_FILE_EXISTS when no overwrite is asked (the name is still given); replace-only
 * copies only over one that is there (else LUNETRA_ERROR_FILE_NOT_FOUND). */
static int copy_to_store(const char *package, enum copy_style style, char *copy, size_t n)
{
    char *text = NULL;
    size_t length = 0;
    if (lunetra_file_read(package, RS_MAX_INF, &text, &length, NULL) != 0)
        return lunetra_error_from_errno(errno);
    int result = store_copy_path(text, length, copy, n);
    if (result == 0) {
        struct stat st;
        int present = stat(copy, &st) == 0;
        if (style == COPY_NO_OVERWRITE && present) {
            result = LUNETRA_ERROR_FILE_EXISTS;
        } else if (style == COPY_REPLACE_ONLY && !present) {
            result = LUNETRA_ERROR_FILE_NOT_FOUND;
        } else {
            char folder[PATH_MAX];
            snprintf(folder, sizeof folder, "%s", copy);
            *strrchr(folder, '/') = '\0';
            if (lunetra_make_dirs(folder, 0755) != 0 || lunetra_file_replace(copy, text, length, 0644) != 0)
                result = lunetra_error_from_errno(errno);
        }
    }
    free(text);
    return result;
}

/* Asks every USB device to announce itself again, so that one attached finds its new driver. */
static void reenumerate_devices(void)
{
    char folder[PATH_MAX], path[PATH_MAX];
    if (lunetra_system_path("sys/bus/usb/devices", folder, sizeof folder) < 0)
        return;
    DIR *dir = opendir(folder);
    if (!dir)
        return;
    struct dirent *entry;
    while ((entry = readdir(dir)) != NULL) {
        if (entry->d_name[0] == '.' || strchr(entry->d_name, ':')
            || snprintf(path, sizeof path, "%s/%s/uevent", folder, entry->d_name) >= (int)sizeof path)
            continue;
        FILE *file = fopen(path, "we");
        if (file) {
            fputs("add", file);
            fclose(file);
        }
    }
    closedir(dir);
}

static int preinstall(const char *folder)
{
    char package[PATH_MAX], copy[PATH_MAX];
    int result = find_package(folder, package, sizeof package);
    if (result != 0) {
        log_line("Preinstall %s Get Inf failed, code 0x%x\n", folder, (unsigned)result);
        return result;
    }
    result = copy_to_store(package, COPY_NO_OVERWRITE, copy, sizeof copy);
    if (result != 0 && result != LUNETRA_ERROR_FILE_EXISTS) {
        log_line("Preinstall %s failed, code 0x%x\n", package, (unsigned)result);
        return result;
    }
    log_line("Copy Inf %s to %s.\n", file_name(package), file_name(copy));
    log_line("No need to Register OEM records.\n");
    log_line("Preinstall %s successful\n", package);
    reenumerate_devices();
    return 0;
}

static int uninstall(const char *folder)
{
    char package[PATH_MAX], copy[PATH_MAX];
    int result = find_package(folder, package, sizeof package);
    if (result != 0) {
        log_line("Uninstall %s Get Inf failed, code 0x%x\n", folder, (unsigned)result);
        return result;
    }
    result = copy_to_store(package, COPY_REPLACE_ONLY, copy, sizeof copy);
    if (result != 0) {
        log_line("Uninstall Driver Package %s, Replace CopyOem failed. Code 0x%x\n", package, (unsigned)result);
    } else if (unlink(copy) != 0) {
        result = lunetra_error_from_errno(errno);
        log_line("Remove Oemif %s failed. Code 0x%x\n", copy, (unsigned)result);
    } else {
        log_line("Uninstall Oem Inf %s\n", file_name(copy));
    }
    if (result != 0)
        log_line("Uninstall %s failed, code 0x%x\n", package, (unsigned)result);
    else
        log_line("Uninstall %s successful\n", package);
    return result;
}

/* Prepares and runs the verb; 0 or the error. */
static int run(const char *verb)
{
    char folder[PATH_MAX];
    setlocale(LC_ALL, "");
    int length = lunetra_process_exe(0, folder, sizeof folder - 1);
    char *slash = length > 0 ? strrchr(folder, '/') : NULL;
    if (!slash) {
        int code = lunetra_error_from_errno(errno);
        log_line("GetModuleFileName failed, code 0x%x\n", (unsigned)code);
        return code;
    }
    slash[1] = '\0';
    /* The version the machine's keys report: the kernel's first two numbers. */
    int major, minor, patch;
    lunetra_kernel_version(&major, &minor, &patch);
    if (major != 5) {
        log_line("System not supported, OS version(%d.%d)\n", major, minor);
        return LUNETRA_ERROR_NOT_SUPPORTED;
    }
    log_line("XP (%d.%d)\n", major, minor);
    return strcasecmp(verb, "preinstall") == 0 ? preinstall(folder) : uninstall(folder);
}

static const char usage[] =
    "usage: RndisSetup preinstall|uninstall\n"
    "Puts the RNDIS driver package of the program's folder into the driver store under the root ahead\n"
    "of the device (preinstall) or takes it out again (uninstall). Every step is logged on the console\n"
    "and in Setup.log.\n"
    "Exit codes: 0 done; 87 no verb, an unknown one or more than one argument; 50 not supported on\n"
    "this system; otherwise the error of the failing step.\n";

int main(int argc, char **argv)
{
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        fputs(usage, stdout);
        return 0;
    }
    log_line(">>> Session Start >>>\n");
    log_line("    Rndis Installer (Class) %s\n", RS_VERSION);
    if (argc != 2 || (strcasecmp(argv[1], "preinstall") != 0 && strcasecmp(argv[1], "uninstall") != 0)) {
        log_line("<<< %s Session End (Invalid Parameter).<<<\n", argc >= 2 ? argv[1] : "");
        /* The log line is the installer's record; the person who typed the command is told too. */
        if (argc < 2)
            fputs("RndisSetup: no verb given (see --help)\n", stderr);
        else if (argc > 2)
            fputs("RndisSetup: one verb only (see --help)\n", stderr);
        else
            fprintf(stderr, "RndisSetup: unknown verb %s (see --help)\n", argv[1]);
        return LUNETRA_ERROR_INVALID_PARAMETER;
    }
    int result = run(argv[1]);
    log_line("<<< Session End <<<\n");
    /* An exit code is one byte here: no error may read as success. */
    return result > 255 ? LUNETRA_ERROR_GEN_FAILURE : result;
}
