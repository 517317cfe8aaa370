// Folders. Paths as in Jx_File ('\' turned into '/' where they enter); a
// failure leaves its cause in Jx_File::GetLastError.
#ifndef JX_DIR_H
#define JX_DIR_H

#include <string>

#include "basic/jx_xstring.h"

class Jx_XStrArray;

// How MakeDir makes the folders that are missing. Folders that exist keep
// their mode whichever is asked: the user may have chosen it.
enum : int {
  // The user's umask decides, as for every desktop program: documents,
  // folders the user names, installed programs.
  JX_DIR_SHARED = 0,
  // The user's alone (JX_PRIVATE_FOLDER_MODE, whatever the umask): what the
  // runtime keeps for itself (settings, caches, logs, traces, locks, the
  // web view's data) and the base folders of the user's data, cache and
  // settings when they are missing.
  JX_DIR_PRIVATE = 1,
  // As JX_DIR_PRIVATE, and the last folder, when this call makes it, passes
  // that on: whatever any program makes inside it later is the user's alone
  // too, whatever that program's umask (an inherited default access list
  // naming the owner alone). For a store that another engine fills (the
  // web view's data). Where the file system keeps no access lists, the
  // folder's own mode already shuts others out of everything inside.
  JX_DIR_PRIVATE_STORE = 2,
};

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

  // Makes the folder and every missing parent, each as `mode` says
  // (JX_DIR_*). 1 when the folder exists afterwards, 0 otherwise (also when
  // a file stands in the way).
  static int MakeDir(const Jx_XString& path, int mode = JX_DIR_SHARED);
  // The same on a system path (UTF-8, '/' separators), for the platform
  // layer; on failure errno holds the failing call's cause (EEXIST: a file
  // stands in the way).
  static int MakeSystemDir(std::string path, int mode);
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
