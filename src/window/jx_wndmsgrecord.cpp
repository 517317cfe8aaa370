#include "window/jx_wndmsgrecord.h"

#include <utility>
#include <vector>

#include "basic/jx_handlemap.h"
#include "basic/jx_lock.h"
#include "window/jx_window.h"

namespace {

// Guards the table below, a static of another function, which the
// analysis cannot tie to it.
Jx_ThreadMutex& TableLock() {
  static Jx_ThreadMutex lock;
  return lock;
}
Jx_HandleMapT<Jx_WndMsgRecord*>& Table() {
  static Jx_HandleMapT<Jx_WndMsgRecord*> table;
  return table;
}

}  // namespace

Jx_WndMsgRecord::Jx_WndMsgRecord(Jx_Window* window, uint32_t id, Jx_WndMsgParam p1, Jx_WndMsgParam p2,
                                 Jx_WndMsgTarget* target)
    : m_pTarget(target), m_nId(id), m_P1(std::move(p1)), m_P2(std::move(p2)), m_pWindow(window) {
  Jx_Object::AddRef(m_pTarget);
}

Jx_WndMsgRecord::~Jx_WndMsgRecord() {
  m_P1.Clear();
  m_P2.Clear();
  Jx_Object::Release(m_pTarget);
}

void Jx_WndMsgRecord::Purge(Jx_WndMsgRecord* record) {
  if (!record) return;
  if (record->m_hDone) {
    record->m_nOutcome = JX_WNDMSG_PURGED;
    JxSetEvent(record->m_hDone);
    return;
  }
  // A target's parameters are its own business; the window's private
  // messages carry heap records that only their handler would free.
  if (!record->m_pTarget) Jx_Window::FreeUnrunMessage(record->m_nId, record->m_P1, record->m_P2);
  delete record;
}

uint32_t Jx_WndMsgRecordTable::Add(Jx_WndMsgRecord* record, bool whileDestroying) {
  Jx_AutoLock lock(TableLock());
  // The window's destruction marks it before its purge takes this lock: a
  // record added after the purge would wait for a message its native
  // window no longer runs.
  if (!whileDestroying && record->m_pWindow && record->m_pWindow->m_bDestroying.load()) return 0;
  auto& table = Table();
  for (int tries = 0; tries < 8; ++tries) {
    const auto handle = static_cast<uint32_t>(table.CreateHandleValue());
    if (!handle || table.Contains(handle)) continue;
    return table.SetHandle(handle, record) ? handle : 0;
  }
  return 0;
}

Jx_WndMsgRecord* Jx_WndMsgRecordTable::Take(uint32_t handle) {
  Jx_AutoLock lock(TableLock());
  auto& table = Table();
  Jx_WndMsgRecord* record = table.FromHandle(handle);
  if (record) table.RemoveHandle(handle);
  return record;
}

int Jx_WndMsgRecordTable::PurgeWindow(const Jx_Window* window) {
  std::vector<Jx_WndMsgRecord*> mine;
  {
    Jx_AutoLock lock(TableLock());
    auto& table = Table();
    std::vector<uint64_t> keys;
    table.ForEach([&](uint64_t key, Jx_WndMsgRecord* r) {
      if (r->m_pWindow == window) keys.push_back(key);
    });
    for (uint64_t key : keys) {
      mine.push_back(table.FromHandle(key));
      table.RemoveHandle(key);
    }
  }
  for (Jx_WndMsgRecord* r : mine) Jx_WndMsgRecord::Purge(r);
  return static_cast<int>(mine.size());
}

int Jx_WndMsgRecordTable::GetCount() {
  Jx_AutoLock lock(TableLock());
  return Table().GetCount();
}
