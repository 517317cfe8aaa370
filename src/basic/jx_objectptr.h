// A reference-counting pointer to a counted object (see jx_object.h).
// Counts change atomically, so objects may be shared between threads; one
// pointer must not be written by two threads at once.
#ifndef JX_OBJECTPTR_H
#define JX_OBJECTPTR_H

#include "basic/jx_object.h"

template <class T>
class Jx_ObjectPtrT {
 public:
  Jx_ObjectPtrT() = default;
  Jx_ObjectPtrT(T* p) : m_P(p) { Jx_Object::AddRef(p); }  // NOLINT: implicit
  Jx_ObjectPtrT(const Jx_ObjectPtrT& other) : m_P(other.m_P) { Jx_Object::AddRef(m_P); }
  Jx_ObjectPtrT(Jx_ObjectPtrT&& other) noexcept : m_P(other.m_P) { other.m_P = nullptr; }
  ~Jx_ObjectPtrT() { Release(); }

  // Assigning the held object changes nothing; assigning null releases.
  Jx_ObjectPtrT& operator=(T* p) {
    if (p == m_P) return *this;
    T* old = m_P;
    m_P = p;
    Jx_Object::AddRef(p);
    Jx_Object::Release(old);
    return *this;
  }
  Jx_ObjectPtrT& operator=(const Jx_ObjectPtrT& other) { return *this = other.m_P; }
  Jx_ObjectPtrT& operator=(Jx_ObjectPtrT&& other) noexcept {
    if (this != &other) {
      T* old = m_P;
      m_P = other.m_P;
      other.m_P = nullptr;
      Jx_Object::Release(old);
    }
    return *this;
  }

  // Clears the pointer first, then drops its reference.
  void Release() {
    T* old = m_P;
    m_P = nullptr;
    Jx_Object::Release(old);
  }
  // Takes over a reference the caller already holds / hands it back.
  void Attach(T* p) {
    Release();
    m_P = p;
  }
  T* Detach() {
    T* p = m_P;
    m_P = nullptr;
    return p;
  }

  T* Get() const { return m_P; }
  T* operator->() const { return m_P; }
  T& operator*() const { return *m_P; }
  operator T*() const { return m_P; }  // NOLINT
  explicit operator bool() const { return m_P != nullptr; }

 private:
  T* m_P = nullptr;
};

#endif  // JX_OBJECTPTR_H
