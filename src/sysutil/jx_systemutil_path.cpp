#include "sysutil/jx_systemutil_path.h"

#include <cstdlib>
#include <string>

#include "basic/jx_array.h"
#include "basic/jx_dir.h"
#include "basic/jx_file.h"
#include "basic/jx_hashbuckets.h"
#include "basic/jx_lock.h"
#include "basic/jx_path.h"
#include "port/jx_port_folders.h"
#include "sysutil/jx_platformlink.h"

namespace Jx_SystemUtil {

namespace {

const char16_t kSettingsFormat[] = u"%s%s/%s/%s/";
const char16_t kMaker[] = u"Kwendorf";
const char16_t kProduct[] = u"Drovana N";
const char16_t kGeneration[] = u"21";

// A process-wide folder text: empty until filled, then never changed.
struct FolderCache {
  Jx_Mutex m_Lock;
  Jx_XString m_Value JX_GUARDED_BY(m_Lock);
};

// Gives the cached text, or computes it (outside the lock: computing may
// fill other caches) and keeps the first text that was stored.
template <class Compute>
int Cached(FolderCache& cache, Jx_XString& out, Compute compute) {
  {
    Jx_MutexLock guard(cache.m_Lock);
    if (!cache.m_Value.IsEmpty()) {
      out = cache.m_Value;
      return 0;
    }
  }
  Jx_XString value;
  int rc = compute(value);
  if (rc != 0 || value.IsEmpty()) return rc;
  Jx_MutexLock guard(cache.m_Lock);
  if (cache.m_Value.IsEmpty()) cache.m_Value = value;
  out = cache.m_Value;
  return 0;
}

void AppendSlash(Jx_XString& s) {
  if (s.IsEmpty() || s.GetAt(s.GetLength() - 1) != u'/') s.Append(u"/", 1);
}

bool EndsWithSeparator(const Jx_XString& s) {
  if (s.IsEmpty()) return false;
  char16_t c = s.GetAt(s.GetLength() - 1);
  return c == u'/' || c == u'\\';
}

// The settings folder or one of its sub-folders; `made` is the folder that
// is created (the Cache folder's Temp). The runtime's own: the user's alone.
int SettingsFolder(FolderCache& cache, Jx_XString& out, const char16_t* sub, const char16_t* made) {
  return Cached(cache, out, [&](Jx_XString& value) {
    Jx_XString app;
    GetAppFolderPath(app);
    AppendSlash(app);
    value = Jx_XString::Format(kSettingsFormat, app.GetData(), kMaker, kProduct, kGeneration);
    value.Append(sub);
    Jx_XString create = value;
    create.Append(made);
    Jx_Dir::MakeDir(create, JX_DIR_PRIVATE);
    return 0;
  });
}

bool PortFolderOf(int csidl, Jx_PortFolder& folder) {
  switch (csidl & 0xFF) {
    case 0: folder = Jx_PortFolder::kDesktop; return true;
    case 2: folder = Jx_PortFolder::kStartMenuPrograms; return true;
    case 5: folder = Jx_PortFolder::kDocuments; return true;
    case 7: folder = Jx_PortFolder::kStartup; return true;
    case 26: folder = Jx_PortFolder::kRoamingAppData; return true;
    case 28: folder = Jx_PortFolder::kLocalAppData; return true;
    case 40: folder = Jx_PortFolder::kProfile; return true;
    default: return false;
  }
}

// A base folder of the user's application data, created on disk and cached;
// -1 while it cannot be found. Made the user's alone when it is missing, as
// the base folders of the user's data always are.
int MadeKnownFolder(FolderCache& cache, Jx_PortFolder folder, Jx_XString& out) {
  return Cached(cache, out, [folder](Jx_XString& value) {
    if (JxPortGetKnownFolder(folder, value) != 0) return -1;
    AppendSlash(value);
    Jx_Dir::MakeDir(value, JX_DIR_PRIVATE);
    return 0;
  });
}

Jx_XString SettingsFolderText() {
  Jx_XString s;
  GetSettingXmlPath(s);
  return s;
}

Jx_XString FolderWithSlash(int (*getter)(Jx_XString&)) {
  Jx_XString s;
  getter(s);
  AppendSlash(s);
  return s;
}

// The replacement of one alias name. `rescan` tells whether the replacement
// may itself hold aliases (the alias formats and the caller's component
// path); folders found on disk are never scanned again.
Jx_XString AliasValue(const Jx_XString& name, const Jx_XString& componentPath, const Jx_XString& componentName,
                      bool& rescan) {
  rescan = true;
  const char16_t* n = name.GetData();
  auto is = [n](const char16_t* alias) { return jx_wcsicmp(n, alias) == 0; };
  if (is(u"INSTALLROOT")) return Jx_XString(u"%USERAPP%");
  if (is(u"COMPONENT"))
    return componentPath.IsEmpty() ? Jx_XString(u"%USERAPP%Component/") : componentPath;
  if (is(u"THEME")) return Jx_XString(u"%USERAPP%Cache/Theme/");
  if (is(u"CACHE")) return Jx_XString(u"%USERAPP%Cache/");
  if (is(u"COMPONENTHOME")) {
    if (&componentName != &Jx_XString::_JxNullString)
      return Jx_XString::Format(u"%%USERAPP%%Component/%s/", componentName.GetData());
    const Jx_SysUtilPlatformLink& link = GetPlatformLink();
    Jx_PlatformGlobal* platform = link.fromCurrentContext ? link.fromCurrentContext() : nullptr;
    Jx_XString key;
    if (!platform || !link.getApplicationKey || !link.getApplicationKey(platform, key))
      return Jx_XString(u"%USERAPP%Component/");
    return Jx_XString::Format(u"%%USERAPP%%Component/%s/", key.GetData());
  }
  rescan = false;
  if (is(u"USERAPP") || is(u"DROVANA") || is(u"DROVANA RESOURCE")) return SettingsFolderText();
  if (is(u"MYDOCUMENT") || is(u"DOCUMENT")) return FolderWithSlash(GetMyDocumentPath);
  if (is(u"EXECUTE")) return FolderWithSlash(GetExecuteFolderPath);
  if (is(u"USERAPPLOCAL")) return FolderWithSlash(GetAppLocalFolderPath);
  if (is(u"PROGRAMFILES")) {
    Jx_XString folder;
    if (GetSpacialFolderPath(38, folder) == 0) {
      AppendSlash(folder);
      return folder;
    }
  }
  rescan = true;
  return Jx_XString(u"%USERAPP%");
}

}  // namespace

int ConvertRealPath(const Jx_XString& path, const Jx_XString& componentPath, Jx_XString& out,
                    const Jx_XString& componentName, int) {
  Jx_XString result = path;
  // A caller's component path that names itself would resolve for ever: the
  // number of replacements is bounded.
  int from = 0;
  for (int passes = 0; passes < 256; ++passes) {
    int first = result.Find(u'%', from);
    if (first < 0) break;
    int second = result.Find(u'%', first + 1);
    if (second < 0) break;
    Jx_XString name = result.GetMid(first + 1, second - first - 1);
    bool rescan = true;
    Jx_XString value = AliasValue(name, componentPath, componentName, rescan);
    result.Delete(first, second - first + 1);
    result.Insert(first, value.GetData(), value.GetLength());
    // Nothing before `first` is left to resolve: the search goes on there
    // (or after a folder text), never back inside a folder found on disk,
    // whose own percent signs are plain characters.
    from = rescan ? first : first + value.GetLength();
  }
  out = Jx_Path::ToSlashes(result);
  return 0;
}

int IsAliasSubPath(const Jx_XString& path) {
  if (path.GetLength() < 3) return 0;
  // Callers decide with this where files may be written, so the path must
  // lie inside a folder: compared canonically by whole components. A
  // folder's text met further along another path, a ".." that leaves the
  // folder again, or a link inside it that leads out, does not count.
  Jx_XString prepared = Jx_Path::ToSlashes(path);
  static const char16_t* const kAliases[] = {u"%USERAPP%", u"%MYDOCUMENT%", u"%EXECUTE%", u"%USERAPPLOCAL%"};
  for (const char16_t* alias : kAliases) {
    Jx_XString folder;
    ConvertRealPath(Jx_XString(alias), Jx_XString(), folder, Jx_XString());
    if (!folder.IsEmpty() && Jx_Path::IsPathUnder(folder, prepared)) return 1;
  }
  return 0;
}

int IsPathUnderOf(Jx_XString path, Jx_XString base) {
  Jx_XStrArray p, b;
  p.Parse(Jx_Path::NormalizePath(path).GetData(), u"/", 0, 0, 1);
  b.Parse(Jx_Path::NormalizePath(base).GetData(), u"/", 0, 0, 1);
  // An absolute path is never under a relative base, nor the reverse.
  if (Jx_Path::IsAbsolute(Jx_Path::ToSlashes(path)) != Jx_Path::IsAbsolute(Jx_Path::ToSlashes(base))) return 0;
  int n = p.GetSize() < b.GetSize() ? p.GetSize() : b.GetSize();
  for (int i = 0; i < n; ++i)
    if (!(p[i] == b[i])) return 0;
  return p.GetSize() >= b.GetSize() ? 1 : 0;
}

int IsPersonalPath(const Jx_XString& path) {
  if (path.IsEmpty()) return 0;
  Jx_XString docs;
  GetMyDocumentPath(docs);
  if (docs.IsEmpty()) return 0;
  return path.View().substr(0, static_cast<size_t>(docs.GetLength())) == docs.View() ? 1 : 0;
}

int IsStartMenuPath(const Jx_XString& path) {
  if (path.Find(u"Microsoft\\Windows\\Start Menu\\Programs\\Startup") >= 0 ||
      path.Find(u"Microsoft/Windows/Start Menu/Programs/Startup") >= 0)
    return 1;
  Jx_XString startup;
  if (GetSpacialFolderPath(7, startup) != 0 || startup.IsEmpty()) return 0;
  if (path.Find(startup.GetData()) >= 0) return 1;
  // The folder itself, written without its final '/'.
  Jx_XString bare = startup.GetLeft(startup.GetLength() - 1);
  Jx_XString slashed = Jx_Path::ToSlashes(path);
  return (slashed.Find(startup.GetData()) >= 0 || slashed == bare) ? 1 : 0;
}

Jx_XString MakeFileName(const char16_t* fileName) {
  Jx_XString name = Jx_Path::ToSlashes(Jx_XString(fileName ? fileName : u""));
  if (Jx_Dir::IsAbsolutePath(name)) return Jx_Path::NormalizePath(name);
  Jx_XString docs;
  GetMyDocumentPath(docs);
  if (!docs.IsEmpty() && !EndsWithSeparator(docs)) docs.Append(u"/", 1);
  docs.Append(name);
  return Jx_Path::NormalizePath(docs);
}

int GetPersonalPathForPlatform(const Jx_XString& fileName, Jx_PlatformGlobal* platform, Jx_XString& out) {
  Jx_XString path = MakeFileName(fileName.GetData());
  // Canonical, so that a link inside the documents folder that leads out of
  // it goes through the checks below.
  Jx_XString docs;
  GetMyDocumentPath(docs);
  if (!path.IsEmpty() && !docs.IsEmpty() && Jx_Path::IsPathUnder(docs, path)) {
    out = path;
    return 1;
  }
  const Jx_SysUtilPlatformLink& link = GetPlatformLink();
  if (!platform) {
    out = path;
    return 1;
  }
  int slash = path.ReverseFind(u'/');
  Jx_XString folder = slash >= 0 ? path.GetLeft(slash) : path;
  if (link.canAccessNonPrivate && link.canAccessNonPrivate(platform, 0) == 0) return 0;
  bool trusted = link.isTrustPath && link.isTrustPath(platform, folder) != 0;
  if (!trusted &&
      (!link.callUserConfirm || link.callUserConfirm(platform, path, 0, 0, Jx_XString::_JxNullString) == 0))
    return 0;
  out = path;
  return 1;
}

int GetPersonalPathForFileName(const Jx_XString& fileName, Jx_Window* window, Jx_XString& out) {
  const Jx_SysUtilPlatformLink& link = GetPlatformLink();
  return GetPersonalPathForPlatform(fileName, (window && link.fromWindow) ? link.fromWindow(window) : nullptr, out);
}

int GetAppFolderPath(Jx_XString& out) {
  static FolderCache cache;
  return MadeKnownFolder(cache, Jx_PortFolder::kLocalAppDataLow, out);
}

int GetAppLocalFolderPath(Jx_XString& out) {
  static FolderCache cache;
  return MadeKnownFolder(cache, Jx_PortFolder::kLocalAppData, out);
}

int GetExecuteFolderPath(Jx_XString& out) {
  static FolderCache cache;
  Cached(cache, out, [](Jx_XString& value) { return JxPortGetExecutableFolder(value); });
  return 0;
}

int GetMyDocumentPath(Jx_XString& out) {
  static FolderCache cache;
  Cached(cache, out, [](Jx_XString& value) {
    if (GetFolderPath(5, value) != 0) return -1;
    Jx_Dir::MakeDir(value);
    return 0;
  });
  return 0;
}

int GetFolderPath(int csidl, Jx_XString& out) {
  Jx_PortFolder folder;
  Jx_XString value;
  if (!PortFolderOf(csidl, folder) || JxPortGetKnownFolder(folder, value) != 0) return -1;
  AppendSlash(value);
  out = value;
  return 0;
}

int GetSpacialFolderPath(int csidl, Jx_XString& out) { return GetFolderPath(csidl, out); }

int GetSettingXmlPath(Jx_XString& out) {
  static FolderCache cache;
  SettingsFolder(cache, out, u"", u"");
  return 0;
}

int GetProfileFolderPath(Jx_XString& out) {
  static FolderCache cache;
  return Cached(cache, out, [](Jx_XString& value) {
    Jx_XString data;
    if (JxPortGetKnownFolder(Jx_PortFolder::kRoamingAppData, data) != 0) return -1;
    AppendSlash(data);
    value = Jx_XString::Format(kSettingsFormat, data.GetData(), kMaker, kProduct, kGeneration);
    Jx_Dir::MakeDir(value, JX_DIR_PRIVATE);
    return 0;
  });
}

int GetDefaultCachePath(Jx_XString& out) {
  static FolderCache cache;
  SettingsFolder(cache, out, u"Cache/", u"Temp");
  return 0;
}

int GetDefaultComponentPath(Jx_XString& out) {
  static FolderCache cache;
  SettingsFolder(cache, out, u"Component/", u"");
  return 0;
}

int GetDefaultConfigPath(Jx_XString& out) {
  static FolderCache cache;
  SettingsFolder(cache, out, u"Config/", u"");
  return 0;
}

int GetDefaultContentPath(Jx_XString& out) {
  static FolderCache cache;
  SettingsFolder(cache, out, u"Content/", u"");
  return 0;
}

int GetResourceFolderPath(Jx_XString&) { return 0; }

int GetRandomFileName(const Jx_XString&, const Jx_XString& source, Jx_XString* out) {
  if (out) *out = Jx_XString::Format(u"DV%010X", JxStringHash(source.View()));
  return 0;
}

int IsExecuteExt(const Jx_XString& fileName, Jx_XString& out) {
  static const char16_t* const kFour[] = {
      u".cmd", u".com", u".bat", u".exe", u".dll", u".msi", u".bin", u".cpl", u".ins", u".inx", u".isu",
      u".job", u".jse", u".lnk", u".msc", u".msp", u".mst", u".paf", u".pif", u".ps1", u".reg", u".rgs",
      u".scr", u".sct", u".shb", u".shs", u".u3p", u".vbe", u".vbs", u".wsf", u".wsh", u".hta"};
  static const char16_t* const kThree[] = {u".ws", u".sh", u".vb", u".js"};
  struct Group {
    int length;
    const char16_t* const* endings;
    int count;
  };
  static const char16_t* const kFive[] = {u".inf1"};
  static const char16_t* const kSeven[] = {u".gadget"};
  static const char16_t* const kNine[] = {u".vbscript"};
  static const Group kGroups[] = {{4, kFour, 32}, {3, kThree, 4}, {5, kFive, 1}, {7, kSeven, 1}, {9, kNine, 1}};
  int length = fileName.GetLength();
  for (const Group& g : kGroups) {
    if (length < g.length) continue;
    Jx_XString tail = fileName.GetRight(g.length);
    for (int i = 0; i < g.count; ++i)
      if (jx_wcsicmp(tail.GetData(), g.endings[i]) == 0) {
        out = tail;
        return 1;
      }
  }
  return 0;
}

int SetEnvironmentPath(const Jx_XString& folder) {
  const char* old = getenv("PATH");
  std::string value = folder.ToUtf8();
  value += ':';
  if (old) value += old;
  return setenv("PATH", value.c_str(), 1) == 0 ? 1 : 0;
}

int SaveFileFromBuffer(const Jx_XString& path, const Jx_Buffer& buffer, int) {
  return Jx_File::WriteFile(path, buffer.GetData(), buffer.GetLength(), JX_WRITE_ATOMIC) == buffer.GetLength() ? 0 : -1;
}

}  // namespace Jx_SystemUtil
