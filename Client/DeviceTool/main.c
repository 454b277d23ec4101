/* DeviceTool: the operations that need administrator rights, one per start. */
#include "device_tool.h"

#include <strings.h>

static const struct
{
    const char *name;
    dt_operation run;
} switches[] = {
    {"/kill", dt_kill},
    {"/kill_process_by_path", dt_kill_by_path},
    {"/kill_new_hardware_wizard", dt_kill_new_hardware_wizard},
    {"/check_intel_ep", dt_check_intel_ep},
    {"/check_intel_kp", dt_check_intel_kp},
    {"/disable_samsung_storage", dt_disable_samsung_storage},
    {"/enable_samsung_storage", dt_enable_samsung_storage},
    {"/disable_pelko_wq_kavo_storage", dt_disable_pelko_storage},
    {"/disable_lunetra_wq_kavo_storage", dt_disable_lunetra_storage},
    {"/enable_pelko_wq_kavo_storage", dt_enable_pelko_storage},
    {"/enable_lunetra_wq_kavo_storage", dt_enable_lunetra_storage},
    {"/create_reg_key", dt_create_reg_key},
    {"/remove_old_samsung_lnt", dt_remove_old_samsung},
    {"/update_samsung_firmware", dt_update_samsung_firmware},
    {"/launch_firmware_flasher", dt_launch_firmware_flasher},
    {"/add_root_ca", dt_add_root_ca},
};

int main(int argc, char **argv)
{
    if (argc < 2)
        return 0;
    for (size_t i = 0; i < sizeof switches / sizeof switches[0]; ++i) {
        if (strcasecmp(argv[1], switches[i].name) == 0) {
            /* An exit code is one byte here: a larger count is not to read as a small one. */
            int result = switches[i].run(argc - 2, argv + 2);
            return result < 0 ? 1 : result > 255 ? 255 : result;
        }
    }
    return 0;
}
