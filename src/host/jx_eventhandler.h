// The table of named script handlers ("onclose", "onchar", ...) of a window,
// the host, an edit engine or a plug-in wrapper: at most one value per
// name, names compared case-sensitively.
//
// Threads: the thread that runs script only; no lock.
#ifndef JX_EVENTHANDLER_H
#define JX_EVENTHANDLER_H

#include <v8-forward.h>
#include <v8-local-handle.h>

#include <cstdint>

#include "basic/jx_array.h"
#include "basic/jx_hashbuckets.h"
#include "basic/jx_xstring.h"

class Jx_EventHandler {
 public:
  Jx_EventHandler() = default;
  Jx_EventHandler(const Jx_EventHandler&) = delete;
  Jx_EventHandler& operator=(const Jx_EventHandler&) = delete;
  ~Jx_EventHandler();

  // Registers the value under the name. A name that has an entry keeps its
  // old value: script removes a handler before it sets another.
  void SetHandle(const Jx_XString& name, v8::Local<v8::Value> value);
  // The value registered under the name (in the caller's handle scope), or
  // an empty handle.
  v8::Local<v8::Value> FromHandle(const Jx_XString& name) const;
  // A name without an entry changes nothing.
  void RemoveHandle(const Jx_XString& name);
  void RemoveAll();
  // The names in table order (bucket 0 first, each chain from its head).
  Jx_XStrArray GetKeys() const;

  int GetCount() const { return m_Table.GetCount(); }
  int GetBucketCount() const { return m_Table.GetBucketCount(); }

  // djb2 over the UTF-16 units; 0 for a null name.
  static uint32_t HashKey(const Jx_XString& name);

  // Fires an event: calls the handler of the name with the receiver and the
  // arguments when the table has one whose value is not null. Exceptions
  // stay inside the call. 1 when a handler was called, 0 otherwise (a null
  // table included); *result (when given) receives its value.
  static int Fire(Jx_EventHandler* table, const char16_t* name, v8::Local<v8::Value> receiver, int argc,
                  v8::Local<v8::Value> argv[], v8::Local<v8::Value>* result = nullptr);

 private:
  struct Holder;
  struct Entry {
    uint32_t m_nHash;
    Entry* m_pNext;
    Jx_XString m_Key;
    Holder* m_pHolder;
  };
  Entry* Find(const Jx_XString& name) const;
  void Clear();

  Jx_CountedBucketsT<Entry> m_Table;
};

#endif  // JX_EVENTHANDLER_H
