// The code-cache queue: work items that the script runner queues on the UI
// thread and one writer thread, started on demand, writes into the cache
// database. The writer ends by itself when the queue is empty; the next
// ThreadCodeCache starts a new one.
//
// A stop is a request: the writer finishes the item it is writing and ends
// before the next, leaving the rest queued; the stopper then waits for it.
// The writer is never ended forcibly, so it never leaves the queue's lock
// or the database's lock held.
//
// Locks: m_Lock guards the items and the active flag (no database work is
// done while it is held); m_ThreadLock orders the starts and waits of the
// writer thread, which any thread may ask for.
#ifndef JX_CODECACHEQUEUE_H
#define JX_CODECACHEQUEUE_H

#include <atomic>

#include "basic/jx_array.h"
#include "basic/jx_lock.h"
#include "basic/jx_thread.h"
#include "host/jx_codecachelink.h"

class Jx_CacheManager;

// The exit code of a writer that ended by itself or on request.
enum : unsigned { JX_CODECACHE_WRITER_EXIT = 37752 };

class Jx_CodeCacheQueue {
 public:
  Jx_CodeCacheQueue();
  ~Jx_CodeCacheQueue() { ClearCodeCacheQueue(); }
  Jx_CodeCacheQueue(const Jx_CodeCacheQueue&) = delete;
  Jx_CodeCacheQueue& operator=(const Jx_CodeCacheQueue&) = delete;

  // Appends a copy of the item.
  void PushCodeCache(const Jx_CacheWriteItem& item);
  int GetCount();
  // Starts the writer, which writes through `manager`, when items wait and
  // none runs.
  void ThreadCodeCache(Jx_CacheManager* manager);
  // Asks a running writer to end after its current item; does not wait.
  void RequestStop() { m_bStop.store(true, std::memory_order_release); }
  // Waits for the writer's end (its own, or after RequestStop).
  void WaitWriter();
  // RequestStop, then WaitWriter.
  void StopCodeCacheWriter();
  // Stops the writer and drops every queued item.
  void ClearCodeCacheQueue();
  bool IsWriterRunning() const { return m_Writer.IsRunning(); }

 private:
  static unsigned CodeCacheWriterThread(void* self);
  // The first item, taken off the queue; false (and the writer marked
  // inactive) when the queue is empty or a stop was asked for.
  bool TakeNext(Jx_CacheWriteItem& item);

  Jx_ThreadMutex m_Lock;
  Jx_ArrayT<Jx_CacheWriteItem> m_Items JX_GUARDED_BY(m_Lock);
  bool m_bActive JX_GUARDED_BY(m_Lock) = false;  // a writer runs and will look at the queue again
  // Serialises starting and joining m_Writer; not a guard, as
  // IsWriterRunning reads the thread's own atomic state without it.
  Jx_ThreadMutex m_ThreadLock;
  Jx_Thread m_Writer;
  Jx_CacheManager* m_pManager = nullptr;
  std::atomic<bool> m_bStop{false};
};

#endif  // JX_CODECACHEQUEUE_H
