// The edit caret. One caret blinks at a time in the whole process: the
// editing engine that has the focus owns it. Jx_Caret is each engine's own
// part (blink rate and current phase); the process-wide part says who owns
// the caret and whether it blinks, and drives one thread, "dv-caret", that
// toggles the owner's phase at its blink rate.
//
// Engines are passed as untyped pointers and compared only for identity.
// Every operation that takes one answers 1.
//
// Threads: the UI thread calls every operation; "dv-caret" runs the blink
// routine. The routine takes the step lock (StepLock) around each step that
// uses the owner, and DestroyCaret takes it too, so an engine that gave up
// the caret is never used by the thread afterwards.
#ifndef JX_CARET_H
#define JX_CARET_H

#include <atomic>
#include <cstdint>

class Jx_ThreadMutex;

class Jx_Caret {
 public:
  using ThreadRoutine = unsigned (*)(void*);

  Jx_Caret() = default;

  // Makes the engine the owner, phase hidden; starts "dv-caret" with the
  // routine on the first call ever, else resumes blinking.
  int CreateCaret(ThreadRoutine routine, void* inputContext);
  // When the engine owns the caret: phase hidden, no owner, the thread
  // woken. Waits until a step of the thread that uses the owner is done.
  int DestroyCaret(void* inputContext);
  // When the engine owns the caret: phase visible, blinking paused.
  int HoldCaret(void* inputContext);
  // When the engine owns the caret: blinking resumes.
  int ReleaseCaret(void* inputContext);
  int ShowCaret(void* inputContext);
  int HideCaret(void* inputContext);
  int IsEqualInputContext(void* inputContext) const;

  void ChangeVisible() { m_nVisible.store(m_nVisible.load() ? 0 : 1); }
  void SetVisible(int visible) { m_nVisible.store(visible); }
  int IsVisible() const { return m_nVisible.load(); }
  void SetBlinkRate(int milliseconds) { m_nBlinkRate.store(milliseconds); }
  int GetBlinkRate() const { return m_nBlinkRate.load(); }

  // ---- what the blink routine uses
  // The owner, or null.
  static void* GetOwner();
  static int IsBlinking();
  // Waits up to the rate (0 or less: until woken) for the next toggle;
  // false when the thread is to end.
  static bool WaitBlink(int rate);
  // Waits until blinking resumes; false when the thread is to end.
  static bool WaitResume();
  static Jx_ThreadMutex& StepLock();
  // Ends "dv-caret" and closes its events (at unload; tests too). A later
  // CreateCaret starts a new thread.
  static void Shutdown();
  // Non-zero while "dv-caret" runs.
  static int IsThreadRunning();

 private:
  std::atomic<int32_t> m_nBlinkRate{500};
  std::atomic<int32_t> m_nVisible{0};
};

#endif  // JX_CARET_H
