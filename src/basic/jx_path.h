// Path text. The runtime's paths use '/' as separator; a path that arrives
// with '\' separators (from an application, a setting, a command line) has
// them turned into '/' by Normalize/NormalizePath where it enters. A path is
// absolute when it begins with '/'. Names compare case-sensitively.
//
// The text functions never touch the file system; GetCanonicalPath and the
// comparisons built on it do (symbolic links are resolved), and every trust
// decision on a path must use those, never a text prefix.
#ifndef JX_PATH_H
#define JX_PATH_H

#include <string>

#include "basic/jx_xstring.h"

class Jx_Path {
 public:
  // '\' turned into '/'.
  static Jx_XString ToSlashes(const Jx_XString& path);

  // Lexical normal form: '\' -> '/', repeated '/' collapsed, "." dropped,
  // ".." removes the component before it (at the root of an absolute path
  // it is dropped; a relative path keeps its leading ".."). A trailing '/'
  // is kept, so "a/b/" stays a folder text. Empty stays empty; "./" gives ".".
  static Jx_XString NormalizePath(const Jx_XString& path);

  // Folder part: the text up to and including the last '/' ("" when there is
  // none). File name: the text after the last '/' (the whole text without one).
  static Jx_XString GetPurePath(const Jx_XString& path);
  static Jx_XString GetFileName(const Jx_XString& path);
  // Extension of the file name, with its dot ("" when the name has none or
  // only a leading dot, as ".profile").
  static Jx_XString GetExtension(const Jx_XString& path);

  // folder + name with exactly one '/' between them; an empty folder gives
  // the name. Leading '/' of the name are dropped: a name never replaces the
  // folder.
  static Jx_XString Join(const Jx_XString& folder, const Jx_XString& name);

  static bool IsAbsolute(const Jx_XString& path);

  // The "file://" address of a path ('\' -> '/'): every byte of its UTF-8
  // form other than the unreserved ones (letters, digits, "-._~") and '/'
  // percent-encoded, so that a name holding "?", "#", "%" or a space stays
  // part of the path.
  static Jx_XString ToFileUrl(const Jx_XString& path);
  // The path of a "file://" address (the scheme in any case): the text
  // after "file://" up to its query ("?") or fragment ("#"),
  // percent-decoded as UTF-8. A path written into an address unencoded
  // (no "%", "?" or "#") comes back as it stands; a "%" not followed by two
  // hex digits stays as it is.
  static Jx_XString FromFileUrl(const Jx_XString& url);

  // The UTF-8 text handed to the system: '\' -> '/'. Empty when the text is
  // empty or holds a zero character (which would cut the path short).
  static std::string ToSystemPath(const Jx_XString& path);

  // Absolute canonical path: relative to the working folder, '\' -> '/',
  // "." and ".." resolved, symbolic links of the existing part resolved.
  // Components apply in order as the system applies them (".." after a link
  // climbs from the link's target); one that does not exist yet counts as a
  // plain name. No
  // trailing '/' except for "/" itself. 0 on success, -1 when the working
  // folder or a link cannot be read (out is then emptied).
  static int GetCanonicalPath(const Jx_XString& path, Jx_XString& out);

  // Canonical comparisons by whole components: "/a/bc" is not under "/a/b".
  // Both are false when either path cannot be made canonical.
  static bool IsSamePath(const Jx_XString& a, const Jx_XString& b);
  // True when `path` is `folder` itself or lies inside it.
  static bool IsPathUnder(const Jx_XString& folder, const Jx_XString& path);
};

#endif  // JX_PATH_H
