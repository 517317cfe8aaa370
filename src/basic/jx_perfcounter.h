// Elapsed-time measurement on the monotonic clock: a developer aid that
// prints elapsed times and frame rates with a label, and a process-wide
// millisecond tick.
#ifndef JX_PERFCOUNTER_H
#define JX_PERFCOUNTER_H

#include <cstdint>

#include "basic/jx_xstring.h"

class Jx_PerformanceCounter {
 public:
  Jx_PerformanceCounter();

  void Reset();
  // Milliseconds on the counter's own time base (not relative to start),
  // truncated to 32 bits.
  uint32_t GetHighResTick() const;
  // Seconds since start (or the last Reset), single precision.
  float GetElapsedSeconds() const;

  // Each writes one line: to the standard output when the console flag is
  // set, else to the debugger output. The label is an argument, never a
  // format.
  void DisplayElapsedTime(const Jx_XString& label);  // "[%5.6f sec] : label"
  void DisplayElapsedTimeWithReset(const Jx_XString& label);
  void DisplayFPS(const Jx_XString& label);  // "[%5.2f fps] : label"
  void DisplayFPSWithReset(const Jx_XString& label);
  void DisplayText(const Jx_XString& label);
  // Non-zero sends the display lines to the standard output.
  void EnableConsole(int enable);

  // The process-wide counter, built on first use.
  static Jx_PerformanceCounter& GetGlobalCounter();

  // The clock: counts and counts per second.
  static int64_t QueryCounter();
  static int64_t QueryFrequency();

  int32_t m_bConsole = 0;
  int64_t m_nStart = 0;
  int64_t m_nFrequency = 0;

 private:
  void WriteLine(const Jx_XString& text);
};

#endif  // JX_PERFCOUNTER_H
