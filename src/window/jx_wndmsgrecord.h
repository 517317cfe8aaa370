// The records of cross-thread window messages, kept in one table of live
// records. A native message carries only the record's handle: a handle that
// is not in the table (delivered twice, purged, forged) is dropped, never
// followed.
//
// Ownership: a posted record belongs to whoever takes it out of the table
// (the delivery, the purge, or the poster when its post failed). A sent
// record always belongs to its sender, which waits for its completion
// event; delivery and purge only set the outcome and signal.
//
// Lock: the table's own mutex; any thread.
#ifndef JX_WNDMSGRECORD_H
#define JX_WNDMSGRECORD_H

#include <cstdint>

#include "basic/jx_event.h"
#include "basic/jx_wndmsgparam.h"

class Jx_Window;

struct Jx_WndMsgRecord {
  Jx_WndMsgTarget* m_pTarget = nullptr;  // one reference held
  uint32_t m_nId = 0;
  Jx_WndMsgParam m_P1, m_P2;
  Jx_EventHandle m_hDone = nullptr;  // sent records only
  int m_nOutcome = 0;                // sent records: 0 handled, JX_WNDMSG_PURGED
  Jx_Window* m_pWindow = nullptr;    // the window the record was made for (not counted)

  // The record holds the parameters given (a caller's copies, or what it
  // moved in: then the record holds the caller's references).
  Jx_WndMsgRecord(Jx_Window* window, uint32_t id, Jx_WndMsgParam p1, Jx_WndMsgParam p2, Jx_WndMsgTarget* target);
  ~Jx_WndMsgRecord();
  Jx_WndMsgRecord(const Jx_WndMsgRecord&) = delete;
  Jx_WndMsgRecord& operator=(const Jx_WndMsgRecord&) = delete;

  // A sent record's end without its handler: outcome purged, sender woken.
  // A posted record is freed, with the heap records its parameters carry
  // for the window's own handlers.
  static void Purge(Jx_WndMsgRecord* record);
};

namespace Jx_WndMsgRecordTable {

// The record's handle (never 0), or 0 when memory ran out or when the
// record's window is being destroyed (its records are purged or about to
// be), unless whileDestroying (a send on the window's own thread, run at
// once).
uint32_t Add(Jx_WndMsgRecord* record, bool whileDestroying = false);
// Takes the record out of the table; null for an unknown handle.
Jx_WndMsgRecord* Take(uint32_t handle);
// Takes every record made for the window out of the table and purges it.
int PurgeWindow(const Jx_Window* window);
int GetCount();

}  // namespace Jx_WndMsgRecordTable

#endif  // JX_WNDMSGRECORD_H
