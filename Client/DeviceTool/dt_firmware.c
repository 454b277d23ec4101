/* The firmware tools: Samsung's WiMAX firmware tool and the firmware flasher, each run with the
 * product's programs stopped and under the machine-wide firmware-update lock, which keeps the
 * service program from running as a service meanwhile. */
#define _GNU_SOURCE
#include "device_tool.h"

#include "lunetra_errors.h"
#include "lunetra_installer.h"
#include "lunetra_named_lock.h"
#include "lunetra_process.h"

#include <ctype.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#define DT_FIRMWARE_LOCK "Global\\" LUNETRA_FIRMWARE_UPDATE_LOCK
/* The longest command line a firmware program is given; a longer one is refused, never cut. */
#define DT_MAX_FIRMWARE_LINE 1000
#define DT_MAX_ARGUMENTS 64

static const char samsung_upgrade_code[] = "{A661BA73-69A6-47BF-B7F5-98476656C92E}";

/* The length of the command line the arguments make: blank-separated, the quoted ones in quotes. */
static size_t command_line_length(char *const argv[], const int *quoted)
{
    size_t length = 0;
    for (int i = 0; argv[i]; ++i)
        length += (i ? 1 : 0) + strlen(argv[i]) + (quoted[i] ? 2 : 0);
    return length;
}

/* Stops the product, runs the program, starts the service again. 1 when the lock is taken. */
static int run_under_firmware_lock(char *const argv[], unsigned pause_ms)
{
    int lock;
    if (lunetra_named_lock_try(DT_FIRMWARE_LOCK, &lock) != 1)
        return 1;
    dt_kill_product_processes(0);
    int result;
    if (lunetra_process_run(argv, &result) != 0)
        result = 1;
    else
        dt_sleep_ms(pause_ms);
    lunetra_named_lock_release(lock);
    dt_start_product_service();
    return result;
}

/* The system's ANSI code page is 1251 where the locale's language is written in Cyrillic. */
static int uses_cyrillic_code_page(void)
{
    static const char *const languages[] = {"ru", "uk", "be", "bg", "sr", "mk", "kk", "ky", "tt", "mn"};
    const char *locale = getenv("LC_ALL");
    if (!locale || !*locale)
        locale = getenv("LC_CTYPE");
    if (!locale || !*locale)
        locale = getenv("LANG");
    if (!locale)
        return 0;
    size_t length = strcspn(locale, "_.@");
    for (size_t i = 0; i < sizeof languages / sizeof languages[0]; ++i) {
        if (length == strlen(languages[i]) && strncasecmp(locale, languages[i], length) == 0)
            return 1;
    }
    return 0;
}

static int is_auth_key(const char *key)
{
    size_t i = 0;
    for (; key[i]; ++i) {
        if (!islower((unsigned char)key[i]))
            return 0;
    }
    return i == 10;
}

int dt_update_samsung_firmware(int argc, char **argv)
{
    const char *path = NULL, *device = NULL, *language = NULL;
    for (int i = 0; i < argc; ++i) {
        if (strncasecmp(argv[i], "/samsung_path=", 14) == 0)
            path = argv[i] + 14;
        else if (strncasecmp(argv[i], "/device=", 8) == 0)
            device = argv[i] + 8;
        else if (strncasecmp(argv[i], "/lnt_lang=", 10) == 0)
            language = argv[i] + 10;
    }
    if (!path || !device || !language)
        return 1;

    /* The tool runs from Samsung's folder as its installer recorded it, never from a folder a
     * caller names: whatever lay there would run with administrator rights. */
    char product[64], recorded[PATH_MAX], folder[PATH_MAX], key[64];
    if (!lunetra_installer_related_product(samsung_upgrade_code, product, sizeof product)
        || !lunetra_installer_product_string(product, "InstallLocation", recorded, sizeof recorded)
        || recorded[0] != '/' || !realpath(recorded, folder))
        return 1;
    if (!dt_setting("FirmwareToolAuthKey", 0, key, sizeof key) || !is_auth_key(key))
        return 1;

    char tool[PATH_MAX], binaries[PATH_MAX];
    if (dt_join(tool, sizeof tool, folder, "Firmware/FWUpdate"))
        return LUNETRA_ERROR_FILENAME_EXCED_RANGE;
    char *args[24];
    int quoted[24] = {0};
    int n = 0;
    quoted[n] = 1;
    args[n++] = tool;
    args[n++] = "-authkey";
    quoted[n] = 1;
    args[n++] = key;
    const char *model = NULL, *binary_folder = NULL;
    if (strcasecmp(device, "U200") == 0) {
        model = "SWC-U200";
        binary_folder = "Firmware/SWC-U200";
    } else if (strcasecmp(device, "E100") == 0) {
        model = "SWC-E100SCT";
        binary_folder = "Firmware/SWC-E100";
    }
    if (model) {
        if (dt_join(binaries, sizeof binaries, folder, binary_folder))
            return LUNETRA_ERROR_FILENAME_EXCED_RANGE;
        args[n++] = "-mymodel";
        args[n++] = (char *)model;
        args[n++] = "-binpath";
        quoted[n] = 1;
        args[n++] = binaries;
    }
    args[n++] = "-update";
    args[n++] = "W";
    args[n++] = "-runby";
    args[n++] = "RunUpdate";
    args[n++] = "-language";
    args[n++] = strcasecmp(language, "Russian") == 0 && uses_cyrillic_code_page() ? "Russian" : "English";
    args[n++] = "-leavefw";
    args[n] = NULL;
    if (command_line_length(args, quoted) > DT_MAX_FIRMWARE_LINE)
        return LUNETRA_ERROR_FILENAME_EXCED_RANGE;
    return run_under_firmware_lock(args, 1000);
}

/* The flasher's first argument (the update utility or its folder) lies in a firmware folder of the
 * product's content: <install>/Content[.n]/FirmwareFlasherData.<model>[/...]. */
static int is_firmware_content(const char *argument, char resolved[PATH_MAX])
{
    char install[PATH_MAX];
    if (!dt_install_folder(install, sizeof install) || !realpath(argument, resolved))
        return 0;
    size_t length = strlen(install);
    if (strncmp(resolved, install, length) != 0 || resolved[length] != '/')
        return 0;
    const char *content = resolved + length + 1;
    const char *end = strchr(content, '/');
    if (!end || !((end - content == 7 && strncmp(content, "Content", 7) == 0) || strncmp(content, "Content.", 8) == 0))
        return 0;
    static const char data[] = "FirmwareFlasherData.";
    return strncmp(end + 1, data, sizeof data - 1) == 0 && end[sizeof data] && end[sizeof data] != '/';
}

int dt_launch_firmware_flasher(int argc, char **argv)
{
    char folder[PATH_MAX], flasher[PATH_MAX], utility[PATH_MAX];
    /* The flasher gets the path that was checked, not one a link could turn elsewhere later. */
    if (argc < 1 || argc >= DT_MAX_ARGUMENTS || !is_firmware_content(argv[0], utility))
        return LUNETRA_ERROR_INVALID_PARAMETER;
    if (!dt_program_folder(folder, sizeof folder) || dt_join(flasher, sizeof flasher, folder, "FirmwareFlasher"))
        return 1;
    char *args[DT_MAX_ARGUMENTS + 1];
    int quoted[DT_MAX_ARGUMENTS + 1] = {0};
    args[0] = flasher;
    for (int i = 0; i < argc; ++i)
        args[i + 1] = argv[i];
    args[1] = utility;
    args[argc + 1] = NULL;
    quoted[1] = 1;
    /* Measured with the program's bare name, as the flasher's line has always been counted. */
    char name[] = "FirmwareFlasher.exe";
    args[0] = name;
    size_t length = command_line_length(args, quoted);
    args[0] = flasher;
    if (length > DT_MAX_FIRMWARE_LINE)
        return LUNETRA_ERROR_FILENAME_EXCED_RANGE;
    return run_under_firmware_lock(args, 0);
}
