/*
 * Opens, reads and closes one registry key held in m_hKey. Open must succeed before a query can,
 * and the destructor closes whatever is still open. QueryValue does the reading in two calls, size
 * first and data second; the two string readers build on it and add a type check.
 */
#include "sysutil/jx_registrykey.h"

#include <cstring>

#include "memalloc/jx_memalloc.h"
#include "port/jx_port_error.h"

namespace {

bool IsAcceptedType(uint32_t type) {
  return type == JX_REG_SZ || type == JX_REG_EXPAND_SZ || type == JX_REG_BINARY || type == JX_REG_DWORD ||
         type == JX_REG_DWORD_BIG_ENDIAN || type == JX_REG_MULTI_SZ;
}

bool IsStringType(uint32_t type) { return type == JX_REG_SZ || type == JX_REG_EXPAND_SZ || type == JX_REG_MULTI_SZ; }

// Indexed by the root argument of Open, so this order fixes the meaning of 0 to 3.
const JX_HKEY kRoots[4] = {JX_HKEY_CLASSES_ROOT, JX_HKEY_CURRENT_USER, JX_HKEY_LOCAL_MACHINE, JX_HKEY_USERS};

}  // namespace

RegistryKey::~RegistryKey() { Close(); }

int RegistryKey::Open(int root, const char16_t* subKey, uint32_t access) {
  // The old key goes first, even if the new open then fails, so after a failed Open the object
  // holds no key.
  if (m_hKey) {
    JxRegFlushKey(m_hKey);
    uint32_t e = JxRegCloseKey(m_hKey);
    m_hKey = nullptr;
    if (e != JX_ERROR_SUCCESS) return 0;
  }
  if (root < 0 || root > 3) return 0;
  // The store has one view, so the second attempt with the 64-bit view that
  // Windows needs would find nothing new: one attempt decides.
  JX_HKEY key = nullptr;
  if (JxRegOpenKeyEx(kRoots[root], subKey, 0, access, &key) != JX_ERROR_SUCCESS) return 0;
  m_hKey = key;
  return 1;
}

int RegistryKey::Close() {
  if (!m_hKey) return 1;
  JxRegFlushKey(m_hKey);
  uint32_t e = JxRegCloseKey(m_hKey);
  // Cleared even when closing failed, so that the destructor or a second Close does not use the
  // old handle again.
  m_hKey = nullptr;
  return e == JX_ERROR_SUCCESS ? 1 : 0;
}

int RegistryKey::QueryValue(const char16_t* name, uint32_t* type, uint8_t** buffer, uint32_t* size) {
  if (!m_hKey || !size) return 0;
  uint32_t t = 0, s = 0;
  // Without a data buffer this asks only for type and size; a "more data" answer also counts as
  // having delivered them.
  uint32_t e = JxRegQueryValueEx(m_hKey, name, &t, nullptr, &s);
  if ((e != JX_ERROR_SUCCESS && e != JX_ERROR_MORE_DATA) || !IsAcceptedType(t)) return 0;
  if (type) *type = t;
  *size = s;
  if (!buffer) return 1;
  // The sum is made in 64 bits so a size near the 32-bit limit cannot wrap. The two extra zero
  // bytes end a string stored without its terminator.
  uint8_t* block = static_cast<uint8_t*>(_JxMemAlloc(static_cast<uint64_t>(s) + 2));
  *buffer = block;
  if (!block) {
    *size = 0;
    return 0;
  }
  memset(block, 0, static_cast<size_t>(s) + 2);
  uint32_t read = s;
  if (JxRegQueryValueEx(m_hKey, name, &t, block, &read) != JX_ERROR_SUCCESS) {
    // The value changed size between the two reads, or went away.
    *size = 0;
    return 0;
  }
  *size = read;
  return 1;
}

int RegistryKey::QueryStringValue(const char16_t* name, uint8_t** buffer, uint32_t* size) {
  uint32_t type = 0;
  int ok = QueryValue(name, &type, buffer, size);
  // The type is known even when no buffer was given, so this check also works for a size-only
  // call.
  if (ok && !IsStringType(type)) {
    if (buffer) {
      _JxMemFree(*buffer);
      *buffer = nullptr;
    }
    return 0;
  }
  return ok;
}

bool RegistryKey::GetStringValue(const char16_t* name, char16_t* buffer, uint32_t* size) {
  if (!size) return false;
  // *size is both input and output: the capacity in bytes, not characters, must be saved before
  // the value's size replaces it.
  uint32_t capacity = *size;
  if (buffer && capacity) memset(buffer, 0, capacity);
  uint8_t* value = nullptr;
  uint32_t type = 0, valueSize = 0;
  if (!QueryValue(name, &type, &value, &valueSize)) {
    // QueryValue can fail after allocating its block, so the block is released on this path as
    // well.
    _JxMemFree(value);
    return false;
  }
  bool isString = IsStringType(type);
  if (buffer && capacity) {
    // The copy always leaves a terminating zero character inside the
    // buffer: a value that fills it is cut one character short.
    uint32_t room = capacity >= sizeof(char16_t) ? (capacity / sizeof(char16_t) - 1) * sizeof(char16_t) : 0;
    // With a capacity of 10 bytes room is 8, so "hello" is cut to "hell" and the zero set by the
    // memset above ends it. A non-string value copies nothing.
    uint32_t n = isString ? (valueSize < room ? valueSize : room) : 0;
    if (n) memcpy(buffer, value, n);
  }
  *size = valueSize;
  _JxMemFree(value);
  return isString;
}
