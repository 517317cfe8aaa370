// The one implementation of the three process-wide command queues: a queue
// of commands drained by one named worker thread, or run at once on the
// calling thread while the sync flag is set.
//
// A command belongs to the manager from Request until its Execute returns
// (Execute deletes it). Commands of one manager run one after another in
// the order of their Request calls. Stop ends the worker and deletes the
// commands still queued without running them; a command requested after
// Stop is deleted unrun at once (until the next Start).
//
// Threads: Request from any thread (the queue's lock guards it); the sync
// flag is written by the script thread around its own Request; Init, Start
// and Stop by the thread that starts and ends the run.
#ifndef JX_COMMANDQUEUEMANAGER_H
#define JX_COMMANDQUEUEMANAGER_H

#include <atomic>

#include "basic/jx_event.h"
#include "basic/jx_queue.h"
#include "basic/jx_thread.h"
#include "devices/jx_queuedcommand.h"

class Jx_CommandQueueManager {
 public:
  explicit Jx_CommandQueueManager(const char16_t* threadName);
  ~Jx_CommandQueueManager();
  Jx_CommandQueueManager(const Jx_CommandQueueManager&) = delete;
  Jx_CommandQueueManager& operator=(const Jx_CommandQueueManager&) = delete;

  // Binds the worker routine. Always 0.
  int Init();
  // Makes a new wake event and starts the worker under the thread name;
  // commands queued before run once it is up. Always 0.
  int Start();
  // Ends the worker (waking it), closes the event and deletes the queued
  // commands unrun. Always 0.
  int Stop();
  // Runs `command` at once (Execute(1)) while the sync flag is set, else
  // queues it and wakes the worker. A null command is ignored. Always 0.
  int Request(Jx_QueuedCommand* command);
  int SetSync(int sync) {
    m_nSync.store(sync);
    return 0;
  }
  int GetSync() const { return m_nSync.load(); }
  // Queued commands not yet taken by the worker (for tests).
  int GetQueuedCount() { return m_Queue.Count(); }

 private:
  static unsigned DeviceCommandThreadProc(void* param);
  void Drain();

  std::atomic<int> m_nSync{0};
  Jx_Thread m_Thread;
  const char16_t* m_pThreadName;
  Jx_ThreadProc m_pProc = nullptr;
  Jx_SingleEvent m_WakeEvent;
  Jx_LockedQueueT<Jx_QueuedCommand> m_Queue;
  std::atomic<bool> m_bStopping{false};
  std::atomic<bool> m_bStopped{false};
};

#endif  // JX_COMMANDQUEUEMANAGER_H
