/* DeviceTool: one operation per start, the result only as the exit code. */
#ifndef DEVICE_TOOL_H
#define DEVICE_TOOL_H

#include <stddef.h>

/* The arguments after the switch. */
typedef int (*dt_operation)(int argc, char **argv);

/* Program folder, install folder and settings. */
int dt_program_folder(char *out, size_t n);
/* The product's install folder from its uninstall record, resolved; 0 when there is none. */
int dt_install_folder(char *out, size_t n);
/* The index-th value of a setting of DeviceTool.ini beside the program; 1 found. */
int dt_setting(const char *name, int index, char *out, size_t n);
/* The same from the settings' text (NUL-terminated; its lines are cut in place). */
int dt_setting_in(char *text, const char *name, int index, char *out, size_t n);
int dt_join(char *out, size_t n, const char *folder, const char *name);
void dt_sleep_ms(unsigned ms);

/* Product processes and the service. */
void dt_kill_product_processes(int with_client);
void dt_start_product_service(void);
int dt_kill(int argc, char **argv);
int dt_kill_by_path(int argc, char **argv);
int dt_kill_new_hardware_wizard(int argc, char **argv);
int dt_remove_old_samsung(int argc, char **argv);
int dt_create_reg_key(int argc, char **argv);

/* Firmware tools under the firmware-update lock. */
int dt_update_samsung_firmware(int argc, char **argv);
int dt_launch_firmware_flasher(int argc, char **argv);

/* USB: storage interfaces and the probe. */
int dt_disable_samsung_storage(int argc, char **argv);
int dt_enable_samsung_storage(int argc, char **argv);
int dt_disable_pelko_storage(int argc, char **argv);
int dt_enable_pelko_storage(int argc, char **argv);
int dt_disable_lunetra_storage(int argc, char **argv);
int dt_enable_lunetra_storage(int argc, char **argv);
int dt_check_intel_ep(int argc, char **argv);
int dt_check_intel_kp(int argc, char **argv);

/* Root certificates. */
int dt_add_root_ca(int argc, char **argv);

#endif
