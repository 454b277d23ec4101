/* The Windows error codes the C programs report as their exit codes. */
#ifndef LUNETRA_ERRORS_H
#define LUNETRA_ERRORS_H

#ifdef __cplusplus
extern "C" {
#endif

enum
{
    LUNETRA_ERROR_SUCCESS = 0,
    LUNETRA_ERROR_FILE_NOT_FOUND = 2,
    LUNETRA_ERROR_PATH_NOT_FOUND = 3,
    LUNETRA_ERROR_ACCESS_DENIED = 5,
    LUNETRA_ERROR_NOT_ENOUGH_MEMORY = 8,
    LUNETRA_ERROR_INVALID_DATA = 13,
    LUNETRA_ERROR_WRITE_FAULT = 29,
    LUNETRA_ERROR_READ_FAULT = 30,
    LUNETRA_ERROR_GEN_FAILURE = 31,
    LUNETRA_ERROR_NOT_SUPPORTED = 50,
    LUNETRA_ERROR_FILE_EXISTS = 80,
    LUNETRA_ERROR_INVALID_PARAMETER = 87,
    LUNETRA_ERROR_DISK_FULL = 112,
    LUNETRA_ERROR_FILENAME_EXCED_RANGE = 206
};

/* The Windows error for an errno value (LUNETRA_ERROR_GEN_FAILURE for one without a match). */
int lunetra_error_from_errno(int errnum);

#ifdef __cplusplus
}
#endif

#endif
