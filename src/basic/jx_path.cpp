#include "basic/jx_path.h"

#include <limits.h>
#include <strings.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

std::u16string Slashed(std::u16string_view v) {
  std::u16string s(v);
  for (auto& c : s)
    if (c == u'\\') c = u'/';
  return s;
}

// Lexical normal form of a '/' path (see the header).
std::u16string Lexical(std::u16string_view in, bool keepTrailing) {
  // The caller's text must already use '/' only. "/a/./b/../c/" leaves the parts "a" and "c" and
  // gives "/a/c/" when the trailing '/' is kept.
  if (in.empty()) return {};
  const bool absolute = in[0] == u'/';
  const bool trailing = in.size() > 1 && in.back() == u'/';
  // The views point into the input text, which must outlive them; they are copied only when the
  // output is joined.
  std::vector<std::u16string_view> parts;
  size_t i = 0;
  while (i < in.size()) {
    size_t j = in.find(u'/', i);
    if (j == std::u16string_view::npos) j = in.size();
    std::u16string_view part = in.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      // A ".." cancels a real name but not an earlier "..", so "../../x" keeps both, while "/../x"
      // becomes "/x".
      if (!parts.empty() && parts.back() != u"..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::u16string out;
  if (absolute) out.push_back(u'/');
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out.push_back(u'/');
    out.append(parts[k]);
  }
  // Everything cancelled out, as in "a/..": the current folder is named explicitly, since an empty
  // text would mean no path.
  if (out.empty()) return u".";
  if (keepTrailing && trailing && out.back() != u'/') out.push_back(u'/');
  return out;
}

Jx_XString FromU16(const std::u16string& s) { return Jx_XString(std::u16string_view(s)); }

std::string ToUtf8(const std::u16string& s) { return Jx_XString(std::u16string_view(s)).ToUtf8(); }

// Whole-component prefix test on canonical texts (no trailing '/').
bool ComponentPrefix(std::u16string_view folder, std::u16string_view path) {
  // "/a/b" is a prefix of "/a/bc" as text, but the character after it is 'c', not '/', so the test
  // fails. The root needs its own case because it already ends in the separator.
  if (path.size() < folder.size() || path.substr(0, folder.size()) != folder) return false;
  if (path.size() == folder.size()) return true;
  return folder == u"/" || path[folder.size()] == u'/';
}

}  // namespace

Jx_XString Jx_Path::ToSlashes(const Jx_XString& path) {
  if (path.Find(u'\\') < 0) return path;
  return FromU16(Slashed(path.View()));
}

Jx_XString Jx_Path::ToFileUrl(const Jx_XString& path) {
  static const char kHex[] = "0123456789ABCDEF";
  const std::string bytes = ToSlashes(path).ToUtf8();
  std::string url = "file://";
  url.reserve(url.size() + bytes.size());
  // The bytes are taken as unsigned so that those from 0x80 up index the hex table correctly: 0xC3
  // gives 12 and 3, written "%C3".
  for (const unsigned char c : bytes) {
    // ASCII only, whatever the locale says a letter is.
    const bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                      c == '.' || c == '_' || c == '~' || c == '/';
    if (kept) {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 15]);
    }
  }
  return Jx_XString::FromUtf8(url);
}

Jx_XString Jx_Path::FromFileUrl(const Jx_XString& url) {
  const std::string text = url.ToUtf8();
  // A text without the scheme is handed back unchanged, so a plain path may be passed in as well.
  if (text.size() < 7 || strncasecmp(text.c_str(), "file://", 7) != 0) return url;
  // The cut is made before decoding, so an encoded "%3F" or "%23" is still part of the path and
  // becomes '?' or '#' afterwards.
  const size_t end = text.find_first_of("?#", 7);
  const std::string encoded = text.substr(7, end == std::string::npos ? std::string::npos : end - 7);
  const auto hex = [](char c) {
    return c >= '0' && c <= '9'   ? c - '0'
           : c >= 'a' && c <= 'f' ? c - 'a' + 10
           : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                  : -1;
  };
  std::string path;
  path.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    // Both digits must lie inside the text: "%41" becomes 'A', while "%4" at the end is copied as
    // it is. Decoded bytes are collected first and read as UTF-8 together, because one character
    // may span several escapes.
    if (encoded[i] == '%' && i + 2 < encoded.size() && hex(encoded[i + 1]) >= 0 && hex(encoded[i + 2]) >= 0) {
      path.push_back(static_cast<char>(hex(encoded[i + 1]) * 16 + hex(encoded[i + 2])));
      i += 2;
    } else {
      path.push_back(encoded[i]);
    }
  }
  return Jx_XString::FromUtf8(path);
}

Jx_XString Jx_Path::NormalizePath(const Jx_XString& path) {
  if (path.IsEmpty()) return path;
  return FromU16(Lexical(Slashed(path.View()), true));
}

// Only '/' counts as a separator in this and the next functions, so a path with '\' must be
// normalized before it is split.
Jx_XString Jx_Path::GetPurePath(const Jx_XString& path) {
  int i = path.ReverseFind(u'/');
  return i < 0 ? Jx_XString() : path.GetLeft(i + 1);
}

Jx_XString Jx_Path::GetFileName(const Jx_XString& path) {
  int i = path.ReverseFind(u'/');
  return i < 0 ? path : path.GetMid(i + 1);
}

Jx_XString Jx_Path::GetExtension(const Jx_XString& path) {
  Jx_XString name = GetFileName(path);
  int dot = name.ReverseFind(u'.');
  // A dot at index 0 is a leading dot and gives no extension; "a.tar.gz" gives ".gz".
  return dot <= 0 ? Jx_XString() : name.GetMid(dot);
}

Jx_XString Jx_Path::Join(const Jx_XString& folder, const Jx_XString& name) {
  std::u16string_view n = name.View();
  while (!n.empty() && n.front() == u'/') n.remove_prefix(1);
  // The name has already lost its leading '/', so an empty folder with "/x" gives the relative
  // "x".
  if (folder.IsEmpty()) return FromU16(std::u16string(n));
  std::u16string out(folder.View());
  if (out.back() != u'/') out.push_back(u'/');
  out.append(n);
  return FromU16(out);
}

bool Jx_Path::IsAbsolute(const Jx_XString& path) {
  return !path.IsEmpty() && (path.GetAt(0) == u'/' || path.GetAt(0) == u'\\');
}

std::string Jx_Path::ToSystemPath(const Jx_XString& path) {
  if (path.IsEmpty() || path.View().find(u'\0') != std::u16string_view::npos) return {};
  return ToUtf8(Slashed(path.View()));
}

int Jx_Path::GetCanonicalPath(const Jx_XString& path, Jx_XString& out) {
  // Emptied before anything can fail, so each error return leaves no stale path behind.
  out.Empty();
  if (path.View().find(u'\0') != std::u16string_view::npos) return -1;
  std::u16string p = Slashed(path.View());
  // An empty path stands for the working folder.
  if (p.empty()) p.assign(1, u'.');
  if (p[0] != u'/') {
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return -1;
    std::u16string base(Jx_XString::FromUtf8(cwd).View());
    p = base + u"/" + p;
  }
  // Walk the components as the system does: a link is replaced by its
  // target before the components after it are applied, so ".." after a
  // link climbs from where the link leads. A component that does not exist
  // yet is taken as a plain folder or file name.
  std::u16string resolved = u"/";
  size_t i = 0;
  // Before each step, resolved is an absolute path without links and, except for "/", without a
  // trailing '/'. Empty components are skipped, which also absorbs the doubled '/' when the
  // working folder is the root.
  while (i < p.size()) {
    size_t j = p.find(u'/', i);
    if (j == std::u16string::npos) j = p.size();
    std::u16string_view part(p.data() + i, j - i);
    i = j + 1;
    if (part.empty() || part == u".") continue;
    if (part == u"..") {
      size_t slash = resolved.rfind(u'/');
      // Cuts off the last component, but keeps the '/' when it is the root's own, so ".." at the
      // root stays there.
      resolved.resize(slash == 0 ? 1 : slash);
      continue;
    }
    std::u16string next = resolved == u"/" ? resolved : resolved + u"/";
    next.append(part);
    struct stat st;
    // lstat looks at the link itself rather than its target. Only a missing component is accepted
    // as a plain name; other errors, such as denied access, make the whole call fail.
    if (::lstat(ToUtf8(next).c_str(), &st) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) return -1;
      resolved = std::move(next);
      continue;
    }
    if (!S_ISLNK(st.st_mode)) {
      resolved = std::move(next);
      continue;
    }
    // A dangling link exists but cannot be resolved: whatever is made
    // through it later lands elsewhere, so it gets no canonical form.
    char target[PATH_MAX];
    if (!::realpath(ToUtf8(next).c_str(), target)) return -1;
    // realpath returns an absolute path with the whole chain of links followed, so it replaces
    // everything resolved so far.
    resolved = Jx_XString::FromUtf8(target).View();
  }
  out = FromU16(resolved);
  return 0;
}

bool Jx_Path::IsSamePath(const Jx_XString& a, const Jx_XString& b) {
  Jx_XString ca, cb;
  if (GetCanonicalPath(a, ca) != 0 || GetCanonicalPath(b, cb) != 0) return false;
  return ca.View() == cb.View();
}

bool Jx_Path::IsPathUnder(const Jx_XString& folder, const Jx_XString& path) {
  Jx_XString cf, cp;
  // An empty folder is refused here because it would otherwise become the working folder.
  if (folder.IsEmpty() || GetCanonicalPath(folder, cf) != 0 || GetCanonicalPath(path, cp) != 0) return false;
  return ComponentPrefix(cf.View(), cp.View());
}
