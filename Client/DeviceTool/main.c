/* DeviceTool: the operations that need administrator rights, one per start. */
#include "device_tool.h"

#include "lunetra_errors.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

/* One row makes an operation known both to the dispatch in main and to the help text, so a new
   operation needs nothing else here. */
static const struct
{
    const char *name;
    dt_operation run;
    const char *what;
} switches[] = {
    {"/kill", dt_kill, "end every program of the product, the client and the service included"},
    {"/kill_process_by_path", dt_kill_by_path, "FOLDER: end every process whose program lies in FOLDER"},
    {"/kill_new_hardware_wizard", dt_kill_new_hardware_wizard, "not supported on Linux (exit code 50)"},
    {"/check_intel_ep", dt_check_intel_ep, "look for the first set of USB devices (0 found, 1 not)"},
    {"/check_intel_kp", dt_check_intel_kp, "look for the second and third sets (0 found, 1 not)"},
    {"/disable_samsung_storage", dt_disable_samsung_storage, "switch that modem's USB storage off"},
    {"/enable_samsung_storage", dt_enable_samsung_storage, "switch that modem's USB storage on"},
    {"/disable_pelko_wq_kavo_storage", dt_disable_pelko_storage, "switch that modem's USB storage off"},
    {"/disable_lunetra_wq_kavo_storage", dt_disable_lunetra_storage, "switch that modem's USB storage off"},
    {"/enable_pelko_wq_kavo_storage", dt_enable_pelko_storage, "switch that modem's USB storage on"},
    {"/enable_lunetra_wq_kavo_storage", dt_enable_lunetra_storage, "switch that modem's USB storage on"},
    {"/create_reg_key", dt_create_reg_key, "create the product's registry key open to all users"},
    {"/remove_old_samsung_lnt", dt_remove_old_samsung, "uninstall earlier vendor software"},
    {"/update_samsung_firmware", dt_update_samsung_firmware,
        "/samsung_path=F /device=M /lnt_lang=L: the vendor's firmware tool"},
    {"/launch_firmware_flasher", dt_launch_firmware_flasher,
        "ARGUMENTS: FirmwareFlasher with them, under the firmware lock"},
    {"/add_root_ca", dt_add_root_ca, "FILE: add a root certificate whose detached signature passes"},
};

/* Hands its code back, so that main can print the text and return in one statement. */
static int usage(FILE *out, int code)
{
    fputs("usage: DeviceTool OPERATION [ARGUMENTS]\n"
          "Runs one operation that needs administrator rights; its result is the exit code.\n"
          "Operations (any letter case):\n",
        out);
    /* The names are padded to 32 characters, exactly the length of
       "/disable_lunetra_wq_kavo_storage"; a longer one would push its description out of the
       column. */
    for (size_t i = 0; i < sizeof switches / sizeof switches[0]; ++i)
        fprintf(out, "  %-32s %s\n", switches[i].name, switches[i].what);
    fputs("  --help, -h                       print this text\n"
          "Exit codes: 0 done; 87 no operation or an unknown one; otherwise the operation's result.\n",
        out);
    return code;
}

int main(int argc, char **argv)
{
    /* Help that was asked for goes to standard output with code 0; the same text after a mistake
       goes to standard error with code 87. Unlike the operations, these two switches must be in
       lower case. */
    if (argc >= 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0))
        return usage(stdout, 0);
    /* Nothing to do is a mistake of the caller, not a success. */
    if (argc < 2) {
        fputs("DeviceTool: no operation given\n", stderr);
        return usage(stderr, LUNETRA_ERROR_INVALID_PARAMETER);
    }
    /* The whole name must match, slash included, with letter case ignored. The operation gets only
       what follows its name, so its argv[0] is its first argument and not a program name. */
    for (size_t i = 0; i < sizeof switches / sizeof switches[0]; ++i) {
        if (strcasecmp(argv[1], switches[i].name) == 0) {
            /* An exit code is one byte here: a larger count is not to read as a small one. */
            int result = switches[i].run(argc - 2, argv + 2);
            /* With 300 processes ended the result is 255, and a negative result becomes 1; the low
               byte alone would make 44 out of 300 and report 256 as 0, a success. */
            return result < 0 ? 1 : result > 255 ? 255 : result;
        }
    }
    fprintf(stderr, "DeviceTool: unknown operation %s\n", argv[1]);
    return usage(stderr, LUNETRA_ERROR_INVALID_PARAMETER);
}
