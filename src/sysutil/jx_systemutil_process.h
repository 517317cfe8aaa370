// Processes, the shell and the browsers.
//
// Programs start with an argument vector, never through a shell line; texts
// from outside reach a program only as single arguments, and a text that
// would read as an option (beginning with '-') is refused where it would
// be the document or location handed to the desktop or a browser. Any
// thread may call these functions.
#ifndef JX_SYSTEMUTIL_PROCESS_H
#define JX_SYSTEMUTIL_PROCESS_H

#include <cstdint>
#include <new>

#include "basic/jx_array.h"
#include "basic/jx_xstring.h"

// One running process: its id and its executable's file name, upper-cased.
struct _PROCESSINFO {
  virtual ~_PROCESSINFO() = default;
  uint32_t m_dwProcessId = 0;
  Jx_XString m_strName;
};

// The record has a function table, so a new slot must be a constructed
// record, not zero bytes: the array destroys slots through the destructor.
template <>
struct Jx_TraitT<_PROCESSINFO> {
  static void Construct(_PROCESSINFO* p, int n) {
    for (int i = 0; i < n; ++i) new (p + i) _PROCESSINFO();
  }
  static void Destroy(_PROCESSINFO* p, int n) {
    for (int i = 0; i < n; ++i) p[i].~_PROCESSINFO();
  }
  static void CopyInto(_PROCESSINFO* slot, const _PROCESSINFO& src) { new (slot) _PROCESSINFO(src); }
  static bool IsEqual(const _PROCESSINFO& a, const _PROCESSINFO& b) {
    return a.m_dwProcessId == b.m_dwProcessId && a.m_strName == b.m_strName;
  }
};

namespace Jx_SystemUtil {

// Appends the processes whose executable, or (with `directModule` non-zero,
// or through the bounded module check otherwise) one of whose loaded files,
// has the file name of `path` (compared without case). A process whose
// module list could not be read within 3000 ms is skipped and is matched
// by its executable name only from then on. 1 when the process list was
// walked, 0 when it could not be taken.
int CheckRunningProcess(const Jx_XString& path, Jx_ArrayT<_PROCESSINFO>& found, int directModule);
// Ends the listed processes that still run. 1 when every termination tried
// succeeded.
int KillProcesses(Jx_ArrayT<_PROCESSINFO>& processes);

// Starts a program. An argument text without quotes is one argument; one
// with quotes is split at blanks outside quotes, the quotes removed. With
// `wait` the result is the program's exit code (-1 when the wait failed);
// without it 0. A program that cannot start gives 0x80070000 | error.
int ExecProc(const Jx_XString& program, const Jx_XString& arguments, int wait);
// Opens a location, mail address, folder or document with the desktop's
// application for it. 0, or 0x80070000 | error.
int ExecShell(const Jx_XString& text);
// With `browser` non-zero a location opens in a new window of the default
// browser; otherwise, or when that browser cannot start, as ExecShell.
int ExecShell(const Jx_XString& text, int browser);
// Opens a location in the default browser. 0, or 0x80070000 | error.
int ExecBrowser(const Jx_XString& location);
// Opens a location in the default browser. 0, or -1.
int ExecDefaultBrowser(const Jx_XString& location);

// The browser arguments for a new window: "chrome", "msedge", "whale" take
// the location and "--new-window", "firefox" takes "-new-window" and the
// location, others the location alone. Gives the argument count (1 or 2).
int BrowserArguments(const Jx_XString& browserName, const Jx_XString& location, Jx_XString args[2]);
// Splits an argument text as ExecProc does.
void SplitArguments(const Jx_XString& text, Jx_XStrArray& out);

}  // namespace Jx_SystemUtil

#endif  // JX_SYSTEMUTIL_PROCESS_H
