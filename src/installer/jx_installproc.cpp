/*
 * Helper functions the setup uses to find and end processes that hold its engine files, start
 * programs, read and compare file versions, turn error codes into text and read command lines.
 * Results come back through return codes and out parameters, and some failures also set the port
 * layer's last error. The process functions build on one wait routine, while both command-line
 * parsers cut their input into trimmed, non-empty tokens and pass them to the same switch walk.
 * The only state kept between calls is the text and position of the token reader, so one walk must
 * end before the next begins.
 */
#include "installer/jx_installproc.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "basic/jx_path.h"
#include "basic/jx_syserror.h"
#include "installer/jx_installutil.h"
#include "port/jx_port_error.h"
#include "port/jx_port_process.h"
#include "port/jx_port_resource.h"
#include "port/jx_port_toolhelp.h"

namespace {

// Folds ASCII letters only, so the result does not depend on the locale; other characters pass
// unchanged.
std::u16string Upper(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
  return out;
}

// The result is a view into the argument, so it must not outlive the string behind it.
std::u16string_view NameOf(std::u16string_view path) {
  size_t slash = path.find_last_of(u'/');
  return slash == std::u16string_view::npos ? path : path.substr(slash + 1);
}

// Waits up to `timeoutMs` for the process to end: on its pid descriptor
// where the system has one, else by looking again every few milliseconds.
bool WaitForEnd(uint32_t pid, int timeoutMs) {
  // A failed call, because the system lacks it or the process is already gone, falls through to
  // the polling loop, which returns true at once for a dead process.
  int fd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (fd >= 0) {
    pollfd p{fd, POLLIN, 0};
    int r;
    while ((r = poll(&p, 1, timeoutMs)) < 0 && errno == EINTR) {
    }
    close(fd);
    // A timeout or a failed poll is not yet the answer: the process may have ended in the
    // meantime, so its state is read once more.
    return r > 0 || !JxPortIsProcessActive(pid);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // Activity is tested before the deadline, so even a timeout of 0 looks once.
  while (JxPortIsProcessActive(pid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    timespec step{0, 5 * 1000 * 1000};
    nanosleep(&step, nullptr);
  }
  return true;
}

}  // namespace

// Fills the map from process id to executable name by comparing each module loaded in each other
// process with the wanted files. The map is cleared first, so it is empty when no process snapshot
// can be taken.
void FindProcessesUsingEngine(const Jx_InstallNameFolderMap& names, Jx_InstallProcessMap& processes) {
  processes.clear();
  const uint32_t self = static_cast<uint32_t>(getpid());
  JX_HSNAPSHOT all = JxCreateToolhelp32Snapshot(JX_TH32CS_SNAPPROCESS, 0);
  if (!all) return;
  JX_PROCESSENTRY32W process{};
  process.dwSize = sizeof process;
  for (bool more = JxProcess32First(all, &process); more; more = JxProcess32Next(all, &process)) {
    const uint32_t pid = process.th32ProcessID;
    // The setup must not list itself among the processes to be ended.
    if (pid == self) continue;
    JX_HSNAPSHOT modules = JxCreateToolhelp32Snapshot(JX_TH32CS_SNAPMODULE, pid);
    // A process whose modules cannot be listed is left out and the search goes on.
    if (!modules) continue;
    JX_MODULEENTRY32W module{};
    module.dwSize = sizeof module;
    bool found = false;
    for (bool m = JxModule32First(modules, &module); m && !found; m = JxModule32Next(modules, &module)) {
      std::u16string_view path(module.szExePath);
      std::u16string name = Upper(NameOf(path));
      for (const auto& [file, folder] : names) {
        // File names match without regard to ASCII case. A match in the wrong folder only moves on
        // to the next entry.
        if (Upper(Jx_Path::ToSlashes(Jx_XString(std::u16string_view(file))).View()) != name) continue;
        // Only a file that lies inside the install folder: a program of the
        // same name elsewhere (or a folder merely named alike) is not the
        // runtime, and an empty folder names none.
        const Jx_XString installFolder = Jx_Path::ToSlashes(Jx_XString(std::u16string_view(folder)));
        if (!Jx_Path::IsAbsolute(installFolder) ||
            !Jx_Path::IsPathUnder(installFolder, Jx_Path::GetPurePath(Jx_XString(path))))
          continue;
        processes[pid] = std::u16string(process.szExeFile);
        found = true;
        break;
      }
    }
    JxCloseToolhelp32Snapshot(modules);
  }
  JxCloseToolhelp32Snapshot(all);
}

// Returns 1 when the process is gone, including when it never existed, and 0 with the last error
// set when it could not be ended. The wait applies once after the request and once after the
// forced end, so a call can take about twice politeWaitMs.
int EndProcessRemotely(uint32_t pid, int politeWaitMs) {
  uint32_t access = JxPortOpenProcess(pid);
  if (access == JX_ERROR_INVALID_PARAMETER || (access == JX_ERROR_SUCCESS && !JxPortIsProcessActive(pid)))
    return 1;
  if (access != JX_ERROR_SUCCESS) {
    JxPortSetLastError(access);
    return 0;
  }
  // A polite request first, so that the program can save and close; a
  // program that ignores it is ended after a bounded wait.
  if (kill(static_cast<pid_t>(pid), SIGTERM) != 0 && errno == ESRCH) return 1;
  if (WaitForEnd(pid, politeWaitMs)) return 1;
  uint32_t error = JxPortTerminateProcess(pid);
  // A failed termination counts only while the process still runs, since it may have ended by
  // itself just before.
  if (error != JX_ERROR_SUCCESS && JxPortIsProcessActive(pid)) {
    JxPortSetLastError(error);
    return 0;
  }
  if (WaitForEnd(pid, politeWaitMs)) return 1;
  JxPortSetLastError(JX_ERROR_TIMEOUT);
  return 0;
}

// Returns the program's exit code when waiting, or 0 once it has started when not. An empty
// command, a failed start and a failed wait give 1, which a caller cannot tell from a program that
// exits with 1.
int RunProcessAndWait(const std::vector<Jx_XString>& args, bool wait) {
  if (args.empty() || args[0].IsEmpty()) return 1;
  std::vector<const char16_t*> rest;
  for (size_t i = 1; i < args.size(); ++i) rest.push_back(args[i].GetData());
  uint32_t pid = 0;
  if (JxPortCreateProcess(args[0].GetData(), rest.data(), static_cast<int>(rest.size()), !wait, &pid) !=
      JX_ERROR_SUCCESS)
    return 1;
  if (!wait) return 0;
  int code = 0;
  if (JxPortWaitProcess(pid, -1, &code) != JX_ERROR_SUCCESS) return 1;
  return code;
}

// A missing file or one without version data gives 0 and an empty version, so callers must look at
// the string too. Read errors return as 0x8007xxxx with the system code in the low 16 bits.
int GetFileVersionString(const Jx_XString& fileName, const Jx_XString& folder, Jx_XString& version) {
  version.Empty();
  if (fileName.IsEmpty()) return 1;
  // Names compare case-sensitively here: the file name is kept as given.
  Jx_XString path = Jx_Path::ToSlashes(folder);
  if (!path.IsEmpty()) BQEngineInstallUtil::AddBackslash(path);
  path.Append(Jx_Path::ToSlashes(fileName));
  Jx_XString probe = path;
  if (probe.GetLength() > 1 && probe.GetAt(probe.GetLength() - 1) == u'/') probe.Delete(probe.GetLength() - 1, 1);
  if (!BQEngineInstallUtil::PathExists(probe)) return 0;
  bool found = false;
  uint32_t high = 0, low = 0;
  uint32_t error = JxPortReadFileVersion(probe.GetData(), &found, &high, &low);
  if (error != JX_ERROR_SUCCESS) return static_cast<int>(0x80070000u | error);
  if (!found) return 0;
  if (high == 0 && low == 0) return static_cast<int>(0x80070000u | JX_ERROR_INVALID_FUNCTION);
  // Each 32-bit half holds two numbers: high 0x00010002 and low 0x00030004 give "1,2,3,4".
  version = Jx_XString::Format(u"%d,%d,%d,%d", int(high >> 16), int(high & 0xFFFF), int(low >> 16),
                               int(low & 0xFFFF));
  return 0;
}

// Compares number by number, with dot and comma as equal separators: "1,10" is above "1.9" because
// 10 > 9. When all shared parts are equal, the longer version wins, so "1.2.0" is above "1,2". An
// empty version is below any other.
int CompareVersions(Jx_XString a, Jx_XString b) {
  if (a.IsEmpty() && b.IsEmpty()) return 0;
  if (a.IsEmpty()) return -1;
  if (b.IsEmpty()) return 1;
  std::u16string_view x = a.View(), y = b.View();
  auto part = [](std::u16string_view& text, bool& more) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    uint64_t n = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
      n = n > UINT32_MAX ? n : n * 10 + (text[i] - u'0');  // saturates: no overflow
    // The search skips whatever follows the digits, so "3beta.1" yields 3 and then 1.
    size_t end = text.find_first_of(u".,");
    more = end != std::u16string_view::npos;
    text = more ? text.substr(end + 1) : std::u16string_view();
    return n;
  };
  for (;;) {
    bool moreA = false, moreB = false;
    uint64_t na = part(x, moreA), nb = part(y, moreB);
    if (na != nb) return na > nb ? 1 : -1;
    if (!moreA && !moreB) return 0;
    if (moreA != moreB) return moreA ? 1 : -1;
  }
}

Jx_XString GetErrorText(uint32_t code) {
  // Reduces a wrapped system error to its plain code: 0x80070005 becomes 5.
  if ((code & 0xFFFF0000u) == 0x80070000u) code &= 0xFFFFu;
  Jx_XString text = JxSysErrorStr(static_cast<int>(code));
  if (text.IsEmpty() || text.Find(u"Unknown error") == 0) return Jx_XString(u"Unknown error.");
  return text;
}

namespace {
std::u16string g_tokenText;
size_t g_tokenPos = 0;

constexpr int kMaxCommandLine = 2047;
constexpr int kMaxTokens = 2048;

// The walk over the tokens after the program's own path.
void WalkSwitches(const std::vector<Jx_XString>& tokens, size_t start, Jx_InstallSwitchMap& switches) {
  static const char16_t* const kPairs[] = {u"-K",  u"-S",  u"-US", u"-CJ", u"-D",  u"-OO",
                                           u"-FJ", u"-VQ", u"-GF", u"-I",  u"-TW", u"-THR",
                                           u"-CT", u"-Q",  u"-MM", u"-SCR", u"-SO", u"-SP"};
  for (size_t i = start; i < tokens.size(); ++i) {
    const Jx_XString& token = tokens[i];
    if (token.Find(u"/vISSCRIPTCMDLINE=") >= 0) continue;
    if (token.CompareNoCase(u"/S") == 0) {
      switches[u"/S"] = u"FALSE";
      continue;
    }
    if (token.CompareNoCase(u"/QUIET") == 0) {
      switches[u"/QUIET"] = u"TRUE";
      continue;
    }
    // Any other token takes the next one as its value, so a last token without one is dropped.
    if (i + 1 >= tokens.size()) break;
    // The value is consumed even when the name is unknown, and it is never read as a switch
    // itself: in "-K /S", "/S" is the value of "-K". A repeated switch keeps its last value.
    const Jx_XString& value = tokens[++i];
    for (const char16_t* name : kPairs) {
      if (token.CompareNoCase(name) == 0) {
        switches[std::u16string(token.View())] = std::u16string(value.View());
        break;
      }
    }
  }
}
}  // namespace

namespace {

// One token of `text` from `pos` on, appended to `token`; the rules of
// NextCommandLineToken.
int TakeToken(const std::u16string& text, size_t& pos, Jx_XString& token) {
  bool quoted = false;
  std::u16string add;
  while (pos < text.size()) {
    char16_t c = text[pos++];
    // Both quote characters toggle the same flag and are dropped, so -D "My App" gives -D and My
    // App.
    if (c == u'"' || c == u'\'') {
      quoted = !quoted;
    } else if (c == u' ' && !quoted) {
      token.Append(add.data(), static_cast<int>(add.size()));
      // Consecutive spaces return 1 with nothing appended, which is why callers skip empty tokens
      // instead of stopping.
      return 1;
    } else {
      add.push_back(c);
    }
  }
  token.Append(add.data(), static_cast<int>(add.size()));
  return token.IsEmpty() ? 0 : 1;
}

}  // namespace

// A non-empty source starts a new walk and an empty one continues it. Text is appended, so the
// caller must empty the token between calls.
int NextCommandLineToken(const Jx_XString& source, Jx_XString& token) {
  if (!source.IsEmpty()) {
    g_tokenText.assign(source.View());
    g_tokenPos = 0;
  }
  return TakeToken(g_tokenText, g_tokenPos, token);
}

std::vector<Jx_XString> SplitCommandText(const Jx_XString& text) {
  std::vector<Jx_XString> words;
  // Uses its own copy and position, so it does not disturb a walk in progress through
  // NextCommandLineToken.
  const std::u16string all(text.View());
  size_t pos = 0;
  Jx_XString token;
  while (static_cast<int>(words.size()) < kMaxTokens && TakeToken(all, pos, token)) {
    if (!token.IsEmpty()) words.push_back(token);
    token.Empty();
  }
  return words;
}

int ParseCommandLine(const Jx_XString& commandLine, Jx_InstallSwitchMap& switches) {
  if (commandLine.IsEmpty()) return 1;
  Jx_XString text = commandLine.GetLength() > kMaxCommandLine ? commandLine.GetLeft(kMaxCommandLine) : commandLine;
  std::vector<Jx_XString> tokens;
  Jx_XString token;
  for (int more = NextCommandLineToken(text, token); more && static_cast<int>(tokens.size()) < kMaxTokens;
       more = NextCommandLineToken(Jx_XString(), token)) {
    token.Trim();
    if (!token.IsEmpty()) tokens.push_back(token);
    token.Empty();
  }
  // The program's path must be skipped, or the walk would take it for an unknown switch and
  // swallow the first real one as its value.
  size_t start = 0;
  if (!tokens.empty()) {
    Jx_XString first = tokens[0];
    first.MakeLower();
    if (first.Find(u".exe") >= 0) start = 1;
  }
  WalkSwitches(tokens, start, switches);
  return 1;
}

// Takes arguments already split, so spaces inside one survive without quotes. Nothing is skipped
// here: the list must start with the first switch, not the program's name.
int ParseCommandLineArgs(const std::vector<Jx_XString>& args, Jx_InstallSwitchMap& switches) {
  std::vector<Jx_XString> tokens;
  for (const Jx_XString& arg : args) {
    if (static_cast<int>(tokens.size()) >= kMaxTokens) break;
    Jx_XString t = arg;
    t.Trim();
    if (!t.IsEmpty()) tokens.push_back(t);
  }
  WalkSwitches(tokens, 0, switches);
  return 1;
}
