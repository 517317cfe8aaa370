/*
 * Reads and writes the installer's registry values through an object that holds one open key, and
 * builds the uninstall and browser-emulation entries with it. Open or Create has to succeed first:
 * with no key the query and set methods return 0. SetDword and SetString ask for the existing type
 * before writing, so a value that is already there keeps its type. The functions outside the class
 * that need a key use a local Jx_Registry, whose destructor closes it on an early return.
 */
#include "installer/jx_registry.h"

#include <cstring>
#include <vector>

#include "installer/jx_installutil.h"
#include "installer/jx_setupstrings.h"
#include "port/jx_port_error.h"
#include "port/jx_port_productcode.h"

namespace {

const char16_t kDefaultFolder[] = u"Kwendorf/Drovana N/21";
const char16_t kBrowserEmulationKey[] =
    u"SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\FEATURE_BROWSER_EMULATION";

bool IsStringType(uint32_t type) { return type == JX_REG_SZ || type == JX_REG_EXPAND_SZ || type == JX_REG_MULTI_SZ; }
bool IsDwordType(uint32_t type) { return type == JX_REG_DWORD || type == JX_REG_DWORD_BIG_ENDIAN; }

// Stops at the first character that is not a digit and after nine digits, so n cannot overflow an
// int. "11.0.9600" gives 11, and text without a leading digit gives 0.
int LeadingNumber(const Jx_XString& text) {
  int n = 0;
  for (int i = 0; i < text.GetLength() && i < 9 && text.GetAt(i) >= u'0' && text.GetAt(i) <= u'9'; ++i)
    n = n * 10 + (text.GetAt(i) - u'0');
  return n;
}

}  // namespace

Jx_Registry::~Jx_Registry() { Close(); }

int Jx_Registry::Open(JX_HKEY root, const char16_t* subKey, uint32_t access) {
  // If the old key cannot be closed it stays in m_Key and the new one is not opened, so its handle
  // is not lost.
  if (!Close()) return 0;
  return JxRegOpenKeyEx(root, subKey, 0, access, &m_Key) == JX_ERROR_SUCCESS ? 1 : (m_Key = nullptr, 0);
}

int Jx_Registry::OpenRoot(uint32_t root, const char16_t* subKey, uint32_t access) {
  JX_HKEY key = root == 0x80000000u   ? JX_HKEY_CLASSES_ROOT
                : root == 0x80000001u ? JX_HKEY_CURRENT_USER
                : root == 0x80000002u ? JX_HKEY_LOCAL_MACHINE
                                      : JX_HKEY_USERS;
  return Open(key, subKey, access);
}

int Jx_Registry::Create(JX_HKEY root, const char16_t* subKey, uint32_t access) {
  // A null root is refused before Close, so the key that is open stays open.
  if (!root || !Close()) return 0;
  return JxRegCreateKeyEx(root, subKey, access, &m_Key, nullptr) == JX_ERROR_SUCCESS ? 1 : (m_Key = nullptr, 0);
}

int Jx_Registry::Close() {
  if (!m_Key) return 1;
  JxRegFlushKey(m_Key);
  // m_Key is cleared only after a successful close; after a failure the handle is kept and a later
  // Close, the destructor's included, tries again.
  if (JxRegCloseKey(m_Key) != JX_ERROR_SUCCESS) return 0;
  m_Key = nullptr;
  return 1;
}

uint32_t Jx_Registry::ExistingType(const char16_t* name, bool* exists) {
  // The query below passes no data pointer: it asks for the type without reading the value.
  uint32_t type = JX_REG_NONE, size = 0;
  *exists = JxRegQueryValueEx(m_Key, name, &type, nullptr, &size) == JX_ERROR_SUCCESS;
  return *exists ? type : JX_REG_NONE;
}

int Jx_Registry::QueryString(const char16_t* name, char16_t* buffer, uint32_t* bytes) {
  if (!buffer || !bytes) return 0;
  // Cleared before the key is looked at, so a failed read leaves empty text in the buffer and not
  // what was there before.
  std::memset(buffer, 0, *bytes);
  if (!m_Key) return 0;
  uint32_t type = JX_REG_NONE, size = 0;
  if (JxRegQueryValueEx(m_Key, name, &type, nullptr, &size) != JX_ERROR_SUCCESS || !IsStringType(type)) return 0;
  std::vector<uint8_t> data(size);
  if (JxRegQueryValueEx(m_Key, name, &type, data.data(), &size) != JX_ERROR_SUCCESS) return 0;
  // At most the buffer's bytes, and always a terminating zero within it.
  uint32_t copy = size < *bytes ? size : *bytes;
  // A 300-byte value and a 260-byte buffer give copy = 260, then 258, so the last character stays
  // zero from the memset. A value that just fills the buffer loses its last two bytes too.
  if (copy >= 2 && copy == *bytes) copy -= 2;
  std::memcpy(buffer, data.data(), copy & ~1u);
  *bytes = size;
  return 1;
}

int Jx_Registry::QueryDword(const char16_t* name, uint32_t& value) {
  if (!m_Key) return 0;
  uint32_t type = JX_REG_NONE, size = 4;
  uint8_t data[4];
  if (JxRegQueryValueEx(m_Key, name, &type, data, &size) != JX_ERROR_SUCCESS || size != 4 || !IsDwordType(type))
    return 0;
  // Built byte by byte, so the machine's own byte order does not matter. The bytes 01 00 00 00
  // read as 1 for JX_REG_DWORD, and 00 00 00 01 as 1 for the big-endian type.
  value = type == JX_REG_DWORD ? (uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                  uint32_t(data[3]) << 24)
                               : (uint32_t(data[3]) | uint32_t(data[2]) << 8 | uint32_t(data[1]) << 16 |
                                  uint32_t(data[0]) << 24);
  return 1;
}

int Jx_Registry::SetDword(const char16_t* name, uint32_t value) {
  if (!m_Key) return 0;
  bool exists = false;
  uint32_t type = ExistingType(name, &exists);
  if (exists && !IsDwordType(type)) return 0;
  if (!exists) type = JX_REG_DWORD;
  uint8_t data[4];
  for (int i = 0; i < 4; ++i) {
    // For 11000 (0x2AF8) the bytes are F8 2A 00 00 as JX_REG_DWORD and 00 00 2A F8 as big-endian.
    int shift = type == JX_REG_DWORD ? 8 * i : 8 * (3 - i);
    data[i] = static_cast<uint8_t>(value >> shift);
  }
  return JxRegSetValueEx(m_Key, name, type, data, 4) == JX_ERROR_SUCCESS ? 1 : 0;
}

int Jx_Registry::SetString(const char16_t* name, const char16_t* text, int length) {
  if (!m_Key || !text) return 0;
  bool exists = false;
  uint32_t type = ExistingType(name, &exists);
  if (exists && !IsStringType(type)) return 0;
  if (!exists) type = JX_REG_SZ;
  size_t chars = length < 0 ? std::char_traits<char16_t>::length(text) : static_cast<size_t>(length);
  // The copy supplies the terminating zero when length cuts the text short. "abc" is written as 8
  // bytes, (3 + 1) * 2.
  std::u16string copy(text, chars);
  return JxRegSetValueEx(m_Key, name, type, reinterpret_cast<const uint8_t*>(copy.c_str()),
                         static_cast<uint32_t>((chars + 1) * sizeof(char16_t))) == JX_ERROR_SUCCESS
             ? 1
             : 0;
}

int Jx_Registry::SetValue(const char16_t* name, uint32_t type, const void* data, uint32_t size) {
  if (!m_Key) return 0;
  switch (type) {
    case JX_REG_SZ: case JX_REG_EXPAND_SZ: case JX_REG_BINARY: case JX_REG_DWORD:
    case JX_REG_DWORD_BIG_ENDIAN: case JX_REG_MULTI_SZ: break;
    default: return 0;
  }
  return JxRegSetValueEx(m_Key, name, type, static_cast<const uint8_t*>(data), size) == JX_ERROR_SUCCESS ? 1 : 0;
}

Jx_XString ReadRegistryString(JX_HKEY root, const char16_t* subKey, const char16_t* name) {
  Jx_Registry key;
  if (!key.Open(root, subKey, JX_KEY_READ)) return Jx_XString();
  // Room for 130 characters; QueryString cuts a longer value to 129 and the terminating zero.
  char16_t buffer[130];
  uint32_t bytes = sizeof buffer;
  if (!key.QueryString(name, buffer, &bytes)) return Jx_XString();
  return Jx_XString(buffer);
}

Jx_XString UninstallKeyName(const Jx_XString& setupKey) {
  Jx_XString key = JX_UNINSTALL_KEY;
  // The braces are added here, so setupKey has to come without them; the product code is appended
  // as it stands.
  if (JxSettingIsSet(setupKey, u"DEFAULT_SETUPKEY")) {
    key.Append(u"{");
    key.Append(setupKey);
    key.Append(u"}");
  } else {
    key.Append(JX_DROVANA_PRODUCT_CODE);
  }
  return key;
}

int IsUninstallEntryPresent(const Jx_XString& setupKey) {
  Jx_Registry key;
  return key.Open(JX_HKEY_LOCAL_MACHINE, UninstallKeyName(setupKey), JX_KEY_ALL_ACCESS);
}

bool WriteUninstallEntry(const Jx_UninstallInputs& in, const Jx_XString& programsFolder) {
  std::vector<std::pair<const char16_t*, Jx_XString>> values;
  const bool hasName = JxSettingIsSet(in.programName, u"DEFAULT_NAME");
  const bool hasLauncher = JxSettingIsSet(in.launcherName, u"DEFAULT_DROVANA_NAME");
  const bool hasLocation = JxSettingIsSet(in.installLocation, u"DEFAULT_INSTALL_PATH");
  Jx_XString programs = programsFolder;
  if (!programs.IsEmpty() && programs.GetAt(programs.GetLength() - 1) != u'/') programs.Append(u"/");
  const Jx_XString folder = [&] {
    Jx_XString f = programs;
    f.Append(hasLocation ? in.installLocation : Jx_XString(kDefaultFolder));
    return f;
  }();
  // The first argument is taken by value, so folder can be joined several times without changing.
  auto join = [](Jx_XString a, const Jx_XString& b) {
    a.Append(u"/");
    a.Append(b);
    return a;
  };

  values.emplace_back(u"DisplayName",
                      hasName ? in.programName
                              : Jx_XString::Format(u"%s %s (x64) - v21", u"Kwendorf", JxSetupString(300).GetData()));
  // Programs carry no extension here: the launcher's name stands as it is.
  values.emplace_back(u"ExcuteName", hasLauncher ? in.launcherName : Jx_XString(u"drovana"));
  values.emplace_back(u"DisplayVersion", JxSettingIsSet(in.version, u"DEFAULT_VERSION") ? in.version : Jx_XString(u"21.0.0.1800"));
  values.emplace_back(u"InternalName", Jx_XString(u"DrovanaNSetup_x64"));
  values.emplace_back(u"InternalVersion", Jx_XString(u"21"));
  values.emplace_back(u"Publisher", JxSetupString(303));
  values.emplace_back(u"HelpLink", JxSetupString(305));
  values.emplace_back(u"URLInfoAbout", JxSetupString(306));
  values.emplace_back(u"InstallLocation", folder);
  // The cached folder is picked for any mode but 1, but the next test lets only modes 1 and 2
  // write a project path.
  const Jx_XString& project = in.installMode == 1 ? in.localProjectFolder : in.cachedProjectFolder;
  if ((in.installMode == 1 || in.installMode == 2) && !project.IsEmpty())
    values.emplace_back(u"InstallProjectPath", project);
  if (hasName) {
    Jx_XString uninstaller = in.programName;
    uninstaller.Append(u"_Uninstaller");
    values.emplace_back(u"UninstallString", join(folder, uninstaller));
  } else {
    // This is the name the uninstaller's row has in g_jxPayloadTable.
    values.emplace_back(u"UninstallString", join(folder, u"DrovanaN_Uninstaller"));
  }
  values.emplace_back(u"DisplayIcon", hasLocation ? join(folder, hasLauncher ? in.launcherName : Jx_XString(u"drovana"))
                                                  : join(folder, u"drovana"));
  if (!in.desktopShortcut.IsEmpty()) values.emplace_back(u"ShortCutDeskTop", in.desktopShortcut);
  if (!in.programsShortcut.IsEmpty()) values.emplace_back(u"ShortCutPrograms", in.programsShortcut);
  if (!in.iconPath.IsEmpty()) values.emplace_back(u"ShortCutIcon", in.iconPath);
  if (JxSettingIsSet(in.splashImage, u"DEFAULT_SPLASH_IMAGE")) values.emplace_back(u"SplashImage", in.splashImage);
  if (!in.splashConfig.IsEmpty() && in.splashConfig.CompareNoCase(u"false") != 0)
    values.emplace_back(u"SplashConfig", in.splashConfig);

  const Jx_XString keyName = UninstallKeyName(in.setupKey);
  // Deleting first drops the values of an earlier install, such as a ShortCutIcon that this one
  // does not write.
  JxRegDeleteKey(JX_HKEY_LOCAL_MACHINE, keyName);
  Jx_Registry key;
  // A key that survived its delete (it has sub keys) is written in place,
  // so that the new version is recorded.
  if (!key.Open(JX_HKEY_LOCAL_MACHINE, keyName, JX_KEY_ALL_ACCESS) &&
      !key.Create(JX_HKEY_LOCAL_MACHINE, keyName, JX_KEY_ALL_ACCESS))
    return false;
  for (const auto& [name, value] : values) key.SetString(name, value);
  return true;
}

int SetBrowserEmulation(const Jx_XString& request, const Jx_XString& launcherName) {
  if (request.CompareNoCase(u"false") == 0) return 0;
  // svcVersion is asked first because Internet Explorer 10 and 11 keep a Version that starts with
  // 9.
  Jx_XString version = ReadRegistryString(JX_HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Internet Explorer", u"svcVersion");
  if (version.IsEmpty())
    version = ReadRegistryString(JX_HKEY_LOCAL_MACHINE, u"SOFTWARE\\Microsoft\\Internet Explorer", u"Version");
  const int major = LeadingNumber(version);
  if (major < 8 || major > 11) return 0;
  const Jx_XString name = JxSettingIsSet(launcherName, u"DEFAULT_DROVANA_NAME") ? launcherName : Jx_XString(u"drovana");
  Jx_Registry key;
  if (key.Open(JX_HKEY_LOCAL_MACHINE, kBrowserEmulationKey, JX_KEY_ALL_ACCESS)) {
    // "true" takes the version found, any other request its own number: 11 is stored as 11000. A
    // number outside 8 to 11 writes nothing, yet the result is still 1.
    int n = request.CompareNoCase(u"true") == 0 ? major : LeadingNumber(request);
    if (n >= 8 && n <= 11) key.SetDword(name, static_cast<uint32_t>(n * 1000));
    key.Close();
  }
  return 1;
}

int RemoveBrowserEmulation(const Jx_XString& launcherName) {
  Jx_Registry key;
  // A key that does not open counts as a value that is gone.
  if (!key.Open(JX_HKEY_LOCAL_MACHINE, kBrowserEmulationKey, JX_KEY_ALL_ACCESS)) return 1;
  // The name is used as given. SetBrowserEmulation writes under "drovana" when its placeholder is
  // still set, so the caller has to pass that name here.
  const uint32_t result = JxRegDeleteValue(key.GetKey(), launcherName.GetData());
  key.Close();
  // The key (and those above it) were made for the value.
  JxRegDeleteEmptyKeys(JX_HKEY_LOCAL_MACHINE, kBrowserEmulationKey);
  return result == JX_ERROR_SUCCESS || result == JX_ERROR_FILE_NOT_FOUND ? 1 : 0;
}
