/*
 * Gathers the setup's options from strings in the setup's own file, with placeholders behind them,
 * from an optional SetupResource archive and from the command line. FindSetupResource sets
 * m_OptionFolder and m_ProjectFolder, unpacks the archives there and hands the ini or json file to
 * its loader. The loaders pass file names and the bootstrap text to rule methods that look in
 * those two folders, so the folders must be set first. A loader returns 1 when done; fields stored
 * before a refusal keep their new values. ReadCommandLine looks at m_OptionsLoaded and
 * m_InstallMode, so it belongs after the load.
 */
#include "installer/jx_setupoptions.h"

#include <json/json.h>

#include <memory>
#include <sstream>
#include <string>

#include "basic/jx_array.h"
#include "basic/jx_ascii.h"
#include "basic/jx_debugmsg.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_path.h"
#include "basic/jx_utf8.h"
#include "installer/jx_installproc.h"
#include "installer/jx_installutil.h"
#include "installer/jx_setupunzip.h"
#include "port/jx_port_profile.h"
#include "port/jx_port_rescontainer.h"

namespace {

// The placeholder serves twice: as the text used when the setup has none of its own, and as the
// mark by which JxSetupCustomStringIsSet tells that a string was not changed.
struct CustomString {
  int id;
  const char16_t* placeholder;
};

// Placeholders until a packaged copy of the setup puts its own texts in.
const CustomString kCustomStrings[] = {
    {401, u"False"},           {402, u"Drovana N SetupEngine"}, {403, u"DEFAULT_PATH"},
    {404, u"none"},            {405, u"-K"},                    {406, u"-S"},
    {407, u"False"},           {408, u"DEFAULT_SPLASH_IMAGE"},  {409, u"DEFAULT_SPLASH_MESSAGE"},
    {410, u"false"},           {411, u"false"},                 {501, u"DEFAULT_PATH"},
    {502, u"DEFAULT_PATH"},    {503, u"DEFAULT_NAME"},          {504, u"DEFAULT_NAME"},
    {505, u"DEFAULT_KEY"},     {601, u"False"},                 {602, u"DEFAULT"},
    {603, u"AUTO"},            {700, u"DEFAULT_NAME"},          {701, u"DEFAULT_VERSION"},
    {702, u"DEFAULT_SETUPKEY"}, {703, u"DEFAULT_DROVANA_NAME"}, {704, u"DEFAULT_APPLICATION_KEY"},
    {705, u"DEFAULT_BOOTSTRAP_JSON"}, {706, u"DEFAULT_INSTALL_PATH"}, {707, u"DEFAULT_PROJECT_FILES"},
    {708, u"DEFAULT_PROJECT_LIB"}, {709, u"DEFAULT_PROJECT_THEME"},
};

// A name that stays one component: no separator, not "." or "..".
bool IsPlainNameOrEmpty(const Jx_XString& name) {
  // Only a whole name of "." or ".." is refused, so "a..b" passes. Empty text passes too;
  // BootstrapRule and FileRule test for that themselves.
  return name.Find(u'/') < 0 && name.Find(u'\\') < 0 && !(name == u".") && !(name == u"..");
}

// A relative folder path that stays below the folder it is joined to.
bool StaysBelow(const Jx_XString& path) {
  if (path.IsEmpty()) return true;
  Jx_XString slashed = Jx_Path::ToSlashes(path);
  if (slashed.GetAt(0) == u'/' || (slashed.GetLength() >= 2 && slashed.GetAt(1) == u':')) return false;
  // Normalized first because a step up can hide in the middle: "a/../../b" leaves the folder
  // although it starts with a plain name.
  Jx_XString normal = Jx_Path::NormalizePath(slashed);
  return !(normal == u"..") && normal.Find(u"../") != 0;
}

// The shell's test of a web address: a scheme of two or more letters, then ':'.
bool IsWebAddress(const Jx_XString& text) {
  int colon = text.Find(u':');
  // Below 2 means no colon (-1), an empty scheme (0) or a drive letter such as "C:" (1).
  if (colon < 2) return false;
  for (int i = 0; i < colon; ++i) {
    char16_t c = text.GetAt(i);
    bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
              (i > 0 && ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.'));
    if (!ok) return false;
  }
  return true;
}

}  // namespace

const char16_t* JxSetupPlaceholder(int id) {
  for (const CustomString& s : kCustomStrings)
    if (s.id == id) return s.placeholder;
  return nullptr;
}

Jx_XString JxSetupCustomString(int id) {
  // A packaged copy of the setup carries its own strings in its file.
  std::u16string own;
  if (id >= 0 && JxPortLoadOwnContainerString(static_cast<uint32_t>(id), own)) return Jx_XString(std::u16string_view(own));
  const char16_t* placeholder = JxSetupPlaceholder(id);
  return placeholder ? Jx_XString(placeholder) : Jx_XString();
}

bool JxSetupCustomStringIsSet(int id) {
  const char16_t* placeholder = JxSetupPlaceholder(id);
  // An own string that equals the placeholder still counts as not set, and so does an id that is
  // not in the table.
  return placeholder && !(JxSetupCustomString(id) == placeholder);
}

// Accepts a web address or the name of a file in m_ProjectFolder, which has to be unpacked by
// then, and returns 1. m_BootstrapJson is changed before the checks, so after a 0 it can hold the
// refused text.
int Jx_SetupOptions::BootstrapRule(const Jx_XString& raw) {
  Jx_XString value = Jx_Path::ToSlashes(raw);
  m_BootstrapJson = value;
  m_BootstrapIsLocal = 0;
  // This also makes sure that value is not empty, which GetAt(0) below relies on.
  if (!JxEndsWithNoCaseAscii(value.View(), u"json")) return 0;
  Jx_XStrArray found;
  Jx_Dir::GetFileList(m_ProjectFolder, u"*.vzip", found);
  Jx_XString lastArchive;
  if (found.GetSize() > 0) lastArchive = Jx_Path::Join(m_ProjectFolder, found.GetAt(found.GetSize() - 1));
  auto setArchives = [&]() {
    m_FrameworkArchive = Jx_Path::Join(m_ProjectFolder, u"drovanalib.zip");
    m_ResourceArchive = Jx_Path::Join(m_ProjectFolder, u"Resource.zip");
    m_StartFile = Jx_Path::Join(m_ProjectFolder, u"start.json");
  };
  if (IsWebAddress(value)) {
    if (value.GetLength() < 4 || value.GetLeft(4).CompareNoCase(u"http") != 0) {
      Jx_XString prefixed = u"http://";
      prefixed.Append(value);
      m_BootstrapJson = prefixed;
    }
    // With no archive beside a web address the four paths are emptied, so none of them keeps a
    // value from an earlier call.
    if (lastArchive.IsEmpty()) {
      m_ApplicationArchive.Empty();
      m_FrameworkArchive.Empty();
      m_ResourceArchive.Empty();
      m_StartFile.Empty();
    } else {
      m_ApplicationArchive = lastArchive;
      setArchives();
    }
    return 1;
  }
  Jx_XString name = value;
  if (name.GetAt(0) == u'.')
    name.Replace(u"./", u"");
  else
    name.Replace(u"/", u"");
  // The name stays inside the project folder.
  if (name.IsEmpty() || !IsPlainNameOrEmpty(name)) return 0;
  m_BootstrapJson = name;
  if (!BQEngineInstallUtil::PathExists(Jx_Path::Join(m_ProjectFolder, name))) return 0;
  m_BootstrapIsLocal = 1;
  // Here a missing archive leaves m_ApplicationArchive as it was, unlike the web address branch,
  // and the three other paths are set without checking that the files exist.
  if (!lastArchive.IsEmpty()) m_ApplicationArchive = lastArchive;
  setArchives();
  return 1;
}

void Jx_SetupOptions::ShortcutTypeRule(const Jx_XString& value) {
  // A known type is stored in the spelling of this list, so "Desktop" becomes "desktop"; any other
  // text, "none" included, is kept as given.
  for (const char16_t* known : {u"desktop", u"startmenu", u"all", u"userselect"}) {
    if (value.CompareNoCase(known) == 0) {
      m_ShortcutInstallType = known;
      return;
    }
  }
  m_ShortcutInstallType = value;
}

int Jx_SetupOptions::FileRule(const Jx_XString& value, bool icon, Jx_XString& field) {
  // Only the last part of the path counts: "art\logo.ico" is looked for as logo.ico in
  // m_OptionFolder.
  Jx_XString name = Jx_Path::GetFileName(Jx_Path::ToSlashes(value));
  if (name.IsEmpty() || !IsPlainNameOrEmpty(name)) return -1;
  Jx_XString path = Jx_Path::Join(m_OptionFolder, name);
  if (!BQEngineInstallUtil::PathExists(path)) return -1;
  // The field is set before the extension is tested, so it holds the path even when the extension
  // makes the result -1.
  field = path;
  if (icon) return JxEndsWithNoCaseAscii(path.View(), u".ico") ? 1 : -1;
  Jx_XString extension = Jx_Path::GetExtension(path);
  for (const char16_t* known : {u".bmp", u".jpg", u".jpeg", u".jpe", u".jfif", u".gif", u".tif", u".tiff", u".wmf",
                                u".emf", u".png"})
    if (extension.CompareNoCase(known) == 0) return 1;
  return -1;
}

void Jx_SetupOptions::UpdateBrowserRule(const Jx_XString& value) {
  if (value.CompareNoCase(u"true") == 0) {
    m_UpdateBrowser = u"true";
    return;
  }
  // Digits are read up to the first other character and at most nine of them, so number cannot
  // overflow. "11.0" is stored as "11", while "12" and "edge" are stored as "false".
  int number = 0, i = 0;
  for (; i < value.GetLength() && i < 9 && value.GetAt(i) >= u'0' && value.GetAt(i) <= u'9'; ++i)
    number = number * 10 + (value.GetAt(i) - u'0');
  m_UpdateBrowser = (i > 0 && number >= 8 && number <= 11) ? Jx_XString::Format(u"%d", number) : Jx_XString(u"false");
}

int Jx_SetupOptions::LoadSetupResourceIni(const Jx_XString& path) {
  Jx_XString value;
  // Each call overwrites value, so a text has to be used or stored before the next read. An empty
  // text counts as a missing key.
  auto read = [&](const char16_t* section, const char16_t* key, const char16_t* fallback) {
    JxPortReadProfileString(path, section, key, fallback, value);
    return !value.IsEmpty();
  };
  if (read(u"Common", u"ExternalSetupResource", u"") && value.CompareNoCase(u"false") == 0) return 0;
  if (read(u"Common", u"ProgramName", u"")) {
    if (!IsPlainNameOrEmpty(value)) return 0;
    m_ProgramName = value;
  }
  // With the key missing the fallback is read in its place, so m_InstallLocation is still set; the
  // JSON loader leaves it alone in that case.
  if (read(u"Common", u"InstallLocation", u"Kwendorf\\Drovana N\\21")) {
    if (!StaysBelow(value)) return 0;
    m_InstallLocation = Jx_Path::ToSlashes(value);
  }
  if (read(u"Common", u"ApplicationKey", u"")) m_ApplicationKey = value;
  if (read(u"Common", u"BootStrapJson", u"") && BootstrapRule(value) != 1) return 0;
  if (read(u"Common", u"ShortcutInstallType", u"none")) ShortcutTypeRule(value);
  // A bad icon or splash image gives -1, unlike the other refusals, which give 0.
  if (read(u"Common", u"ShortcutIconFile", u"") && FileRule(value, true, m_ShortcutIconFile) != 1) return -1;
  if (read(u"Common", u"SplashImagePath", u"") && FileRule(value, false, m_SplashImagePath) != 1) return -1;
  if (read(u"Common", u"SplashShowMessage", u"")) m_SplashShowMessage = value;
  if (read(u"Common", u"RenameExcutable", u"")) {
    if (!IsPlainNameOrEmpty(value)) return 0;
    m_RenameExecutable = value;
  }
  if (read(u"Common", u"UpdateBrowser", u"")) UpdateBrowserRule(value);
  if (read(u"Common", u"InstallMode", u"")) m_InstallMode = value;
  if (read(u"Common", u"AutoUpdate", u"")) m_AutoUpdate = value;
  if (read(u"Windows_x64", u"EngineSetupKey", u"")) m_EngineSetupKey = value;
  if (read(u"Windows_x64", u"SetupVersion", u"")) m_SetupVersion = value;
  return 1;
}

int Jx_SetupOptions::LoadSetupResourceJson(const Jx_XString& path) {
  Jx_Buffer bytes;
  // Option files are small; a larger one is not an option file.
  if (Jx_File::ReadFile(path, bytes, 4 << 20) != 0) return 0;
  const char* begin = reinterpret_cast<const char*>(bytes.GetData());
  const char* end = begin + bytes.GetLength();
  // A UTF-8 byte order mark is skipped; the length is tested first so that the view stays inside
  // the buffer.
  if (bytes.GetLength() >= 3 && std::string_view(begin, 3) == "\xEF\xBB\xBF") begin += 3;
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  // Nesting deeper than this makes the parser throw, which the catch below turns into a failed
  // parse.
  builder["stackLimit"] = 200;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  bool parsed = false;
  try {
    parsed = begin != end && reader->parse(begin, end, &root, &errors);
  } catch (const std::exception& e) {  // the nesting limit is reported by a throw
    errors = e.what();
  }
  if (!parsed) {
    JxDebugMsg("[SetupResource] %s\n", errors.c_str());
    return 0;
  }
  if (!root.isObject()) return 0;
  const Json::Value& common = root["Common"];
  // A file without Common settings is accepted with 1, and Windows_x64 is then not read.
  if (common.isNull() || (common.isObject() && common.empty())) return 1;
  if (!common.isObject()) return 0;

  // A member read as text: 1 with `out` set, 0 when missing or null, -1 when
  // it is not a string (or not UTF-8 where it must be).
  auto text = [](const Json::Value& object, const char* key, bool utf8, Jx_XString& out) {
    const Json::Value& v = object[key];
    if (v.isNull()) return 0;
    if (!v.isString()) return -1;
    std::string s = v.asString();
    if (utf8) {
      if (!JxIsValidUtf8(reinterpret_cast<const uint8_t*>(s.data()), s.size())) return -1;
      out = Jx_XString::FromUtf8(s);
    } else {
      out = Jx_XString::FromAStr(s.data(), static_cast<int>(s.size()), JX_CP_ACP);
    }
    return 1;
  };
  Jx_XString value;
  int got;
  // The member names in this section are lower case, unlike the keys of the ini file, and the
  // lookup is case-sensitive.
  if ((got = text(common, "externalsetupresource", false, value)) < 0) return 0;
  if (got && value.CompareNoCase(u"false") == 0) return 0;
  // With got at 0, value still holds the text read before, so the rules and stores are guarded by
  // got.
  if ((got = text(common, "programname", true, value)) < 0 || (got && !IsPlainNameOrEmpty(value))) return 0;
  if (got) m_ProgramName = value;
  if ((got = text(common, "installlocation", true, value)) < 0 || (got && !StaysBelow(value))) return 0;
  if (got) m_InstallLocation = Jx_Path::ToSlashes(value);
  if ((got = text(common, "applicationkey", true, value)) < 0) return 0;
  if (got) m_ApplicationKey = value;
  if ((got = text(common, "bootstrapjson", true, value)) < 0 || (got && BootstrapRule(value) != 1)) return 0;
  if ((got = text(common, "shortcutinstalltype", false, value)) < 0) return 0;
  ShortcutTypeRule(got ? value : Jx_XString(u"none"));
  if ((got = text(common, "shortcuticonfile", true, value)) < 0) return 0;
  if (got && FileRule(value, true, m_ShortcutIconFile) != 1) return -1;
  if ((got = text(common, "splashimagepath", true, value)) < 0) return 0;
  if (got && FileRule(value, false, m_SplashImagePath) != 1) return -1;
  if ((got = text(common, "splashshowmessage", false, value)) < 0) return 0;
  if (got) m_SplashShowMessage = value;
  if ((got = text(common, "renameexcutable", true, value)) < 0 || (got && !IsPlainNameOrEmpty(value))) return 0;
  if (got) m_RenameExecutable = value;
  if ((got = text(common, "updatebrowser", false, value)) < 0) return 0;
  if (got) UpdateBrowserRule(value);
  if ((got = text(common, "installmode", false, value)) < 0) return 0;
  if (got) m_InstallMode = value;
  if ((got = text(common, "autoupdate", false, value)) < 0) return 0;
  if (got) m_AutoUpdate = value;
  if ((got = text(common, "onlyone", false, value)) < 0) return 0;
  if (got) m_OnlyOne = value;

  const Json::Value& windows = root["Windows_x64"];
  // Unlike Common, a section of the wrong kind is passed over and not refused.
  if (windows.isObject() && !windows.empty()) {
    if ((got = text(windows, "enginesetupkey", false, value)) < 0) return 0;
    if (got) m_EngineSetupKey = value;
    if ((got = text(windows, "setupversion", false, value)) < 0) return 0;
    if (got) m_SetupVersion = value;
  }
  return 1;
}

int Jx_SetupOptions::FindSetupResource(BQEngineInstallUtil& util) {
  Jx_XString userFolder = util.ExpandPathMacro(u"%USERAPP%SetupResource", u"", 0);
  BQEngineInstallUtil::AddBackslash(userFolder);
  Jx_XString optionArchive = Jx_Path::Join(userFolder, u"SetupResource.zip");
  Jx_XString projectArchive;
  // Both archives come from one place: the user's folder if it has the option archive, else the
  // setup's own folder.
  if (IsExist(optionArchive)) {
    projectArchive = Jx_Path::Join(userFolder, u"ProjectResource.zip");
  } else {
    Jx_XString own = GetModuleFolder();
    optionArchive = Jx_Path::Join(own, u"SetupResource.zip");
    projectArchive = Jx_Path::Join(own, u"ProjectResource.zip");
  }
  Jx_XString temp = GetTempFolder();
  if (temp.IsEmpty()) return 0;
  // Set before the option archive is tested for, so both hold a path even when the result is 0
  // because there is none.
  m_OptionFolder = Jx_Path::Join(temp, u"SetupResource_x64/");
  m_ProjectFolder = Jx_Path::Join(temp, u"ProjectResource_x64/");
  if (!IsExist(optionArchive)) return 0;
  // Files unpacked by an earlier run are removed first; an old ini left there would be read in
  // place of a new json.
  if (IsExist(m_OptionFolder) && !DeleteFolderTree(m_OptionFolder)) return 0;
  UnzipToFolder(optionArchive, m_OptionFolder);
  if (IsExist(projectArchive)) {
    if (IsExist(m_ProjectFolder) && !DeleteFolderTree(m_ProjectFolder)) return 0;
    UnzipToFolder(projectArchive, m_ProjectFolder);
  }
  Jx_XString ini = Jx_Path::Join(m_OptionFolder, u"SetupResource.ini");
  Jx_XString json = Jx_Path::Join(m_OptionFolder, u"SetupResource.json");
  if (BQEngineInstallUtil::PathExists(ini)) return LoadSetupResourceIni(ini);
  if (BQEngineInstallUtil::PathExists(json)) return LoadSetupResourceJson(json);
  return 0;
}

void Jx_SetupOptions::ReadCommandLine(const std::vector<Jx_XString>& args) {
  Jx_InstallSwitchMap switches;
  if (args.size() > 1) ParseCommandLineArgs(std::vector<Jx_XString>(args.begin() + 1, args.end()), switches);
  auto quiet = switches.find(u"/QUIET");
  if (quiet != switches.end() && Jx_XString(std::u16string_view(quiet->second)).CompareNoCase(u"TRUE") == 0)
    m_Quiet = 1;
  // Once options are loaded their install mode counts, even if empty, and string 602 is not asked.
  Jx_XString mode = m_OptionsLoaded ? m_InstallMode : JxSetupCustomString(602);
  // m_Quiet is only set here, not cleared: either the switch or the mode is enough.
  if (mode.CompareNoCase(u"quiet") == 0) m_Quiet = 1;
  m_LaunchText.Empty();
  if (args.size() > 1 && args[1].Find(u"/vISSCRIPTCMDLINE=\"") >= 0) {
    Jx_XString text = args[1];
    text.Replace(u"/vISSCRIPTCMDLINE=", u"");
    // Two characters are cut from the end; the length test keeps shorter text from giving a
    // negative length, and leaves m_LaunchText empty for it.
    m_LaunchText = text.GetLength() > 2 ? text.GetLeft(text.GetLength() - 2) : Jx_XString();
  }
}
