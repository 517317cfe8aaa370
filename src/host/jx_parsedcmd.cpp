/*
 * Turns a run's command line and profile attributes into the fields of one settings object, and
 * records them back into a profile. A table ties each option name to a value kind and, for the
 * plain kinds, to the field it sets, so parsing is one loop over pairs of words. The profile merge
 * mostly fills fields still holding their not-given mark (empty text or -1), which is why the
 * command line is parsed first. The global value text travels apart: it goes into a file in the
 * cache folder, and only the bare file name is recorded.
 */
#include "host/jx_parsedcmd.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>

#include "basic/jx_array.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_path.h"
#include "host/jx_configxml.h"
#include "host/jx_profilexml.h"
#include "host/jx_settingtext.h"
#include "sysutil/jx_systemutil_path.h"

namespace {

// How an option reads its value word.
enum class Kind { kText, kAddress, kInt, kBool, kSpecial };

// A plain kind has exactly one of the two member pointers set: text for kText and kAddress, number
// for kInt and kBool. The parser goes through that pointer without a null test, so a new row must
// match its kind. A kSpecial row has neither and is told apart by name in the parser.
struct Option {
  const char16_t* name;
  Kind kind;
  // The field a text, address, integer or boolean option sets.
  Jx_XString Jx_ParsedCmd::*text;
  int Jx_ParsedCmd::*number;
};

// In the order they are tested; the first name that matches wins.
const Option kOptions[] = {
    {u"-K", Kind::kText, &Jx_ParsedCmd::m_strAppKey, nullptr},
    {u"-S", Kind::kAddress, &Jx_ParsedCmd::m_strBootstrapUrl, nullptr},
    {u"-C", Kind::kAddress, &Jx_ParsedCmd::m_strComponentPath, nullptr},
    {u"-CJ", Kind::kAddress, &Jx_ParsedCmd::m_strComponentUrl, nullptr},
    {u"-FJ", Kind::kAddress, &Jx_ParsedCmd::m_strFrameworkPath, nullptr},
    {u"-PJ", Kind::kAddress, &Jx_ParsedCmd::m_strPJ, nullptr},
    {u"-THR", Kind::kSpecial, nullptr, nullptr},
    {u"-SP", Kind::kAddress, &Jx_ParsedCmd::m_strSplashImage, nullptr},
    {u"-NWESP", Kind::kBool, nullptr, &Jx_ParsedCmd::m_nCloseOnError},
    {u"-Lf", Kind::kInt, nullptr, &Jx_ParsedCmd::m_nLeft},
    {u"-Tp", Kind::kInt, nullptr, &Jx_ParsedCmd::m_nTop},
    {u"-Wd", Kind::kInt, nullptr, &Jx_ParsedCmd::m_nWidth},
    {u"-Ht", Kind::kInt, nullptr, &Jx_ParsedCmd::m_nHeight},
    {u"-D", Kind::kSpecial, nullptr, nullptr},
    {u"-E", Kind::kAddress, &Jx_ParsedCmd::m_strErrorFile, nullptr},
    {u"-Q", Kind::kSpecial, nullptr, nullptr},
    {u"-VQ", Kind::kBool, nullptr, &Jx_ParsedCmd::m_nQuickView},
    {u"-i", Kind::kAddress, &Jx_ParsedCmd::m_strQuickViewUrl, nullptr},
    {u"-gf", Kind::kText, &Jx_ParsedCmd::m_strGlobalValueFile, nullptr},
    {u"-LG", Kind::kAddress, &Jx_ParsedCmd::m_strLoadingImage, nullptr},
    {u"-TW", Kind::kSpecial, nullptr, nullptr},
    {u"-OO", Kind::kBool, nullptr, &Jx_ParsedCmd::m_nOnlyOne},
    {u"-V", Kind::kText, &Jx_ParsedCmd::m_strGlobalValue, nullptr},
    {u"-SIE", Kind::kBool, nullptr, &Jx_ParsedCmd::m_nShowInitError},
    {u"-MM", Kind::kBool, nullptr, &Jx_ParsedCmd::m_nMobileMode},
    {u"-CT", Kind::kInt, nullptr, &Jx_ParsedCmd::m_nHttpTimeout},
    {u"-SO", Kind::kText, &Jx_ParsedCmd::m_strSO, nullptr},
    {u"-SCR", Kind::kText, &Jx_ParsedCmd::m_strScreenId, nullptr},
    {u"-SM", Kind::kText, &Jx_ParsedCmd::m_strSplashMessage, nullptr},
    {u"-CC", Kind::kSpecial, nullptr, nullptr},
    {u"-AU", Kind::kText, &Jx_ParsedCmd::m_strAutoUpdate, nullptr},
    {u"-NC", Kind::kText, &Jx_ParsedCmd::m_strConfigFile, nullptr},
    {u"-brk", Kind::kBool, nullptr, &Jx_ParsedCmd::m_nBreakOnStart},
    {u"-RPP", Kind::kSpecial, nullptr, nullptr},
};

// The profile names of the developer switches, in Jx_DevSwitch order.
const char16_t* const kDevSwitchNames[JX_DEV_COUNT] = {
    u"SSLUnlock",    u"LoadHttpLog",  u"CacheMngLog",    u"PerfHttpLog",        u"TraceHttpLog",    u"DumpHttpLog",
    u"DumpHttpCode", u"DumpTimeoutLog", u"UpdateEngine", u"LoadLocalFramework", u"UseHttpKeepAlive",
};

// A word longer than two characters whose first or third character is a
// separator is a path (a drive path, an absolute or a root path): it becomes
// a file address, with '/' separators. Web addresses stay as they are.
Jx_XString AddressValue(const Jx_XString& word) {
  if (word.GetLength() > 2) {
    char16_t first = word.GetAt(0), third = word.GetAt(2);
    if (first == u'\\' || first == u'/' || third == u'\\' || third == u'/') return Jx_Path::ToFileUrl(word);
  }
  return word;
}

// The global value file is read and then deleted in the cache folder, so
// its name, from the command line or the profile, must be a bare file name:
// a path or ".." would reach a file elsewhere. Anything else gives "".
Jx_XString GlobalValueFileName(const Jx_XString& name) {
  if (name == u"." || name == u".." || name.Find(u'/') >= 0 || name.Find(u'\\') >= 0) return Jx_XString();
  return name;
}

// Compares whole names, so "-C" is never taken for a prefix of "-CC"; the table's order would
// matter only for two names that differ in case alone.
const Option* FindOption(const Jx_XString& name) {
  for (const Option& option : kOptions)
    if (name.CompareNoCase(option.name) == 0) return &option;
  return nullptr;
}

// The limits the profile's settings may change: a positive number, capped
// at `most`, times `unit`; anything else keeps the default.
const struct {
  // The cap is applied before the unit. Init narrows the two bootstrap limits to int, so their
  // most * unit must stay below 2^31: 1024 megabytes give 2^30.
  const char16_t* name;
  int64_t Jx_ParsedCmd::*field;
  int64_t unit;
  int64_t most;
} kLimits[] = {
    {u"maxbootstrapmb", &Jx_ParsedCmd::m_nMaxBootstrapBytes, int64_t{1} << 20, 1024},
    {u"maxbootstrapmodules", &Jx_ParsedCmd::m_nMaxBootstrapModules, 1, 100000},
    {u"maximagemb", &Jx_ParsedCmd::m_nMaxImageBytes, int64_t{1} << 20, 2047},
    {u"imagesinflightmb", &Jx_ParsedCmd::m_nImagesInFlightBytes, int64_t{1} << 20, 16384},
};

// The profile's attribute when present and not empty.
bool PresentValue(Jx_ProfileXml* profile, bool isPrivate, const char16_t* name, Jx_XString& value) {
  // The key element holds the private settings and the settings element the public ones. An
  // attribute that is present but empty counts as absent, so it never overwrites a field with
  // nothing.
  int rc = isPrivate ? profile->GetPrivateSettingValue(name, value) : profile->GetPublicSettingValue(name, value);
  return rc == 0 && !value.IsEmpty();
}

}  // namespace

Jx_ParsedCmd::Jx_ParsedCmd() : m_strAutoUpdate(u"auto") {
  // 0 is a real "off", so -1 is needed to tell a switch that no profile has set yet.
  for (int& v : m_nDevSwitch) v = -1;
}

Jx_ParsedCmd::~Jx_ParsedCmd() { SetConfigXml(nullptr); }

// The field already holds the new object when the old one is deleted, and handing in the object
// already held deletes nothing. Passing null frees the held one, which is how the destructor uses
// it.
void Jx_ParsedCmd::SetConfigXml(Jx_ConfigXml* config) {
  Jx_ConfigXml* old = m_pConfigXml;
  m_pConfigXml = config;
  if (old && old != config) delete old;
}

int Jx_ParsedCmd::IsValid() const { return (!m_strAppKey.IsEmpty() && !m_strBootstrapUrl.IsEmpty()) ? 1 : 0; }

int Jx_ParsedCmd::ParseCommandLineWithOption(const Jx_XString& text) {
  if (text.IsEmpty()) return 1;
  Jx_XStrArray words;
  words.Parse(text.GetData(), u" ", 0, 1, 1, 1, 1, 0);
  const int count = words.GetSize();
  int i = 0;
  while (i < count) {
    const Jx_XString& name = words[i];
    // An empty name still counts as half of a pair, so the word after it is dropped too. An
    // unknown word below moves on by one only: in "foo -K app", foo is passed over and -K still
    // gets app.
    if (name.IsEmpty()) {
      i += 2;
      continue;
    }
    const Option* option = FindOption(name);
    if (!option) {
      ++i;
      continue;
    }
    const bool hasValue = i + 1 < count;
    // The next word is taken as the value whatever it looks like: "-K -S x" sets the key to "-S"
    // and then skips x as unknown. A name that ends the line gets an empty value, which clears a
    // text field set earlier.
    const Jx_XString value = hasValue ? words[i + 1] : Jx_XString();
    switch (option->kind) {
      case Kind::kText:
        this->*(option->text) = option->text == &Jx_ParsedCmd::m_strGlobalValueFile ? GlobalValueFileName(value) : value;
        break;
      case Kind::kAddress: this->*(option->text) = AddressValue(value); break;
      case Kind::kInt: this->*(option->number) = JxSettingToInt(value.GetData()); break;
      case Kind::kBool: this->*(option->number) = JxSettingToBoolean(value.GetData()); break;
      case Kind::kSpecial: {
        const char16_t* n = option->name;
        if (jx_wcsicmp(n, u"-THR") == 0) {
          int threads = JxSettingToInt(value.GetData());
          // At least five threads: "-THR 2" gives 5, and there is no upper bound here. A profile
          // with a settings element sets the count afresh afterwards.
          m_nCommThreadCount = threads < 5 ? 5 : threads;
        } else if (jx_wcsicmp(n, u"-D") == 0) {
          // The option alone turns debug mode on, even when its value is no usable port.
          m_nDebugMode = 1;
          m_nDebugPort = JxSettingToInt(value.GetData());
        } else if (jx_wcsicmp(n, u"-Q") == 0) {
          m_nToolWindow = StrToLongEx(value.GetData(), nullptr, 10);
        } else if (jx_wcsicmp(n, u"-TW") == 0) {
          // The option is in seconds and the field in milliseconds, so "-TW 30" stores 30000.
          m_nCommWaitTime = JxSettingMulClamp(JxSettingToInt(value.GetData(), 0), 1000);
        } else if (jx_wcsicmp(n, u"-CC") == 0) {
          ApplyCodeCache(value);
        } else {
          // This last branch serves "-RPP" by elimination, so another kSpecial row needs its own
          // test above it.
          ApplyDevToolsAddress(value);
        }
        break;
      }
    }
    i += 2;
  }
  // Runs after the whole line is read, so it works on the last "-S" given.
  NormalizeBootstrapUrl();
  return 1;
}

void Jx_ParsedCmd::ApplyCodeCache(const Jx_XString& value) {
  // Both fields go back to their defaults first, so a repeated option doesn't inherit from the
  // earlier one. "64:B" gives cache 1 and mode 0, "NO" gives cache 0 and mode -1, and "32", which
  // matches no branch, leaves the cache at 1. Letters compare with case, so "no" changes nothing.
  m_nCodeCache = 1;
  m_nCodeCacheMode = -1;
  const int n = value.GetLength();
  // The mode letter is at index 3, so four characters are needed before it may be read.
  if (n >= 4 && value.GetAt(2) == u':') {
    char16_t mode = value.GetAt(3);
    if (mode == u'B') m_nCodeCacheMode = 0;
    else if (mode == u'U') m_nCodeCacheMode = 1;
  }
  if (n >= 2) {
    char16_t a = value.GetAt(0), b = value.GetAt(1);
    if (a == u'6') m_nCodeCache = b == u'4' ? 1 : 0;
    else if (a == u'A') m_nCodeCache = b == u'L' ? 1 : 0;
    else if (a == u'N' && b == u'O') m_nCodeCache = 0;
  }
}

void Jx_ParsedCmd::ApplyDevToolsAddress(const Jx_XString& value) {
  Jx_XStrArray pieces;
  pieces.Parse(value.GetData(), u":", 0, 1, 1, 1, 1, 0);
  // A lone piece is the port, so "9222" keeps the host as it was. "localhost:9222" sets both, and
  // pieces after the second are ignored. A port that isn't positive changes neither field.
  if (pieces.GetSize() == 1) {
    Jx_XString port = pieces[0];
    port.UnQuoteStr();
    int p = JxSettingToInt(port.GetData());
    if (p > 0) m_nDevToolsPort = p;
  } else if (pieces.GetSize() >= 2) {
    Jx_XString port = pieces[1];
    port.UnQuoteStr();
    int p = JxSettingToInt(port.GetData());
    if (p > 0) {
      m_nDevToolsPort = p;
      m_strDevToolsHost = pieces[0];
      m_strDevToolsHost.UnQuoteStr();
    }
  }
}

// Doubled and backward separators in the path of a bootstrap address become
// single '/'. An address that holds "\\" after its scheme is left alone.
void Jx_ParsedCmd::NormalizeBootstrapUrl() {
  const int scheme = m_strBootstrapUrl.Find(u"://");
  // An address without "://" also stays as it is, so a plain path is not touched here.
  if (scheme < 0 || m_strBootstrapUrl.Find(u"\\\\", scheme) >= 0) return;
  Jx_XString rest = m_strBootstrapUrl.GetMid(scheme + 3);
  rest.Replace(u"//", u"/");
  rest.Replace(u"\\", u"/");
  // The second pass is for pairs that the backslash step has just made: "a/\b" becomes "a//b" and
  // only now "a/b".
  rest.Replace(u"//", u"/");
  Jx_XString joined = m_strBootstrapUrl.GetLeft(scheme + 3);
  joined.Append(rest);
  m_strBootstrapUrl = joined;
}

// -------------------------------------------------------------- profiles

int Jx_ParsedCmd::UpdateSettingFromProfileXml(Jx_ProfileXml* profile) {
  // The values in this part come from the key element, and a field is generally taken from it only
  // while it still holds its not-given mark.
  if (profile && profile->HasKeyNode()) {
    Jx_XString v;
    if (m_strComponentPath.IsEmpty() && PresentValue(profile, true, u"componentpath", v))
      m_strComponentPath = Jx_Path::ToSlashes(v);
    if (m_strGlobalValueFile.IsEmpty() && PresentValue(profile, true, u"globalvalue", v))
      m_strGlobalValueFile = GlobalValueFileName(v);
    if (m_strLoadingImage.IsEmpty() && PresentValue(profile, true, u"loadingimage", v)) m_strLoadingImage = v;
    // With a quick view address the stored position and size are left out altogether.
    if (m_strQuickViewUrl.IsEmpty()) {
      // Only a position or size that the command line gave is replaced by
      // the stored one.
      if (m_nLeft != -9999 && PresentValue(profile, true, u"left", v)) m_nLeft = JxSettingToInt(v.GetData());
      if (m_nTop != -9999 && PresentValue(profile, true, u"top", v)) m_nTop = JxSettingToInt(v.GetData());
      if (m_nWidth > 0 && PresentValue(profile, true, u"width", v)) m_nWidth = JxSettingToInt(v.GetData());
      if (m_nHeight > 0 && PresentValue(profile, true, u"height", v)) m_nHeight = JxSettingToInt(v.GetData());
    }
    if (m_nOnlyOne == -1 && PresentValue(profile, true, u"onlyone", v)) m_nOnlyOne = JxSettingToBoolean(v.GetData());
    if (m_strErrorFile.IsEmpty() && PresentValue(profile, true, u"errfile", v)) m_strErrorFile = v;
    if (m_nCommWaitTime == -1 && PresentValue(profile, true, u"commthreadwaittime", v))
      m_nCommWaitTime = JxSettingMulClamp(JxSettingToInt(v.GetData()), 1000);
    if (m_nShowInitError == -1 && PresentValue(profile, true, u"showiniterror", v))
      m_nShowInitError = JxSettingToBoolean(v.GetData());
    if (m_strSplashImage.IsEmpty() && PresentValue(profile, true, u"splashimage", v)) m_strSplashImage = v;
    if (m_strSplashMessage.IsEmpty() && PresentValue(profile, true, u"splashmessage", v)) m_strSplashMessage = v;
    if (m_strAutoUpdate.IsEmpty() && PresentValue(profile, true, u"autoupdate", v)) m_strAutoUpdate = v;
  }
  if (profile && profile->HasSettingsNode()) {
    Jx_XString v;
    int threads = PresentValue(profile, false, u"commthreadcount", v) ? JxSettingToInt(v.GetData()) : 3;
    // Brings the count into 3 to 10, with 3 when the attribute is missing: 2 becomes 3 and 12
    // becomes 10. This replaces the command line's count rather than filling a gap.
    m_nCommThreadCount = threads < 3 ? 3 : (threads >= 10 ? 10 : threads);
    if (m_strFrameworkPath.IsEmpty() && PresentValue(profile, false, u"FrameworkJSPath", v)) m_strFrameworkPath = v;
    for (const auto& limit : kLimits) {
      const int n = PresentValue(profile, false, limit.name, v) ? JxSettingToInt(v.GetData()) : 0;
      // A missing, zero or negative setting leaves the field alone. For "maxbootstrapmb" 2000 is
      // cut to 1024 and stored as 1073741824 bytes.
      if (n > 0) this->*(limit.field) = std::min<int64_t>(n, limit.most) * limit.unit;
    }
    // The developer file is known by its name appearing in the profile's path; it may override
    // switches that are already set, where another profile only fills those at -1.
    const bool developer = profile->GetFilePath().View().rfind(u"drovana_dev.xml") != std::u16string_view::npos;
    for (int i = 0; i < JX_DEV_COUNT; ++i) {
      if (m_nDevSwitch[i] != -1 && !developer) continue;
      if (PresentValue(profile, false, kDevSwitchNames[i], v)) {
        // This one switch carries a number; the others are read as yes or no.
        m_nDevSwitch[i] = i == JX_DEV_DUMPHTTPCODE ? JxSettingToInt(v.GetData()) : JxSettingToBoolean(v.GetData());
      } else if (i == JX_DEV_DUMPHTTPCODE) {
        m_nDevSwitch[i] = -1;
      } else if (i == JX_DEV_UPDATEENGINE) {
        m_nDevSwitch[i] = 1;
      } else if (i != JX_DEV_USEHTTPKEEPALIVE) {
        m_nDevSwitch[i] = 0;
      }
    }
  }
  // The default folders are filled in even when there was no profile, since this stands outside
  // both blocks.
  if (m_strComponentPath.IsEmpty()) Jx_SystemUtil::GetDefaultComponentPath(m_strComponentPath);
  if (m_strCachePath.IsEmpty()) Jx_SystemUtil::GetDefaultCachePath(m_strCachePath);
  // Nothing is created here: a folder that doesn't exist gives -1 although the settings above have
  // been filled.
  return (Jx_Dir::IsDir(m_strComponentPath) && Jx_Dir::IsDir(m_strCachePath)) ? 0 : -1;
}

int Jx_ParsedCmd::UpdateSettingToProfileXml(Jx_ProfileXml* profile) {
  if (!profile || m_strComponentPath.IsEmpty()) return -1;
  auto set = [profile](const char16_t* name, const Jx_XString& value) {
    return profile->SetPrivateSettingValue(name, value) == 0;
  };
  auto number = [](int v) { return Jx_XString::Format(u"%d", v); };
  // The calls stop at the first value that fails, and those set before it are not undone.
  if (!set(u"componentpath", m_strComponentPath)) return -1;
  // Only -9999 means "not given" for a position, so -20 is recorded; a size must be positive.
  if (m_nLeft != -9999 && !set(u"left", number(m_nLeft))) return -1;
  if (m_nTop != -9999 && !set(u"top", number(m_nTop))) return -1;
  if (m_nWidth > 0 && !set(u"width", number(m_nWidth))) return -1;
  if (m_nHeight > 0 && !set(u"height", number(m_nHeight))) return -1;
  // This and the next line record only the answer that differs from the usual one, so onlyone 0
  // and showiniterror 1 write nothing.
  if (m_nOnlyOne == 1 && !set(u"onlyone", kJxTrueText)) return -1;
  if (m_nShowInitError == 0 && !set(u"showiniterror", kJxFalseText)) return -1;
  if (!m_strErrorFile.IsEmpty() && !set(u"errfile", m_strErrorFile)) return -1;
  if (!m_strSplashImage.IsEmpty() && !set(u"splashimage", m_strSplashImage)) return -1;
  if (!m_strSplashMessage.IsEmpty() && !set(u"splashmessage", m_strSplashMessage)) return -1;
  if (!m_strAutoUpdate.IsEmpty() && !set(u"autoupdate", m_strAutoUpdate)) return -1;
  // Back to the profile's seconds by whole division, the reverse of the factor 1000 used on
  // reading: 30000 is stored as 30.
  if (m_nCommWaitTime >= 1 && !set(u"commthreadwaittime", number(m_nCommWaitTime / 1000))) return -1;
  if (m_nCommThreadCount >= 1)
    return profile->SetPublicSettingValue(u"commthreadcount", number(m_nCommThreadCount)) == 0 ? 0 : -1;
  return 0;
}

// ----------------------------------------------------------- global value

int Jx_ParsedCmd::WriteGlobalValue(Jx_ProfileXml& profile) {
  if (m_strGlobalValue.IsEmpty()) return 1;
  Jx_XString folder;
  Jx_SystemUtil::ConvertRealPath(Jx_XString(u"%CACHE%"), Jx_XString(), folder, Jx_XString());
  if (folder.IsEmpty()) return 0;
  Jx_Dir::MakeDir(folder, JX_DIR_PRIVATE);
  // mkstemps needs six X's right before the suffix, whose length, 4 for ".tmp", is its second
  // argument. It writes the chosen name into the string itself, so pattern must be writable and
  // names the real file afterwards.
  std::string pattern = Jx_Path::ToSystemPath(Jx_Path::Join(folder, Jx_XString(u"brisqXXXXXX.tmp")));
  if (pattern.empty()) return 0;
  int fd = mkstemps(pattern.data(), 4);
  if (fd < 0) return 0;
  Jx_AString utf8 = Jx_AString::FromXStr(m_strGlobalValue, JX_CP_UTF8);
  // The whole text must be there: a part of it would hand the running copy
  // a wrong value.
  bool written = Jx_File::WriteToDescriptor(fd, utf8.GetData(), static_cast<size_t>(utf8.GetLength())) == 0;
  // close stands first in the expression so that the descriptor is closed even after a failed
  // write; an error reported by close counts as a failed write.
  written = (close(fd) == 0) && written;
  Jx_XString path = Jx_XString::FromUtf8(pattern);
  if (!written) {
    Jx_File::Delete(path);
    return 0;
  }
  // Only the name is kept, because GlobalValueFileName turns a value with a separator into "" when
  // the profile is read again.
  m_strGlobalValueFile = Jx_Path::GetFileName(path);
  if (!m_strGlobalValueFile.IsEmpty() && profile.SetPrivateSettingValue(u"globalvalue", m_strGlobalValueFile) == 0)
    return 1;
  // Unrecorded, no copy would ever pick the file up (or delete it).
  Jx_File::Delete(path);
  m_strGlobalValueFile.Empty();
  return 0;
}
