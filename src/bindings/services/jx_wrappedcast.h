// The native object of a wanted class behind a wrapped script object.
//
// Nearly every native function takes such an object, and a dynamic_cast
// per call is a large part of a short call; the answer is remembered for
// the few classes that come by, keyed by their type record. A class seen
// through another type record is only cast again, never taken wrongly.
// Threads: any (the memory is per thread).
#ifndef JX_WRAPPEDCAST_H
#define JX_WRAPPEDCAST_H

#include <cstddef>
#include <typeinfo>

#include "basic/jx_v8wrapobject.h"

template <class T>
T* JxWrappedAs(Jx_V8WrapObject* object) {
  if (!object) return nullptr;
  struct Seen {
    const std::type_info* type;
    std::ptrdiff_t offset;  // -1: not a T
  };
  // One thread-local block: each one costs a look-up of its own per call.
  struct Memory {
    Seen seen[8];
    size_t count = 0;
  };
  thread_local Memory memory;
  const std::type_info* type = &typeid(*object);
  char* base = reinterpret_cast<char*>(object);
  for (size_t i = 0; i < memory.count; ++i) {
    const Seen& s = memory.seen[i];
    if (s.type == type) return s.offset < 0 ? nullptr : reinterpret_cast<T*>(base + s.offset);
  }
  T* wanted = dynamic_cast<T*>(object);
  if (memory.count < sizeof memory.seen / sizeof memory.seen[0])
    memory.seen[memory.count++] = {type, wanted ? reinterpret_cast<char*>(wanted) - base : -1};
  return wanted;
}

#endif  // JX_WRAPPEDCAST_H
