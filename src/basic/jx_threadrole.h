// Thread roles: a capability of the thread-safety analysis (see
// jx_threadannotations.h) that one thread plays, such as "the UI thread".
// A function that must run on that thread says so with
// JX_REQUIRES(g_UiThread); where control arrives from outside the analysis
// (a window procedure reached through a pointer, a thread procedure) the
// code calls AssertCurrent() once, which checks the thread at run time and
// lets the analysis take the role as held from there on.
//
//   void OnPaint() JX_REQUIRES(g_UiThread);
//   int64_t Proc(...) { g_UiThread.AssertCurrent(); ... OnPaint(); }
#ifndef JX_THREADROLE_H
#define JX_THREADROLE_H

#include <pthread.h>

#include <atomic>

#include "basic/jx_threadannotations.h"

class JX_CAPABILITY("role") Jx_ThreadRole {
 public:
  constexpr Jx_ThreadRole() = default;
  Jx_ThreadRole(const Jx_ThreadRole&) = delete;
  Jx_ThreadRole& operator=(const Jx_ThreadRole&) = delete;

  // The calling thread plays the role from now on.
  void Bind();
  // No thread plays it any more (its thread ended or handed it over).
  void Unbind();
  // Whether the calling thread plays the role.
  bool IsCurrent() const;
  // Stops the program (builds without NDEBUG) when another thread plays
  // the role; passes while none does, so code that never binds (unit
  // tests) still runs.
  void AssertCurrent() const JX_ASSERT_CAPABILITY(this);

 private:
  std::atomic<bool> m_bBound{false};
  std::atomic<pthread_t> m_Thread{0};
};

// The thread that runs the message loop of the windows and script.
extern Jx_ThreadRole g_UiThread;
// The one thread of the pre-render manager that runs the render commands
// (in pump mode, the thread that started the manager and runs the passes).
extern Jx_ThreadRole g_PreRenderThread;

#endif  // JX_THREADROLE_H
