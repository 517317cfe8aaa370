/*
 * Finds processes by program or module file name, ends them, and starts programs, documents and
 * browsers. CheckRunningProcess fills a list that KillProcesses can take. ExecDefaultBrowser goes
 * through ExecBrowser, which falls back on ExecShell when the browser does not start. The one
 * state shared between calls is the list of slow process names, guarded by its own lock.
 */
#include "sysutil/jx_systemutil_process.h"

#include <chrono>
#include <thread>

#include "basic/jx_lock.h"
#include "port/jx_port_error.h"
#include "port/jx_port_process.h"
#include "port/jx_port_shell.h"
#include "sysutil/jx_toolhelpsnapshot.h"

namespace Jx_SystemUtil {

namespace {

// Time allowed for reading one process's module list in the bounded check.
constexpr int kModuleDeadlineMs = 3000;

// Names of processes whose module list once took too long. Only grows.
Jx_Mutex g_skipLock;
// Holds names as UpperFileName gives them, not process ids, so one slow process makes the bounded
// check pass over the modules of its namesakes as well.
Jx_XStrArray g_skipList JX_GUARDED_BY(g_skipLock);

bool IsSkipped(const Jx_XString& name) {
  Jx_MutexLock guard(g_skipLock);
  for (int i = 0; i < g_skipList.GetSize(); ++i)
    if (g_skipList[i] == name) return true;
  return false;
}

// Does not look for the name first: two threads timing out on it may both add it, which does not
// matter to IsSkipped, as it stops at the first match.
void Skip(const Jx_XString& name) {
  Jx_MutexLock guard(g_skipLock);
  g_skipList.Add(name);
}

// The file name after the last separator, upper-cased.
Jx_XString UpperFileName(const char16_t* path) {
  Jx_XString s(path ? path : u"");
  int slash = s.ReverseFind(u'/');
  int back = s.ReverseFind(u'\\');
  // The later separator of either kind counts, so "C:\a/b.dll" gives "B.DLL".
  int p = slash > back ? slash : back;
  Jx_XString name = p >= 0 ? s.GetMid(p + 1) : s;
  name.MakeUpper();
  return name;
}

void Append(Jx_ArrayT<_PROCESSINFO>& found, uint32_t pid, const Jx_XString& name) {
  _PROCESSINFO info;
  info.m_dwProcessId = pid;
  info.m_strName = name;
  found.Add(info);
}

// `target` must already be a bare file name, since only that part of each module is compared.
bool HasModule(ToolhelpSnapshot& modules, const Jx_XString& target) {
  JX_MODULEENTRY32W module;
  for (int ok = modules.FirstModule(&module); ok; ok = modules.NextModule(&module))
    if (jx_wcsicmp(UpperFileName(module.szModule).GetData(), target.GetData()) == 0) return true;
  return false;
}

// A text that begins with '-' would be read as an option by the program it is handed to, so the
// functions that open a text or location test it first.
bool StartsLikeOption(const Jx_XString& text) { return !text.IsEmpty() && text.GetAt(0) == u'-'; }

// Starts the default browser; `newWindow` asks for the browser's own
// new-window arguments. 0 or a Win32 error.
uint32_t StartBrowser(const Jx_XString& location, bool newWindow) {
  Jx_XString name, program;
  if (uint32_t e = JxPortGetDefaultBrowser(name, program)) return e;
  Jx_XString args[2] = {location, Jx_XString()};
  int count = newWindow ? BrowserArguments(name, location, args) : 1;
  // These pointers refer to the texts in `args`, which must stay unchanged until the process is
  // created. With a count of 1 the second is not used.
  const char16_t* argv[2] = {args[0].GetData(), args[1].GetData()};
  uint32_t pid = 0;
  return JxPortCreateProcess(program.GetData(), argv, count, true, &pid);
}

}  // namespace

// Only the file name of `path` counts, not its folder. Matches are added to `found` without
// clearing it, each process at most once per call. The result 1 means that the processes were
// listed, even when none matched; 0 means that they could not be.
int CheckRunningProcess(const Jx_XString& path, Jx_ArrayT<_PROCESSINFO>& found, int directModule) {
  ToolhelpSnapshot processes;
  JX_PROCESSENTRY32W entry;
  if (!processes.Create(JX_TH32CS_SNAPPROCESS, 0) || !processes.FirstProcess(&entry)) return 0;
  Jx_XString target = UpperFileName(path.GetData());
  do {
    Jx_XString name = UpperFileName(entry.szExeFile);
    if (jx_wcsicmp(name.GetData(), target.GetData()) == 0) {
      Append(found, entry.th32ProcessID, name);
      // In a do-while loop `continue` jumps to the condition, so NextProcess still moves on to the
      // next entry.
      continue;
    }
    ToolhelpSnapshot modules;
    // The direct check sets no deadline and neither reads nor fills the skip list.
    if (directModule) {
      if (modules.Create(JX_TH32CS_SNAPMODULE, entry.th32ProcessID) && HasModule(modules, target))
        Append(found, entry.th32ProcessID, name);
      continue;
    }
    // The bounded check: /proc is read against a deadline on this thread,
    // so a process that stalls the read costs no thread and holds no lock.
    if (IsSkipped(name)) continue;
    if (!modules.Create(JX_TH32CS_SNAPMODULE, entry.th32ProcessID, kModuleDeadlineMs)) {
      // Only a timeout puts the name on the list; after another failure the process is tried again
      // in the next call.
      if (JxPortGetLastError() == JX_ERROR_TIMEOUT) Skip(name);
      continue;
    }
    if (HasModule(modules, target)) Append(found, entry.th32ProcessID, name);
  } while (processes.NextProcess(&entry));
  return 1;
}

// The result is 0 only when a terminate request fails, and the remaining entries are still
// handled. Processes that cannot be opened or are no longer active are passed over and leave the
// result as it is.
int KillProcesses(Jx_ArrayT<_PROCESSINFO>& processes) {
  int result = 1;
  for (int i = 0; i < processes.GetSize(); ++i) {
    uint32_t pid = processes[i].m_dwProcessId;
    if (JxPortOpenProcess(pid) != JX_ERROR_SUCCESS) continue;
    if (!JxPortIsProcessActive(pid)) continue;
    if (JxPortTerminateProcess(pid) != JX_ERROR_SUCCESS) {
      result = 0;
      continue;
    }
    // SIGKILL cannot be caught; the wait only covers the kernel's clean-up,
    // bounded so that an unkillable (uninterruptible) process cannot hang us.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The limit holds for each process, so three that do not go away take about 15 seconds.
    // Running out of time does not change the result.
    while (JxPortIsProcessActive(pid) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return result;
}

void SplitArguments(const Jx_XString& text, Jx_XStrArray& out) {
  out.RemoveAll();
  if (text.IsEmpty()) return;
  // Without a quote the whole text stays one argument, blanks included: -a b is a single word,
  // while -a "b c" gives the two words -a and b c.
  if (text.Find(u'"') < 0 && text.Find(u'\'') < 0) {
    out.Add(text);
    return;
  }
  Jx_XString word;
  bool inWord = false;
  char16_t quote = 0;
  // `quote` holds the open quote character; inside it the other kind and blanks are plain, so
  // "it's" gives it's. Quotes do not end a word: a"b c"d gives ab cd. A backslash has no special
  // meaning.
  for (char16_t c : text.View()) {
    if (quote) {
      if (c == quote) {
        quote = 0;
      } else {
        word.Append(&c, 1);
      }
    } else if (c == u'"' || c == u'\'') {
      quote = c;
      // Set by the quote itself, so that "" yields an empty argument.
      inWord = true;
    } else if (c == u' ' || c == u'\t') {
      // Runs of blanks add nothing, because the word has already been closed.
      if (inWord) out.Add(word);
      word = Jx_XString();
      inWord = false;
    } else {
      word.Append(&c, 1);
      inWord = true;
    }
  }
  // Also adds a word whose quote was not closed; it runs to the end of the text.
  if (inWord) out.Add(word);
}

// Without `wait`, 0 means started. With it, the result is the program's exit code, or -1 when
// waiting fails. A program that cannot be started gives an HRESULT either way.
int ExecProc(const Jx_XString& program, const Jx_XString& arguments, int wait) {
  Jx_XStrArray words;
  SplitArguments(arguments, words);
  const int count = words.GetSize();
  Jx_ArrayT<const char16_t*> argv;
  // `argv` borrows the texts of `words`, so `words` must not change before the process is created.
  for (int i = 0; i < count; ++i) argv.Add(words[i].GetData());
  uint32_t pid = 0;
  uint32_t e = JxPortCreateProcess(program.GetData(), count ? argv.GetData() : nullptr, count, !wait, &pid);
  if (e) return JxPortHResultFromError(e);
  if (!wait) return 0;
  int exitCode = 0;
  return JxPortWaitProcess(pid, -1, &exitCode) == JX_ERROR_SUCCESS ? exitCode : -1;
}

int ExecShell(const Jx_XString& text) {
  // xdg-open chooses the application for a document itself, from the
  // desktop's associations.
  if (text.IsEmpty() || StartsLikeOption(text)) return JxPortHResultFromError(JX_ERROR_INVALID_PARAMETER);
  return JxPortHResultFromError(JxPortShellOpen(text.GetData()));
}

// Returns how many entries of `args` are set; with 1, args[1] is left untouched. The name is
// matched by parts, so "chrom" covers both Chrome and Chromium.
int BrowserArguments(const Jx_XString& browserName, const Jx_XString& location, Jx_XString args[2]) {
  Jx_XString name = browserName;
  name.MakeLower();
  auto has = [&name](const char16_t* word) { return name.Find(word) >= 0; };
  if (has(u"chrom") || has(u"edge") || has(u"whale")) {
    args[0] = location;
    args[1] = Jx_XString(u"--new-window");
    return 2;
  }
  if (has(u"firefox")) {
    // Firefox takes the address as the value of this option, so it has to follow directly.
    args[0] = Jx_XString(u"-new-window");
    args[1] = location;
    return 2;
  }
  args[0] = location;
  return 1;
}

int ExecShell(const Jx_XString& text, int browser) {
  // An unsuitable text skips the browser and gets its error from the one-argument form, which is
  // also the fallback when the browser does not start.
  if (browser && !text.IsEmpty() && !StartsLikeOption(text) && StartBrowser(text, true) == JX_ERROR_SUCCESS)
    return 0;
  return ExecShell(text);
}

int ExecBrowser(const Jx_XString& location) {
  // Checked here because StartBrowser passes the location on without looking at it.
  if (location.IsEmpty() || StartsLikeOption(location)) return JxPortHResultFromError(JX_ERROR_INVALID_PARAMETER);
  if (StartBrowser(location, false) == JX_ERROR_SUCCESS) return 0;
  return ExecShell(location);
}

int ExecDefaultBrowser(const Jx_XString& location) { return ExecBrowser(location) == 0 ? 0 : -1; }

}  // namespace Jx_SystemUtil
