/* Machine-wide named locks for the C programs: the same lock files, under the locks folder, that
 * the C++ side's named mutexes hold with flock, so that a lock taken here is the lock the service
 * and the client see. */
#ifndef LUNETRA_NAMED_LOCK_H
#define LUNETRA_NAMED_LOCK_H

#include <stddef.h>

/* The machine-wide firmware-update lock (a "Global\" name without that prefix): whoever runs a
 * firmware tool holds it, and the service program will not run as a service meanwhile. */
#define LUNETRA_FIRMWARE_UPDATE_LOCK "Lunetra_LunetraInternet_FirmwareUpdateMutex"

#ifdef __cplusplus
extern "C" {
#endif

/* The lock file of a name ("Global\..." as the caller writes it), into out; -1 when too long.
 * Bytes other than letters, digits, '.', '-' and '_' are written as %xx; a leading '.' as %2e. */
int lunetra_named_lock_path(const char *name, char *out, size_t n);

/* Takes the lock without waiting. 1 taken (*fd holds it, close-on-exec); 0 another holder has it
 * or this user may not open it; -1 it cannot be made (errno set). */
int lunetra_named_lock_try(const char *name, int *fd);
void lunetra_named_lock_release(int fd);

#ifdef __cplusplus
}
#endif

#endif
