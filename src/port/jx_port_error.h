// Error numbers of the platform layer.
//
// Operations of port/ report failures with the Win32 error numbers that the
// callers compare against (ERROR_FILE_NOT_FOUND, ERROR_MORE_DATA, ...), so
// that results such as 0x80070000 | error keep their meaning. The last error
// of the calling thread is kept as GetLastError keeps it.
#ifndef JX_PORT_ERROR_H
#define JX_PORT_ERROR_H

#include <cstdint>

enum : uint32_t {
  JX_ERROR_SUCCESS = 0,
  JX_ERROR_INVALID_FUNCTION = 1,
  JX_ERROR_FILE_NOT_FOUND = 2,
  JX_ERROR_PATH_NOT_FOUND = 3,
  JX_ERROR_ACCESS_DENIED = 5,
  JX_ERROR_INVALID_HANDLE = 6,
  JX_ERROR_NOT_ENOUGH_MEMORY = 8,
  JX_ERROR_BAD_FORMAT = 11,
  JX_ERROR_INVALID_DATA = 13,
  JX_ERROR_NO_MORE_FILES = 18,
  JX_ERROR_WRITE_FAULT = 29,
  JX_ERROR_READ_FAULT = 30,
  JX_ERROR_NOT_SUPPORTED = 50,
  JX_ERROR_INVALID_PARAMETER = 87,
  JX_ERROR_DISK_FULL = 112,
  JX_ERROR_INSUFFICIENT_BUFFER = 122,
  JX_ERROR_MOD_NOT_FOUND = 126,
  JX_ERROR_BAD_PATHNAME = 161,
  JX_ERROR_ALREADY_EXISTS = 183,
  JX_ERROR_MORE_DATA = 234,
  JX_ERROR_NO_MORE_ITEMS = 259,
  JX_ERROR_RESOURCE_DATA_NOT_FOUND = 1812,
  JX_ERROR_RESOURCE_TYPE_NOT_FOUND = 1813,
  JX_ERROR_RESOURCE_NAME_NOT_FOUND = 1814,
  JX_ERROR_BADDB = 1009,
  JX_ERROR_CANTOPEN = 1011,
  JX_ERROR_CANTREAD = 1012,
  JX_ERROR_CANTWRITE = 1013,
  JX_ERROR_KEY_DELETED = 1018,
  JX_ERROR_CHILD_MUST_BE_VOLATILE = 1021,
  JX_ERROR_CLIPBOARD_NOT_OPEN = 1418,
  JX_ERROR_TIMEOUT = 1460,
};

// The last error of the calling thread (0 at thread start).
uint32_t JxPortGetLastError();
void JxPortSetLastError(uint32_t error);

// The Win32 error number that stands for an errno value.
uint32_t JxPortErrorFromErrno(int err);

// The result code form used by callers: 0x80070000 | (error & 0xFFFF); 0 stays 0.
inline int32_t JxPortHResultFromError(uint32_t error) {
  return error == 0 ? 0 : static_cast<int32_t>(0x80070000u | (error & 0xFFFFu));
}

#endif  // JX_PORT_ERROR_H
