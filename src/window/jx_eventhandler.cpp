/*
 * Keeps a chained hash table from names to V8 values and calls the values by name. SetHandle files
 * a value, creating the bucket array on first use, and Fire fetches it through FromHandle; the
 * array is resized as entries come and go. Entries live in raw _JxMemAlloc memory, so they are
 * built with placement new and destroyed by hand before _JxMemFree. Storing or fetching a value
 * needs a current isolate.
 */
#include "window/jx_eventhandler.h"

#include <v8.h>

#include <cstring>
#include <new>

#include "basic/jx_scriptutil.h"
#include "memalloc/jx_memalloc.h"

namespace {

// A null key equals only another null key, not an empty string; HashKey separates the two as well,
// with 0 and 5381.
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

Jx_EventHandler::~Jx_EventHandler() {
  RemoveAll();
  Clear();
}

uint32_t Jx_EventHandler::HashKey(const Jx_XString& name) {
  if (!name.HasBlock()) return 0;
  uint32_t h = 5381;
  const char16_t* p = name.GetData();
  // Unsigned arithmetic wraps at 32 bits; "a" gives 5381 * 33 + 97 = 177670.
  for (int i = 0; i < name.GetLength(); ++i) h = h * 33u + p[i];
  return h;
}

Jx_EventHandler::Entry* Jx_EventHandler::Find(const Jx_XString& name) const {
  if (!m_pBuckets) return nullptr;
  const uint32_t hash = HashKey(name);
  for (Entry* e = m_pBuckets[hash % static_cast<uint32_t>(m_nBuckets)]; e; e = e->m_pNext)
    if (e->m_nHash == hash && SameKey(e->m_Key, name)) return e;
  return nullptr;
}

void Jx_EventHandler::Rehash(int n) {
  if (n < 5) n = 5;
  if (n == m_nBuckets) return;
  if (!m_pBuckets) {
    m_nBuckets = n;
    return;
  }
  auto** buckets = static_cast<Entry**>(_JxMemAlloc(sizeof(Entry*) * static_cast<uint64_t>(n)));
  if (!buckets) return;  // the old buckets stay right
  std::memset(static_cast<void*>(buckets), 0, sizeof(Entry*) * static_cast<size_t>(n));
  for (int i = 0; i < m_nBuckets; ++i) {
    for (Entry* e = m_pBuckets[i]; e;) {
      Entry* next = e->m_pNext;
      // The stored hash picks the new bucket without reading the key again.
      Entry** bucket = &buckets[e->m_nHash % static_cast<uint32_t>(n)];
      e->m_pNext = *bucket;
      *bucket = e;
      e = next;
    }
  }
  _JxMemFree(m_pBuckets);
  m_pBuckets = buckets;
  m_nBuckets = n;
}

void Jx_EventHandler::SetHandle(const Jx_XString& name, v8::Local<v8::Value> value) {
  // A name already present keeps its first value; replacing it takes a RemoveHandle first.
  if (Find(name)) return;
  if (!m_pBuckets) {
    m_pBuckets = static_cast<Entry**>(_JxMemAlloc(sizeof(Entry*) * static_cast<uint64_t>(m_nBuckets)));
    if (!m_pBuckets) return;
    std::memset(static_cast<void*>(m_pBuckets), 0, sizeof(Entry*) * static_cast<size_t>(m_nBuckets));
  }
  auto* e = static_cast<Entry*>(_JxMemAlloc(sizeof(Entry)));
  if (!e) return;
  // Made before the Entry is constructed, so on failure e is still raw memory and needs no
  // destructor call.
  auto* holder = new (std::nothrow) Holder;
  if (!holder) {
    _JxMemFree(e);
    return;
  }
  if (!value.IsEmpty()) holder->m_Value.Reset(v8::Isolate::GetCurrent(), value);
  new (e) Entry{HashKey(name), nullptr, name, holder};
  Entry** bucket = &m_pBuckets[e->m_nHash % static_cast<uint32_t>(m_nBuckets)];
  e->m_pNext = *bucket;
  *bucket = e;
  ++m_nCount;
  // The sixth entry in 5 buckets asks for 5 + 6 = 11.
  if (m_nCount > m_nBuckets) Rehash(m_nBuckets + m_nCount);
}

v8::Local<v8::Value> Jx_EventHandler::FromHandle(const Jx_XString& name) const {
  Entry* e = Find(name);
  if (!e || e->m_pHolder->m_Value.IsEmpty()) return {};
  return e->m_pHolder->m_Value.Get(v8::Isolate::GetCurrent());
}

void Jx_EventHandler::RemoveHandle(const Jx_XString& name) {
  if (!m_pBuckets) return;
  const uint32_t hash = HashKey(name);
  Entry** link = &m_pBuckets[hash % static_cast<uint32_t>(m_nBuckets)];
  // link addresses the pointer that leads to e, be it the bucket head or a previous m_pNext, so
  // both cases unlink the same way.
  for (Entry* e = *link; e; link = &e->m_pNext, e = e->m_pNext) {
    if (e->m_nHash != hash || !SameKey(e->m_Key, name)) continue;
    *link = e->m_pNext;
    delete e->m_pHolder;
    e->~Entry();
    _JxMemFree(e);
    --m_nCount;
    // With 11 buckets the table shrinks once a single entry is left, down to Rehash's floor of 5.
    if (m_nCount < m_nBuckets / 4) Rehash(m_nCount);
    return;
  }
}

void Jx_EventHandler::RemoveAll() {
  if (m_pBuckets) {
    for (int i = 0; i < m_nBuckets; ++i) {
      for (Entry* e = m_pBuckets[i]; e; e = e->m_pNext) {
        delete e->m_pHolder;
        // Set to null so that the delete in Clear does not free the holder a second time.
        e->m_pHolder = nullptr;
      }
    }
  }
  Clear();
}

void Jx_EventHandler::Clear() {
  if (m_pBuckets) {
    for (int i = 0; i < m_nBuckets; ++i) {
      for (Entry* e = m_pBuckets[i]; e;) {
        Entry* next = e->m_pNext;
        delete e->m_pHolder;
        e->~Entry();
        _JxMemFree(e);
        --m_nCount;
        e = next;
      }
    }
    _JxMemFree(m_pBuckets);
  }
  m_pBuckets = nullptr;
  m_nCount = 0;
  m_nBuckets = 5;
}

// Keys come in bucket order, not in order of registration, and a rehash can change that order.
Jx_XStrArray Jx_EventHandler::GetKeys() const {
  Jx_XStrArray keys;
  if (!m_pBuckets) return keys;
  for (int i = 0; i < m_nBuckets; ++i)
    for (Entry* e = m_pBuckets[i]; e; e = e->m_pNext) keys.Add(e->m_Key);
  return keys;
}

int Jx_EventHandler::Fire(Jx_EventHandler* table, const char16_t* name, v8::Local<v8::Value> receiver, int argc,
                          v8::Local<v8::Value> argv[], v8::Local<v8::Value>* result) {
  if (!table || !name) return 0;
  v8::Local<v8::Value> handler = table->FromHandle(Jx_XString(name));
  if (handler.IsEmpty() || handler->IsNull()) return 0;
  Jx_ScriptUtil::CallFunction(handler, receiver, argc, argv, result);
  // Reports that a handler was passed to CallFunction, not how the call ended. The table is not
  // touched after the call.
  return 1;
}
