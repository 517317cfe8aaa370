/*
 * Tests the registry store through Jx_Registry and the installer functions built on it: the
 * uninstall entry and the browser emulation value. Values are written through one key object and
 * mostly read back through another, or through ReadRegistryString, so the checks see what the
 * store holds. The tests prepare the keys they need themselves, and the order inside each test
 * matters where a missing key or value is checked first.
 */
#include "installer/jx_registry.h"

#include <string>

#include <gtest/gtest.h>

#include "port/jx_port_productcode.h"
#include "port/port_test_env.h"

namespace {

std::string U8(const Jx_XString& s) { return s.ToUtf8(); }

// Looks under the local machine root, where the uninstall entries are written. A missing key also
// reads as an empty string, so an empty expectation does not tell absent from empty.
std::string Read(const Jx_XString& key, const char16_t* name) {
  return U8(ReadRegistryString(JX_HKEY_LOCAL_MACHINE, key, name));
}

// The first write fixes whether a value is a number or a string, and a later write of the other
// kind returns 0.
TEST(Registry, TypeRules) {
  Jx_Registry key;
  EXPECT_EQ(key.SetString(u"x", u"y"), 0) << "no key open";
  uint32_t number = 7;
  EXPECT_EQ(key.QueryDword(u"x", number), 0);
  ASSERT_EQ(key.Create(JX_HKEY_CURRENT_USER, u"Software\\RegTypes", JX_KEY_ALL_ACCESS), 1);
  EXPECT_EQ(key.Create(nullptr, u"x", JX_KEY_ALL_ACCESS), 0);
  // Creates the key once more after the refused call, so the writes below do not depend on what
  // that call left open.
  ASSERT_EQ(key.Create(JX_HKEY_CURRENT_USER, u"Software\\RegTypes", JX_KEY_ALL_ACCESS), 1);

  EXPECT_EQ(key.SetDword(u"d", 5), 1);
  EXPECT_EQ(key.SetString(u"d", u"text"), 0) << "a number stays a number";
  EXPECT_EQ(key.SetString(u"s", u"text"), 1);
  EXPECT_EQ(key.SetDword(u"s", 1), 0) << "a string stays a string";
  // Read with the high byte first, 0, 0, 1, 2 gives 1 * 256 + 2 = 258, which is 0x102. A 64-bit
  // value needs eight bytes, so the same four are refused for that type.
  const uint8_t big[4] = {0, 0, 1, 2};
  EXPECT_EQ(key.SetValue(u"b", JX_REG_DWORD_BIG_ENDIAN, big, 4), 1);
  EXPECT_EQ(key.SetValue(u"q", JX_REG_QWORD, big, 4), 0);
  EXPECT_EQ(key.QueryDword(u"b", number), 1);
  EXPECT_EQ(number, 0x102u);
  EXPECT_EQ(key.SetDword(u"b", 0x304), 1);
  EXPECT_EQ(key.QueryDword(u"b", number), 1);
  EXPECT_EQ(number, 0x304u) << "big-endian type kept";
  // A fresh number shows that the failed query below leaves the caller's variable alone.
  number = 9;
  EXPECT_EQ(key.QueryDword(u"s", number), 0);
  EXPECT_EQ(number, 9u);
  // The length of 2 stores only "ab", which is read back after the key is closed.
  EXPECT_EQ(key.SetString(u"e", u"abc", 2), 1);

  // Four units are 8 bytes, while "text" with its terminator needs 5 * 2 = 10. The call still
  // succeeds: it reports 10 and fills the buffer with three characters and a terminator.
  char16_t buffer[4];
  uint32_t bytes = sizeof buffer;
  EXPECT_EQ(key.QueryString(u"s", buffer, &bytes), 1);
  EXPECT_EQ(bytes, 10u) << "the value's size";
  EXPECT_EQ(std::u16string(buffer), u"tex") << "cut to the buffer, terminated";
  bytes = sizeof buffer;
  EXPECT_EQ(key.QueryString(u"d", buffer, &bytes), 0);
  EXPECT_EQ(key.Close(), 1);
  // Closing a key that is already closed counts as success.
  EXPECT_EQ(key.Close(), 1);
  EXPECT_EQ(U8(ReadRegistryString(JX_HKEY_CURRENT_USER, u"Software\\RegTypes", u"e")), "ab");
  EXPECT_EQ(U8(ReadRegistryString(JX_HKEY_CURRENT_USER, u"Software\\Missing", u"e")), "");
}

TEST(Registry, UninstallEntry) {
  // The placeholder DEFAULT_SETUPKEY selects the built-in product code as the key name. An empty
  // setup key finds that same entry, as the two presence checks around the write show.
  const Jx_XString plainKey = UninstallKeyName(u"DEFAULT_SETUPKEY");
  EXPECT_EQ(U8(plainKey), U8(Jx_XString(JX_UNINSTALL_KEY JX_DROVANA_PRODUCT_CODE)));
  EXPECT_EQ(IsUninstallEntryPresent(u""), 0);

  // Without a program name, the entry describes the runtime itself. The placeholder location
  // becomes the default folder below the given root, and a splash config of "FALSE" is stored as
  // empty.
  Jx_UninstallInputs plain;
  plain.launcherName = u"Sales";
  plain.installLocation = u"DEFAULT_INSTALL_PATH";
  plain.splashConfig = u"FALSE";
  ASSERT_TRUE(WriteUninstallEntry(plain, u"/home/u/.local/opt/"));
  EXPECT_EQ(IsUninstallEntryPresent(u""), 1);
  struct Row {
    const char16_t* name;
    std::string value;
  } rows[] = {
      {u"DisplayName", "Kwendorf Drovana N Drovana Runtime Environment (x64) - v21"},
      {u"ExcuteName", "Sales"},
      {u"DisplayVersion", "21.0.0.1800"},
      {u"InstallLocation", "/home/u/.local/opt/Kwendorf/Drovana N/21"},
      {u"UninstallString", "/home/u/.local/opt/Kwendorf/Drovana N/21/DrovanaN_Uninstaller"},
      {u"DisplayIcon", "/home/u/.local/opt/Kwendorf/Drovana N/21/drovana"},
      {u"ShortCutDeskTop", ""},
      {u"SplashConfig", ""},
      {u"InstallProjectPath", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(Read(plainKey, r.name), r.value) << U8(Jx_XString(r.name));

  // A setup key of its own gives the key name "{ABC}". The program name also names the
  // uninstaller, "Sales_Uninstaller", and as no launcher name is set, ExcuteName falls back to
  // "drovana".
  Jx_UninstallInputs app;
  app.programName = u"Sales";
  app.setupKey = u"ABC";
  app.version = u"1.2.3";
  app.installLocation = u"Apps/Sales";
  app.installMode = 2;
  app.cachedProjectFolder = u"/c/p";
  app.desktopShortcut = u"/d/Sales.desktop";
  app.splashConfig = u"{}";
  const Jx_XString appKey = UninstallKeyName(u"ABC");
  EXPECT_EQ(U8(appKey), U8(Jx_XString(JX_UNINSTALL_KEY u"{ABC}")));
  // An old entry with a sub key survives the delete: the new values go
  // into it all the same.
  Jx_Registry old;
  ASSERT_EQ(old.Create(JX_HKEY_LOCAL_MACHINE, Jx_XString(JX_UNINSTALL_KEY u"{ABC}\\Sub"), JX_KEY_ALL_ACCESS), 1);
  old.Close();
  {
    // Creating the sub key made its parent too, so it can be opened here. The old version 0.9 must
    // have given way to 1.2.3 after the write. The inner scope ends the object's life before the
    // entry is rewritten.
    Jx_Registry stale;
    ASSERT_EQ(stale.Open(JX_HKEY_LOCAL_MACHINE, appKey, JX_KEY_ALL_ACCESS), 1);
    stale.SetString(u"DisplayVersion", u"0.9");
  }
  ASSERT_TRUE(WriteUninstallEntry(app, u"/opt"));
  struct Row appRows[] = {
      {u"DisplayName", "Sales"},
      {u"DisplayVersion", "1.2.3"},
      {u"ExcuteName", "drovana"},
      {u"InstallLocation", "/opt/Apps/Sales"},
      {u"UninstallString", "/opt/Apps/Sales/Sales_Uninstaller"},
      {u"DisplayIcon", "/opt/Apps/Sales/drovana"},
      {u"InstallProjectPath", "/c/p"},
      {u"ShortCutDeskTop", "/d/Sales.desktop"},
      {u"ShortCutPrograms", ""},
      {u"SplashConfig", "{}"},
  };
  for (const Row& r : appRows) EXPECT_EQ(Read(appKey, r.name), r.value) << U8(Jx_XString(r.name));
}

TEST(Registry, BrowserEmulation) {
  const char16_t* emulation =
      u"SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";
  // This has to come before svcVersion is stored below, since it checks the answer for a store
  // without it.
  EXPECT_EQ(SetBrowserEmulation(u"true", u""), 0) << "no browser version in the store";
  Jx_Registry browser;
  ASSERT_EQ(browser.Create(JX_HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Internet Explorer", JX_KEY_ALL_ACCESS), 1);
  ASSERT_EQ(browser.SetString(u"svcVersion", u"11.0.9600"), 1);
  browser.Close();
  // The call reports 1 although the emulation key does not exist yet. The Open calls in the loop
  // rely on the Create that follows.
  EXPECT_EQ(SetBrowserEmulation(u"10", u""), 1) << "the key is not made when missing";
  ASSERT_EQ(browser.Create(JX_HKEY_LOCAL_MACHINE, emulation, JX_KEY_ALL_ACCESS), 1);
  browser.Close();

  // The number written is the major version times 1000: "10" gives 10000, and "9x" gives 9000 from
  // its leading digit. "TRUE" takes the version from the store, so 11.0.9600 gives 11000. "7" is
  // accepted but writes nothing.
  struct Row {
    const char16_t* request;
    int result;
    uint32_t written;  // 0: nothing
  } rows[] = {{u"false", 0, 0}, {u"7", 1, 0}, {u"10", 1, 10000}, {u"TRUE", 1, 11000}, {u"9x", 1, 9000}};
  for (const Row& r : rows) {
    Jx_Registry key;
    ASSERT_EQ(key.Open(JX_HKEY_LOCAL_MACHINE, emulation, JX_KEY_ALL_ACCESS), 1);
    // Removes the value of the previous row, otherwise a row that writes nothing would find the
    // old number.
    JxRegDeleteValue(key.GetKey(), u"Sales");
    key.Close();
    EXPECT_EQ(SetBrowserEmulation(r.request, u"Sales"), r.result);
    ASSERT_EQ(key.Open(JX_HKEY_LOCAL_MACHINE, emulation, JX_KEY_READ), 1);
    uint32_t value = 0;
    EXPECT_EQ(key.QueryDword(u"Sales", value), r.written ? 1 : 0);
    EXPECT_EQ(value, r.written);
  }
}

}  // namespace
