// The counted base of the system's objects.
//
// Objects of Jx_Object's classes are allocated with _JxMemAlloc through the
// class-level operator new, and their reference count is the allocator's
// count word in front of the object. A new object starts at 0; every holder
// (Jx_ObjectPtrT, a message parameter, a counted map) adds one. The holder
// that drops the last reference deletes the object through its virtual
// destructor, which frees it with _JxMemFree.
//
// REQUIRES: Jx_Object is the first base of a counted class (so that the
// object starts at the allocation), and a counted object lives on the heap:
// an object on the stack or embedded in another has no count word.
#ifndef JX_OBJECT_H
#define JX_OBJECT_H

#include <cstddef>
#include <cstdint>

#include "basic/jx_xstring.h"

class Jx_Object {
 public:
  Jx_Object() = default;
  Jx_Object(const Jx_Object&) = default;
  Jx_Object& operator=(const Jx_Object&) = default;
  virtual ~Jx_Object();

  virtual void OnDestroy();
  // The base has no name: GetName gives an empty handle and SetName does
  // nothing; classes with a name override both.
  virtual Jx_XString GetName() const;
  virtual void SetName(const Jx_XString& name);
  virtual Jx_XString ToString() const;
  virtual Jx_XString ToLocaleString() const;
  virtual int64_t ToLong() const;
  virtual double ToDouble() const;

  // Null when memory ran out (the object is then not constructed).
  static void* operator new(size_t n) noexcept;
  static void operator delete(void* p) noexcept;

  // Counting; all null-safe. Release deletes the object when the count it
  // drops reaches 0.
  static void AddRef(const Jx_Object* obj);
  static void Release(Jx_Object* obj);
  // For threads that reach an object through a plain pointer whose owner
  // may be dropping it: adds one only while the count is above 0, so an
  // object on its way out is never revived. Whether it added.
  static bool TryAddRef(const Jx_Object* obj);
  // Drops one reference unless it is the last; whether it dropped. The
  // caller then decides on which thread the last one goes.
  static bool ReleaseUnlessLast(Jx_Object* obj);
  static int32_t GetRefCount(const Jx_Object* obj);
};

#endif  // JX_OBJECT_H
