// Temporary folders of the tests, made below the run's temporary folder
// (TMPDIR as the program found it at start, else /tmp) and removed with
// everything inside when the program ends: normally, after a failed
// assertion, and when it is interrupted (SIGINT, SIGTERM, SIGHUP). A
// JxScratchDir goes earlier, with its scope. Only the process that made a
// folder removes it: a forked child that exits leaves its parent's alone.
#ifndef TESTS_COMMON_TEST_SCRATCH_H
#define TESTS_COMMON_TEST_SCRATCH_H

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

// The run's temporary folder, read once (tests set TMPDIR to folders of
// their own later).
inline const std::string& JxTestTempRoot() {
  static const std::string root = [] {
    const char* dir = getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp");
  }();
  return root;
}

namespace jx_test_scratch {

// The folders still to remove, and the same as the argument list of
// "rm -rf" for a signal handler, which must not allocate.
struct Registry {
  std::mutex mu;
  pid_t owner = getpid();
  std::vector<std::string> folders;
  std::vector<char*> argv;
  void Rebuild() {
    argv.clear();
    argv.push_back(const_cast<char*>("rm"));
    argv.push_back(const_cast<char*>("-rf"));
    argv.push_back(const_cast<char*>("--"));
    for (std::string& f : folders) argv.push_back(f.data());
    argv.push_back(nullptr);
  }
};

inline Registry& Folders() {
  static Registry* registry = new Registry;  // outlives every exit handler
  return *registry;
}

// The processes, other than this one, whose parent is this process or
// whose environment names one of `folders` (a helper that a bus or a
// browser engine started on the program's behalf runs on with the
// program's scratch home as its runtime folder).
inline std::vector<pid_t> Writers(const std::vector<std::string>& folders) {
  const pid_t self = getpid();
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = atoi(name.c_str());
    if (pid == self) continue;
    std::string text;
    if (FILE* f = fopen(("/proc/" + name + "/stat").c_str(), "r")) {
      char line[512];
      const size_t n = fread(line, 1, sizeof line - 1, f);
      fclose(f);
      line[n] = 0;
      // "pid (command) state ppid ...": the command may hold spaces.
      const char* close = strrchr(line, ')');
      char state = 0;
      int ppid = 0;
      if (close && sscanf(close + 1, " %c %d", &state, &ppid) == 2 && ppid == self) {
        found.push_back(pid);
        continue;
      }
    }
    if (FILE* f = fopen(("/proc/" + name + "/environ").c_str(), "r")) {
      char chunk[4096];
      size_t n;
      while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
      fclose(f);
    }
    for (const std::string& folder : folders)
      if (!folder.empty() && text.find("=" + folder) != std::string::npos) {
        found.push_back(pid);
        break;
      }
  }
  return found;
}

// Helper processes may still be writing into the program's folders: they
// are asked to end and given a few seconds before the folders go.
inline void EndWriters(const std::vector<std::string>& folders) {
  // A session bus the toolkit started on demand is among them, and a
  // program whose bus goes away is sent SIGTERM by its bus connection: the
  // program is ending anyway.
  signal(SIGTERM, SIG_IGN);
  std::vector<pid_t> writers = Writers(folders);
  for (pid_t p : writers) kill(p, SIGTERM);
  for (int turn = 0; turn < 250 && !writers.empty(); ++turn) {
    std::erase_if(writers, [](pid_t p) {
      waitpid(p, nullptr, WNOHANG);  // reaps it when it is a child
      return kill(p, 0) != 0;
    });
    if (!writers.empty()) usleep(20000);
  }
  for (pid_t p : writers) {
    kill(p, SIGKILL);
    waitpid(p, nullptr, WNOHANG);
  }
}

inline void RemoveAllAtExit() {
  Registry& r = Folders();
  std::lock_guard<std::mutex> lock(r.mu);
  if (r.owner != getpid()) return;
  if (!r.folders.empty()) EndWriters(r.folders);
  for (const std::string& f : r.folders) {
    std::error_code ignored;
    std::filesystem::remove_all(f, ignored);
  }
  r.folders.clear();
  r.Rebuild();
}

// Async-signal-safe: a child runs rm over the list built beforehand.
inline void RemoveAllOnSignal(int sig) {
  Registry& r = Folders();
  if (r.owner == getpid() && r.argv.size() > 4) {
    const pid_t child = fork();
    if (child == 0) {
      execv("/bin/rm", r.argv.data());
      _exit(127);
    }
    if (child > 0) waitpid(child, nullptr, 0);
  }
  signal(sig, SIG_DFL);
  raise(sig);
}

inline void Keep(const std::string& folder) {
  Registry& r = Folders();
  static std::once_flag installed;
  std::call_once(installed, [] {
    atexit(RemoveAllAtExit);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
      struct sigaction previous {};
      // A handler the program set itself stays.
      if (sigaction(sig, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL) signal(sig, RemoveAllOnSignal);
    }
  });
  std::lock_guard<std::mutex> lock(r.mu);
  if (r.owner != getpid()) {  // a forked child's own folders
    r.owner = getpid();
    r.folders.clear();
  }
  r.folders.push_back(folder);
  r.Rebuild();
}

inline void Forget(const std::string& folder) {
  Registry& r = Folders();
  std::lock_guard<std::mutex> lock(r.mu);
  for (size_t i = 0; i < r.folders.size(); ++i) {
    if (r.folders[i] != folder) continue;
    r.folders.erase(r.folders.begin() + static_cast<std::ptrdiff_t>(i));
    r.Rebuild();
    return;
  }
}

}  // namespace jx_test_scratch

// A fresh folder <root>/<prefix>XXXXXX, removed when the program ends at
// the latest; "" when it cannot be made.
inline std::string JxTestMakeScratch(const std::string& prefix) {
  std::string pattern = JxTestTempRoot() + "/" + prefix + "XXXXXX";
  if (!mkdtemp(pattern.data())) return "";
  jx_test_scratch::Keep(pattern);
  return pattern;
}

// Removes a folder made by JxTestMakeScratch now.
inline void JxTestRemoveScratch(const std::string& folder) {
  if (folder.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  jx_test_scratch::Forget(folder);
}

// The program's own scratch folder, made once, for files that may stay
// until the program ends.
inline const std::string& JxTestProgramScratch() {
  static const std::string folder = JxTestMakeScratch("drovana-test-");
  return folder;
}

// A scratch folder that goes with its scope.
class JxScratchDir {
 public:
  explicit JxScratchDir(const std::string& prefix) : m_Path(JxTestMakeScratch(prefix)) {}
  ~JxScratchDir() { JxTestRemoveScratch(m_Path); }
  JxScratchDir(const JxScratchDir&) = delete;
  JxScratchDir& operator=(const JxScratchDir&) = delete;
  const std::string& path() const { return m_Path; }
  bool ok() const { return !m_Path.empty(); }

 private:
  std::string m_Path;
};

#endif  // TESTS_COMMON_TEST_SCRATCH_H
