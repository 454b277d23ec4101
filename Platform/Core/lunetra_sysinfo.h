/* Facts about the running system for the C programs, read where the C++ side reads them: under
 * <root>/system when the run-time root holds that folder (a described machine), else under "/". */
#ifndef LUNETRA_SYSINFO_H
#define LUNETRA_SYSINFO_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The path of a system file given relative to the system root ("sys/bus/usb/devices"); its
 * length, or -1 when it does not fit. */
int lunetra_system_path(const char *relative, char *out, size_t n);

/* The first three numbers of the kernel's release (proc/sys/kernel/osrelease, else uname); the
 * Windows version the machine keys report is its first two. */
void lunetra_kernel_version(int *major, int *minor, int *patch);

#ifdef __cplusplus
}
#endif

#endif
