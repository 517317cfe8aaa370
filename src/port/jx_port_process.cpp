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
               const posix_spawn_file_actions_t* actions, pid_t* pid) {
  if (!program || !*program || argCount < 0 || (argCount > 0 && !args)) return JX_ERROR_INVALID_PARAMETER;
  Argv argv(program, args, argCount);
  const char* path = argv.words[0].c_str();
  int rc = strchr(path, '/') ? posix_spawn(pid, path, actions, nullptr, argv.ptrs.data(), environ)
                             : posix_spawnp(pid, path, actions, nullptr, argv.ptrs.data(), environ);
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
  uint32_t e = Spawn(program, args, argCount, nullptr, &child);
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
  pid_t child = 0;
  uint32_t e = Spawn(program, args, argCount, &actions, &child);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  if (e) {
    close(fds[0]);
    return e;
  }
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  int used = 0;
  bool timedOut = false;
  for (;;) {
    int wait = -1;
    if (timeoutMs >= 0) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) {
        timedOut = true;
        break;
      }
      wait = static_cast<int>(left);
    }
    pollfd p{fds[0], POLLIN, 0};
    int r = poll(&p, 1, wait);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) {
      timedOut = r == 0;
      break;
    }
    char buf[4096];
    ssize_t n = read(fds[0], buf, sizeof(buf));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    int room = outSize - 1 - used;
    int take = n < room ? static_cast<int>(n) : room;
    if (take > 0) memcpy(out + used, buf, static_cast<size_t>(take));
    used += take;
  }
  out[used] = 0;
  close(fds[0]);
  int status = 0;
  bool reaped = false;
  // The output may end (closed, or a failed poll) while the program runs on:
  // the rest of the time limit still bounds the wait for it.
  while (!timedOut && timeoutMs >= 0) {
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
  if (timedOut) kill(child, SIGKILL);
  while (!reaped && waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (timedOut) return JX_ERROR_TIMEOUT;
  return (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? JX_ERROR_SUCCESS : JX_ERROR_INVALID_FUNCTION;
}
