// The code-cache queue and its writer thread.
#include "net/jx_codecachequeue.h"

#include "basic/jx_debugmsg.h"
#include "host/jx_logmanager.h"
#include "net/jx_cachemanager.h"

Jx_CodeCacheQueue::Jx_CodeCacheQueue() : m_Writer(u"dv-codecache") {}

// Does not start the writer; the item waits until ThreadCodeCache is called. When the array cannot
// grow, the item is dropped and logged, and the caller gets no sign of it.
void Jx_CodeCacheQueue::PushCodeCache(const Jx_CacheWriteItem& item) {
  Jx_AutoLock hold(m_Lock);
  if (m_Items.Add(item) < 0)
    Jx_LogManager::LogMessage(40000, "CacheManager", u"(PushCodeCache) No memory for the item(%s)",
                              item.strKey.GetData());
}

int Jx_CodeCacheQueue::GetCount() {
  Jx_AutoLock hold(m_Lock);
  return m_Items.GetSize();
}

// m_ThreadLock is held throughout, the join included, so two starters cannot both create or join
// the thread. m_Lock is released before the join, so pushes go on while the old writer ends.
void Jx_CodeCacheQueue::ThreadCodeCache(Jx_CacheManager* manager) {
  Jx_AutoLock starting(m_ThreadLock);
  for (;;) {
    {
      Jx_AutoLock hold(m_Lock);
      if (m_Items.GetSize() < 1) {
        JxDebugMsg("[ThreadCodeCache]                  vCodeCache.Count() < 1. just return.\n");
        return;
      }
      if (m_bActive) {
        JxDebugMsg("[ThreadCodeCache]                  already THREAD is running~~~ \r\n");
        return;
      }
      if (!m_Writer.IsRunning()) {
        // Marked active before the thread runs, so a second start cannot
        // slip in between.
        m_bActive = true;
        m_bStop.store(false, std::memory_order_release);
        // Set before the thread is created, because the writer reads it once at its start.
        m_pManager = manager;
        if (m_Writer.CreateThread(&CodeCacheWriterThread, this) != 0) {
          // Without this reset, later calls would take the writer for running and the queued items
          // would stay unwritten.
          m_bActive = false;
          Jx_LogManager::LogMessage(40000, "CacheManager", u"(ThreadCodeCache) The writer thread cannot start");
        }
        return;
      }
    }
    // A writer is on its way out: wait for it, then start a new one.
    JxDebugMsg("[ThreadCodeCache]                  NOW closing THREAD... wait until closing...  ;;\r\n");
    m_Writer.Join();
    JxDebugMsg("[ThreadCodeCache]                  closed. restart again...  ;;\r\n");
  }
}

// The emptiness test and the clearing of m_bActive share one hold of the lock. An item pushed
// before it is taken by this writer; one pushed after it finds the flag cleared, so the next
// ThreadCodeCache starts a new writer.
bool Jx_CodeCacheQueue::TakeNext(Jx_CacheWriteItem& item) {
  Jx_AutoLock hold(m_Lock);
  if (m_bStop.load(std::memory_order_acquire) || m_Items.GetSize() == 0) {
    m_bActive = false;
    return false;
  }
  item = m_Items[0];
  m_Items.Delete(0);
  return true;
}

unsigned Jx_CodeCacheQueue::CodeCacheWriterThread(void* param) {
  auto* self = static_cast<Jx_CodeCacheQueue*>(param);
  Jx_CacheManager* manager = self->m_pManager;
  Jx_CacheWriteItem item;
  while (self->TakeNext(item)) {
    const Jx_XString none;
    switch (item.nKind) {
      case 0:
      case JX_CODECACHE_REPLACE:
        manager->SetCodeCacheData(item.strKey, none, none, item.strFileTime, item.nCacheLevel, item.bytes);
        break;
      case JX_CODECACHE_ADD:
        manager->AddCodeCacheData(item.strKey, none, none, item.strFileTime, item.nCacheLevel, item.bytes);
        break;
      default:
        break;  // an unknown kind is dropped
    }
    item = Jx_CacheWriteItem();  // the bytes go now, not with the next item
  }
  return JX_CODECACHE_WRITER_EXIT;
}

void Jx_CodeCacheQueue::WaitWriter() {
  Jx_AutoLock waiting(m_ThreadLock);
  m_Writer.Join();
}

void Jx_CodeCacheQueue::StopCodeCacheWriter() {
  RequestStop();
  WaitWriter();
}

// The writer has ended before the items go, so none is taken during the clearing. m_bStop stays
// set until the next start resets it.
void Jx_CodeCacheQueue::ClearCodeCacheQueue() {
  StopCodeCacheWriter();
  Jx_AutoLock hold(m_Lock);
  m_Items.RemoveAll();
  m_bActive = false;
}
