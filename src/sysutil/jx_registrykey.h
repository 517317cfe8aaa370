// An owning wrapper of one open registry key, reading typed values.
//
// Accepted value types: REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD,
// REG_DWORD_BIG_ENDIAN, REG_MULTI_SZ; a value of any other type makes a
// query fail. Sizes are in bytes. Used by one thread at a time; never copied.
#ifndef JX_REGISTRYKEY_H
#define JX_REGISTRYKEY_H

#include <cstdint>

#include "port/jx_port_registry.h"

class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  // Flushes and closes an open key.
  virtual ~RegistryKey();

  // root: 0 HKEY_CLASSES_ROOT, 1 HKEY_CURRENT_USER, 2 HKEY_LOCAL_MACHINE,
  // 3 HKEY_USERS. A key already open is closed first (a failed close makes
  // Open fail). 1 opened, 0 failed.
  int Open(int root, const char16_t* subKey, uint32_t access);
  // 1 when closed or nothing was open, 0 when closing failed; the handle is
  // forgotten either way.
  int Close();

  // Reads a value of an accepted type. Without `buffer` only *type and *size
  // are set (1). With it, *buffer receives a new zeroed block of size + 2
  // bytes holding the value, which the caller frees with _JxMemFree in
  // every case (a failed read leaves it allocated with *size = 0).
  int QueryValue(const char16_t* name, uint32_t* type, uint8_t** buffer, uint32_t* size);
  // As QueryValue, but only string types succeed (*buffer null otherwise).
  int QueryStringValue(const char16_t* name, uint8_t** buffer, uint32_t* size);
  // Copies a string value into the caller's buffer of *size bytes (may be
  // null): at most *size bytes, always ending with a zero character inside
  // the buffer; *size receives the value's full size. True only when a
  // string value was read.
  bool GetStringValue(const char16_t* name, char16_t* buffer, uint32_t* size);

  JX_HKEY GetHandle() const { return m_hKey; }

 private:
  JX_HKEY m_hKey = nullptr;
};

#endif  // JX_REGISTRYKEY_H
