/*
 * Answers questions about the machine, its user, screens and monitors by asking the port layer,
 * with fixed answers where a Windows identity is expected. Callers count monitors from 1 and the
 * port layer from 0, so an index is range-checked and lowered by one on its way down. Sizes,
 * resolution texts and maxima are all derived from the monitor rectangles. The system name is
 * cached behind a lock, while GetLocale changes the locale of the whole process.
 */
#include "sysutil/jx_systemutil_sysinfo.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include "basic/jx_lock.h"
#include "port/jx_port_sysinfo.h"
#include "render/jx_rect.h"

namespace Jx_SystemUtil {

namespace {

Jx_Mutex g_osLock;
Jx_XString g_osName JX_GUARDED_BY(g_osLock);

// False for an index outside 1 to the monitor count. Callers pass null for the parts they do not
// want.
bool MonitorInfo(int index, Jx_PortRect* rect, Jx_PortRect* work, bool* primary) {
  if (index < 1 || index > JxPortGetMonitorCount()) return false;
  return JxPortGetMonitorInfo(JxPortGetMonitor(index - 1), rect, work, primary);
}

}  // namespace

int GetOsVersionString(Jx_XString& out) {
  Jx_MutexLock guard(g_osLock);
  // Only a successful lookup is stored; after a failure the name stays empty and the next call
  // asks again.
  if (g_osName.IsEmpty()) {
    Jx_XString name;
    if (JxPortGetOsName(name) != 0 || name.IsEmpty()) {
      out = Jx_XString(u"UNKNOWN");
      return -1;
    }
    g_osName = name;
  }
  out = g_osName;
  return 0;
}

int GetOs(Jx_XString& out) {
  out = Jx_XString(u"Windows");
  return 0;
}

int GetSystemType(Jx_XString& out) {
  out = Jx_XString(u"Win64");
  return 0;
}

int IsVistaLater() { return 1; }

int IsWin7() { return 0; }

int IsWin10() {
  // Initialised once, by the first call, and thread-safe by the language's rules. The answer then
  // holds for the rest of the run, including a 0 that came from a failed name lookup.
  static const int isWin10 = [] {
    Jx_XString name;
    return GetOsVersionString(name) == 0 && name == u"Windows 10" ? 1 : 0;
  }();
  return isWin10;
}

int IsSupportMultipleInput() { return JxPortHasTouchInput() ? 1 : 0; }

int GetProcessorArch(Jx_XString& out) {
  static const char16_t* const kNames[] = {u"INTEL", u"MIPS", u"ALPHA", u"PPC",  u"SHX", u"ARM",
                                           u"IA64",  u"ALPHA64", u"MSIL", u"AMD64", u"IA32 on WIN64"};
  uint16_t arch = JxPortGetProcessorArchitecture();
  // The architecture number is the index into the table, so the bound must stay equal to the
  // number of names above.
  out = Jx_XString(arch < 11 ? kNames[arch] : u"UNKNOWN");
  return 0;
}

int GetProcessorType(Jx_XString& out) {
  struct Row {
    uint32_t type;
    const char16_t* name;
  };
  static const Row kRows[] = {{103, u"SHx SH3"},        {104, u"SHx SH4"},       {386, u"INTEL 386"},
                              {486, u"INTEL 486"},      {586, u"INTEL 586"},     {601, u"PPC 601"},
                              {603, u"PPC 603"},        {604, u"PPC 604"},       {620, u"PPC 620"},
                              {821, u"MOTOROLA 821"},   {1824, u"ARM 720"},      {2080, u"ARM 820"},
                              {2200, u"INTEL IA64"},    {2336, u"ARM 920"},      {2577, u"STRONGARM"},
                              {8664, u"AMD X8664"},     {10003, u"HITACHI SH3"}, {10004, u"HITACHI SH3E"},
                              {10005, u"HITACHI SH4"},  {18767, u"OPTIL"},       {21064, u"ALPHA 21064"},
                              {70001, u"PROCESSOR ARM 7TDMI"}};
  uint32_t type = JxPortGetProcessorType();
  // Set first as the fallback; a matching row below overwrites it.
  out = Jx_XString(u"UNKNOWN PROCESSOR");
  for (const Row& r : kRows)
    if (r.type == type) out = Jx_XString(r.name);
  return 0;
}

int GetProcessorCount() { return JxPortGetProcessorCount(); }

Jx_XString GetLocale() {
  const char* current = setlocale(LC_CTYPE, nullptr);
  // Copied because the C library may reuse the returned storage at the next setlocale call.
  std::string saved = current ? current : "";
  const char* chosen = setlocale(LC_CTYPE, "");
  if (!chosen) {
    setlocale(LC_CTYPE, saved.c_str());
    return Jx_XString::FromUtf8(saved);
  }
  std::string name = chosen;
  setlocale(LC_CTYPE, name.c_str());
  return Jx_XString::FromUtf8(name);
}

int GetComputerNameW(Jx_XString& out) {
  Jx_XString name;
  if (JxPortGetNodeName(name) != 0 || name.GetLength() >= 16) return -1;
  out = name;
  return 0;
}

int GetLoginUserName(Jx_XString& out) {
  Jx_XString name;
  if (JxPortGetUserName(name) != 0 || name.GetLength() > 256) return -1;
  out = name;
  return 0;
}

// Same source as GetComputerNameW, but without its length limit.
int GetHostName(Jx_XString& out) { return JxPortGetNodeName(out) == 0 ? 0 : -1; }

int GetDeviceName(Jx_XString& out) {
  out = Jx_XString(u"");
  return 0;
}

int GetDeviceModelName(Jx_XString& out) {
  out.Empty();
  return 0;
}

int GetColorResolution() {
  int bits = JxPortGetColorBits();
  if (bits <= 0) return 1;
  // Shifting a signed int by 31 or more bits cannot give a valid count, so such depths are capped
  // at the largest int. 24 bits give 16777216.
  return bits >= 31 ? 0x7FFFFFFF : (1 << bits);
}

int GetCursorX() {
  int x = 0, y = 0;
  JxPortGetCursorPos(&x, &y);
  return x;
}

int GetCursorY() {
  int x = 0, y = 0;
  JxPortGetCursorPos(&x, &y);
  return y;
}

// The primary monitor's rectangle: the screen size means that monitor, not
// the desktop that spans all of them. Empty without monitors.
Jx_PortRect PrimaryRect() {
  for (int i = 1, n = JxPortGetMonitorCount(); i <= n; ++i) {
    Jx_PortRect r{};
    bool primary = false;
    if (MonitorInfo(i, &r, nullptr, &primary) && primary) return r;
  }
  return {};
}

int GetScreenWidth() {
  const Jx_PortRect r = PrimaryRect();
  // The difference of the edges, so the position on the desktop does not matter; 0 when no primary
  // monitor is found.
  return r.right - r.left;
}

int GetScreenHeight() {
  const Jx_PortRect r = PrimaryRect();
  return r.bottom - r.top;
}

int GetMonitorCount() { return JxPortGetMonitorCount(); }

JX_HMONITOR GetMonitorHandleFromIndex(int index) {
  if (index < 1 || index > JxPortGetMonitorCount()) return nullptr;
  return JxPortGetMonitor(index - 1);
}

int GetMonitorIndexFromHandle(JX_HMONITOR monitor) {
  int count = JxPortGetMonitorCount();
  // Handles are compared one by one, and the position found is raised by one to the callers'
  // numbering. A null handle matches nothing.
  for (int i = 0; i < count; ++i)
    if (monitor && JxPortGetMonitor(i) == monitor) return i + 1;
  return 0;
}

int GetMonitorIndex(int x, int y) { return GetMonitorIndexFromHandle(JxPortMonitorFromPoint(x, y)); }

int GetNearestMonitorIndex(void* window) {
  if (!window) return -1;
  JX_HMONITOR m = JxPortMonitorFromWindow(window);
  // -1 means no monitor was found for the window; a monitor that is found but no longer listed
  // gives 0 instead.
  return m ? GetMonitorIndexFromHandle(m) : -1;
}

int IsPrimaryMonitor(int index) {
  bool primary = false;
  return MonitorInfo(index, nullptr, nullptr, &primary) && primary ? 1 : 0;
}

void GetScreenRect(int index, int& left, int& top, int& right, int& bottom) {
  Jx_PortRect r{};
  // Cleared again in case the failed call had partly filled it, so a bad index yields four zeros.
  if (!MonitorInfo(index, &r, nullptr, nullptr)) r = {};
  left = r.left, top = r.top, right = r.right, bottom = r.bottom;
}

void GetScreenRect(int index, Jx_Rect& rect) {
  GetScreenRect(index, rect.left, rect.top, rect.right, rect.bottom);
}

void GetScreenWorkArea(int index, int& left, int& top, int& right, int& bottom) {
  Jx_PortRect r{};
  if (!MonitorInfo(index, nullptr, &r, nullptr)) r = {};
  left = r.left, top = r.top, right = r.right, bottom = r.bottom;
}

void GetScreenWorkArea(int index, Jx_Rect& rect) {
  GetScreenWorkArea(index, rect.left, rect.top, rect.right, rect.bottom);
}

void GetScreenSize(int index, int& width, int& height) {
  int l, t, r, b;
  GetScreenRect(index, l, t, r, b);
  width = std::abs(r - l);
  height = std::abs(b - t);
}

int FormatScreenResolution(int width, int height, int colors, Jx_XString& out) {
  if (width == 0 || height == 0) return -1;
  int divisions = 0;
  // 24-bit colour passes twice: 16777216 becomes 16384, then 16, which prints as "16M". 65536
  // passes once and prints as "64K"; 1024 itself is not divided.
  while (colors > 1024) {
    colors /= 1024;
    ++divisions;
  }
  const char16_t* unit = divisions == 1 ? u"K" : divisions == 2 ? u"M" : u"";
  out = Jx_XString::Format(u"%d*%d*%d%s", width, height, colors, unit);
  return 0;
}

int GetScreenResolutionString(int index, Jx_XString& out) {
  int width = 0, height = 0;
  GetScreenSize(index, width, height);
  return FormatScreenResolution(width, height, GetColorResolution(), out);
}

// The incoming width and height are the starting maxima, so the caller must set them, normally to
// 0. The two are raised independently: monitors of 1920 by 1080 and 1080 by 1920 give 1920 by
// 1920.
void GetMaxMonitorResolution(int& width, int& height) {
  for (int i = GetMonitorCount(); i >= 1; --i) {
    int w = 0, h = 0;
    GetScreenSize(i, w, h);
    if (w > width) width = w;
    if (h > height) height = h;
  }
}

void GetMaxScreenResolution(int& width, int& height) {
  // These edges grow into the box around all work areas, and starting at 0 keeps the desktop
  // origin inside it. Areas (0,0)-(1920,1040) and (-1280,0)-(0,1024) give 3200 by 1040.
  int left = 0, top = 0, right = 0, bottom = 0;
  for (int i = 1; i <= GetMonitorCount(); ++i) {
    int l, t, r, b;
    GetScreenWorkArea(i, l, t, r, b);
    if (r > right) right = r;
    if (b > bottom) bottom = b;
    if (l < left) left = l;
    if (t < top) top = t;
  }
  width = right - left;
  height = bottom - top;
}

int ShowSoftKeyboard(int) { return 1; }

int GetTaskBarSize() { return 0; }

// This handle and the two below are constantly null, so callers must test before using them.
void* GetTaskBarHandle() { return nullptr; }

void* GetInputPanelHandle() { return nullptr; }

void* GetSIPbuttonHandle() { return nullptr; }

}  // namespace Jx_SystemUtil
