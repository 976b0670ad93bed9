#pragma once
// The calling thread's last-error code, in the numbering the system's callers compare against.
// Every operation of this layer that fails sets it; successful operations leave it alone.
#include <cstdint>

namespace os {

enum : uint32_t {
    ERROR_SUCCESS = 0,
    ERROR_FILE_NOT_FOUND = 2,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_TOO_MANY_OPEN_FILES = 4,
    ERROR_ACCESS_DENIED = 5,
    ERROR_INVALID_HANDLE = 6,
    ERROR_NOT_ENOUGH_MEMORY = 8,
    ERROR_GEN_FAILURE = 31,
    ERROR_SHARING_VIOLATION = 32,
    ERROR_FILE_EXISTS = 80,
    ERROR_INVALID_PARAMETER = 87,
    ERROR_DISK_FULL = 112,
    ERROR_NEGATIVE_SEEK = 131,
    ERROR_DIR_NOT_EMPTY = 145,
    ERROR_ALREADY_EXISTS = 183,
    ERROR_FILENAME_EXCED_RANGE = 206,
};

uint32_t getLastError();
void setLastError(uint32_t code);

// The code for a C library errno value. EEXIST maps to ERROR_ALREADY_EXISTS; operations that
// create files report ERROR_FILE_EXISTS themselves. ENOENT maps to ERROR_FILE_NOT_FOUND; callers
// that know the containing folder is missing report ERROR_PATH_NOT_FOUND.
uint32_t errorFromErrno(int errnoValue);

// Sets the last error from errno (as errorFromErrno) and answers it.
uint32_t setLastErrorFromErrno();

} // namespace os
