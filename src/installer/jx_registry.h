// The installer's registry access: one open key per object, with the type
// rules the install steps rely on (a write never changes the type of an
// existing value of another kind).
#ifndef JX_REGISTRY_H
#define JX_REGISTRY_H

#include <cstdint>

#include "basic/jx_xstring.h"
#include "port/jx_port_registry.h"

class Jx_Registry {
 public:
  Jx_Registry() = default;
  virtual ~Jx_Registry();
  Jx_Registry(const Jx_Registry&) = delete;
  Jx_Registry& operator=(const Jx_Registry&) = delete;

  // Results: 1 success, 0 failure. Opening or creating first closes the
  // key that is open; the store has one view, so nothing is retried.
  int Open(JX_HKEY root, const char16_t* subKey, uint32_t access);
  // Roots by number: 0x80000000 classes, 0x80000001 current user,
  // 0x80000002 local machine, any other the users' root.
  int OpenRoot(uint32_t root, const char16_t* subKey, uint32_t access);
  int Create(JX_HKEY root, const char16_t* subKey, uint32_t access);
  int Close();

  // Zeroes the buffer, reads a string-typed value (at most `*bytes`
  // bytes) and sets `*bytes` to the value's size.
  int QueryString(const char16_t* name, char16_t* buffer, uint32_t* bytes);
  int QueryDword(const char16_t* name, uint32_t& value);
  int SetDword(const char16_t* name, uint32_t value);
  // `length` in characters, -1 for the whole text; the terminating zero is
  // written too.
  int SetString(const char16_t* name, const char16_t* text, int length = -1);
  int SetValue(const char16_t* name, uint32_t type, const void* data, uint32_t size);

  JX_HKEY GetKey() const { return m_Key; }

 private:
  // The type of an existing value, or JX_REG_NONE with *exists false.
  uint32_t ExistingType(const char16_t* name, bool* exists);

  JX_HKEY m_Key = nullptr;
};

// Reads at most 260 bytes of a string value; empty when it cannot be read.
Jx_XString ReadRegistryString(JX_HKEY root, const char16_t* subKey, const char16_t* name);

// What the uninstall entry is made from. A text that is empty or still
// holds its placeholder counts as not set.
struct Jx_UninstallInputs {
  Jx_XString programName;      // placeholder "DEFAULT_NAME"
  Jx_XString version;          // "DEFAULT_VERSION"
  Jx_XString setupKey;         // "DEFAULT_SETUPKEY"
  Jx_XString launcherName;     // "DEFAULT_DROVANA_NAME"
  Jx_XString installLocation;  // "DEFAULT_INSTALL_PATH"
  int installMode = 0;
  Jx_XString localProjectFolder;
  Jx_XString cachedProjectFolder;
  Jx_XString desktopShortcut;
  Jx_XString programsShortcut;
  Jx_XString iconPath;
  Jx_XString splashImage;      // "DEFAULT_SPLASH_IMAGE"
  Jx_XString splashConfig;
};

// "SOFTWARE\...\Uninstall\" and "{setup key}" or the product code.
Jx_XString UninstallKeyName(const Jx_XString& setupKey);
// 1 when the uninstall key opens for all access.
int IsUninstallEntryPresent(const Jx_XString& setupKey);
// Writes the entry's values (into the key that survived its delete, if
// any). False when the key can be neither opened nor created.
bool WriteUninstallEntry(const Jx_UninstallInputs& inputs, const Jx_XString& programsFolder);
// Writes the launcher's browser-emulation value when the store names a
// browser version 8 to 11. 1 when the version qualified, else 0.
int SetBrowserEmulation(const Jx_XString& request, const Jx_XString& launcherName);
// Deletes the launcher's browser-emulation value. 1 when it is gone.
int RemoveBrowserEmulation(const Jx_XString& launcherName);

#endif  // JX_REGISTRY_H
