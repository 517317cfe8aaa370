// Folders. Paths as in Jx_File ('\' turned into '/' where they enter); a
// failure leaves its cause in Jx_File::GetLastError.
#ifndef JX_DIR_H
#define JX_DIR_H

#include "basic/jx_xstring.h"

class Jx_XStrArray;

// Called once per entry of a listing ("." and ".." left out); a non-zero
// return stops the listing.
typedef int (*Jx_DirEnumProc)(void* context, const Jx_XString& name, bool isDir);

class Jx_Dir {
 public:
  // 1 when a file or folder of that path exists (a link counts, even a
  // dangling one), else 0.
  static int IsExist(const Jx_XString& path);
  // 1 when the path names a folder (after links), else 0.
  static int IsDir(const Jx_XString& path);
  // 1 when the path begins with '/' (or '\'), else 0.
  static int IsAbsolutePath(const Jx_XString& path);

  // Makes the folder and every missing parent. 1 when the folder exists
  // afterwards, 0 otherwise (also when a file stands in the way).
  static int MakeDir(const Jx_XString& path);
  // Removes an empty folder, or with `recursive` the folder and everything
  // inside it. Links inside are removed, never followed. 1 on success, 0
  // otherwise (what could be removed is gone).
  static int DeleteDir(const Jx_XString& path, bool recursive = false);

  // Lists the entries of a folder in the order the system gives them.
  // `pattern` (may be null or empty: every entry) matches names with '*'
  // and '?'; "*.*" matches every name, as it always has. Returns the number
  // of entries passed to `proc`, or -1 when the folder cannot be read.
  static int EnumEntries(const Jx_XString& path, const char16_t* pattern, Jx_DirEnumProc proc, void* context);
  // The names of every entry (files and folders), appended to `out`.
  // The count appended, or -1.
  static int GetList(const Jx_XString& path, Jx_XStrArray& out);
  // The names of the entries that are not folders and match `pattern` (as
  // in EnumEntries), appended to `out`. The count appended, or -1.
  static int GetFileList(const Jx_XString& path, const char16_t* pattern, Jx_XStrArray& out);
};

#endif  // JX_DIR_H
