// Cross-thread window messages: posting, sending, delivery and the purge of
// a window's records.
#include <utility>

#include "basic/jx_debugmsg.h"
#include "port/jx_port_error.h"
#include "window/jx_window.h"
#include "window/jx_wndmsgrecord.h"

namespace {

// A queue that is full may empty: a send tries again this many times, 10 ms
// apart. Other failures (the window or its thread is gone) are final.
const int kSendRetries = 100;
const uint32_t kSendRetryMs = 10;

// Queues a record's handle for the window; true when queued. With `wait`
// a full queue is waited out (until `cancel`).
bool PostRecord(JX_HWND hwnd, uint32_t handle, bool wait = false, const Jx_PortPostCancel* cancel = nullptr) {
  if (wait) return JxPortPostMessageWaiting(hwnd, Jx_Window::WM_WINDOW_MESSAGE, 0, static_cast<int64_t>(handle), cancel);
  return JxPortPostMessage(hwnd, Jx_Window::WM_WINDOW_MESSAGE, 0, static_cast<int64_t>(handle));
}

// Puts a new record into the table and queues its handle: 1 queued; 0 not
// queued, but a purge took the record meanwhile (the purge frees it: the
// record is not touched after it is in the table); -1 not queued, the record
// is still the caller's.
int QueueRecord(JX_HWND hwnd, uint32_t id, Jx_WndMsgRecord* record, bool wait = false,
                const Jx_PortPostCancel* cancel = nullptr) {
  const uint32_t handle = Jx_WndMsgRecordTable::Add(record);
  if (handle && PostRecord(hwnd, handle, wait, cancel)) return 1;
  JxDebugMsg("window: message %u could not be queued (error %u)\n", id, JxPortGetLastError());
  // Whoever takes the record owns it.
  return handle && !Jx_WndMsgRecordTable::Take(handle) ? 0 : -1;
}

}  // namespace

int Jx_Window::PostWindowMessage(uint32_t id, const Jx_WndMsgParam& p1, const Jx_WndMsgParam& p2,
                                 Jx_WndMsgTarget* target) {
  if (!AcceptsPosts(id)) return -1;
  auto* record = new Jx_WndMsgRecord(this, id, p1, p2, target);
  const int queued = QueueRecord(m_hWnd, id, record);
  // A purge that took the record meanwhile dropped it as it drops a queued
  // one: what it carried is no longer the caller's.
  if (queued < 0) delete record;
  return queued >= 0 ? 0 : -1;
}

int Jx_Window::PostWindowMessageWaiting(uint32_t id, const Jx_WndMsgParam& p1, const Jx_WndMsgParam& p2,
                                        const Jx_PortPostCancel* cancel, Jx_WndMsgTarget* target) {
  if (!AcceptsPosts(id)) return -1;
  auto* record = new Jx_WndMsgRecord(this, id, p1, p2, target);
  const int queued = QueueRecord(m_hWnd, id, record, true, cancel);
  if (queued < 0) delete record;
  return queued >= 0 ? 0 : -1;
}

int Jx_Window::HandOverWindowMessage(unsigned id, Jx_WndMsgParam&& p1, Jx_WndMsgParam&& p2) {
  // Refused before a record is made: the parameters stay with the caller.
  if (!AcceptsPosts(id)) return -1;
  auto* record = new Jx_WndMsgRecord(this, id, std::move(p1), std::move(p2), nullptr);
  const int queued = QueueRecord(m_hWnd, id, record);
  // A purge that took the record meanwhile let go of the parameters on the
  // window's thread, as for a queued message whose window went first.
  if (queued >= 0) return 0;
  p1 = record->m_P1;
  p2 = record->m_P2;
  delete record;
  return -1;
}

bool Jx_Window::AcceptsPosts(uint32_t id) const {
  if (m_bDestroying) return false;
  if (!m_hWnd) {
    // Without a native window nobody would ever run or free the record.
    JxDebugMsg("window: message %u refused, the window has no native window\n", id);
    return false;
  }
  return true;
}

int Jx_Window::SendWindowMessage(uint32_t id, const Jx_WndMsgParam& p1, const Jx_WndMsgParam& p2,
                                 Jx_WndMsgTarget* target) {
  if (!m_hWnd) {
    JxDebugMsg("window: message %u not sent, the window has no native window\n", id);
    return -1;
  }
  auto* record = new Jx_WndMsgRecord(this, id, p1, p2, target);
  if (JxPortGetWindowThreadId(m_hWnd) == JxPortGetCurrentThreadId()) {
    // On the window's own thread the handler runs now; the delivery frees
    // the record. A record still in the table afterwards was not delivered.
    const uint32_t handle = Jx_WndMsgRecordTable::Add(record, true);
    if (!handle) {
      delete record;
      return -1;
    }
    JxPortSendMessage(m_hWnd, WM_WINDOW_MESSAGE, 0, static_cast<int64_t>(handle));
    if (Jx_WndMsgRecord* left = Jx_WndMsgRecordTable::Take(handle)) {
      delete left;
      return -1;
    }
    return 0;
  }
  record->m_hDone = JxCreateEvent(false, false);
  const uint32_t handle = record->m_hDone ? Jx_WndMsgRecordTable::Add(record) : 0;
  bool queued = false, purged = false;
  if (handle) {
    for (int attempt = 0; attempt <= kSendRetries; ++attempt) {
      if (PostRecord(m_hWnd, handle)) {
        queued = true;
        break;
      }
      if (JxPortGetLastError() != JX_ERROR_NOT_ENOUGH_QUOTA) break;
      // The pause between attempts; only a purge signals the event.
      if (JxWaitForEvent(record->m_hDone, kSendRetryMs) == JX_WAIT_OBJECT_0) {
        purged = true;
        break;
      }
    }
  }
  int result;
  if (purged) {
    result = record->m_nOutcome;
  } else if (queued || (handle && !Jx_WndMsgRecordTable::Take(handle))) {
    // Queued (or purged while it was being queued): wait for the handler
    // or the purge.
    JxWaitForEvent(record->m_hDone, JX_INFINITE);
    result = record->m_nOutcome;
  } else {
    JxDebugMsg("window: message %u could not be sent (error %u)\n", id, JxPortGetLastError());
    result = -1;
  }
  if (result == JX_WNDMSG_PURGED) JxDebugMsg("window: sent message %u was purged unhandled\n", id);
  JxCloseEvent(record->m_hDone);
  record->m_hDone = nullptr;
  delete record;
  return result;
}

int64_t Jx_Window::SendSystemMessage(uint32_t msg, uint64_t wParam, int64_t lParam) {
  if (!m_hWnd) return 0;
  if (JxPortGetWindowThreadId(m_hWnd) == JxPortGetCurrentThreadId())
    return JxPortSendMessage(m_hWnd, msg, wParam, lParam);
  // From another thread the message is posted and nothing answers it.
  for (int attempt = 0; attempt <= kSendRetries; ++attempt) {
    if (JxPortPostMessage(m_hWnd, msg, wParam, lParam)) return 1;
    if (JxPortGetLastError() != JX_ERROR_NOT_ENOUGH_QUOTA) break;
    Jx_SingleEvent pause;
    if (pause.Create()) pause.Wait(kSendRetryMs);
  }
  return 0;
}

int64_t Jx_Window::ProcessWindowMessage(JX_HWND, uint64_t, int64_t handle) {
  Jx_WndMsgRecord* record = Jx_WndMsgRecordTable::Take(static_cast<uint32_t>(handle));
  if (!record) {
    JxDebugMsg("window: unknown message record %lld dropped\n", static_cast<long long>(handle));
    return 0;
  }
  if (record->m_pWindow != this) {
    // A handle of another window's record: that window's record, unrun.
    JxDebugMsg("window: message record %lld of another window dropped\n", static_cast<long long>(handle));
    Jx_WndMsgRecord::Purge(record);
    return 0;
  }
  if (record->m_pTarget)
    record->m_pTarget->WindowMessageProc(record->m_nId, record->m_P1, record->m_P2);
  else
    WindowMessageProc(record->m_nId, record->m_P1, record->m_P2);
  if (record->m_hDone) {
    record->m_nOutcome = 0;
    JxSetEvent(record->m_hDone);  // the sender frees it
  } else {
    delete record;
  }
  return 0;
}

void Jx_Window::ClearWindowQueueMessage() {
  if (m_hWnd) {
    Jx_PortMsg msg;
    while (JxPortPeekMessage(&msg, m_hWnd, WM_WINDOW_MESSAGE, WM_WINDOW_MESSAGE, JX_PM_REMOVE))
      Jx_WndMsgRecord::Purge(Jx_WndMsgRecordTable::Take(static_cast<uint32_t>(msg.lParam)));
  }
  // Records made for this window but not (yet) queued go as well.
  Jx_WndMsgRecordTable::PurgeWindow(this);
}

void Jx_Window::PeekMessageQueuePassing(int count, const uint32_t* ranges) {
  if (!m_hWnd) return;
  if (count > 0 && (count % 2 || !ranges)) return;
  Jx_PortMsg msg;
  while (JxPortPeekMessage(&msg, m_hWnd, 0, 0, JX_PM_REMOVE)) {
    bool run;
    if (count == -1) {
      run = true;
    } else if (count > 0) {
      run = true;
      for (int i = 0; i < count; i += 2)
        if (msg.message >= ranges[i] && msg.message <= ranges[i + 1]) run = false;
      if (msg.message == JX_WM_PAINT) run = true;
    } else {
      run = msg.message == JX_WM_PAINT;
    }
    if (!run) {
      // A dropped record is released, not leaked.
      if (msg.message == WM_WINDOW_MESSAGE)
        Jx_WndMsgRecord::Purge(Jx_WndMsgRecordTable::Take(static_cast<uint32_t>(msg.lParam)));
      continue;
    }
    JxPortTranslateMessage(&msg);
    JxPortDispatchMessage(&msg);
    if (!JxPortIsWindow(m_hWnd)) break;
  }
}
