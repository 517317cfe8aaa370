/*
 * Reads processes and mapped files from /proc into a snapshot and hands them out one by one in the
 * record forms of the Windows tool-help calls. Creating the snapshot does all the reading under a
 * single deadline; the First and Next calls only walk the stored lists, so they show the state at
 * that time. Each list has its own cursor in the snapshot, moved without a lock, so a snapshot is
 * for one thread at a time. The caller ends with JxCloseToolhelp32Snapshot.
 */
#include "port/jx_port_toolhelp.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <string>

#include "basic/jx_xstring.h"
#include "port/jx_port_alloc.h"
#include "port/jx_port_error.h"

namespace {

struct Proc {
  uint32_t pid, ppid, threads;
  Jx_PortU16String name;
};

// One mapped file, however many mappings it has: base is the lowest start and end the highest end,
// itself outside the range.
struct Module {
  uint64_t base, end;
  Jx_PortU16String path;
};

using ToolhelpClock = std::chrono::steady_clock;

// A negative limit means no deadline. With 0 the deadline has passed at the first look, so the
// first file read fails with a timeout.
class Deadline {
 public:
  explicit Deadline(int ms) : m_Unlimited(ms < 0), m_End(ToolhelpClock::now() + std::chrono::milliseconds(ms < 0 ? 0 : ms)) {}
  bool Passed() const { return !m_Unlimited && ToolhelpClock::now() >= m_End; }

 private:
  bool m_Unlimited;
  ToolhelpClock::time_point m_End;
};

// Reads a small /proc file whole; false on error or when the deadline passed.
bool ReadProcFile(const std::string& path, Jx_PortU8String& out, const Deadline& deadline, uint32_t& error) {
  out.clear();
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = JxPortErrorFromErrno(errno);
    return false;
  }
  char buf[8192];
  // Files in /proc do not tell their length beforehand, so the loop reads until read() gives 0.
  // The deadline is looked at between reads; it does not cut a read short.
  for (;;) {
    if (deadline.Passed()) {
      close(fd);
      error = JX_ERROR_TIMEOUT;
      return false;
    }
    ssize_t n = read(fd, buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // errno is taken before close(), which may change it.
      error = JxPortErrorFromErrno(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  return true;
}

Jx_PortU16String ToU16(std::string_view s) {
  Jx_XString x = Jx_XString::FromUtf8(s);
  return Jx_PortU16String(x.GetData(), static_cast<size_t>(x.GetLength()));
}

std::string_view BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Fails only when stat cannot be read in time or parsed, as for a process that has just ended. The
// name is sought in three steps: the exe link, the first argument of cmdline, then comm. The link
// of another user's process is often unreadable, and the kernel cuts comm to 15 characters, so the
// later steps give less exact names.
bool ReadProcess(uint32_t pid, Proc& proc, const Deadline& deadline) {
  std::string dir = "/proc/" + std::to_string(pid) + "/";
  Jx_PortU8String stat;
  uint32_t error = 0;
  if (!ReadProcFile(dir + "stat", stat, deadline, error)) return false;
  // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
  size_t open = stat.find('('), close = stat.rfind(')');
  if (open == Jx_PortU8String::npos || close == Jx_PortU8String::npos || close < open) return false;
  // In "42 (a (b)) S 1" the first '(' and the last ')' leave "a (b)".
  std::string comm(stat.data() + open + 1, close - open - 1);
  unsigned ppid = 0;
  long threads = 0;
  char state = 0;
  // Fields after comm: state(3) ppid(4) ... num_threads(20).
  const char* p = stat.c_str() + close + 1;
  if (sscanf(p, " %c %u", &state, &ppid) != 2) return false;
  // p starts with the blank before state: each blank opens the next field.
  int field = 2;
  // The first blank raises field to 3, the state; the eighteenth raises it to 20, where the thread
  // count is read and the loop ends.
  for (const char* q = p; *q && field < 20; ++q)
    if (*q == ' ') {
      ++field;
      if (field == 20) threads = strtol(q + 1, nullptr, 10);
    }
  proc.pid = pid;
  proc.ppid = ppid;
  // A missing or unreadable count becomes 1, as a process has at least one thread.
  proc.threads = threads > 0 ? static_cast<uint32_t>(threads) : 1;
  char exe[4096];
  // readlink adds no closing zero, so the view below takes its length from n.
  ssize_t n = readlink((dir + "exe").c_str(), exe, sizeof(exe) - 1);
  if (n > 0) {
    std::string_view path(exe, static_cast<size_t>(n));
    // A replaced executable reads "<path> (deleted)".
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.substr(path.size() - kDeleted.size()) == kDeleted)
      path.remove_suffix(kDeleted.size());
    proc.name = ToU16(BaseName(path));
    return true;
  }
  Jx_PortU8String cmdline;
  // Arguments in cmdline are divided by zero bytes, so c_str() ends after the first. Kernel
  // threads have an empty one and fall through to comm.
  if (ReadProcFile(dir + "cmdline", cmdline, deadline, error) && !cmdline.empty() && cmdline[0] != 0) {
    proc.name = ToU16(BaseName(std::string_view(cmdline.c_str())));
    return true;
  }
  proc.name = ToU16(comm);
  return true;
}

}  // namespace

// The positions name the next entry to hand out. They are separate, so a walk over processes and
// one over modules may be mixed.
struct Jx_PortSnapshot {
  Jx_PortVector<Proc> procs;
  Jx_PortVector<Module> modules;
  uint32_t modulePid = 0;
  size_t procPos = 0;
  size_t modulePos = 0;
};

namespace {

bool TakeProcesses(Jx_PortSnapshot& snap, const Deadline& deadline) {
  DIR* dir = opendir("/proc");
  if (!dir) {
    JxPortSetLastError(JxPortErrorFromErrno(errno));
    return false;
  }
  while (dirent* e = readdir(dir)) {
    if (deadline.Passed()) {
      closedir(dir);
      JxPortSetLastError(JX_ERROR_TIMEOUT);
      return false;
    }
    char* end = nullptr;
    unsigned long pid = strtoul(e->d_name, &end, 10);
    // Only whole decimal names are processes: "self" stops strtoul at once. The test of the first
    // character is needed too, as strtoul also accepts leading blanks and signs.
    if (!end || *end || e->d_name[0] < '0' || e->d_name[0] > '9' || pid == 0 || pid > 0xFFFFFFFFul) continue;
    Proc proc;
    // A process that ended since readdir named it is left out; that does not fail the snapshot.
    if (ReadProcess(static_cast<uint32_t>(pid), proc, deadline)) snap.procs.push_back(std::move(proc));
  }
  closedir(dir);
  return true;
}

bool TakeModules(Jx_PortSnapshot& snap, uint32_t pid, const Deadline& deadline) {
  if (pid == 0) pid = static_cast<uint32_t>(getpid());
  Jx_PortU8String maps;
  uint32_t error = 0;
  if (!ReadProcFile("/proc/" + std::to_string(pid) + "/maps", maps, deadline, error)) {
    // No maps file means no such process, which is told as a bad parameter rather than a missing
    // file.
    JxPortSetLastError(error == JX_ERROR_FILE_NOT_FOUND ? JX_ERROR_INVALID_PARAMETER : error);
    return false;
  }
  snap.modulePid = pid;
  size_t pos = 0;
  while (pos < maps.size()) {
    size_t eol = maps.find('\n', pos);
    if (eol == Jx_PortU8String::npos) eol = maps.size();
    std::string_view line(maps.data() + pos, eol - pos);
    pos = eol + 1;
    // The address, permission, offset, device and inode fields hold no slash, so the first one
    // starts the path.
    size_t slash = line.find('/');
    if (slash == std::string_view::npos) continue;  // anonymous, [heap], [stack] ...
    std::string_view path = line.substr(slash);
    unsigned long long lo = 0, hi = 0;
    if (sscanf(std::string(line.substr(0, slash)).c_str(), "%llx-%llx", &lo, &hi) != 2) continue;
    Jx_PortU16String p16 = ToU16(path);
    bool found = false;
    // The loader maps a file in several pieces. Pieces 1000-2000 and 3000-5000 of one path become
    // a single module 1000-5000, the gap included.
    for (Module& m : snap.modules)
      if (m.path == p16) {
        if (lo < m.base) m.base = lo;
        if (hi > m.end) m.end = hi;
        found = true;
        break;
      }
    if (!found) snap.modules.push_back(Module{lo, hi, std::move(p16)});
  }
  return true;
}

// capacity counts the closing zero and must be at least 1, or capacity - 1 would wrap. A field of
// 260 takes up to 259 units; longer text is cut.
void CopyText(char16_t* dst, size_t capacity, std::u16string_view text) {
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  memcpy(dst, text.data(), n * sizeof(char16_t));
  dst[n] = 0;
}

bool FillProcess(Jx_PortSnapshot* snap, JX_PROCESSENTRY32W* entry) {
  // The caller sets dwSize before the call. A smaller record is refused, because the fill below
  // writes the whole structure.
  if (!snap || !entry || entry->dwSize < sizeof(JX_PROCESSENTRY32W)) {
    JxPortSetLastError(JX_ERROR_INVALID_PARAMETER);
    return false;
  }
  // At the end the cursor stays put, so each further Next gives the same error until First
  // rewinds.
  if (snap->procPos >= snap->procs.size()) {
    JxPortSetLastError(JX_ERROR_NO_MORE_FILES);
    return false;
  }
  const Proc& p = snap->procs[snap->procPos++];
  // Kept aside because memset clears dwSize too; the caller gets its own value back and can reuse
  // the record for the next call.
  uint32_t size = entry->dwSize;
  memset(entry, 0, sizeof(*entry));
  entry->dwSize = size;
  entry->th32ProcessID = p.pid;
  entry->th32ParentProcessID = p.ppid;
  entry->cntThreads = p.threads;
  CopyText(entry->szExeFile, 260, p.name);
  return true;
}

bool FillModule(Jx_PortSnapshot* snap, JX_MODULEENTRY32W* entry) {
  if (!snap || !entry || entry->dwSize < sizeof(JX_MODULEENTRY32W)) {
    JxPortSetLastError(JX_ERROR_INVALID_PARAMETER);
    return false;
  }
  if (snap->modulePos >= snap->modules.size()) {
    JxPortSetLastError(JX_ERROR_NO_MORE_FILES);
    return false;
  }
  const Module& m = snap->modules[snap->modulePos++];
  uint32_t size = entry->dwSize;
  memset(entry, 0, sizeof(*entry));
  entry->dwSize = size;
  entry->th32ModuleID = 1;
  entry->th32ProcessID = snap->modulePid;
  entry->modBaseAddr = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(m.base));
  uint64_t extent = m.end - m.base;
  // The field has 32 bits, so an extent of 4 GiB or more is told as the largest value instead of
  // being cut to a small one.
  entry->modBaseSize = extent > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(extent);
  // As on Windows, a module's handle is its base address.
  entry->hModule = entry->modBaseAddr;
  std::u16string_view path(m.path.data(), m.path.size());
  size_t slash = path.rfind(u'/');
  CopyText(entry->szModule, 256, slash == std::u16string_view::npos ? path : path.substr(slash + 1));
  CopyText(entry->szExePath, 260, path);
  return true;
}

}  // namespace

JX_HSNAPSHOT JxCreateToolhelp32Snapshot(uint32_t flags, uint32_t processId, int deadlineMs) {
  if (!(flags & (JX_TH32CS_SNAPPROCESS | JX_TH32CS_SNAPMODULE | JX_TH32CS_SNAPMODULE32))) {
    JxPortSetLastError(JX_ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  void* mem = _JxMemAlloc(sizeof(Jx_PortSnapshot));
  if (!mem) {
    JxPortSetLastError(JX_ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Built in memory from _JxMemAlloc, so it must go through JxCloseToolhelp32Snapshot and never
  // through delete.
  Jx_PortSnapshot* snap = new (mem) Jx_PortSnapshot();
  Deadline deadline(deadlineMs);
  bool ok = true;
  if (flags & JX_TH32CS_SNAPPROCESS) ok = TakeProcesses(*snap, deadline);
  // Modules are read only when the processes, if asked for, went well, and with the time those
  // left over.
  if (ok && (flags & (JX_TH32CS_SNAPMODULE | JX_TH32CS_SNAPMODULE32))) ok = TakeModules(*snap, processId, deadline);
  if (!ok) {
    // The caller gets a whole snapshot or none; a partly filled one is freed here.
    JxCloseToolhelp32Snapshot(snap);
    return nullptr;
  }
  return snap;
}

bool JxProcess32First(JX_HSNAPSHOT snapshot, JX_PROCESSENTRY32W* entry) {
  // The rewind happens even when the entry is then refused, so a following Next starts at the
  // front.
  if (snapshot) snapshot->procPos = 0;
  return FillProcess(snapshot, entry);
}

bool JxProcess32Next(JX_HSNAPSHOT snapshot, JX_PROCESSENTRY32W* entry) { return FillProcess(snapshot, entry); }

bool JxModule32First(JX_HSNAPSHOT snapshot, JX_MODULEENTRY32W* entry) {
  if (snapshot) snapshot->modulePos = 0;
  return FillModule(snapshot, entry);
}

bool JxModule32Next(JX_HSNAPSHOT snapshot, JX_MODULEENTRY32W* entry) { return FillModule(snapshot, entry); }

bool JxCloseToolhelp32Snapshot(JX_HSNAPSHOT snapshot) {
  if (!snapshot) {
    JxPortSetLastError(JX_ERROR_INVALID_HANDLE);
    return false;
  }
  // The destructor frees the lists and must run before the memory that holds them is given back.
  snapshot->~Jx_PortSnapshot();
  _JxMemFree(snapshot);
  return true;
}
