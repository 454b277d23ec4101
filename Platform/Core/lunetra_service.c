/*
 * Reads installed services' records and status files, and starts a service's program. A record
 * passes from the machine hive through lunetra_service_record_decode into buffers of its own,
 * which lunetra_service_record_free releases. A status travels between a struct and key=value
 * lines; its pid and start time are then compared with /proc to tell whether that process still
 * runs. For a start, the environment array is built first, because lunetra_service_exec replaces
 * the process and does not return.
 */
#define _GNU_SOURCE
#include "lunetra_service.h"
#include "lunetra_files.h"
#include "lunetra_paths.h"
#include "lunetra_registry.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

extern char **environ;

int lunetra_service_name_is_valid(const char *name)
{
    /* Counted in UTF-16 units, not bytes: continuation bytes (10xxxxxx) add nothing, so the two
       bytes C3 A9 count as one, and 40 four-byte characters already reach the limit of 80. */
    size_t characters = 0;
    if (!name || !*name || strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
        return 0;
    for (const unsigned char *p = (const unsigned char *)name; *p; ++p) {
        if (*p == '/' || *p == '\\' || *p < 0x20 || *p == 0x7F)
            return 0;
        /* Characters beyond the BMP count twice, as UTF-16 units. */
        if ((*p & 0xC0) != 0x80)
            characters += *p >= 0xF0 ? 2 : 1;
    }
    return characters <= 80;
}

int lunetra_service_record_key(const char *name, char *out, size_t n)
{
    /* snprintf returns the length it wanted to write, so w >= n means the key was cut short and
       must not be looked up. */
    int w = snprintf(out, n, "SYSTEM\\CurrentControlSet\\Services\\%s", name);
    return (w < 0 || (size_t)w >= n) ? -1 : 0;
}

static uint32_t le32(const unsigned char *p)
{
    /* Each byte is widened before its shift, so the top byte cannot run into a sign bit, and
       reading bytewise needs no alignment: 10 00 00 00 gives 16. */
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint32_t dword(const lunetra_hive_key *key, const char *name)
{
    const lunetra_hive_value *v = lunetra_hive_find_value(key, name);
    /* A missing value, another type or a wrong size all read as 0, so callers cannot tell them
       from a stored 0. */
    return v && v->type == LUNETRA_REG_DWORD && v->size == 4 ? le32(v->data) : 0;
}

/* A string value as UTF-8 in a new buffer ("" when missing); NULL when memory runs out. */
static char *text(const lunetra_hive_key *key, const char *name)
{
    const lunetra_hive_value *v = lunetra_hive_find_value(key, name);
    if (!v || v->type != LUNETRA_REG_SZ)
        return strdup("");
    /* Each UTF-16 unit gives at most three bytes. */
    size_t n = v->size / 2 * 3 + 1;
    char *out = malloc(n);
    /* Text that cannot be decoded becomes "", the same as a missing value, which leaves NULL to
       mean lack of memory alone. */
    if (out && lunetra_hive_decode_string(v->data, v->size, out, n) < 0)
        out[0] = '\0';
    return out;
}

void lunetra_service_record_free(lunetra_service_record *record)
{
    if (!record)
        return;
    /* Works on a half-built record too: argc counts just the arguments already stored, and argv
       may still be NULL. */
    for (size_t i = 0; record->argv && i < record->argc; ++i)
        free(record->argv[i]);
    free(record->argv);
    free(record->object_name);
    free(record->display_name);
    free(record->description);
    free(record->actions);
    /* Zeroing drops the freed pointers, so freeing the same record again does nothing. */
    memset(record, 0, sizeof *record);
}

int lunetra_service_record_decode(const lunetra_hive_key *key, lunetra_service_record *record)
{
    memset(record, 0, sizeof *record);
    char *program = text(key, "ImagePath");
    if (!program)
        return -1;
    /* Without a program the key is no service record; nothing else has been allocated yet. */
    if (!program[0]) {
        free(program);
        return 0;
    }
    /* Arguments: lengths and UTF-8 bytes, so that an empty argument stays an argument. */
    const lunetra_hive_value *args = lunetra_hive_find_value(key, "Arguments");
    /* First pass, for the size of argv: it starts at 1 for the program. The bytes 02 00 00 00 'a'
       'b' 00 00 00 00 hold "ab" and "", which makes count 3. */
    size_t count = 1;
    for (size_t at = 0; args && at + 4 <= args->size;) {
        uint32_t length = le32(args->data + at);
        at += 4;
        /* Compared with the bytes left rather than by adding to at, so a huge length cannot wrap
           around. A cut-off last argument ends the list and those before it are kept. */
        if (length > args->size - at)
            break;
        at += length;
        ++count;
    }
    /* One slot more than count, left NULL by calloc, ends the array as execve requires. */
    record->argv = calloc(count + 1, sizeof *record->argv);
    record->object_name = text(key, "ObjectName");
    record->display_name = text(key, "DisplayName");
    record->description = text(key, "Description");
    /* The program is not in argv yet, so it has to be freed apart from the record here. */
    if (!record->argv || !record->object_name || !record->display_name || !record->description) {
        free(program);
        lunetra_service_record_free(record);
        return -1;
    }
    /* From here on the record owns the program, and freeing the record is enough on failure. */
    record->argv[record->argc++] = program;
    /* Second pass, with the same bounds as the first; if the two differed, argc could outgrow the
       array. */
    for (size_t at = 0; args && at + 4 <= args->size;) {
        uint32_t length = le32(args->data + at);
        at += 4;
        if (length > args->size - at)
            break;
        /* The stored bytes have no terminator; strndup adds it, and would end the argument early
           at a zero byte. */
        char *argument = strndup((const char *)args->data + at, length);
        if (!argument) {
            lunetra_service_record_free(record);
            return -1;
        }
        record->argv[record->argc++] = argument;
        at += length;
    }
    record->service_type = dword(key, "Type");
    record->start_type = dword(key, "Start");
    record->error_control = dword(key, "ErrorControl");
    record->reset_period_seconds = dword(key, "ResetPeriod");
    const lunetra_hive_value *actions = lunetra_hive_find_value(key, "FailureActions");
    /* Each action takes 8 bytes, the type and then the delay, and an incomplete one at the end is
       dropped: 20 bytes give 2 actions. */
    size_t action_count = actions ? actions->size / 8 : 0;
    if (action_count) {
        record->actions = calloc(action_count, sizeof *record->actions);
        if (!record->actions) {
            lunetra_service_record_free(record);
            return -1;
        }
        for (size_t i = 0; i < action_count; ++i) {
            record->actions[i].type = le32(actions->data + 8 * i);
            record->actions[i].delay_ms = le32(actions->data + 8 * i + 4);
        }
        record->action_count = action_count;
    }
    return 1;
}

int lunetra_service_record_read(const char *name, lunetra_service_record *record)
{
    char path[PATH_MAX], key[1024];
    /* Zeroed before the first return, so the caller may free the record whatever the result. */
    memset(record, 0, sizeof *record);
    if (lunetra_service_record_key(name, key, sizeof key) != 0
        || lunetra_registry_hive_path(LUNETRA_HIVE_MACHINE, path, sizeof path) != 0)
        return 0;
    lunetra_hive hive;
    int rc = lunetra_registry_load(path, &hive, NULL);
    if (rc == 1) {
        /* Decoding copies all it keeps, so the record outlives the hive freed below. */
        const lunetra_hive_key *k = lunetra_hive_find_key(&hive, key);
        rc = k ? lunetra_service_record_decode(k, record) : 0;
    }
    lunetra_hive_free(&hive);
    return rc;
}

int lunetra_service_file(const char *name, const char *suffix, char *out, size_t n)
{
    char runtime[PATH_MAX], lower[256];
    size_t len = strlen(name);
    /* A name of 80 three-byte characters takes 240 bytes and still fits in lower with its
       terminator. */
    if (len >= sizeof lower || lunetra_folder_path(LUNETRA_RUNTIME, runtime, sizeof runtime) < 0)
        return -1;
    /* Only A to Z are folded, byte by byte, so UTF-8 sequences pass unchanged and names that
       differ in ASCII case share one file. Running to i == len copies the terminator. */
    for (size_t i = 0; i <= len; ++i)
        lower[i] = name[i] >= 'A' && name[i] <= 'Z' ? (char)(name[i] - 'A' + 'a') : name[i];
    int w = snprintf(out, n, "%s/services/%s%s", runtime, lower, suffix);
    return (w < 0 || (size_t)w >= n) ? -1 : w;
}

int lunetra_service_status_parse(const char *text_, size_t length, lunetra_service_status *status)
{
    /* Filled in a local copy, so the caller's status stays untouched when no pid is found. */
    lunetra_service_status s = {0};
    s.service_type = 0x10;
    s.state = 1;
    int have_pid = 0;
    const char *p = text_, *end = text_ + length;
    while (p < end) {
        const char *le = memchr(p, '\n', (size_t)(end - p));
        if (!le)
            le = end;
        const char *eq = memchr(p, '=', (size_t)(le - p));
        /* Needs a key and 1 to 20 characters of value; 20 digits are enough for the largest 64-bit
           number, and num has room for them and the terminator. */
        if (eq && eq > p && le - eq - 1 > 0 && le - eq - 1 <= 20) {
            char num[24];
            size_t nl = (size_t)(le - eq - 1);
            memcpy(num, eq + 1, nl);
            num[nl] = '\0';
            /* strtoull alone would accept signs, spaces and trailing text; with this check such a
               line is skipped. */
            int digits = 1;
            for (size_t i = 0; i < nl; ++i)
                digits &= num[i] >= '0' && num[i] <= '9';
            errno = 0;
            unsigned long long v = digits ? strtoull(num, NULL, 10) : 0;
            /* A 20-digit number may still exceed 64 bits; strtoull then sets errno and the line is
               ignored. */
            if (digits && errno == 0) {
                size_t kl = (size_t)(eq - p);
#define KEY(k) (kl == sizeof(k) - 1 && memcmp(p, k, kl) == 0)
                if (KEY("pid") && v <= INT32_MAX) {
                    s.pid = (int64_t)v;
                    /* pid=0 counts as no pid. When a key is repeated the last usable line wins,
                       here too. */
                    have_pid = v > 0;
                } else if (KEY("start")) {
                    s.start_time = v;
                } else if (v <= UINT32_MAX) {
                    if (KEY("type"))
                        s.service_type = (uint32_t)v;
                    else if (KEY("state"))
                        s.state = (uint32_t)v;
                    else if (KEY("accepted"))
                        s.accepted = (uint32_t)v;
                    else if (KEY("exit"))
                        s.exit_code = (uint32_t)v;
                    else if (KEY("specific"))
                        s.specific_exit_code = (uint32_t)v;
                }
#undef KEY
            }
        }
        p = le + 1;
    }
    if (!have_pid)
        return 0;
    *status = s;
    return 1;
}

int lunetra_service_status_format(const lunetra_service_status *s, char *out, size_t n)
{
    /* The keys must stay the same as those lunetra_service_status_parse compares, since it skips a
       key it does not know. */
    int w = snprintf(out, n, "pid=%lld\nstart=%llu\ntype=%u\nstate=%u\naccepted=%u\nexit=%u\nspecific=%u\n",
        (long long)s->pid, (unsigned long long)s->start_time, s->service_type, s->state, s->accepted, s->exit_code,
        s->specific_exit_code);
    return (w < 0 || (size_t)w >= n) ? -1 : w;
}

int lunetra_service_status_read(const char *name, lunetra_service_status *status)
{
    char path[PATH_MAX], *content;
    size_t length;
    if (lunetra_service_file(name, ".status", path, sizeof path) < 0
        || lunetra_file_read(path, 4096, &content, &length, NULL) != 0)
        return 0;
    int ok = lunetra_service_status_parse(content, length, status);
    free(content);
    return ok;
}

uint64_t lunetra_process_start_time(pid_t pid)
{
    char path[64], *content;
    size_t length;
    if (pid <= 0)
        return 0;
    snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
    if (lunetra_file_read(path, 1 << 16, &content, &length, NULL) != 0)
        return 0;
    /* The command name may hold spaces and parentheses; the fields follow the last ')'. */
    char *close = memrchr(content, ')', length);
    uint64_t start = 0;
    if (close && close + 2 < content + length) {
        char *field = close + 2;
        /* close + 2 steps over ") ", so for "42 (a b) S 1" field points at the S. */
        char state = *field;
        /* Field 3 (state) is the first after the name; the start time is field 22. */
        for (int i = 0; i < 19 && field; ++i) {
            field = strchr(field, ' ');
            if (field)
                ++field;
        }
        if (field && state != 'Z' && state != 'X')
            start = strtoull(field, NULL, 10);
    }
    free(content);
    return start;
}

int lunetra_service_is_alive(const lunetra_service_status *status)
{
    if (status->pid <= 0)
        return 0;
    uint64_t start = lunetra_process_start_time((pid_t)status->pid);
    /* A start time of 0 in the status means none was recorded, and then the pid alone decides. */
    return start != 0 && (status->start_time == 0 || start == status->start_time);
}

static int has_prefix(const char *entry, const char *variable)
{
    size_t n = strlen(variable);
    /* The '=' keeps a longer variable name that merely begins with this one from matching. */
    return strncmp(entry, variable, n) == 0 && entry[n] == '=';
}

char **lunetra_service_environment(const char *name, int with_notify_fd)
{
    size_t count = 0;
    for (char **e = environ; e && *e; ++e)
        ++count;
    /* Three slots beyond the copied entries: two for the marks and one for the closing NULL. As
       calloc zeroes them, the array is terminated at every moment and can be freed half filled. */
    char **out = calloc(count + 3, sizeof *out);
    if (!out)
        return NULL;
    size_t used = 0;
    for (char **e = environ; e && *e; ++e) {
        /* Marks this process was itself started with are left out, so they neither reach the child
           nor appear twice. */
        if (has_prefix(*e, LUNETRA_SERVICE_NAME_VARIABLE) || has_prefix(*e, LUNETRA_SERVICE_NOTIFY_FD_VARIABLE))
            continue;
        if (!(out[used++] = strdup(*e)))
            goto failed;
    }
    if (name && *name) {
        /* The 2 covers the '=' and the terminator. */
        size_t n = strlen(LUNETRA_SERVICE_NAME_VARIABLE) + strlen(name) + 2;
        if (!(out[used] = malloc(n)))
            goto failed;
        snprintf(out[used++], n, "%s=%s", LUNETRA_SERVICE_NAME_VARIABLE, name);
    }
    if (with_notify_fd && !(out[used++] = strdup(LUNETRA_SERVICE_NOTIFY_FD_VARIABLE "=3")))
        goto failed;
    return out;
failed:
    lunetra_service_environment_free(out);
    return NULL;
}

void lunetra_service_environment_free(char **environment)
{
    for (char **e = environment; e && *e; ++e)
        free(*e);
    free(environment);
}

void lunetra_service_exec(int notify_fd, char *const *argv, char *const *envp)
{
    /* dup2 from 3 to 3 would do nothing and leave close-on-exec set, so the flag is cleared by
       hand; a real dup2 yields a descriptor without it. */
    if (notify_fd == 3)
        fcntl(3, F_SETFD, 0);
    else if (notify_fd >= 0)
        dup2(notify_fd, 3);
    /* Runs after the move to 3, which it spares; the old notify descriptor is closed with the
       rest. */
    syscall(SYS_close_range, notify_fd >= 0 ? 4u : 3u, ~0u, 0u);
    sigset_t none;
    /* A blocked mask and ignored signals survive execve, so both are undone here or the program
       would start with them. */
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, NULL);
    signal(SIGPIPE, SIG_DFL);
    execve(argv[0], argv, envp);
    if (notify_fd >= 0) {
        uint32_t failure[2] = {LUNETRA_SERVICE_EXEC_FAILED, (uint32_t)errno};
        ssize_t ignored = write(3, failure, sizeof failure);
        (void)ignored;
    }
    /* _exit skips exit handlers and stdio buffers, which the forked child shares as copies with
       its parent. */
    _exit(127);
}
