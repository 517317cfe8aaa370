// The pre-render manager: the one queue of render commands and the one
// pre-render thread that runs them.
//
// Creators on any thread hand commands over with Request; the thread takes
// the whole incoming chain under the queue lock at each wake and runs it
// without the lock, so creators are never blocked by painting. Refreshes
// (delay kinds 1 and 2) are counted per window when queued and uncounted
// when taken: only the last one of a burst runs, and a superseded refresh
// that carries follow-up work hands it to the one that runs.
//
// Locks: the queue lock guards the incoming list and the delay counters of
// every scene graph; it is recursive (the counters take it again). The
// working list and the carried refreshes belong to the pre-render thread
// (g_PreRenderThread: the thread, the pump mode's owner, or the caller of
// Stop once no thread runs).
//
// A batch (HoldWakes .. ReleaseWakes, on a window's thread) queues the
// commands that belong together (the layout that script makes for a new
// size and the resize after it) without waking the thread for each: the
// pass that follows takes the batch whole. A batch that does not end soon
// (a script that runs a modal loop) holds no pass for long.
//
// Pump mode (for tests and tools): Start makes no thread; the owner runs
// passes with Pump / WaitAndPump on its own thread.
#ifndef JX_PRERENDERMANAGER_H
#define JX_PRERENDERMANAGER_H

#include <atomic>
#include <cstdint>

#include "basic/jx_event.h"
#include "basic/jx_queue.h"
#include "basic/jx_thread.h"
#include "basic/jx_threadrole.h"
#include "scenegraph/jx_sgcommand.h"

// A command list whose members can be taken out anywhere.
class Jx_SGCommandList : public Jx_QueueT<Jx_SGCommand> {
 public:
  // Unlinks every command that `pick` chooses and passes it to `drop`.
  template <class Pick, class Drop>
  void RemoveIf(Pick pick, Drop drop) {
    Node** link = &m_pHead;
    Node* previous = nullptr;
    while (Node* node = *link) {
      if (!pick(node->m_pObject)) {
        previous = node;
        link = &node->m_pNext;
        continue;
      }
      *link = node->m_pNext;
      if (m_pTail == node) m_pTail = previous;
      Jx_SGCommand* command = node->m_pObject;
      delete node;
      --m_nCount;
      drop(command);
    }
  }
  // Hands the whole chain to `to` (which is emptied first) and empties this.
  void MoveTo(Jx_QueueT<Jx_SGCommand>& to) {
    to.Attach(m_pHead, m_pTail, m_nCount);
    m_pHead = m_pTail = nullptr;
    m_nCount = 0;
  }
};

class Jx_PreRenderManager {
 public:
  // The one manager of the process, made on first use.
  static Jx_PreRenderManager* GetManager();

  virtual ~Jx_PreRenderManager();
  Jx_PreRenderManager(const Jx_PreRenderManager&) = delete;
  Jx_PreRenderManager& operator=(const Jx_PreRenderManager&) = delete;

  // Once, before Start. 0.
  int Init();
  // Makes the wake event and starts the thread (none in pump mode). 0, or
  // -1 when the thread cannot be started.
  int Start();
  // Ends the thread, then deletes every command still queued, unrun. 0.
  int Stop();
  // Queues the command. 0; -1 without receiver (the command stays the
  // caller's).
  int Request(Jx_SGCommand* command);
  // Removes and deletes every queued command of the window (on the
  // pre-render thread). 0; -1 for a null window.
  int RemoveWindowCommands(Jx_SGWindowLink* window) JX_REQUIRES(g_PreRenderThread);
  // The number of commands waiting to be taken.
  int GetIncomingCount();
  // Whether a resize of the window is queued and not yet taken.
  bool IsResizeQueued(Jx_SGWindowLink* window);
  // The window-destruction hand-shake: afterwards no command of the window
  // is queued or runs. With the thread running, and the caller not on it,
  // a Jx_SGCMD_DestroyWindow is queued and waited for; otherwise (no
  // thread, pump mode, or a call from a command) the commands are removed
  // at once. 0; -1 for a null window.
  int DestroyWindowCommands(Jx_SGWindowLink* window);

  // Starts and ends a batch of requests (they nest).
  void HoldWakes();
  void ReleaseWakes();
  // Whether a batch is open.
  bool InBatch();
  // 1 when the calling thread may wait for what it queued: the pre-render
  // thread runs and is another thread, or in pump mode the started
  // manager's owner runs the passes and the caller is another thread.
  // Otherwise nothing would ever reach what the caller waits for.
  int CanWaitForPasses();

  // Pump mode: set before Start.
  void SetPumpMode(int on) { m_bPumpMode = on; }
  // One pass on the calling thread: the number of commands taken.
  int Pump();
  // Waits for a request (up to `waitMs`), then pumps. The number taken.
  int WaitAndPump(uint32_t waitMs);

  static unsigned PreRenderThreadProc(void* manager);

 protected:
  Jx_PreRenderManager();

 private:
  // Takes the incoming chain and runs it; true when a refresh painted.
  bool RunPass(int* taken) JX_REQUIRES(g_PreRenderThread);
  void RunCommand(Jx_SGCommand* command, bool* rendered) JX_REQUIRES(g_PreRenderThread);
  // Runs (or, for a destroyed window, drops) the carried work of the
  // window's superseded refreshes of one kind.
  void FinishCarried(Jx_SGWindowLink* window, int kind, bool run) JX_REQUIRES(g_PreRenderThread);

  Jx_Thread m_Thread;
  Jx_SingleEvent m_WakeEvent;
  // Ends the thread's pause after a pass that painted: set by a request of
  // a new size, which the pause would hold back.
  Jx_SingleEvent m_PauseEnd;
  Jx_ThreadMutex m_QueueLock;
  Jx_SGCommandList m_Incoming JX_GUARDED_BY(m_QueueLock);
  Jx_SGCommandList m_Working JX_GUARDED_BY(g_PreRenderThread);
  Jx_SGCommandList m_Carried JX_GUARDED_BY(g_PreRenderThread);
  std::atomic<int> m_bStop{0};
  // Open batches, and whether one of them queued a command.
  int m_nHeld JX_GUARDED_BY(m_QueueLock) = 0;
  bool m_bWakeHeld JX_GUARDED_BY(m_QueueLock) = false;
  int m_bPumpMode = 0;
  int m_bInit = 0;
  // The thread that started the manager in pump mode (it runs the passes);
  // 0 when none did.
  std::atomic<int> m_nPumpOwner{0};
};

// A batch of the manager's requests for as long as it lives.
class Jx_PreRenderBatch {
 public:
  Jx_PreRenderBatch() { Jx_PreRenderManager::GetManager()->HoldWakes(); }
  ~Jx_PreRenderBatch() { Jx_PreRenderManager::GetManager()->ReleaseWakes(); }
  Jx_PreRenderBatch(const Jx_PreRenderBatch&) = delete;
  Jx_PreRenderBatch& operator=(const Jx_PreRenderBatch&) = delete;
};

#endif  // JX_PRERENDERMANAGER_H
