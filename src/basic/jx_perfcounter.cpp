// The performance counter on CLOCK_MONOTONIC (nanosecond counts).
#include "basic/jx_perfcounter.h"

#include "basic/jx_debugmsg.h"

#include <time.h>

#include <cstdio>
#include <string>

// The seconds are widened to 64 bits before multiplying, so 2 s and 5 ns give 2000000005.
int64_t Jx_PerformanceCounter::QueryCounter() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

int64_t Jx_PerformanceCounter::QueryFrequency() { return 1000000000; }

Jx_PerformanceCounter::Jx_PerformanceCounter() : m_nStart(QueryCounter()), m_nFrequency(QueryFrequency()) {}

void Jx_PerformanceCounter::Reset() { m_nStart = QueryCounter(); }

// One millisecond is 1000000 counts here. The 32-bit result wraps to 0 after about 49.7 days, so
// compare two ticks by unsigned subtraction.
uint32_t Jx_PerformanceCounter::GetHighResTick() const {
  const int64_t perMs = m_nFrequency / 1000;
  return perMs > 0 ? static_cast<uint32_t>(QueryCounter() / perMs) : 0;
}

// The subtraction is done in 64-bit integers before narrowing to float; converting the large clock
// values first would lose short intervals.
float Jx_PerformanceCounter::GetElapsedSeconds() const {
  return static_cast<float>(QueryCounter() - m_nStart) / static_cast<float>(m_nFrequency);
}

void Jx_PerformanceCounter::DisplayElapsedTime(const Jx_XString& label) {
  WriteLine(Jx_XString::Format(u"[%5.6f sec] : %s", static_cast<double>(GetElapsedSeconds()), label.GetData()));
}

// Restarts after the line is written, so the time spent printing is not counted in the next
// interval.
void Jx_PerformanceCounter::DisplayElapsedTimeWithReset(const Jx_XString& label) {
  DisplayElapsedTime(label);
  Reset();
}

// Zero elapsed counts print the C library's infinity text.
void Jx_PerformanceCounter::DisplayFPS(const Jx_XString& label) {
  // Treats the whole interval since the start as one frame: 0.02 s prints as 50.00.
  const double fps = 1.0 / static_cast<double>(GetElapsedSeconds());
  WriteLine(Jx_XString::Format(u"[%5.2f fps] : %s", fps, label.GetData()));
}

void Jx_PerformanceCounter::DisplayFPSWithReset(const Jx_XString& label) {
  DisplayFPS(label);
  Reset();
}

void Jx_PerformanceCounter::DisplayText(const Jx_XString& label) { WriteLine(label); }

// The process's standard output is its console here: there is none to open
// or release, so the flag only chooses where the lines go.
void Jx_PerformanceCounter::EnableConsole(int enable) { m_bConsole = enable; }

// All callers share one start time and one console flag, so a Reset by one restarts the interval
// for the others.
Jx_PerformanceCounter& Jx_PerformanceCounter::GetGlobalCounter() {
  static Jx_PerformanceCounter counter;
  return counter;
}

void Jx_PerformanceCounter::WriteLine(const Jx_XString& text) {
  if (!m_bConsole) {
    JxDebugMsg(u"%s\n", text.GetData());
    return;
  }
  // The text and its newline go out in one write, and the flush makes the line appear at once even
  // when the output is buffered.
  const std::string line = text.ToUtf8() + "\n";
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}
