/*
 * Keeps script values under names in a hash table and calls them by name. SetHandle stores a value
 * in a persistent handle, FromHandle turns it back into a local one, and Fire joins that lookup to
 * the call. Entries are objects built in raw memory, so removal undoes the steps by hand.
 */
#include "host/jx_eventhandler.h"

#include <v8.h>

#include <new>

#include "basic/jx_scriptutil.h"
#include "basic/jx_stringmap.h"
#include "memalloc/jx_memalloc.h"

// One persistent handle; empty when an empty value was registered.
struct Jx_EventHandler::Holder {
  v8::Global<v8::Value> m_Value;
};

Jx_EventHandler::~Jx_EventHandler() { Clear(); }

uint32_t Jx_EventHandler::HashKey(const Jx_XString& name) { return JxStringMapHash(name); }

Jx_EventHandler::Entry* Jx_EventHandler::Find(const Jx_XString& name) const {
  return m_Table.Find(HashKey(name), [&](const Entry* e) { return JxStringMapKeysEqual(e->m_Key, name); });
}

void Jx_EventHandler::SetHandle(const Jx_XString& name, v8::Local<v8::Value> value) {
  // The first registration of a name wins; a new value needs RemoveHandle first. An empty value
  // takes the name too, though Fire then returns 0 for it.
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
  m_Table.Add(e);
  m_Table.Grow();
}

v8::Local<v8::Value> Jx_EventHandler::FromHandle(const Jx_XString& name) const {
  Entry* e = Find(name);
  if (!e || e->m_pHolder->m_Value.IsEmpty()) return {};
  return e->m_pHolder->m_Value.Get(v8::Isolate::GetCurrent());
}

void Jx_EventHandler::RemoveHandle(const Jx_XString& name) {
  Entry* e = Find(name);
  if (!e) return;
  // Unlinked while the entry is still intact; deleting the holder then drops the persistent
  // handle.
  m_Table.Remove(e);
  delete e->m_pHolder;
  e->~Entry();
  _JxMemFree(e);
  m_Table.Shrink();
}

void Jx_EventHandler::RemoveAll() { Clear(); }

void Jx_EventHandler::Clear() {
  m_Table.ForEach([](Entry* e) {
    delete e->m_pHolder;
    e->~Entry();
    _JxMemFree(e);
  });
  m_Table.Clear();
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
  // The local handle keeps the value alive even if the handler removes its own name while running.
  Jx_ScriptUtil::CallFunction(handler, receiver, argc, argv, result);
  return 1;
}
