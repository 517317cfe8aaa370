#include "host/jx_eventhandler.h"

#include <v8.h>

#include <cstring>
#include <new>
#include <string_view>

#include "basic/jx_scriptutil.h"
#include "memalloc/jx_memalloc.h"

namespace {

bool SameKey(const Jx_XString& a, const Jx_XString& b) {
  if (!a.HasBlock() || !b.HasBlock()) return a.HasBlock() == b.HasBlock();
  return a.GetLength() == b.GetLength() &&
         std::memcmp(a.GetData(), b.GetData(), sizeof(char16_t) * static_cast<size_t>(a.GetLength())) == 0;
}

}  // namespace

// One persistent handle; empty when an empty value was registered.
struct Jx_EventHandler::Holder {
  v8::Global<v8::Value> m_Value;
};

Jx_EventHandler::~Jx_EventHandler() { Clear(); }

uint32_t Jx_EventHandler::HashKey(const Jx_XString& name) {
  if (!name.HasBlock()) return 0;
  return JxStringHash(std::u16string_view(name.GetData(), static_cast<size_t>(name.GetLength())));
}

Jx_EventHandler::Entry* Jx_EventHandler::Find(const Jx_XString& name) const {
  return m_Table.Find(HashKey(name), [&](const Entry* e) { return SameKey(e->m_Key, name); });
}

// Buckets follow the count: max(n, 5); when memory runs out the old array
// stays and still finds every entry.
void Jx_EventHandler::Rehash(int n) {
  const int m = n > kMinBuckets ? n : kMinBuckets;
  if (m != m_Table.GetBucketCount()) m_Table.Resize(m);
}

void Jx_EventHandler::SetHandle(const Jx_XString& name, v8::Local<v8::Value> value) {
  if (Find(name) || !m_Table.Make()) return;
  auto* e = static_cast<Entry*>(_JxMemAlloc(sizeof(Entry)));
  if (!e) return;
  auto* holder = new (std::nothrow) Holder;
  if (!holder) {
    _JxMemFree(e);
    return;
  }
  if (!value.IsEmpty()) holder->m_Value.Reset(v8::Isolate::GetCurrent(), value);
  new (e) Entry{HashKey(name), nullptr, name, holder};
  m_Table.Push(e);
  ++m_nCount;
  if (m_nCount > m_Table.GetBucketCount()) Rehash(m_Table.GetBucketCount() + m_nCount);
}

v8::Local<v8::Value> Jx_EventHandler::FromHandle(const Jx_XString& name) const {
  Entry* e = Find(name);
  if (!e || e->m_pHolder->m_Value.IsEmpty()) return {};
  return e->m_pHolder->m_Value.Get(v8::Isolate::GetCurrent());
}

void Jx_EventHandler::RemoveHandle(const Jx_XString& name) {
  Entry* e = Find(name);
  if (!e) return;
  m_Table.Unlink(e);
  delete e->m_pHolder;
  e->~Entry();
  _JxMemFree(e);
  --m_nCount;
  if (m_nCount < m_Table.GetBucketCount() / 4) Rehash(m_nCount);
}

void Jx_EventHandler::RemoveAll() { Clear(); }

void Jx_EventHandler::Clear() {
  m_Table.ForEach([](Entry* e) {
    delete e->m_pHolder;
    e->~Entry();
    _JxMemFree(e);
  });
  m_Table.Free(kMinBuckets);
  m_nCount = 0;
}

Jx_XStrArray Jx_EventHandler::GetKeys() const {
  Jx_XStrArray keys;
  m_Table.ForEach([&](Entry* e) { keys.Add(e->m_Key); });
  return keys;
}

int Jx_EventHandler::Fire(Jx_EventHandler* table, const char16_t* name, v8::Local<v8::Value> receiver, int argc,
                          v8::Local<v8::Value> argv[], v8::Local<v8::Value>* result) {
  if (!table || !name) return 0;
  v8::Local<v8::Value> handler = table->FromHandle(Jx_XString(name));
  if (handler.IsEmpty() || handler->IsNull()) return 0;
  Jx_ScriptUtil::CallFunction(handler, receiver, argc, argv, result);
  return 1;
}
