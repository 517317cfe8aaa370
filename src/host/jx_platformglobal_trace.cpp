// Reports to the development tool's window: trace texts, requests to show a
// script source and the handles of the windows the runtime makes.
#include <unistd.h>

#include <cstring>

#include "basic/jx_lock.h"
#include "host/jx_error.h"
#include "host/jx_platformglobal.h"
#include "port/jx_port_toolchannel.h"
#include "port/jx_port_window.h"

namespace {

// The record every report carries (little-endian, UTF-16 texts).
enum : uint32_t {
  kRecordSize = 4640,
  kOffPid = 0,
  kOffDebugger = 4,
  kOffKeyLength = 8,
  kOffKey = 12,
  kKeyUnits = 260,
  kOffTextLength = 532,
  kOffText = 536,
  kTextUnits = 2048,
  kOffLevel = 4632,
  kOffMode = 4636,
};
enum : uint32_t { kKindTrace = 102, kKindTracePiece = 103, kKindOpenSource = 104, kKindWindow = 105 };
const int kSendTimeoutMs = 500;
// The plain message that hands the studio window a text (lParam: the
// address of a Jx_XString).
const uint32_t kStudioTextMessage = 5024;

class ToolRecord {
 public:
  ToolRecord(const Jx_XString& key, int debugger, int level, int mode) {
    std::memset(m_Bytes, 0, sizeof(m_Bytes));
    Put(kOffPid, static_cast<uint32_t>(getpid()));
    Put(kOffDebugger, static_cast<uint32_t>(debugger));
    // A key too long for its field is cut so that its terminator fits.
    const int n = key.GetLength() < static_cast<int>(kKeyUnits) - 1 ? key.GetLength() : kKeyUnits - 1;
    Put(kOffKeyLength, static_cast<uint32_t>(n + 1));
    std::memcpy(m_Bytes + kOffKey, key.GetData(), sizeof(char16_t) * n);
    Put(kOffLevel, static_cast<uint32_t>(level));
    Put(kOffMode, static_cast<uint32_t>(mode));
  }
  // `count` units at most kTextUnits; the length field is `lengthField`.
  // The text area is cleared first, so a shorter text is zero-terminated.
  void SetText(const char16_t* text, int count, uint32_t lengthField) {
    std::memset(m_Bytes + kOffText, 0, sizeof(char16_t) * kTextUnits);
    std::memcpy(m_Bytes + kOffText, text, sizeof(char16_t) * count);
    Put(kOffTextLength, lengthField);
  }
  // A text for a zero-terminated field: cut to kTextUnits - 1 units.
  void SetTerminatedText(const Jx_XString& text) {
    const int n = text.GetLength() < static_cast<int>(kTextUnits) - 1 ? text.GetLength() : kTextUnits - 1;
    SetText(text.GetData(), n, static_cast<uint32_t>(n + 1));
  }
  int Send(uint64_t window, uint32_t kind, uint32_t* reply) const {
    return JxPortSendToolRecord(window, kind, m_Bytes, sizeof(m_Bytes), kSendTimeoutMs, reply);
  }

 private:
  void Put(uint32_t offset, uint32_t value) { std::memcpy(m_Bytes + offset, &value, 4); }
  uint8_t m_Bytes[kRecordSize];
};

// Each operation keeps its records together under a lock of its own: each
// serialises a sequence of sends to the tool window, no data.
Jx_ThreadMutex& TraceLock() {
  static Jx_ThreadMutex lock;
  return lock;
}
Jx_ThreadMutex& OpenSourceLock() {
  static Jx_ThreadMutex lock;
  return lock;
}
Jx_ThreadMutex& WindowLock() {
  static Jx_ThreadMutex lock;
  return lock;
}

}  // namespace

int Jx_PlatformGlobal::TraceMessage(Jx_XString& text, int level, int outputMode) {
  // The studio window of an embedding host (in this process) reads the
  // caller's text through its address while the message runs.
  if (s_hDrovanaStudio && (level != 4 || outputMode == 1 || outputMode == 2))
    JxPortSendMessage(reinterpret_cast<JX_HWND>(static_cast<uintptr_t>(s_hDrovanaStudio)), kStudioTextMessage, 0,
                      reinterpret_cast<int64_t>(&text));
  // The debugger output takes the text as data, as given. The tool reads
  // its records' text as a format, so there every "%" goes doubled; the
  // caller's text is left in that form.
  const Jx_XString given = text;
  text.Replace(u"%", u"%%");
  if (m_hToolWindow) {
    Jx_AutoLock lock(TraceLock());
    ToolRecord record(m_strAppKey, m_nDebugMode ? 1 : 0, level, outputMode);
    const char16_t* rest = text.GetData();
    int n = text.GetLength();
    // Full pieces go as kind 103 while a whole piece remains, so that the
    // last record (kind 102) always has room for its terminator: a text of
    // exactly 2,048 units ends with an empty kind-102 record.
    while (n >= static_cast<int>(kTextUnits)) {
      record.SetText(rest, kTextUnits, kTextUnits);
      record.Send(static_cast<uint64_t>(m_hToolWindow), kKindTracePiece, nullptr);  // a failure is ignored
      rest += kTextUnits;
      n -= kTextUnits;
    }
    record.SetText(rest, n, static_cast<uint32_t>(n + 1));
    record.Send(static_cast<uint64_t>(m_hToolWindow), kKindTrace, nullptr);
  }
  Jx_Error::TraceToDebugger(given, 0, level);
  return 0;
}

int Jx_PlatformGlobal::RequestOpenSource(const Jx_XString& text) {
  if (!m_hToolWindow) return 0;
  Jx_AutoLock lock(OpenSourceLock());
  if (!text.HasBlock()) return -1;
  ToolRecord record(m_strAppKey, 0, 0, 0);
  record.SetTerminatedText(text);
  record.Send(static_cast<uint64_t>(m_hToolWindow), kKindOpenSource, nullptr);
  return 0;
}

int Jx_PlatformGlobal::SetupWindowHandleForDebug(uint64_t window) {
  if (!window || !m_nDebugMode || !m_hToolWindow) return 0;
  Jx_AutoLock lock(WindowLock());
  ToolRecord record(m_strAppKey, 0, 0, 0);
  // The handle as the tool knows pointers: "0x" and 16 upper-case digits.
  record.SetTerminatedText(Jx_XString::Format(u"0x%016llX", static_cast<unsigned long long>(window)));
  uint32_t reply = 0;
  if (record.Send(static_cast<uint64_t>(m_hToolWindow), kKindWindow, &reply) != 0) return 0;
  return static_cast<int>(reply);
}
