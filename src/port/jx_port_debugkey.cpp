// The key file of the IDE debugger port.
#include "port/jx_port_debugkey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "basic/jx_xstring.h"

namespace {

std::string KeyPath(int port) {
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/drovana-debug-" + std::to_string(port) + ".key";
  return "/tmp/drovana-debug-" + std::to_string(getuid()) + "-" + std::to_string(port) + ".key";
}

bool IsPort(int port) { return port > 0 && port <= 65535; }

}  // namespace

int JxPortGetDebugKeyPath(int port, Jx_XString& out) {
  if (!IsPort(port)) return -1;
  out = Jx_XString::FromUtf8(KeyPath(port));
  return 0;
}

int JxPortWriteDebugKey(int port, const char* key, int length) {
  if (!IsPort(port) || !key || length < 0) return -1;
  const std::string path = KeyPath(port);
  // A file left by an earlier run, or a link planted at the name, goes;
  // a name that another user holds in a shared folder cannot be removed,
  // and the exclusive create below then fails.
  unlink(path.c_str());
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  bool ok = fchmod(fd, 0600) == 0;
  for (int at = 0; ok && at < length;) {
    const ssize_t n = write(fd, key + at, static_cast<size_t>(length - at));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else at += static_cast<int>(n);
  }
  if (close(fd) != 0) ok = false;
  if (!ok) unlink(path.c_str());
  return ok ? 0 : -1;
}

void JxPortRemoveDebugKey(int port) {
  if (IsPort(port)) unlink(KeyPath(port).c_str());
}
