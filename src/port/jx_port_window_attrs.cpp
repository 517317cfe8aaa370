// The attributes of a window that the desktop shows or the user meets:
// stacking and urgency, its role and class, whether it takes input, its
// title, cursor and shape, its picture, and message boxes over it. The
// window table and its lock are jx_port_window.cpp's
// (jx_port_window_internal.h).
#include "port/jx_port_window.h"

#include <atomic>

#include "basic/jx_ascii.h"
#include "port/jx_port_error.h"
#include "port/jx_port_window_internal.h"

using namespace jx_portwnd;

// Keeps the appearance and input attributes of a window in its shared record and passes changes on
// to the back end. A setter looks the window up, stores the value under g_windowMu, copies the
// native pointer in the same locked block and calls the back end after the lock is released. With
// no native side, only the record changes. Getters read the record, not the desktop, and mostly
// give a neutral default for an unknown window. Message boxes and captures store nothing in the
// record.
bool JxPortSetWindowTopmost(JX_HWND hwnd, bool topmost) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  void* nat;
  {
    Jx_MutexLock g(g_windowMu);
    w->topmost = topmost;
    nat = w->native;
  }
  if (nat) g_backend->SetTopmost(nat, topmost);
  return true;
}

bool JxPortSetWindowUrgent(JX_HWND hwnd, bool urgent) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  void* nat;
  {
    Jx_MutexLock g(g_windowMu);
    w->urgent = urgent;
    nat = w->native;
  }
  if (nat) g_backend->SetUrgent(nat, urgent);
  return true;
}

bool JxPortSetWindowRole(JX_HWND hwnd, int role) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  void* nat;
  {
    Jx_MutexLock g(g_windowMu);
    w->role = role;
    // A child window's role is recorded but never passed on, so JxPortGetWindowRole still reports
    // it.
    nat = (w->style & JX_WS_CHILD) ? nullptr : w->native;
  }
  if (nat) g_backend->SetRole(nat, role);
  return true;
}

int JxPortGetWindowRole(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  Jx_MutexLock g(g_windowMu);
  return w ? w->role : JX_WNDROLE_NORMAL;
}

std::string JxPortWindowClassOfApplication(const std::u16string& key) {
  std::string name = "drovana-";
  for (char16_t k : key) {
    const char16_t c = JxToLowerAscii(k);
    // Each UTF-16 unit that fails this test becomes one underscore, so "My App.2" gives my_app.2
    // after the prefix, and different keys can give the same name.
    const bool kept = (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'.';
    name += kept ? static_cast<char>(c) : '_';
  }
  return name;
}

bool JxPortIsWindowUrgent(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  Jx_MutexLock g(g_windowMu);
  return w && w->urgent;
}

bool JxPortIsWindowTopmost(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  Jx_MutexLock g(g_windowMu);
  return w && w->topmost;
}

bool JxPortEnableWindow(JX_HWND hwnd, bool enable) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  bool wasDisabled;
  {
    Jx_MutexLock g(g_windowMu);
    wasDisabled = !w->enabled;
    w->enabled = enable;
  }
  // Equality here means the state changed: disabling an enabled window compares false with false
  // and notifies, while enabling it again compares false with true and stays silent.
  if (wasDisabled == enable) Notify(w, JX_WM_ENABLE, enable ? 1 : 0, 0);
  // This is the earlier disabled state, not success; false also comes back for an unknown window.
  return wasDisabled;
}

bool JxPortIsWindowEnabled(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  Jx_MutexLock g(g_windowMu);
  return w && w->enabled;
}

bool JxPortSetWindowText(JX_HWND hwnd, const char16_t* text) {
  auto w = FindOrError(hwnd);
  if (!w) return false;
  void* nat;
  // Null text becomes an empty title.
  std::u16string t = text ? text : u"";
  {
    Jx_MutexLock g(g_windowMu);
    w->text = t;
    nat = w->native;
  }
  if (nat) g_backend->SetTitle(nat, t);
  return true;
}

uint32_t JxPortSetCursor(JX_HWND hwnd, uint32_t cursorId) {
  auto w = FindOrError(hwnd);
  if (!w) return 0;
  uint32_t old;
  void* nat;
  {
    Jx_MutexLock g(g_windowMu);
    old = w->cursor;
    w->cursor = cursorId;
    nat = w->native;
  }
  if (nat && old != cursorId) g_backend->SetCursor(nat, cursorId);
  return old;
}

uint32_t JxPortGetCursor(JX_HWND hwnd) {
  auto w = WindowFind(hwnd);
  Jx_MutexLock g(g_windowMu);
  return w ? w->cursor : 0;
}

bool JxPortSetWindowRgn(JX_HWND hwnd, const Jx_PortWndRect* rects, int count) {
  auto w = FindOrError(hwnd);
  // A count of 0 may come with null rects: the list is then empty, which gives the whole window
  // back.
  if (!w || count < 0 || (count > 0 && !rects)) {
    if (w) JxPortSetLastError(JX_ERROR_INVALID_PARAMETER);
    return false;
  }
  std::vector<Jx_PortWndRect> shape(rects, rects + count);
  void* nat;
  {
    Jx_MutexLock g(g_windowMu);
    w->shape = shape;
    nat = w->native;
  }
  if (nat) g_backend->SetShape(nat, shape);
  return true;
}

bool JxPortGetWindowRgn(JX_HWND hwnd, std::vector<Jx_PortWndRect>* rects) {
  // Held from lookup to copy, so the caller gets one consistent list; on failure the output is
  // untouched.
  Jx_MutexLock g(g_windowMu);
  auto w = FindLocked(hwnd);
  if (!w || !rects) return false;
  *rects = w->shape;
  return true;
}

namespace {
std::atomic<Jx_PortMessageBoxRecorder> g_boxRecorder{nullptr};
}  // namespace

void JxPortSetMessageBoxRecorder(Jx_PortMessageBoxRecorder recorder) { g_boxRecorder = recorder; }

int JxPortMessageBox(JX_HWND owner, const char16_t* text, const char16_t* caption, uint32_t type) {
  // Loaded once, so the pointer tested is the one called even if another thread replaces it
  // meanwhile. The recorder's answer is returned unchanged, and no box is shown.
  if (Jx_PortMessageBoxRecorder recorder = g_boxRecorder.load()) return recorder(owner, text, caption, type);
  auto w = WindowFind(owner);
  Jx_PortWndBackend* backend;
  {
    Jx_MutexLock g(g_windowMu);
    backend = WindowBackend();
  }
  int answer = -1;
  // Off the toolkit's thread no box is shown, and answer stays -1.
  if (backend && backend->RunsToolkitOnThisThread())
    answer = backend->MessageBox(w ? NativeOf(*w) : nullptr, text ? text : u"", caption ? caption : u"", type);
  if (answer > 0) return answer;
  // Without a positive answer, the low four bits pick a declining reply where the buttons offer
  // one; higher flags are masked off, so 0x31 is treated as 1.
  switch (type & 0xF) {
    case JX_MB_OK: return JX_IDOK;
    case JX_MB_YESNO: return JX_IDNO;
    default: return JX_IDCANCEL;
  }
}

bool JxPortCaptureWindow(JX_HWND hwnd, std::vector<uint32_t>* pixels, int* width, int* height) {
  auto w = FindOrError(hwnd);
  void* nat = w ? NativeOf(*w) : nullptr;
  if (!nat || !pixels || !width || !height) return false;
  return g_backend->Capture(nat, pixels, width, height);
}
