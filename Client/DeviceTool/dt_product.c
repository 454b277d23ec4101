/* The product's programs: ending them, stopping and starting the service, and the product's own
 * records (install folder, registry key, earlier software). */
#define _GNU_SOURCE
#include "device_tool.h"

#include "lunetra_errors.h"
#include "lunetra_files.h"
#include "lunetra_installer.h"
#include "lunetra_process.h"
#include "lunetra_registry.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

/* for_each_process allocates its pid array at this size, 65536 entries of 4 bytes or 256 KiB, and
   passes the same number on as the limit of the list. */
#define DT_MAX_PROCESSES 65536
#define DT_END_WAIT_MS 2000

static const char uninstall_key[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tovik Lunetra Internet";
static const char product_key[] = "Software\\Lunetra\\Lunetra Internet";

/* Returns 0 when the whole path fits and -1 when it was cut, so calls chain with || or with !. The
   slash is added only where the folder does not end in one: "/" and "a" give "/a", "/opt/x" and
   "a" give "/opt/x/a". */
int dt_join(char *out, size_t n, const char *folder, const char *name)
{
    size_t length = strlen(folder);
    int w = snprintf(out, n, "%s%s%s", folder, length && folder[length - 1] == '/' ? "" : "/", name);
    return w < 0 || (size_t)w >= n ? -1 : 0;
}

void dt_sleep_ms(unsigned ms)
{
    /* Split because the nanosecond part must stay below one second: 2500 ms become 2 s and
       500000000 ns. */
    struct timespec left = {(time_t)(ms / 1000), (long)(ms % 1000) * 1000000L};
    /* On a signal nanosleep stores the time still left, so the loop sleeps the rest instead of
       starting over. */
    while (nanosleep(&left, &left) != 0 && errno == EINTR) { }
}

int dt_program_folder(char *out, size_t n)
{
    if (lunetra_process_exe(0, out, n) < 0)
        return 0;
    char *slash = strrchr(out, '/');
    if (!slash)
        return 0;
    /* The slash of the root folder is kept: "/DeviceTool" gives "/", while "/opt/x/DeviceTool"
       gives "/opt/x". */
    slash[slash == out ? 1 : 0] = '\0';
    return 1;
}

int dt_install_folder(char *out, size_t n)
{
    char recorded[PATH_MAX];
    /* Only an absolute folder counts. A missing, empty or relative record reads as not installed. */
    if (!lunetra_registry_get_string(LUNETRA_HIVE_MACHINE, uninstall_key, "InstallLocation", recorded, sizeof recorded)
        || !recorded[0] || recorded[0] != '/')
        return 0;
    char resolved[PATH_MAX];
    /* Links are resolved because the folder is later compared by plain strcmp with other paths. A
       recorded folder that does not exist fails here too. */
    if (!realpath(recorded, resolved) || strlen(resolved) >= n)
        return 0;
    strcpy(out, resolved);
    return 1;
}

int dt_setting(const char *name, int index, char *out, size_t n)
{
    char folder[PATH_MAX], path[PATH_MAX];
    char *text = NULL;
    size_t length = 0;
    /* A path that does not fit and an ini file that cannot be read both end as "no such setting",
       so callers need a default. */
    if (!dt_program_folder(folder, sizeof folder) || dt_join(path, sizeof path, folder, "DeviceTool.ini")
        || lunetra_file_read(path, 1 << 16, &text, &length, NULL) != 0)
        return 0;
    int found = dt_setting_in(text, name, index, out, n);
    free(text);
    return found;
}

/* Works in place: line ends and '=' signs in text are overwritten, so the text can be searched
   only once. index counts the entries of the same name from 0: with A=1, B=2, A=3 on three lines,
   name "A" and index 1 give "3". Names are not trimmed, so "A =1" is not an entry for "A". */
int dt_setting_in(char *text, const char *name, int index, char *out, size_t n)
{
    int found = 0;
    for (char *line = text, *next; line && !found; line = next) {
        next = strchr(line, '\n');
        if (next)
            *next++ = '\0';
        line[strcspn(line, "\r")] = '\0';
        char *equals = strchr(line, '=');
        if (line[0] == ';' || line[0] == '#' || !equals)
            continue;
        *equals = '\0';
        /* index goes down only on a line whose name matches. If the chosen value is too long for
           out, index is already -1, so no later line is taken in its place and the result is 0. */
        if (strcasecmp(line, name) == 0 && index-- == 0 && strlen(equals + 1) < n) {
            strcpy(out, equals + 1);
            found = 1;
        }
    }
    return found;
}

/* The paths are to be used only when installed is set, which needs a recorded folder and all four
   joins to fit. */
typedef struct product_paths
{
    int installed;
    char client[PATH_MAX], service[PATH_MAX], supplicant[PATH_MAX], repair[PATH_MAX];
} product_paths;

static void read_product_paths(product_paths *paths)
{
    char folder[PATH_MAX];
    memset(paths, 0, sizeof *paths);
    paths->installed = dt_install_folder(folder, sizeof folder)
        && !dt_join(paths->client, PATH_MAX, folder, "LunetraInternet")
        && !dt_join(paths->service, PATH_MAX, folder, "LunetraInternetService")
        && !dt_join(paths->supplicant, PATH_MAX, folder, "Beceem/eap_supplicant")
        && !dt_join(paths->repair, PATH_MAX, folder, "RepairTool");
}

static int is_program(const char *path)
{
    struct stat st;
    /* stat follows links, so a link to a program passes; a folder does not, although its x bit is
       set. */
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

/* Runs the service program with one switch and waits for it, then gives the service a moment. */
static void run_service_program(const product_paths *paths, const char *command)
{
    if (!paths->installed || !is_program(paths->service))
        return;
    char *argv[] = {(char *)paths->service, (char *)command, NULL};
    int code;
    lunetra_process_run(argv, &code);
    dt_sleep_ms(1000);
}

/* Calls back for every other process with its program file. */
static void for_each_process(void (*visit)(uint32_t pid, const char *exe, void *context), void *context)
{
    uint32_t *pids = malloc(DT_MAX_PROCESSES * sizeof *pids);
    if (!pids)
        return;
    size_t count = lunetra_process_list(pids, DT_MAX_PROCESSES);
    uint32_t self = (uint32_t)getpid();
    char exe[PATH_MAX];
    for (size_t i = 0; i < count; ++i) {
        /* The tool skips itself, or it would end itself halfway. Processes whose program file
           cannot be read are passed over. */
        if (pids[i] != self && lunetra_process_exe(pids[i], exe, sizeof exe) > 0)
            visit(pids[i], exe, context);
    }
    free(pids);
}

static void ask_client_to_quit(uint32_t pid, const char *exe, void *context)
{
    const product_paths *paths = context;
    /* This pass hands over 0 where end_product_process hands over 1; a client still running
       afterwards is met again there. */
    if (strcmp(exe, paths->client) == 0)
        lunetra_process_end(pid, 0, DT_END_WAIT_MS);
}

/* Visitors get a single context pointer, so the paths and the choice about the client travel
   together. */
typedef struct kill_context
{
    const product_paths *paths;
    int with_client;
} kill_context;

static void end_product_process(uint32_t pid, const char *exe, void *context)
{
    const kill_context *kill = context;
    const product_paths *paths = kill->paths;
    /* Programs are told by their full path, so one of the same name in another folder is left
       alone. Without with_client the client keeps running while the other three are ended. */
    if ((kill->with_client && strcmp(exe, paths->client) == 0) || strcmp(exe, paths->repair) == 0
        || strcmp(exe, paths->service) == 0 || strcmp(exe, paths->supplicant) == 0)
        lunetra_process_end(pid, 1, DT_END_WAIT_MS);
}

/* Three steps in order: the client is asked to quit, the service program is told to stop, and
   whatever of the product still runs is ended. Ending the service first would leave "/stop"
   nothing to shut down in an orderly way. */
void dt_kill_product_processes(int with_client)
{
    product_paths paths;
    read_product_paths(&paths);
    if (!paths.installed)
        return;
    /* The client first gets the chance to quit on its own. */
    if (with_client)
        for_each_process(ask_client_to_quit, &paths);
    run_service_program(&paths, "/stop");
    kill_context kill = {&paths, with_client};
    for_each_process(end_product_process, &kill);
}

void dt_start_product_service(void)
{
    product_paths paths;
    read_product_paths(&paths);
    /* No check of installed is needed here, since run_service_program makes it. */
    run_service_program(&paths, "/start");
}

int dt_kill(int argc, char **argv)
{
    (void)argc;
    (void)argv;
    dt_kill_product_processes(1);
    return 0;
}

typedef struct folder_context
{
    const char *folder;
    int ended;
} folder_context;

static void end_process_in_folder(uint32_t pid, const char *exe, void *context)
{
    folder_context *match = context;
    const char *slash = strrchr(exe, '/');
    size_t length = strlen(match->folder);
    /* The last slash must stand right after the folder's name. For "/opt/x", the program
       "/opt/x/a" matches; "/opt/xy/a" and "/opt/x/sub/a" do not, as their last slash comes later. */
    if (slash && (size_t)(slash - exe) == length && strncmp(exe, match->folder, length) == 0
        && lunetra_process_end(pid, 1, DT_END_WAIT_MS) >= 0)
        ++match->ended;
}

/* The result is the number of processes ended, and a refused folder gives 0 as well. The argument
   is resolved like the install folder, so a link to it or a trailing slash still matches. */
int dt_kill_by_path(int argc, char **argv)
{
    char install[PATH_MAX], asked[PATH_MAX];
    /* Only the product's own folder: any other folder would let a caller end anyone's programs. */
    if (argc < 1 || !argv[0][0] || !dt_install_folder(install, sizeof install) || !realpath(argv[0], asked)
        || strcmp(asked, install) != 0)
        return 0;
    folder_context match = {install, 0};
    for_each_process(end_process_in_folder, &match);
    return match.ended;
}

int dt_kill_new_hardware_wizard(int argc, char **argv)
{
    /* Linux opens no found-new-hardware wizard (the kernel binds a driver without asking anyone),
     * so there is no window to close: the caller hears that, not a success for work never done. */
    (void)argc;
    (void)argv;
    fputs("DeviceTool: there is no found-new-hardware wizard on this system\n", stderr);
    return LUNETRA_ERROR_NOT_SUPPORTED;
}

int dt_remove_old_samsung(int argc, char **argv)
{
    static const char *const upgrade_codes[] = {
        "{B30489A0-7C13-485D-944E-2C61364B0EDB}", "{29B0D46A-FF1E-430F-8075-B2AB3166C30D}"};
    (void)argc;
    (void)argv;
    /* A code without a related product is skipped, and the result is 0 whether or not anything was
       removed. */
    for (size_t i = 0; i < sizeof upgrade_codes / sizeof upgrade_codes[0]; ++i) {
        char product[64];
        if (lunetra_installer_related_product(upgrade_codes[i], product, sizeof product))
            lunetra_installer_remove_product(product);
    }
    return 0;
}

static int add_product_key(lunetra_hive *hive, void *context)
{
    (void)context;
    /* The callback's result tells the registry edit what happened: 1 for a change, -1 for a
       failure. Callbacks that leave the hive as it was return 0. */
    return lunetra_hive_add_key(hive, product_key) ? 1 : -1;
}

/* Everyone reads the machine hive; only its owner (the administrator) changes it. */
static void keep_read_only_for_users(const char *path)
{
    struct stat st;
    /* Takes write permission from group and others and keeps the rest: 0666 becomes 0644, 0777
       becomes 0755. The mask 07777 drops the file type bits that st_mode also carries. A file
       owned by another user is not touched. */
    if (stat(path, &st) == 0 && st.st_uid == geteuid() && (st.st_mode & 022))
        chmod(path, st.st_mode & ~(mode_t)022 & 07777);
}

int dt_create_reg_key(int argc, char **argv)
{
    char hive[PATH_MAX];
    (void)argc;
    (void)argv;
    lunetra_registry_edit(LUNETRA_HIVE_MACHINE, add_product_key, NULL);
    if (lunetra_registry_hive_path(LUNETRA_HIVE_MACHINE, hive, sizeof hive) >= 0) {
        keep_read_only_for_users(hive);
        char *slash = strrchr(hive, '/');
        /* The folder gets the same treatment, because whoever may write to a folder can replace
           the files in it. A hive directly under the root is left out, as cutting at that slash
           would leave an empty path. */
        if (slash && slash != hive) {
            *slash = '\0';
            keep_read_only_for_users(hive);
        }
    }
    return 0;
}
