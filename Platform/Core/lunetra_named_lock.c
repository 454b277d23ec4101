#define _GNU_SOURCE
#include "lunetra_named_lock.h"

#include "lunetra_paths.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

/* Every local user's programs meet in the locks folder: sticky and writable by all, as the C++
 * side makes it. */
static void ensure_shared_dir(const char *path, mode_t mode)
{
    struct stat st;
    if (mkdir(path, mode) != 0 && errno != EEXIST)
        return;
    if (lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 07777) != mode)
        chmod(path, mode);
}

int lunetra_named_lock_path(const char *name, char *out, size_t n)
{
    char folder[PATH_MAX];
    if (lunetra_folder_path(LUNETRA_LOCKS, folder, sizeof folder) < 0)
        return -1;
    size_t used = (size_t)snprintf(out, n, "%s/", folder);
    if (used >= n)
        return -1;
    for (const unsigned char *p = (const unsigned char *)name; *p; ++p) {
        int plain = (*p >= 'a' && *p <= 'z') || (*p >= 'A' && *p <= 'Z') || (*p >= '0' && *p <= '9') || *p == '-'
            || *p == '_' || (*p == '.' && p != (const unsigned char *)name);
        int w = plain ? snprintf(out + used, n - used, "%c", *p) : snprintf(out + used, n - used, "%%%02x", *p);
        if (w < 0 || (size_t)w >= n - used)
            return -1;
        used += (size_t)w;
    }
    int w = snprintf(out + used, n - used, ".lock");
    return w < 0 || (size_t)w >= n - used ? -1 : (int)(used + (size_t)w);
}

static int open_lock_file(const char *path)
{
    const int common = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = open(path, O_RDWR | common);
        if (fd < 0 && errno == EACCES)
            fd = open(path, O_RDONLY | common);
        if (fd < 0 && errno == ENOENT) {
            fd = open(path, O_RDWR | O_CREAT | O_EXCL | common, 0644);
            if (fd >= 0)
                fchmod(fd, 0644);
            else if (errno == EEXIST)
                continue;
        }
        if (fd < 0)
            return -1;
        struct stat st;
        if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            close(fd);
            errno = EINVAL;
            return -1;
        }
        return fd;
    }
    return -1;
}

int lunetra_named_lock_try(const char *name, int *fd)
{
    char path[PATH_MAX], runtime[PATH_MAX], locks[PATH_MAX];
    *fd = -1;
    if (lunetra_named_lock_path(name, path, sizeof path) < 0
        || lunetra_folder_path(LUNETRA_RUNTIME, runtime, sizeof runtime) < 0
        || lunetra_folder_path(LUNETRA_LOCKS, locks, sizeof locks) < 0) {
        errno = ENAMETOOLONG;
        return -1;
    }
    char *slash = strrchr(runtime, '/');
    if (slash && slash != runtime) {
        *slash = '\0';
        lunetra_make_dirs(runtime, 0755);
        *slash = '/';
    }
    ensure_shared_dir(runtime, 0755);
    ensure_shared_dir(locks, 01777);
    int lock = open_lock_file(path);
    if (lock < 0)
        return errno == EACCES || errno == EPERM ? 0 : -1;
    int rc;
    do {
        rc = flock(lock, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        int code = errno;
        close(lock);
        errno = code;
        return code == EWOULDBLOCK ? 0 : -1;
    }
    /* The holder's record: a later owner that finds it knows the holder died. */
    char record[32];
    int length = snprintf(record, sizeof record, "%ld\n", (long)getpid());
    if (ftruncate(lock, 0) == 0 && pwrite(lock, record, (size_t)length, 0) < 0) {
        /* Opened read-only: the lock holds without a record. */
    }
    *fd = lock;
    return 1;
}

void lunetra_named_lock_release(int fd)
{
    if (fd < 0)
        return;
    if (ftruncate(fd, 0) != 0) {
        /* Opened read-only: nothing was recorded. */
    }
    flock(fd, LOCK_UN);
    close(fd);
}
