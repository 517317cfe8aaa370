/*
 * Keeps one error number per thread and translates errno values into Win32 numbers. The two are
 * independent: a translated number becomes the last error only when a caller stores it.
 */
#include "port/jx_port_error.h"

#include <cerrno>

namespace {
thread_local uint32_t t_lastError = 0;
}

uint32_t JxPortGetLastError() { return t_lastError; }

void JxPortSetLastError(uint32_t error) { t_lastError = error; }

// Several errno values share a number (EACCES, EPERM and EROFS all give 5), so the mapping cannot
// be reversed. Unlisted values give 1, not 0, so they never read as success.
uint32_t JxPortErrorFromErrno(int err) {
  switch (err) {
    case 0: return JX_ERROR_SUCCESS;
    case ENOENT: return JX_ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return JX_ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return JX_ERROR_ACCESS_DENIED;
    case EBADF: return JX_ERROR_INVALID_HANDLE;
    case ENOMEM: return JX_ERROR_NOT_ENOUGH_MEMORY;
    case ENOEXEC: return JX_ERROR_BAD_FORMAT;
    case EINVAL: return JX_ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return JX_ERROR_BAD_PATHNAME;
    case EEXIST: return JX_ERROR_ALREADY_EXISTS;
    case ETIMEDOUT: return JX_ERROR_TIMEOUT;
    case ESRCH: return JX_ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT: return JX_ERROR_DISK_FULL;
    case EIO: return JX_ERROR_WRITE_FAULT;
    default: return JX_ERROR_INVALID_FUNCTION;
  }
}
