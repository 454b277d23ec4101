/* What the service manager's host process needs without any of the C++ side: an installed
 * service's record (a key of the machine hive), its status file, and starting its program. */
#ifndef LUNETRA_SERVICE_H
#define LUNETRA_SERVICE_H

#include "lunetra_hive.h"

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The environment by which the manager marks the process it starts. */
#define LUNETRA_SERVICE_NAME_VARIABLE "LUNETRA_SERVICE_NAME"
#define LUNETRA_SERVICE_NOTIFY_FD_VARIABLE "LUNETRA_SERVICE_NOTIFY_FD"
/* Written to the notify descriptor, with errno, when the program cannot be run. */
#define LUNETRA_SERVICE_EXEC_FAILED 0xFFFFFFFFu

typedef struct lunetra_service_action
{
    uint32_t type; /* 0 none, 1 restart */
    uint32_t delay_ms;
} lunetra_service_action;

typedef struct lunetra_service_record
{
    char *object_name, *display_name, *description; /* UTF-8, never NULL once decoded */
    char **argv;                                    /* the program, then its arguments; NULL-terminated */
    size_t argc;
    uint32_t service_type, start_type, error_control, reset_period_seconds;
    lunetra_service_action *actions;
    size_t action_count;
} lunetra_service_record;

/* A name a service may have: 1 to 80 characters (UTF-8), not "." or "..", without '/', '\\' or
 * control characters. */
int lunetra_service_name_is_valid(const char *name);

/* The key of a service's record in the machine hive, into out; -1 when it does not fit. */
int lunetra_service_record_key(const char *name, char *out, size_t n);
/* Decodes the values of a record key. 1 for a record (it names a program), 0 for anything else,
 * -1 when memory runs out. The record is zeroed in every case; free it with _free. */
int lunetra_service_record_decode(const lunetra_hive_key *key, lunetra_service_record *record);
/* Reads the record of an installed service from the machine hive; as decode. */
int lunetra_service_record_read(const char *name, lunetra_service_record *record);
void lunetra_service_record_free(lunetra_service_record *record);

typedef struct lunetra_service_status
{
    int64_t pid;
    uint64_t start_time; /* the process's, so that a reused pid is not taken for the service */
    uint32_t service_type, state, accepted, exit_code, specific_exit_code;
} lunetra_service_status;

/* <runtime>/services/<lower-case name><suffix> (suffix ".status" or ".ctl"); -1 when too long. */
int lunetra_service_file(const char *name, const char *suffix, char *out, size_t n);
/* 1 when the text holds a pid; unknown lines are skipped. Fields missing keep their defaults
 * (type 0x10, state stopped). */
int lunetra_service_status_parse(const char *text, size_t length, lunetra_service_status *status);
/* The status file's text for a status; its length, or -1 when it does not fit. */
int lunetra_service_status_format(const lunetra_service_status *status, char *out, size_t n);
int lunetra_service_status_read(const char *name, lunetra_service_status *status);

/* The kernel's start time of a living process; 0 when it is gone (or a zombie). */
uint64_t lunetra_process_start_time(pid_t pid);
int lunetra_service_is_alive(const lunetra_service_status *status);

/* This process's environment without the manager's marks, then the marks asked for (name when
 * not NULL, the notify descriptor as 3). A new NULL-terminated array; free with _free. */
char **lunetra_service_environment(const char *name, int with_notify_fd);
void lunetra_service_environment_free(char **environment);

/* In a forked child: the notify descriptor (when >= 0) becomes descriptor 3, every other
 * descriptor above 2 is closed, signals are reset and the program is run. A failed exec writes
 * LUNETRA_SERVICE_EXEC_FAILED and errno to the notify descriptor. Only async-signal-safe calls. */
void lunetra_service_exec(int notify_fd, char *const *argv, char *const *envp) __attribute__((noreturn));

#ifdef __cplusplus
}
#endif

#endif
