/*
 * Keeps one last-error code for each thread and translates C library errno values into that
 * numbering. setLastErrorFromErrno reads errno and stores its translation in one step.
 */
#include "platform/os/LastError.h"

#include <cerrno>

namespace os {

namespace {
// Being thread_local, a failure on one thread cannot overwrite the code another thread is about to
// read.
thread_local uint32_t lastError = ERROR_SUCCESS;
}

uint32_t getLastError() {
    return lastError;
}

void setLastError(uint32_t code) {
    lastError = code;
}

uint32_t errorFromErrno(int errnoValue) {
    switch (errnoValue) {
    case 0:
        return ERROR_SUCCESS;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    // A refused permission, a write to a folder name and a read-only file system all report the
    // same access code.
    case EISDIR:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EEXIST:
        return ERROR_ALREADY_EXISTS;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EBUSY:
    case ETXTBSY:
        return ERROR_SHARING_VIOLATION;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    // Any errno not listed collapses to the general failure code.
    default:
        return ERROR_GEN_FAILURE;
    }
}

uint32_t setLastErrorFromErrno() {
    uint32_t code = errorFromErrno(errno);
    setLastError(code);
    return code;
}

} // namespace os
