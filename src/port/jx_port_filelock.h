// A lock that the processes of one user share through a file, and the
// threads of one process through a mutex: what a named mutex is to the
// runtime's shared files (the cache database).
//
// The lock is taken by the calling thread and may be taken again by it
// (each Lock needs its Unlock). Across processes it is an exclusive flock
// on the lock file: the system drops it when its owner ends, so an owner
// that died leaves the lock free. Two objects opened on the same file, in
// one process or in two, exclude each other.
//
// Waits have no time limit. Any thread may call Lock and Unlock; Open and
// Close are made by the owner while no thread holds the lock.
#ifndef JX_PORT_FILELOCK_H
#define JX_PORT_FILELOCK_H

#include "basic/jx_lock.h"
#include "basic/jx_xstring.h"

class JX_CAPABILITY("mutex") Jx_PortFileLock {
 public:
  Jx_PortFileLock() = default;
  ~Jx_PortFileLock() { Close(); }
  Jx_PortFileLock(const Jx_PortFileLock&) = delete;
  Jx_PortFileLock& operator=(const Jx_PortFileLock&) = delete;

  // Opens the lock file at `path`, making it when missing (an open lock is
  // closed first). 0, or -1 when the file cannot be opened (errno says why).
  int Open(const Jx_XString& path);
  void Close();
  bool IsOpen() const { return m_Fd >= 0; }

  // Without an open file only the in-process part is taken.
  void Lock() JX_ACQUIRE();
  void Unlock() JX_RELEASE();

 private:
  Jx_ThreadMutex m_Mutex;
  int m_Fd = -1;
  int m_Depth JX_GUARDED_BY(m_Mutex) = 0;
};

// Holds a file lock for a scope.
class JX_SCOPED_CAPABILITY Jx_PortFileLockHolder {
 public:
  explicit Jx_PortFileLockHolder(Jx_PortFileLock& lock) JX_ACQUIRE(lock) : m_Lock(lock) { m_Lock.Lock(); }
  ~Jx_PortFileLockHolder() JX_RELEASE() { m_Lock.Unlock(); }
  Jx_PortFileLockHolder(const Jx_PortFileLockHolder&) = delete;
  Jx_PortFileLockHolder& operator=(const Jx_PortFileLockHolder&) = delete;

 private:
  Jx_PortFileLock& m_Lock;
};

#endif  // JX_PORT_FILELOCK_H
