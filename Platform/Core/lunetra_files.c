#define _GNU_SOURCE
#include "lunetra_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

static void fill(const struct stat *st, lunetra_file_stamp *stamp)
{
    stamp->dev = (uint64_t)st->st_dev;
    stamp->ino = (uint64_t)st->st_ino;
    stamp->size = (int64_t)st->st_size;
    stamp->mtime_sec = (int64_t)st->st_mtim.tv_sec;
    stamp->mtime_nsec = (int64_t)st->st_mtim.tv_nsec;
    stamp->ctime_sec = (int64_t)st->st_ctim.tv_sec;
    stamp->ctime_nsec = (int64_t)st->st_ctim.tv_nsec;
}

int lunetra_file_stamp_equal(const lunetra_file_stamp *a, const lunetra_file_stamp *b)
{
    return a->dev == b->dev && a->ino == b->ino && a->size == b->size && a->mtime_sec == b->mtime_sec
        && a->mtime_nsec == b->mtime_nsec && a->ctime_sec == b->ctime_sec && a->ctime_nsec == b->ctime_nsec;
}

int lunetra_file_stat(const char *path, lunetra_file_stamp *stamp)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return -1;
    fill(&st, stamp);
    return 0;
}

int lunetra_file_open_regular(const char *path, size_t max, lunetra_file_stamp *stamp)
{
    int fd;
    /* Non-blocking: opening a named pipe would otherwise wait for a writer, and a device could
     * become the controlling terminal. A regular file reads the same either way. */
    do {
        fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        int code = errno;
        close(fd);
        errno = code;
        return -1;
    }
    if (!S_ISREG(st.st_mode) || (uint64_t)st.st_size > (uint64_t)max) {
        close(fd);
        errno = S_ISREG(st.st_mode) ? EFBIG : EINVAL;
        return -1;
    }
    if (stamp)
        fill(&st, stamp);
    return fd;
}

int lunetra_file_read(const char *path, size_t max, char **text, size_t *length, lunetra_file_stamp *stamp)
{
    *text = NULL;
    *length = 0;
    lunetra_file_stamp opened;
    const int fd = lunetra_file_open_regular(path, max, &opened);
    if (fd < 0)
        return -1;
    size_t cap = opened.size > 0 && (size_t)opened.size < max ? (size_t)opened.size + 1 : 4096;
    char *buf = malloc(cap + 1);
    size_t used = 0;
    for (;;) {
        if (!buf) {
            close(fd);
            errno = ENOMEM;
            return -1;
        }
        if (used == cap) {
            if (cap > max) {
                free(buf);
                close(fd);
                errno = EFBIG;
                return -1;
            }
            cap *= 2;
            char *bigger = realloc(buf, cap + 1);
            if (!bigger)
                free(buf);
            buf = bigger;
            continue;
        }
        ssize_t got = read(fd, buf + used, cap - used);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            int code = errno;
            free(buf);
            close(fd);
            errno = code;
            return -1;
        }
        if (got == 0)
            break;
        used += (size_t)got;
    }
    close(fd);
    if (used > max) {
        free(buf);
        errno = EFBIG;
        return -1;
    }
    buf[used] = '\0';
    *text = buf;
    *length = used;
    if (stamp)
        *stamp = opened;
    return 0;
}

int lunetra_file_write_pieces(int fd, const lunetra_file_piece *pieces, size_t count)
{
    struct iovec vec[1024]; /* IOV_MAX on Linux */
    const int batch = (int)(sizeof vec / sizeof vec[0]);
    size_t next = 0;   /* the first piece not yet written whole */
    size_t offset = 0; /* how much of it is */
    while (next < count) {
        int used = 0;
        for (size_t i = next; i < count && used < batch; ++i) {
            size_t skip = i == next ? offset : 0;
            if (pieces[i].length == skip)
                continue;
            vec[used].iov_base = (char *)pieces[i].data + skip;
            vec[used].iov_len = pieces[i].length - skip;
            ++used;
        }
        if (used == 0)
            return 0;
        ssize_t n = writev(fd, vec, used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return -1;
        /* Step over what went out, whole pieces first. */
        size_t done = (size_t)n;
        while (next < count && done >= pieces[next].length - offset) {
            done -= pieces[next].length - offset;
            offset = 0;
            ++next;
        }
        offset += done;
    }
    return 0;
}

static void random_suffix(char *out)
{
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != (ssize_t)sizeof bytes) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long seed = (unsigned long)now.tv_nsec ^ ((unsigned long)getpid() << 16);
        for (size_t i = 0; i < sizeof bytes; ++i) {
            seed = seed * 1103515245UL + 12345UL;
            bytes[i] = (unsigned char)(seed >> 16);
        }
    }
    for (size_t i = 0; i < sizeof bytes; ++i)
        out[i] = chars[bytes[i] % (sizeof chars - 1)];
    out[sizeof bytes] = '\0';
}

/* The writer's own names beside a file: the name, a mark no one gives a file of theirs, and the
 * random part. Anything else beside it is somebody's file and stays. */
#define MARK_WRITE ".~lunetra-write-"
#define MARK_HELD ".~lunetra-held-"
#define RANDOM_LENGTH 6

static int own_name(char *out, size_t size, const char *target, const char *mark)
{
    char suffix[RANDOM_LENGTH + 1];
    random_suffix(suffix);
    return snprintf(out, size, "%s%s%s", target, mark, suffix) < (int)size ? 0 : -1;
}

static int random_part(const char *text)
{
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    if (strlen(text) != RANDOM_LENGTH)
        return 0;
    for (const char *c = text; *c; ++c)
        if (!memchr(chars, *c, sizeof chars - 1))
            return 0;
    return 1;
}

lunetra_file_leftover lunetra_file_leftover_kind(const char *base, const char *name)
{
    size_t base_len = strlen(base);
    if (strncmp(name, base, base_len) != 0)
        return LUNETRA_FILE_NOT_LEFTOVER;
    const char *rest = name + base_len;
    if (strncmp(rest, MARK_WRITE, sizeof MARK_WRITE - 1) == 0 && random_part(rest + sizeof MARK_WRITE - 1))
        return LUNETRA_FILE_UNFINISHED_WRITE;
    if (strncmp(rest, MARK_HELD, sizeof MARK_HELD - 1) == 0 && random_part(rest + sizeof MARK_HELD - 1))
        return LUNETRA_FILE_HELD_OLD_FILE;
    return LUNETRA_FILE_NOT_LEFTOVER;
}

static const lunetra_file_sync_calls *_Atomic g_sync_calls;

void lunetra_file_set_sync_calls(const lunetra_file_sync_calls *calls) { atomic_store(&g_sync_calls, calls); }

static int sync_data(int fd)
{
    const lunetra_file_sync_calls *calls = atomic_load(&g_sync_calls);
    return calls ? calls->fdatasync(fd) : fdatasync(fd);
}

static int sync_all(int fd)
{
    const lunetra_file_sync_calls *calls = atomic_load(&g_sync_calls);
    return calls ? calls->fsync(fd) : fsync(fd);
}

int lunetra_file_writer_open(lunetra_file_writer *writer, const char *path, unsigned mode)
{
    writer->fd = -1;
    writer->error = 0;
    writer->written = 0;
    writer->temp[0] = '\0';
    if (snprintf(writer->target, sizeof writer->target, "%s", path) >= (int)sizeof writer->target
        || strlen(path) + sizeof MARK_WRITE + RANDOM_LENGTH > sizeof writer->temp) {
        errno = ENAMETOOLONG;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        own_name(writer->temp, sizeof writer->temp, path, MARK_WRITE);
        int fd = open(writer->temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, (mode_t)mode);
        if (fd >= 0) {
            writer->fd = fd;
            return 0;
        }
        if (errno != EEXIST && errno != EINTR)
            break;
    }
    writer->temp[0] = '\0';
    return -1;
}

int lunetra_file_writer_write_pieces(lunetra_file_writer *writer, const lunetra_file_piece *pieces, size_t count)
{
    if (writer->fd < 0) {
        errno = EBADF;
        return -1;
    }
    if (writer->error) {
        errno = writer->error;
        return -1;
    }
    if (lunetra_file_write_pieces(writer->fd, pieces, count) != 0) {
        writer->error = errno;
        return -1;
    }
    for (size_t i = 0; i < count; ++i)
        writer->written += pieces[i].length;
    return 0;
}

int lunetra_file_writer_write(lunetra_file_writer *writer, const void *data, size_t length)
{
    lunetra_file_piece piece = {data, length};
    return lunetra_file_writer_write_pieces(writer, &piece, 1);
}

int lunetra_file_writer_set_mode(lunetra_file_writer *writer, unsigned mode)
{
    if (writer->fd < 0) {
        errno = EBADF;
        return -1;
    }
    if (fchmod(writer->fd, (mode_t)mode) != 0) {
        writer->error = errno;
        return -1;
    }
    return 0;
}

/* Old files held for removal, and the one thread that removes them, started at the first. */
typedef struct held_file
{
    struct held_file *next;
    char name[];
} held_file;

static pthread_mutex_t g_held_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_held_queued = PTHREAD_COND_INITIALIZER;
static pthread_cond_t g_held_gone = PTHREAD_COND_INITIALIZER;
static held_file *g_held_first, *g_held_last;
static int g_held_removing, g_held_thread;

static void *remove_held(void *unused)
{
    (void)unused;
    pthread_mutex_lock(&g_held_lock);
    for (;;) {
        while (!g_held_first)
            pthread_cond_wait(&g_held_queued, &g_held_lock);
        held_file *file = g_held_first;
        g_held_first = file->next;
        if (!g_held_first)
            g_held_last = NULL;
        g_held_removing = 1;
        pthread_mutex_unlock(&g_held_lock);
        unlink(file->name);
        free(file);
        pthread_mutex_lock(&g_held_lock);
        g_held_removing = 0;
        if (!g_held_first)
            pthread_cond_broadcast(&g_held_gone);
    }
    return NULL;
}

/* 0 when the thread has it; else the caller removes it. */
static int queue_held(const char *name)
{
    size_t length = strlen(name) + 1;
    held_file *file = malloc(sizeof *file + length);
    if (!file)
        return -1;
    memcpy(file->name, name, length);
    file->next = NULL;
    pthread_mutex_lock(&g_held_lock);
    if (!g_held_thread) {
        /* Signals stay with the threads that handle them. */
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        pthread_attr_t attr;
        pthread_t thread;
        if (pthread_attr_init(&attr) == 0) {
            pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
            g_held_thread = pthread_create(&thread, &attr, remove_held, NULL) == 0;
            pthread_attr_destroy(&attr);
        }
        pthread_sigmask(SIG_SETMASK, &old, NULL);
    }
    if (!g_held_thread) {
        pthread_mutex_unlock(&g_held_lock);
        free(file);
        return -1;
    }
    if (g_held_last)
        g_held_last->next = file;
    else
        g_held_first = file;
    g_held_last = file;
    pthread_cond_signal(&g_held_queued);
    pthread_mutex_unlock(&g_held_lock);
    return 0;
}

void lunetra_file_wait_released(void)
{
    pthread_mutex_lock(&g_held_lock);
    while (g_held_first || g_held_removing)
        pthread_cond_wait(&g_held_gone, &g_held_lock);
    pthread_mutex_unlock(&g_held_lock);
}

/* A second name for the old file, one of the writer's own, so that a crash leaves nothing the
 * removal of leftovers misses. 0 with held empty when there is no old file to hold. */
static int hold_old(const char *target, char *held, size_t size)
{
    held[0] = '\0';
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (own_name(held, size, target, MARK_HELD) != 0) {
            errno = ENAMETOOLONG;
            break;
        }
        if (link(target, held) == 0)
            return 0;
        if (errno != EEXIST && errno != EINTR)
            break;
    }
    int code = errno;
    held[0] = '\0';
    errno = code;
    return code == ENOENT ? 0 : -1;
}

static int publish(const char *temp, const char *target, int overwrite)
{
    if (overwrite == LUNETRA_FILE_RELEASE_LATER) {
        char held[4096];
        /* Where the old file cannot be held it goes at once, as it would without holding. */
        if (hold_old(target, held, sizeof held) != 0 || !held[0])
            return rename(temp, target);
        if (rename(temp, target) != 0) {
            int code = errno;
            unlink(held);
            errno = code;
            return -1;
        }
        if (queue_held(held) != 0)
            unlink(held);
        return 0;
    }
    if (overwrite)
        return rename(temp, target);
    if (renameat2(AT_FDCWD, temp, AT_FDCWD, target, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    /* File systems without no-replace renames: a hard link fails just as atomically on an existing name. */
    if (link(temp, target) != 0)
        return -1;
    unlink(temp);
    return 0;
}

/* The rename is in the folder, not in the file: until the folder is on disk a power cut can bring
 * back the old file, or none at all. A folder that cannot be opened or synced here (no right to
 * read it, a file system without folder syncs) is as durable as before; only a sync that failed
 * to write is a failure. */
static int sync_folder(const char *target)
{
    char dir[4096];
    snprintf(dir, sizeof dir, "%s", target);
    char *slash = strrchr(dir, '/');
    if (!slash)
        snprintf(dir, sizeof dir, ".");
    else if (slash == dir)
        dir[1] = '\0';
    else
        *slash = '\0';
    int fd;
    do {
        fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return 0;
    int rc = sync_all(fd);
    int code = errno;
    close(fd);
    if (rc == 0 || code == EINVAL || code == EROFS || code == ENOTSUP)
        return 0;
    errno = code;
    return -1;
}

int lunetra_file_writer_commit(lunetra_file_writer *writer, int overwrite)
{
    if (writer->fd < 0) {
        errno = EBADF;
        return -1;
    }
    int code = writer->error;
    struct stat st;
    /* A short file must never replace a whole one: what the disk holds is checked, not what the
     * writes returned. */
    if (!code && sync_data(writer->fd) != 0)
        code = errno;
    if (!code && fstat(writer->fd, &st) != 0)
        code = errno;
    if (!code && (uint64_t)st.st_size != writer->written)
        code = EIO;
    if (close(writer->fd) != 0 && !code)
        code = errno;
    writer->fd = -1;
    if (!code && publish(writer->temp, writer->target, overwrite) != 0)
        code = errno;
    if (!code) {
        /* In place whatever the folder sync says: the temporary name is gone. */
        writer->temp[0] = '\0';
        if (sync_folder(writer->target) != 0) {
            writer->error = errno;
            return -1;
        }
        return 0;
    }
    writer->error = code;
    lunetra_file_writer_discard(writer);
    errno = code;
    return -1;
}

void lunetra_file_writer_discard(lunetra_file_writer *writer)
{
    int code = errno;
    if (writer->fd >= 0)
        close(writer->fd);
    writer->fd = -1;
    if (writer->temp[0])
        unlink(writer->temp);
    writer->temp[0] = '\0';
    errno = code;
}

int lunetra_file_replace(const char *path, const void *data, size_t length, unsigned mode)
{
    lunetra_file_writer writer;
    if (lunetra_file_writer_open(&writer, path, 0600) != 0)
        return -1;
    if (lunetra_file_writer_set_mode(&writer, mode) != 0 || lunetra_file_writer_write(&writer, data, length) != 0) {
        lunetra_file_writer_discard(&writer);
        return -1;
    }
    return lunetra_file_writer_commit(&writer, 1);
}

int lunetra_file_lock(const char *path, int timeout_ms)
{
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return -1;
    struct timespec start, now;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long long waited = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (waited >= timeout_ms) {
            errno = EWOULDBLOCK;
            break;
        }
        struct timespec pause = {0, 5 * 1000000L};
        nanosleep(&pause, NULL);
    }
    int code = errno;
    close(fd);
    errno = code;
    return -1;
}

/* Another account's lock file that a live process holds, where that account may keep one: root's,
 * or the folder owner's, who may remove and replace anything in the folder anyway. Held by anyone
 * else, it is somebody keeping the folder's services out, and goes. */
static int held_by_its_rightful_owner(int fd, const struct stat *st, const char *path)
{
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
        flock(fd, LOCK_UN);
        return 0;
    }
    if (errno != EWOULDBLOCK)
        return 0;
    if (st->st_uid == 0)
        return 1;
    char dir[PATH_MAX];
    if (snprintf(dir, sizeof dir, "%s", path) >= (int)sizeof dir)
        return 0;
    char *slash = strrchr(dir, '/');
    if (slash == dir)
        slash[1] = '\0';
    else if (slash)
        *slash = '\0';
    struct stat folder;
    return stat(slash ? dir : ".", &folder) == 0 && folder.st_uid == st->st_uid;
}

int lunetra_file_open_private(const char *path)
{
    const int flags = O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    for (int attempt = 0; attempt < 3; ++attempt) {
        int fd = open(path, flags, 0600);
        if (fd >= 0) {
            struct stat st;
            const int known = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
            if (known && st.st_uid == geteuid() && st.st_nlink == 1 && (st.st_mode & 077) == 0)
                return fd;
            if (known && st.st_uid != geteuid() && held_by_its_rightful_owner(fd, &st, path)) {
                close(fd);
                errno = EWOULDBLOCK;
                return -1;
            }
            close(fd);
        } else if (errno != EACCES && errno != EPERM && errno != ELOOP && errno != ENXIO) {
            return -1;
        }
        if (unlink(path) != 0 && errno != ENOENT) {
            errno = EACCES;
            return -1;
        }
    }
    errno = EACCES;
    return -1;
}

int lunetra_file_remove_leftovers(const char *path)
{
    char dir[PATH_MAX];
    if (snprintf(dir, sizeof dir, "%s", path) >= (int)sizeof dir)
        return 0;
    char *slash = strrchr(dir, '/');
    if (!slash)
        return 0;
    *slash = '\0';
    const char *base = slash + 1;
    DIR *folder = opendir(dir);
    if (!folder)
        return 0;
    int removed = 0;
    struct dirent *entry;
    while ((entry = readdir(folder)) != NULL) {
        const char *name = entry->d_name;
        if (lunetra_file_leftover_kind(base, name) == LUNETRA_FILE_NOT_LEFTOVER)
            continue;
        struct stat st;
        if (fstatat(dirfd(folder), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()
            && unlinkat(dirfd(folder), name, 0) == 0)
            ++removed;
    }
    closedir(folder);
    return removed;
}

void lunetra_file_unlock(int fd)
{
    if (fd < 0)
        return;
    flock(fd, LOCK_UN);
    close(fd);
}
