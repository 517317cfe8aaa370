#include "port/jx_port_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "basic/jx_xstring.h"
#include "port/jx_port_alloc.h"
#include "port/jx_port_error.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct Argv {
  Jx_PortVector<Jx_PortU8String> words;
  Jx_PortVector<char*> ptrs;

  Argv(const char16_t* program, const char16_t* const* args, int argCount) {
    words.push_back(Utf8(program));
    for (int i = 0; i < argCount; ++i) words.push_back(Utf8(args[i]));
    for (auto& w : words) ptrs.push_back(w.data());
    ptrs.push_back(nullptr);
  }
  static Jx_PortU8String Utf8(const char16_t* text) {
    std::string s = Jx_XString(text ? text : u"").ToUtf8();
    return Jx_PortU8String(s.data(), s.size());
  }
};

uint32_t Spawn(const char16_t* program, const char16_t* const* args, int argCount,
               const posix_spawn_file_actions_t* actions, const posix_spawnattr_t* attr, pid_t* pid) {
  if (!program || !*program || argCount < 0 || (argCount > 0 && !args)) return JX_ERROR_INVALID_PARAMETER;
  Argv argv(program, args, argCount);
  const char* path = argv.words[0].c_str();
  int rc = strchr(path, '/') ? posix_spawn(pid, path, actions, attr, argv.ptrs.data(), environ)
                             : posix_spawnp(pid, path, actions, attr, argv.ptrs.data(), environ);
  return rc == 0 ? JX_ERROR_SUCCESS : JxPortErrorFromErrno(rc);
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

}  // namespace

uint32_t JxPortCreateProcess(const char16_t* program, const char16_t* const* args, int argCount, bool detach,
                             uint32_t* pid) {
  pid_t child = 0;
  uint32_t e = Spawn(program, args, argCount, nullptr, nullptr, &child);
  if (e) return e;
  if (pid) *pid = static_cast<uint32_t>(child);
  if (detach) {
    // Nobody waits for this child: reap it so that it leaves no zombie.
    std::thread([child] {
      int status;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  }
  return JX_ERROR_SUCCESS;
}

uint32_t JxPortWaitProcess(uint32_t pid, int timeoutMs, int* exitCode) {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(static_cast<pid_t>(pid), &status, timeoutMs < 0 ? 0 : WNOHANG);
    if (r == static_cast<pid_t>(pid)) {
      if (exitCode) *exitCode = ExitCodeOf(status);
      return JX_ERROR_SUCCESS;
    }
    if (r < 0) {
      if (errno == EINTR) continue;
      return JxPortErrorFromErrno(errno == ECHILD ? EINVAL : errno);
    }
    if (Clock::now() >= end) return JX_ERROR_TIMEOUT;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

uint32_t JxPortOpenProcess(uint32_t pid) {
  if (pid == 0 || pid > 0x7FFFFFFFu) return JX_ERROR_INVALID_PARAMETER;
  if (kill(static_cast<pid_t>(pid), 0) == 0) return JX_ERROR_SUCCESS;
  return errno == EPERM ? JX_ERROR_ACCESS_DENIED : JX_ERROR_INVALID_PARAMETER;
}

bool JxPortIsProcessActive(uint32_t pid) {
  if (pid == 0 || pid > 0x7FFFFFFFu) return false;
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buf[512];
  ssize_t n = read(fd, buf, sizeof(buf) - 1);
  close(fd);
  if (n <= 0) return false;
  buf[n] = 0;
  const char* close = strrchr(buf, ')');
  if (!close || close[1] != ' ') return false;
  char state = close[2];
  return state != 'Z' && state != 'X' && state != 'x';
}

uint32_t JxPortTerminateProcess(uint32_t pid) {
  if (pid == 0 || pid > 0x7FFFFFFFu) return JX_ERROR_INVALID_PARAMETER;
  if (kill(static_cast<pid_t>(pid), SIGKILL) == 0) return JX_ERROR_SUCCESS;
  return JxPortErrorFromErrno(errno);
}

uint32_t JxPortRunForOutput(const char16_t* program, const char16_t* const* args, int argCount, int timeoutMs,
                            char* out, int outSize) {
  if (!out || outSize < 1) return JX_ERROR_INVALID_PARAMETER;
  out[0] = 0;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return JxPortErrorFromErrno(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The program leads a process group of its own, so that a time-out ends
  // what it started too (a shell's background jobs), not just the program.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attr, 0);
  pid_t child = 0;
  uint32_t e = Spawn(program, args, argCount, &actions, &attr, &child);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (e) {
    close(fds[0]);
    return e;
  }
  fcntl(fds[0], F_SETFL, O_NONBLOCK);
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  int used = 0;
  // Reads what the pipe holds now; false at its end.
  auto readSome = [&](size_t limit) {
    char buf[4096];
    for (size_t got = 0; got < limit;) {
      ssize_t n = read(fds[0], buf, sizeof(buf));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
      if (n == 0) return false;
      got += static_cast<size_t>(n);
      int room = outSize - 1 - used;
      int take = n < room ? static_cast<int>(n) : room;
      if (take > 0) memcpy(out + used, buf, static_cast<size_t>(take));
      used += take;
    }
    return true;
  };
  int status = 0;
  bool reaped = false;
  bool timedOut = false;
  // The output ends when the program closes it, but whatever the program
  // started may hold it open after the program ended: the program's end
  // ends the reading too, so the looks at the program are spaced by this.
  const int kLookMs = 10;
  for (;;) {
    int wait = kLookMs;
    if (timeoutMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) {
        timedOut = true;
        break;
      }
      if (left < wait) wait = static_cast<int>(left);
    }
    pollfd p{fds[0], POLLIN, 0};
    int r = poll(&p, 1, wait);
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && !readSome(65536)) break;
    pid_t w = waitpid(child, &status, WNOHANG);
    if (w == child) {
      // Everything it wrote is in the pipe, at most the pipe's size.
      reaped = true;
      int size = fcntl(fds[0], F_GETPIPE_SZ);
      readSome(size > 0 ? static_cast<size_t>(size) : 65536);
      break;
    }
  }
  out[used] = 0;
  close(fds[0]);
  // The output may end (closed, or a failed poll) while the program runs on:
  // the rest of the time limit still bounds the wait for it.
  while (!reaped && !timedOut && timeoutMs >= 0) {
    pid_t r = waitpid(child, &status, WNOHANG);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return JxPortErrorFromErrno(errno);
    if (r == child) {
      reaped = true;
      break;
    }
    if (Clock::now() >= end) {
      timedOut = true;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // The group is ended while the program is not yet reaped, so its id
  // cannot have gone to another group meanwhile.
  if (timedOut && !reaped) kill(-child, SIGKILL);
  while (!reaped && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) return JX_ERROR_TIMEOUT;
  return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? JX_ERROR_SUCCESS : JX_ERROR_INVALID_FUNCTION;
}
