// What the NPAPI tests share: the test plug-in registered in the registry
// store of a temporary HOME (with broken entries before it, which the
// lookup passes over), and the plug-in's record of the host's calls.
#ifndef TESTS_PLUGINS_NPAPI_NPAPI_TEST_SETUP_H
#define TESTS_PLUGINS_NPAPI_NPAPI_TEST_SETUP_H

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "basic/jx_xstring.h"
#include "common/test_home.h"
#include "test_npapi_state.h"
#include "port/jx_port_module.h"
#include "port/jx_port_registry.h"

inline void JxTestRegisterNpapi(const char16_t* name, const std::string& path) {
  Jx_XString key = u"Software\\MozillaPlugins\\";
  key.Append(name);
  JX_HKEY k = nullptr;
  ASSERT_EQ(JxRegCreateKeyEx(JX_HKEY_LOCAL_MACHINE, key, JX_KEY_ALL_ACCESS, &k, nullptr), 0u);
  if (!path.empty()) {
    const Jx_XString value = Jx_XString::FromUtf8(path);
    JxRegSetValueEx(k, u"Path", JX_REG_SZ, reinterpret_cast<const uint8_t*>(value.GetData()),
                    static_cast<uint32_t>((value.GetLength() + 1) * 2));
  }
  JxRegCloseKey(k);
}

// A fresh HOME (and TMPDIR below it) with the plug-ins registered; its path.
inline std::string JxTestNpapiHome() {
  const std::string home = JxTestUseTempHome("jx_npapi_", JxTestXdg::kSubfolders);
  std::filesystem::create_directories(home + "/tmp");
  setenv("TMPDIR", (home + "/tmp").c_str(), 1);
  JxTestRegisterNpapi(u"Missing", home + "/no/such/library.so");
  JxTestRegisterNpapi(u"NoPath", "");
  std::ofstream(home + "/text.so") << "not a library";
  JxTestRegisterNpapi(u"Text", home + "/text.so");
  JxTestRegisterNpapi(u"NoEntry", JX_TEST_NPAPI_NOENTRY);
  JxTestRegisterNpapi(u"Test", JX_TEST_NPAPI);
  return home;
}

inline JxTestNpState* JxTestNpapiPluginState() {
  static JxTestNpState* state = [] {
    JX_HMODULE m = JxPortLoadModule(Jx_XString::FromUtf8(JX_TEST_NPAPI));
    auto f = reinterpret_cast<JxTestNpapiStateFunc>(JxPortGetProcAddress(m, "JxTestNpapiState"));
    return f ? f() : nullptr;
  }();
  return state;
}

#endif  // TESTS_PLUGINS_NPAPI_NPAPI_TEST_SETUP_H
