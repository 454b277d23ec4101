/* One file of the simulated device tree: "key=value" lines describing one device interface. */
#ifndef LUNETRA_DEVICE_FILE_H
#define LUNETRA_DEVICE_FILE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#define LUNETRA_DEVICE_SUFFIX ".dev"

typedef struct lunetra_device
{
    char device_class[8]; /* "Ports", "Modem" or "Net" */
    char vid[5];          /* 4 upper-case hex digits */
    char pid[5];
    char mi[3];       /* 2 upper-case hex digits; empty for a single-interface device */
    char serial[129]; /* instance suffix: no '\\', '#', '/' or control characters */
    char friendly_name[512];
    char port[512]; /* tty or pty path, or the network interface name */
} lunetra_device;

/* Parses length bytes of text. 1 when it describes a device; 0 when a required key is missing
 * or malformed, or a value does not fit. Unknown keys are ignored. */
int lunetra_device_parse(const char *text, size_t length, lunetra_device *device);

/* Writes the file's text into out. Its length, or -1 when the device is not valid or the text
 * does not fit. */
int lunetra_device_format(const lunetra_device *device, char *out, size_t n);

/* Adds or replaces <devices>/<name>.dev in one step (the tree's watchers see it appear whole). */
int lunetra_device_register(const char *name, const lunetra_device *device);
/* Removes it; 0 also when it was not there. */
int lunetra_device_unregister(const char *name);

#ifdef __cplusplus
}
#endif

#endif
