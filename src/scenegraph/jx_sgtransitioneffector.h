// A control's transition: the before and after snapshots of its content
// and the effect that moves from one to the other. The control owns at
// most one effector; while it has one it paints only the effector.
//
// One process-wide timer thread ("dv-te") drives every running effector:
// about every millisecond it queues, for each, an update command (or, once
// the duration has passed, an end command) and a refresh. It reaches nodes
// only through those commands.
//
// Threads and locks: effectors are made, started, stopped and freed on the
// pre-render thread only, and always stopped (under the timer's lock)
// before they are freed, so the timer never reaches a freed effector. Lock
// order: the timer's lock, then the command queue's; the timer never takes
// a graph's lock.
#ifndef JX_SGTRANSITIONEFFECTOR_H
#define JX_SGTRANSITIONEFFECTOR_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <string_view>
#include <vector>

#include "basic/jx_lock.h"
#include "basic/jx_thread.h"
#include "render/jx_rect.h"
#include "render/jx_renderforward.h"
#include "render/jx_rendersurface.h"
#include "scenegraph/jx_sgforward.h"

class Jx_RawImage;

class Jx_SGTransitionEffector {
 public:
  enum : int32_t { kDefaultKind = 2, kDefaultEasing = 19, kDefaultDuration = 700 };

  // Case-insensitive. Kinds: fade 0, slide 1, flip 2, cubic 4, wipe 8,
  // else 2. Directions: toleft 0, toright 1, totop 2, tobottom 4, else 0.
  // Easings: the easing table's names, else 19.
  static int ConvertStringToTypeIdx(std::string_view name);
  static int ConvertStringToDirectionIdx(std::string_view name);
  static int ConvertStringToEasingIdx(std::string_view name);

  // Not running, the default parameters, two empty snapshots, the scale of
  // the node's window.
  explicit Jx_SGTransitionEffector(Jx_SGControlNode* node);
  // Stops first.
  ~Jx_SGTransitionEffector();
  Jx_SGTransitionEffector(const Jx_SGTransitionEffector&) = delete;
  Jx_SGTransitionEffector& operator=(const Jx_SGTransitionEffector&) = delete;

  // Joins the timer's running list (nothing when running already).
  void Start();
  // Leaves it (nothing when not running).
  void Stop();
  // 100 on each side for flip and cube (they turn out of the rectangle).
  void GetInflateSize(int& dx, int& dy) const;
  // The scale percent of the root of the node's window; 0 without one.
  int GetSceneScale() const;
  // The progress now: the eased fraction of the duration; 1 for a
  // duration of 0 or less.
  double GetProgress() const;
  // The frame (or, before apply, the frozen before-snapshot) into rect.
  void MakeRenderRequest(Jx_RenderCanvas* canvas, const Jx_Rect& rect);

  Jx_SGControlNode* m_pNode;
  int32_t m_bRunning = 0;
  int32_t m_nKind = kDefaultKind;
  int32_t m_nDirection = 0;
  int32_t m_nEasing = kDefaultEasing;
  int32_t m_nDuration = kDefaultDuration;
  uint64_t m_nStartMs = 0;
  // What the control's captures render into; their pixels go once they
  // are held as the shots below, which every frame draws.
  Jx_RawImage* m_pBefore;
  Jx_RawImage* m_pAfter;
  Jx_RenderSurface m_BeforeShot;
  Jx_RenderSurface m_AfterShot;
  int32_t m_nScale = 0;
};

class Jx_TransitionTimer {
 public:
  using Clock = uint64_t (*)();
  static Jx_TransitionTimer& Get();

  // Milliseconds of the transition clock; tests replace the clock (null
  // restores the monotonic one).
  static uint64_t Now();
  static void SetClock(Clock clock);

  // The "dv-te" thread: started when the library loads, stopped when it
  // unloads. Tests drive passes with RunPass instead.
  int StartThread();
  void StopThread();

  // One pass over the running list: queues the commands. 0 when the list
  // is empty (the thread then sleeps until the next Start).
  int RunPass();
  int GetRunningCount();
  bool IsRunning() const { return m_bRunning.load() != 0; }

 private:
  friend class Jx_SGTransitionEffector;
  struct Entry {
    Jx_SGTransitionEffector* effector;
    uint64_t startMs;
  };
  Jx_TransitionTimer() : m_Thread(u"dv-te") {}
  static unsigned ThreadProc(void* timer);
  void Add(Jx_SGTransitionEffector* effector);
  void Remove(Jx_SGTransitionEffector* effector);

  Jx_Mutex m_Lock;
  std::condition_variable m_Wake;
  bool m_bSignalled JX_GUARDED_BY(m_Lock) = false;
  bool m_bStop JX_GUARDED_BY(m_Lock) = false;
  std::atomic<int> m_bRunning{1};
  std::vector<Entry> m_List JX_GUARDED_BY(m_Lock);
  Jx_Thread m_Thread;
  // The process that started the thread.
  int m_nOwnerPid = 0;
};

#endif  // JX_SGTRANSITIONEFFECTOR_H
