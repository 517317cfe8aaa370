// The in-process test components as the ActiveX tests register them: their
// class ids, a temporary user registry store that names the test library
// (and broken registrations), and the library's own counters.
#ifndef TESTS_PLUGINS_AXTEST_REGISTRY_H
#define TESTS_PLUGINS_AXTEST_REGISTRY_H

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "basic/jx_xstring.h"
#include "common/test_scratch.h"
#include "port/jx_port_module.h"
#include "port/jx_port_ole.h"
#include "port/jx_port_registry.h"

namespace {

// Writes COM registrations for a family of class ids into a scratch registry store and loads the
// test library to read its counters. RegisterTestComponents must run first, because it redirects
// the store, fills it through Register and SetDefault, and sets g_lib. The counter helpers then
// look up the library's exports through that handle on each call.
const char16_t* const kWindowed = u"{5E0A2B11-0101-4C1A-9A00-00000000AC01}";
const char16_t* const kWindowless = u"{5E0A2B11-0101-4C1A-9A00-00000000AC02}";
const char16_t* const kEvents = u"{5E0A2B11-0101-4C1A-9A00-00000000AC03}";
const char16_t* const kTyped = u"{5E0A2B11-0101-4C1A-9A00-00000000AC04}";
const char16_t* const kPersistStream = u"{5E0A2B11-0101-4C1A-9A00-00000000AC05}";
const char16_t* const kPersistBag = u"{5E0A2B11-0101-4C1A-9A00-00000000AC06}";
const char16_t* const kFso = u"{5E0A2B11-0101-4C1A-9A00-00000000AC07}";
const char16_t* const kMissingLib = u"{5E0A2B11-0101-4C1A-9A00-00000000AC08}";
const char16_t* const kNoEntry = u"{5E0A2B11-0101-4C1A-9A00-00000000AC09}";
const char16_t* const kFailing = u"{5E0A2B11-0101-4C1A-9A00-00000000AC0A}";
const char16_t* const kBrowser = u"{8856F961-340A-11D0-A96B-00C04FD705A2}";

// Widens byte by byte, which is exact for ASCII text.
inline std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Returns void because the ASSERT macros need it; a failure leaves only this function, and the
// caller runs on.
inline void SetDefault(const std::u16string& path, const std::u16string& value) {
  JX_HKEY key = nullptr;
  ASSERT_EQ(JxRegCreateKeyEx(JX_HKEY_CURRENT_USER, (u"Software\\Classes\\" + path).c_str(), JX_KEY_ALL_ACCESS, &key,
                             nullptr),
            0u);
  // The null name selects the key's default value. The size is in bytes and counts the terminator:
  // three characters take (3 + 1) * 2 = 8.
  ASSERT_EQ(JxRegSetValueEx(key, nullptr, JX_REG_SZ, reinterpret_cast<const uint8_t*>(value.c_str()),
                            static_cast<uint32_t>((value.size() + 1) * 2)),
            0u);
  JxRegCloseKey(key);
}

inline void Register(const char16_t* clsid, const std::u16string& library, const char16_t* progId = nullptr) {
  SetDefault(u"CLSID\\" + std::u16string(clsid) + u"\\InprocServer32", library);
  if (!progId) return;
  // The link is written both ways, so the ProgID can be found from the class id and the class id
  // from the ProgID.
  SetDefault(u"CLSID\\" + std::u16string(clsid) + u"\\ProgID", progId);
  SetDefault(std::u16string(progId) + u"\\CLSID", clsid);
}

// Null until RegisterTestComponents has loaded the library; the three helpers below need it set.
inline JX_HMODULE g_lib = nullptr;
inline int LiveControls() { return reinterpret_cast<int (*)()>(JxPortGetProcAddress(g_lib, "AxTestLiveCount"))(); }
// Returning a string copies the text, so it outlives later changes to the library's log.
inline std::u16string ControlLog() {
  return reinterpret_cast<const char16_t* (*)()>(JxPortGetProcAddress(g_lib, "AxTestLog"))();
}
inline void ClearControlLog() { reinterpret_cast<void (*)()>(JxPortGetProcAddress(g_lib, "AxTestClearLog"))(); }

inline CLSID Clsid(const char16_t* text) {
  CLSID c;
  CLSIDFromString(text, &c);
  return c;
}

// A fresh user store naming the test library for every class above.
inline void RegisterTestComponents() {
  const std::string home = JxTestMakeScratch("axtest");
  ASSERT_FALSE(home.empty());
  // Must come before the first Register call, so that the keys land in the scratch directory and
  // not in the user's own store.
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  const std::u16string lib = U16(AXTEST_LIB);
  Register(kWindowed, lib);
  Register(kWindowless, lib);
  Register(kEvents, lib);
  Register(kTyped, lib, u"AxTest.Typed");
  Register(kPersistStream, lib);
  Register(kPersistBag, lib);
  Register(kFso, lib, u"Scripting.FileSystemObject");
  // Only the path is written here and nothing opens it, so registering succeeds and the missing
  // file matters only on loading.
  Register(kMissingLib, u"%HOME%/no/such/libmissing.so");
  Register(kNoEntry, U16(AXTEST_NO_ENTRY));
  Register(kFailing, lib);
  Register(kBrowser, lib);
  g_lib = JxPortLoadModule(Jx_XString(lib.c_str()));
  ASSERT_NE(g_lib, nullptr);
}

}  // namespace

#endif  // TESTS_PLUGINS_AXTEST_REGISTRY_H
