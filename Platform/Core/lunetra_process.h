/* Processes for the C programs and the C++ Processes module: listing, their program files, ending
 * them and running a program from an argument vector (never through a shell). */
#ifndef LUNETRA_PROCESS_H
#define LUNETRA_PROCESS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The ids of the running processes, ascending, at most max of them; the count. */
size_t lunetra_process_list(uint32_t *pids, size_t max);

/* The program file of a process (0: this one) into out; its length, or -1 when it cannot be read
 * or does not fit. */
int lunetra_process_exe(uint32_t pid, char *out, size_t n);

/* 1 while the process (0: this one) runs and is not a zombie; 0 otherwise. */
int lunetra_process_running(uint32_t pid);

/* Asks a process to end (SIGTERM) or ends it (SIGKILL), then waits up to timeout_ms for it to be
 * gone. 1 gone, 0 signalled but still there, -1 it could not be signalled. */
int lunetra_process_end(uint32_t pid, int force, int timeout_ms);

/* Runs argv[0] (an absolute path) with argv, standard streams inherited and no other descriptor,
 * and waits for it. 0 with *exit_code set (128 + signal for a killed child); -1 when it could not
 * be started (errno set). */
int lunetra_process_run(char *const argv[], int *exit_code);

#ifdef __cplusplus
}
#endif

#endif
