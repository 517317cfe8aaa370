// Script timers and animation frames of the framework windows.
//
// Script timers of every window share one process-wide table keyed by
// timer id (guarded by the spin-lock word s_TimerHandleLock, never held
// across a script call); their native timers call the timer procedure on
// the window's thread, which calls the script function and queues a
// dirty-rectangle refresh. Ids come from one process-wide counter that
// never hands out 0 or the window's own timer ids (JX_TIMER_HOVER ..
// JX_TIMER_IMAGE_REQUESTS), so that a script timer never replaces the
// repaint, hover, tooltip or image timer of its window.
//
// Animation frames are held per window and run once, after the window's
// next finished render pass (the window's thread only, no lock).
#ifndef JX_TIMERMANAGER_H
#define JX_TIMERMANAGER_H

#include <v8-forward.h>
#include <v8-local-handle.h>
#include <v8-persistent-handle.h>

#include <cstdint>

#include "basic/jx_handlemap.h"
#include "basic/jx_object.h"
#include "port/jx_port_window.h"

class Jx_CallbackTimer;

// One pending frame; the manager's table holds one reference.
class Jx_AnimationFrameRecord : public Jx_Object {
 public:
  ~Jx_AnimationFrameRecord() override { m_Function.Reset(); }
  uint32_t m_nId = 0;
  v8::Global<v8::Value> m_Function;
};

class Jx_TimerManager {
 public:
  // The next timer id of the counter (advancing it), skipping 0 and the
  // reserved range.
  static uint32_t NextTimerId(uint32_t& counter);
  // A script timer on the native window: the id, 0 when the id is taken or
  // the native timer was refused (the entry then stays until killed).
  static uint32_t SetTimer(JX_HWND hwnd, uint32_t interval, v8::Local<v8::Value> function);
  // Always 1, whether or not the id was registered.
  static int KillTimer(uint32_t id);
  // Every timer registered on the native window goes.
  static void KillAllTimers(JX_HWND hwnd);
  // The number of registered script timers.
  static int GetCount();
  // The counter's next id (tests start it near the reserved range).
  static void SetNextId(uint32_t id);

  static int32_t s_TimerHandleLock;
};

class Jx_RequestAnimationFrameManager {
 public:
  Jx_RequestAnimationFrameManager() = default;
  Jx_RequestAnimationFrameManager(const Jx_RequestAnimationFrameManager&) = delete;
  Jx_RequestAnimationFrameManager& operator=(const Jx_RequestAnimationFrameManager&) = delete;
  ~Jx_RequestAnimationFrameManager();

  // The new id (each one larger than the last), 0 when that id is taken.
  // Any value is accepted; only a function is ever called.
  uint32_t AddRequestAnimationFrame(v8::Local<v8::Value> function);
  // Always 1.
  int RemoveRequestAnimationFrame(uint32_t id);
  // Runs the frames that were pending when the run began, each once, with
  // the time stamp in milliseconds; frames requested meanwhile wait for the
  // next run. True when at least one was listed and the run reached its end.
  bool RunAnimationFrames();
  int GetCount() const { return m_Table.GetCount(); }

 private:
  uint32_t m_nNextId = 0;
  Jx_HashTableT<uint32_t, Jx_AnimationFrameRecord*, Jx_CountedValuePolicy<Jx_AnimationFrameRecord>> m_Table;
};

#endif  // JX_TIMERMANAGER_H
