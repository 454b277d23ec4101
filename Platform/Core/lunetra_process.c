#define _GNU_SOURCE
#include "lunetra_process.h"

#include "lunetra_clock.h"

#include <dirent.h>
#include <errno.h>
#include <limits.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

static int compare_pids(const void *a, const void *b)
{
    uint32_t x = *(const uint32_t *)a, y = *(const uint32_t *)b;
    return x < y ? -1 : x > y;
}

size_t lunetra_process_list(uint32_t *pids, size_t max)
{
    DIR *proc = opendir("/proc");
    size_t count = 0;
    if (!proc)
        return 0;
    struct dirent *entry;
    while (count < max && (entry = readdir(proc)) != NULL) {
        char *end;
        unsigned long id = strtoul(entry->d_name, &end, 10);
        if (*entry->d_name && !*end && id > 0 && id <= UINT32_MAX)
            pids[count++] = (uint32_t)id;
    }
    closedir(proc);
    qsort(pids, count, sizeof *pids, compare_pids);
    return count;
}

int lunetra_process_exe(uint32_t pid, char *out, size_t n)
{
    char link[64];
    if (pid == 0)
        snprintf(link, sizeof link, "/proc/self/exe");
    else
        snprintf(link, sizeof link, "/proc/%u/exe", pid);
    if (n < 2)
        return -1;
    ssize_t length = readlink(link, out, n - 1);
    if (length <= 0 || (size_t)length >= n - 1)
        return -1;
    out[length] = '\0';
    /* A program replaced while it runs is still that program. */
    static const char deleted[] = " (deleted)";
    size_t d = sizeof deleted - 1;
    if ((size_t)length > d && strcmp(out + length - d, deleted) == 0)
        out[length -= (ssize_t)d] = '\0';
    return (int)length;
}

int lunetra_process_running(uint32_t pid)
{
    char path[64], text[512];
    if (pid == 0)
        snprintf(path, sizeof path, "/proc/self/stat");
    else
        snprintf(path, sizeof path, "/proc/%u/stat", pid);
    FILE *file = fopen(path, "re");
    if (!file)
        return 0;
    size_t length = fread(text, 1, sizeof text - 1, file);
    fclose(file);
    text[length] = '\0';
    /* The command name may hold blanks and parentheses: the state follows the last ')'. Zombies
     * count as gone: they run nothing any more. */
    const char *close = strrchr(text, ')');
    return close && close[1] == ' ' && close[2] && close[2] != 'Z' && close[2] != 'X';
}

int lunetra_process_end(uint32_t pid, int force, int timeout_ms)
{
    /* A descriptor for the process, so the wait below is on its end and not on a reused id. */
    int pidfd = (int)syscall(SYS_pidfd_open, (pid_t)pid, 0);
    int signal_number = force ? SIGKILL : SIGTERM;
    /* Through the descriptor when there is one, so that a recycled id is never signalled. */
    if ((pidfd >= 0 ? (int)syscall(SYS_pidfd_send_signal, pidfd, signal_number, NULL, 0)
                    : kill((pid_t)pid, signal_number))
        != 0) {
        int code = errno;
        if (pidfd >= 0)
            close(pidfd);
        errno = code;
        return -1;
    }
    uint64_t deadline = lunetra_boot_ms() + (uint64_t)(timeout_ms > 0 ? timeout_ms : 0);
    int gone = 0;
    for (;;) {
        if (!lunetra_process_running(pid)) {
            gone = 1;
            break;
        }
        uint64_t now = lunetra_boot_ms();
        if (now >= deadline)
            break;
        uint64_t left = deadline - now;
        /* A zombie stays readable: the check above decides, the poll only wakes it. */
        if (pidfd >= 0) {
            struct pollfd p = {pidfd, POLLIN, 0};
            poll(&p, 1, left < 20 ? (int)left : 20);
        } else {
            usleep(10000);
        }
    }
    if (pidfd >= 0)
        close(pidfd);
    return gone;
}

int lunetra_process_run(char *const argv[], int *exit_code)
{
    pid_t child;
    *exit_code = 1;
    int rc = posix_spawn(&child, argv[0], NULL, NULL, argv, environ);
    if (rc != 0) {
        errno = rc;
        return -1;
    }
    int status;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return 0;
}
