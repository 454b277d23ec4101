#include "lunetra_errors.h"

#include <errno.h>

int lunetra_error_from_errno(int errnum)
{
    switch (errnum) {
    case 0:
        return LUNETRA_ERROR_SUCCESS;
    case ENOENT:
        return LUNETRA_ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return LUNETRA_ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return LUNETRA_ERROR_ACCESS_DENIED;
    case ENOMEM:
        return LUNETRA_ERROR_NOT_ENOUGH_MEMORY;
    case EEXIST:
        return LUNETRA_ERROR_FILE_EXISTS;
    case EINVAL:
        return LUNETRA_ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT:
        return LUNETRA_ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return LUNETRA_ERROR_FILENAME_EXCED_RANGE;
    case EIO:
        return LUNETRA_ERROR_WRITE_FAULT;
    default:
        return LUNETRA_ERROR_GEN_FAILURE;
    }
}
