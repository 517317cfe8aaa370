#include "net/jx_loadmessagequeue.h"

#include <utility>

uint64_t Jx_LoadMessageQueue::Add(unsigned message, intptr_t value, Jx_ResourceItem* item) {
  Jx_MutexLock g(m_Lock);
  if (m_bClosed) return 0;
  m_Waiting.push_back(Entry{message, value, Jx_ObjectPtrT<Jx_ResourceItem>(item)});
  return ++m_nAdded;
}

bool Jx_LoadMessageQueue::OnWindowThread() const {
  Jx_LoadMessageSink* window = m_Window.load();
  return window && window->IsWindowThread();
}

int Jx_LoadMessageQueue::Deliver(uint64_t ticket) {
  if (!ticket) return 0;
  const bool ui = OnWindowThread();
  Spent spent;  // let go after the lock
  Jx_MutexLock g(m_Lock);
  while (m_nDone < ticket && !m_bClosed) {
    if (!m_bPosting) {
      m_bPosting = true;
      PostWaiting(g, ui, spent);
      m_bPosting = false;
      m_Done.notify_all();
      break;  // posted, or left for the UI thread
    }
    // Another thread posts what waits, this message among the rest. The UI
    // thread never waits for it (that thread may be waiting for the room
    // the UI thread makes), nor does a worker while the UI thread waits for
    // workers.
    if (ui || m_nUiWaits > 0) break;
    g.Wait(m_Done);
  }
  return m_bClosed ? 0 : 1;
}

void Jx_LoadMessageQueue::PostWaiting(Jx_MutexLock& g, bool uiThread, Spent& spent) {
  while (!m_Waiting.empty() && !m_bClosed) {
    const Entry& front = m_Waiting.front();
    const unsigned message = front.message;
    const intptr_t value = front.value;
    Jx_ObjectPtrT<Jx_ResourceItem> item = front.item;
    // On the UI thread the waiting post never waits (a full queue takes the
    // message); a worker waits for room unless the UI thread waits for workers.
    const bool wait = uiThread || m_nUiWaits == 0;
    g.Unlock();
    Jx_LoadMessageSink* window = m_Window.load();
    const int r = window ? window->PostLoadMessageInOrder(message, value, item, wait, &m_Cancel) : 0;
    g.Lock();
    spent.push_back(std::move(item));
    if (m_bClosed) return;  // the close took what waited
    if (r < 0) {
      // Not queued yet. While the UI thread waits for workers the rest is
      // left to it; a wait for room that a UI wait ended, now over, is
      // taken up again (a close ends the loop).
      if (uiThread || m_nUiWaits > 0) return;
      continue;
    }
    // Queued, or dropped for good (no window to take it).
    spent.push_back(std::move(m_Waiting.front().item));
    m_Waiting.pop_front();
    ++m_nDone;
    m_Done.notify_all();
  }
}

void Jx_LoadMessageQueue::BeginUiWait() {
  Jx_MutexLock g(m_Lock);
  if (m_nUiWaits++ == 0) m_Cancel.Cancel();
}

void Jx_LoadMessageQueue::EndUiWait() {
  const bool ui = OnWindowThread();
  Spent spent;
  Jx_MutexLock g(m_Lock);
  if (m_nUiWaits > 0 && --m_nUiWaits > 0) return;
  if (m_bClosed) return;
  m_Cancel.Reset();
  // What workers left meanwhile goes now, unless a worker posts already:
  // it takes the rest too.
  if (m_bPosting || m_Waiting.empty()) return;
  m_bPosting = true;
  PostWaiting(g, ui, spent);
  m_bPosting = false;
  m_Done.notify_all();
}

void Jx_LoadMessageQueue::Close() {
  std::deque<Entry> dropped;
  Jx_MutexLock g(m_Lock);
  if (m_bClosed) return;
  m_bClosed = true;
  m_Cancel.Cancel();
  dropped.swap(m_Waiting);
  m_nDone = m_nAdded;
  m_Done.notify_all();
}
