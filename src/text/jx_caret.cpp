/*
 * Keeps the one caret of the process: which input context owns it, whether it blinks, and the
 * thread that makes it blink. CreateCaret starts that thread with the caller's routine, which
 * paces itself with WaitBlink and WaitResume and has to end when either returns false. Calls from
 * a context that is not the owner change nothing, except CreateCaret, which takes the caret over.
 */
#include "text/jx_caret.h"

#include "basic/jx_event.h"
#include "basic/jx_lock.h"
#include "basic/jx_thread.h"

namespace {

struct CaretState {
  std::atomic<void*> owner{nullptr};
  std::atomic<int32_t> blink{1};
  Jx_SingleEvent waitEvent;
  Jx_SingleEvent resumeEvent;
  Jx_Thread thread;
  bool started = false;
  std::atomic<bool> ending{false};
  // Serialises a blink step (finding the owner, toggling its caret,
  // publishing it): a call sequence over the owner's state, not data here.
  Jx_ThreadMutex m_StepLock;

  ~CaretState() { Stop(); }

  void Stop() {
    if (!started) return;
    // Set before the events, so that the woken thread sees it. The events are closed only after
    // the join, when the thread can no longer wait on them, and the flag is cleared so that a
    // later CreateCaret can start anew.
    ending.store(true);
    waitEvent.Set();
    resumeEvent.Set();
    thread.Join();
    waitEvent.Close();
    resumeEvent.Close();
    started = false;
    ending.store(false);
  }
};

CaretState& State() {
  static CaretState state;
  return state;
}

}  // namespace

int Jx_Caret::CreateCaret(ThreadRoutine routine, void* inputContext) {
  CaretState& s = State();
  if (s.owner.load() == inputContext) {
    SetVisible(0);
    s.owner.store(nullptr);
    s.waitEvent.Set();
  }
  SetVisible(0);
  s.owner.store(inputContext);
  // The thread is started once and then serves later owners; `routine` is not used in that case.
  if (s.started) {
    s.blink.store(1);
    s.resumeEvent.Set();
    return 1;
  }
  s.resumeEvent.Close();
  // Both events must exist before the thread starts, since its routine waits on them.
  s.resumeEvent.Create(false, false);
  s.waitEvent.Close();
  s.waitEvent.Create(false, false);
  s.started = true;
  s.thread.Start(routine, nullptr, u"dv-caret");
  return 1;
}

int Jx_Caret::DestroyCaret(void* inputContext) {
  CaretState& s = State();
  if (s.owner.load() != inputContext) return 1;
  // A step that already took this engine finishes before the engine goes.
  Jx_AutoLock lock(s.m_StepLock);
  SetVisible(0);
  s.owner.store(nullptr);
  s.waitEvent.Set();
  return 1;
}

int Jx_Caret::HoldCaret(void* inputContext) {
  CaretState& s = State();
  if (s.owner.load() != inputContext) return 1;
  // Leaves the caret shown while it does not blink; HideCaret clears the flag without touching the
  // visibility.
  SetVisible(1);
  s.blink.store(0);
  return 1;
}

int Jx_Caret::ReleaseCaret(void* inputContext) {
  CaretState& s = State();
  if (s.owner.load() != inputContext) return 1;
  // Set before the event, so that the woken thread already finds blinking on.
  s.blink.store(1);
  s.resumeEvent.Set();
  return 1;
}

int Jx_Caret::ShowCaret(void* inputContext) {
  CaretState& s = State();
  if (s.owner.load() == inputContext) s.blink.store(1);
  return 1;
}

int Jx_Caret::HideCaret(void* inputContext) {
  CaretState& s = State();
  if (s.owner.load() == inputContext) s.blink.store(0);
  return 1;
}

int Jx_Caret::IsEqualInputContext(void* inputContext) const { return State().owner.load() == inputContext ? 1 : 0; }

void* Jx_Caret::GetOwner() { return State().owner.load(); }

int Jx_Caret::IsBlinking() { return State().blink.load(); }

bool Jx_Caret::WaitBlink(int rate) {
  CaretState& s = State();
  if (s.ending.load()) return false;
  // A rate of 0 or less waits for the event alone. Timeout and event both give true, so the
  // routine has to ask for the owner again.
  const uint32_t r = s.waitEvent.Wait(rate <= 0 ? JX_INFINITE : static_cast<uint32_t>(rate));
  return r != JX_WAIT_FAILED && !s.ending.load();
}

bool Jx_Caret::WaitResume() {
  CaretState& s = State();
  if (s.ending.load()) return false;
  const uint32_t r = s.resumeEvent.Wait(JX_INFINITE);
  return r != JX_WAIT_FAILED && !s.ending.load();
}

Jx_ThreadMutex& Jx_Caret::StepLock() { return State().m_StepLock; }

// Blocks until the routine has returned. A caller holding StepLock could wait forever for a thread
// that wants that lock.
void Jx_Caret::Shutdown() { State().Stop(); }

int Jx_Caret::IsThreadRunning() { return State().thread.IsRunning() ? 1 : 0; }
