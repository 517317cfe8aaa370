// The thread roles.
#include "basic/jx_threadrole.h"

#include <cassert>

// Publishes each role's holder through two atomics, so a thread can test itself against it without
// a lock.
Jx_ThreadRole g_UiThread;
Jx_ThreadRole g_PreRenderThread;

void Jx_ThreadRole::Bind() {
  m_Thread.store(pthread_self(), std::memory_order_relaxed);
  // Stored after the id with release order: a reader that acquires true also sees the id.
  m_bBound.store(true, std::memory_order_release);
}

void Jx_ThreadRole::Unbind() { m_bBound.store(false, std::memory_order_release); }

bool Jx_ThreadRole::IsCurrent() const {
  return m_bBound.load(std::memory_order_acquire) &&
         pthread_equal(m_Thread.load(std::memory_order_relaxed), pthread_self());
}

void Jx_ThreadRole::AssertCurrent() const {
#ifndef NDEBUG
  assert(!m_bBound.load(std::memory_order_acquire) || IsCurrent());
#endif
}
