// The counted base object.
#include "basic/jx_object.h"

#include "basic/jx_refcount.h"
#include "memalloc/jx_memalloc.h"

Jx_Object::~Jx_Object() = default;

void Jx_Object::OnDestroy() {}
Jx_XString Jx_Object::GetName() const { return {}; }
void Jx_Object::SetName(const Jx_XString&) {}
Jx_XString Jx_Object::ToString() const { return {}; }
// Goes through the virtual ToString, so a class that overrides only ToString gets the same text
// here.
Jx_XString Jx_Object::ToLocaleString() const { return ToString(); }
int64_t Jx_Object::ToLong() const { return 0; }
double Jx_Object::ToDouble() const { return 0.0; }

void* Jx_Object::operator new(size_t n) noexcept {
  void* p = _JxMemAlloc(n);
  // A new object starts unheld, whatever the block's word held before.
  if (p) JxCountWord(p).store(0, std::memory_order_relaxed);
  return p;
}

void Jx_Object::operator delete(void* p) noexcept { _JxMemFree(p); }

// Relaxed order is enough for adding: the count alone must be right, and no other data is
// published by it.
void Jx_Object::AddRef(const Jx_Object* obj) {
  if (obj) JxCountWord(obj).fetch_add(1, std::memory_order_relaxed);
}

void Jx_Object::Release(Jx_Object* obj) {
  // fetch_sub returns the count before the drop, so 1 means this call took it to 0. The
  // acquire-release order makes writes done by earlier holders visible before the destructor runs.
  if (obj && JxCountWord(obj).fetch_sub(1, std::memory_order_acq_rel) == 1) delete obj;
}

bool Jx_Object::TryAddRef(const Jx_Object* obj) {
  if (!obj) return false;
  auto count = JxCountWord(obj);
  int32_t n = count.load(std::memory_order_relaxed);
  // A failed exchange reloads n, so the limit is tested again on the fresh count before each
  // retry.
  while (n > 0)
    if (count.compare_exchange_weak(n, n + 1, std::memory_order_acquire, std::memory_order_relaxed)) return true;
  return false;
}

bool Jx_Object::ReleaseUnlessLast(Jx_Object* obj) {
  if (!obj) return false;
  auto count = JxCountWord(obj);
  int32_t n = count.load(std::memory_order_relaxed);
  // Stops at 1: from 2 it drops to 1 and gives true, from 1 it changes nothing and gives false.
  while (n > 1)
    if (count.compare_exchange_weak(n, n - 1, std::memory_order_acq_rel, std::memory_order_relaxed)) return true;
  return false;
}

int32_t Jx_Object::GetRefCount(const Jx_Object* obj) {
  return obj ? JxCountWord(obj).load(std::memory_order_relaxed) : 0;
}
