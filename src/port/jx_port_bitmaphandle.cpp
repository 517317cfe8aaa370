/*
 * Two maps mirror each other, one from number to owner and one from owner to number, and each
 * change updates both under a single hold of the lock. A lookup therefore never sees an owner with
 * two live numbers.
 */
#include "port/jx_port_bitmaphandle.h"

#include <unordered_map>

#include "basic/jx_lock.h"

namespace {

struct Table {
  Jx_Mutex m_Lock;
  std::unordered_map<uint32_t, const void*> owners JX_GUARDED_BY(m_Lock);
  std::unordered_map<const void*, uint32_t> handles JX_GUARDED_BY(m_Lock);
  uint32_t next JX_GUARDED_BY(m_Lock) = 0;
};

Table& TheTable() {
  static Table* table = new Table;  // lives to the process's end
  return *table;
}

}  // namespace

uint32_t JxPortBitmapHandleAttach(const void* owner) {
  if (!owner) return 0;
  Table& t = TheTable();
  Jx_MutexLock guard(t.m_Lock);
  if (auto old = t.handles.find(owner); old != t.handles.end()) t.owners.erase(old->second);
  // Numbers are not reused soon: a stale handle names nothing rather than
  // another window's image.
  uint32_t handle;
  do {
    // The mask keeps numbers within 31 bits. After 0x7fffffff the counter reaches 0x80000000,
    // which masks to 0 and is passed over, as is a number still in use.
    handle = ++t.next & 0x7fffffffu;
  } while (handle == 0 || t.owners.count(handle));
  t.owners[handle] = owner;
  t.handles[owner] = handle;
  return handle;
}

void JxPortBitmapHandleDetach(const void* owner) {
  Table& t = TheTable();
  Jx_MutexLock guard(t.m_Lock);
  auto found = t.handles.find(owner);
  if (found == t.handles.end()) return;
  t.owners.erase(found->second);
  t.handles.erase(found);
}

const void* JxPortBitmapHandleLookup(uint32_t handle) {
  Table& t = TheTable();
  Jx_MutexLock guard(t.m_Lock);
  auto found = t.owners.find(handle);
  return found == t.owners.end() ? nullptr : found->second;
}
