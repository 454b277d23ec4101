/* Whole-file reads and replacements of the files the core keeps. */
#ifndef LUNETRA_FILES_H
#define LUNETRA_FILES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What tells one version of a file from the next. */
typedef struct lunetra_file_stamp
{
    uint64_t dev, ino;
    int64_t size;
    int64_t mtime_sec, mtime_nsec, ctime_sec, ctime_nsec;
} lunetra_file_stamp;

int lunetra_file_stamp_equal(const lunetra_file_stamp *a, const lunetra_file_stamp *b);
/* 0 on success; -1 with errno set. */
int lunetra_file_stat(const char *path, lunetra_file_stamp *stamp);

/* Opens a regular file for reading, never through a symbolic link in the last place (ELOOP) and
 * never waiting, whatever is there: anything but a regular file is refused (EINVAL), and so is a
 * file longer than max (EFBIG). The descriptor, or -1 with errno set. stamp may be NULL; else it
 * describes the file opened. */
int lunetra_file_open_regular(const char *path, size_t max, lunetra_file_stamp *stamp);

/* Reads the whole file, opened as lunetra_file_open_regular does, into a new buffer with a
 * terminating zero; free() it. 0 on success; -1 with errno set (EFBIG when longer than max).
 * stamp may be NULL; else it describes the file that was read. */
int lunetra_file_read(const char *path, size_t max, char **text, size_t *length, lunetra_file_stamp *stamp);

/* The one way the system replaces a file it keeps: the new content goes to a temporary file
 * beside the target ("<path>.~lunetra-write-XXXXXX", six random characters at the end), and
 * commit puts it in place by rename only when every write, the data sync and a check of the size
 * on disk succeeded, then syncs the folder so that the rename outlasts a power cut. On any failure
 * before the rename the old file stays as it was and the temporary file is removed; a folder sync
 * that fails leaves the new file in place but fails the commit, as it may not be on disk. Functions
 * return 0 on success, -1 with errno set; after a failed write every later call fails with its
 * errno. */
typedef struct lunetra_file_writer
{
    int fd;
    int error;
    uint64_t written;
    char target[4096];
    char temp[4096];
} lunetra_file_writer;

/* Creates the temporary file with mode less the process's umask. */
int lunetra_file_writer_open(lunetra_file_writer *writer, const char *path, unsigned mode);
int lunetra_file_writer_write(lunetra_file_writer *writer, const void *data, size_t length);
/* One piece of a gathered write. */
typedef struct lunetra_file_piece
{
    const void *data;
    size_t length;
} lunetra_file_piece;
/* The pieces one after the other, as one write of their concatenation would put them. */
int lunetra_file_writer_write_pieces(lunetra_file_writer *writer, const lunetra_file_piece *pieces, size_t count);
/* Exact permission bits, umask not applied. */
int lunetra_file_writer_set_mode(lunetra_file_writer *writer, unsigned mode);
/* Without overwrite an existing target is kept and the commit fails (EEXIST). With
 * LUNETRA_FILE_RELEASE_LATER the old target is replaced as with overwrite, but its blocks are not
 * freed on the caller's time: it is kept under a temporary file's name until a thread of the
 * library removes it. Only for a path whose leftovers are removed at start, where a crash before
 * the removal leaves that copy. The writer is finished either way. */
#define LUNETRA_FILE_RELEASE_LATER 2
int lunetra_file_writer_commit(lunetra_file_writer *writer, int overwrite);
/* Returns once every old file held by a commit so far is removed. */
void lunetra_file_wait_released(void);
/* Drops the temporary file; errno is kept. Harmless on a finished writer. */
void lunetra_file_writer_discard(lunetra_file_writer *writer);

/* Writes every piece to fd in order, as few calls as the system takes, carrying on where a call
 * stopped short (a signal, a pipe or socket taking part of it). 0, or -1 with errno set. */
int lunetra_file_write_pieces(int fd, const lunetra_file_piece *pieces, size_t count);

/* The whole of data through a writer, with exactly the permission bits mode. */
int lunetra_file_replace(const char *path, const void *data, size_t length, unsigned mode);

/* Exclusive flock of path (created 0600 when missing), waited for at most timeout_ms; the
 * descriptor, or -1 (errno EWOULDBLOCK when the wait ran out). */
int lunetra_file_lock(const char *path, int timeout_ms);

/* Opens (creating when missing) a lock file of this user's alone: a regular file of ours, not
 * reachable under another name, that nobody else can open. Anything else in its place (someone
 * else's file, or one others once could open and may still hold open) is removed and made anew
 * where the folder lets us; but a lock of root's or of the folder's owner that a live process
 * holds is theirs to hold, and stays. The descriptor, or -1 (EACCES when the folder does not let
 * us, EWOULDBLOCK when such a holder keeps it). */
int lunetra_file_open_private(const char *path);

/* What the name of a file beside base (both bare names) is to the writer: none of its own, a
 * temporary file of a write that did not end, or an old file held for a later release
 * ("<base>.~lunetra-held-XXXXXX"). Only the writer's marked names count; "<base>.backup" and
 * other names of the same length are somebody's files. */
typedef enum lunetra_file_leftover
{
    LUNETRA_FILE_NOT_LEFTOVER = 0,
    LUNETRA_FILE_UNFINISHED_WRITE = 1,
    LUNETRA_FILE_HELD_OLD_FILE = 2
} lunetra_file_leftover;
lunetra_file_leftover lunetra_file_leftover_kind(const char *base, const char *name);

/* Removes the files of path's writers that a killed writer left behind (ours only, and only the
 * writer's own names). Call it holding the lock that every writer of path takes. The number
 * removed. */
int lunetra_file_remove_leftovers(const char *path);

/* For tests: the writer's data and folder syncs go through these (NULL: the system's), so that a
 * test sees what is synced and when, and can make a sync fail. */
typedef struct lunetra_file_sync_calls
{
    int (*fdatasync)(int fd);
    int (*fsync)(int fd);
} lunetra_file_sync_calls;
void lunetra_file_set_sync_calls(const lunetra_file_sync_calls *calls);
void lunetra_file_unlock(int fd);

#ifdef __cplusplus
}
#endif

#endif
