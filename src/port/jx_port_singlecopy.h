// One running copy per user and name: what a named mutex and a broadcast
// message are to a program that may be started only once.
//
// The first copy holds a per-user lock file and listens on a local socket
// beside it (the user's runtime folder, mode 0700); a later copy finds the
// lock taken, connects and says "come to the front", which the first copy
// turns into a thread message for its UI thread. Names are hashed, so any
// text may name a copy. The system drops the lock when a copy ends however
// it ends, and the socket of a copy that crashed is replaced by the next
// first copy.
//
// Threads: one listener thread per claimed name; the rest on the caller's
// thread.
#ifndef JX_PORT_SINGLECOPY_H
#define JX_PORT_SINGLECOPY_H

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

#include "basic/jx_xstring.h"

class Jx_PortSingleCopy {
 public:
  Jx_PortSingleCopy() = default;
  ~Jx_PortSingleCopy() { Release(); }
  Jx_PortSingleCopy(const Jx_PortSingleCopy&) = delete;
  Jx_PortSingleCopy& operator=(const Jx_PortSingleCopy&) = delete;

  // 0: this is the first copy of `name`; every later copy's request reaches
  // `threadId` as the thread message `message`. 1: another copy runs
  // (NotifyHolder then tells it to come to the front). A copy that holds
  // the name but no longer listens (it is ending) is waited for up to
  // `waitMs`: 0 when it ended meanwhile, else 1. -1 when the lock folder
  // cannot be made.
  int Claim(const Jx_XString& name, uint64_t threadId, uint32_t message, int waitMs = 5000);
  // After Claim gave 1: asks the running copy to come to the front, as the
  // start with the desktop's startup id (JxPortStartupId; at most 255
  // printable ASCII characters, else none is passed). 0 when it took the
  // request, else -1.
  int NotifyHolder(const std::string& startupId = std::string());
  // In the first copy: the startup id of the latest request, once (empty
  // when it carried none). Any thread.
  static std::string TakeStartupId();
  // Stops listening (later copies then wait for the lock) and gives the
  // name up.
  void Release();
  // Stops listening but keeps the name until Release or the process ends.
  void StopListening();
  bool IsHeld() const { return m_Lock >= 0; }

 private:
  int Listen(uint64_t threadId, uint32_t message);
  // Connects to the holder's socket (kept in m_Peer). 0, or -1.
  int Connect();

  int m_Lock = -1;
  int m_Listen = -1;
  int m_Peer = -1;
  int m_Wake[2] = {-1, -1};
  std::string m_Path;
  std::thread m_Thread;
};

#endif  // JX_PORT_SINGLECOPY_H
