// The shared lock on flock(2).
#include "port/jx_port_filelock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "basic/jx_file.h"

int Jx_PortFileLock::Open(const Jx_XString& path) {
  Close();
  std::string name = path.ToUtf8();
  if (name.empty()) {
    errno = ENOENT;
    return -1;
  }
  int fd;
  do {
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, JX_PRIVATE_FILE_MODE);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // A read-only folder may still hold a lock file made earlier.
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
  }
  m_Fd = fd;
  return 0;
}

void Jx_PortFileLock::Close() {
  Jx_AutoLock hold(m_Mutex);
  if (m_Fd >= 0) ::close(m_Fd);  // drops a flock this object still held
  m_Fd = -1;
  m_Depth = 0;
}

// The in-process mutex stays held from Lock to Unlock, which the analysis
// cannot follow across the two functions; callers see this object as the
// lock instead.
void Jx_PortFileLock::Lock() JX_NO_THREAD_SAFETY_ANALYSIS {
  m_Mutex.Lock();
  if (m_Depth++ == 0 && m_Fd >= 0) {
    while (::flock(m_Fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
}

void Jx_PortFileLock::Unlock() JX_NO_THREAD_SAFETY_ANALYSIS {
  if (m_Depth > 0 && --m_Depth == 0 && m_Fd >= 0) ::flock(m_Fd, LOCK_UN);
  m_Mutex.Unlock();
}
