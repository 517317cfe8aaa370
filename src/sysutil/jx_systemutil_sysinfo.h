// The machine, its screens and monitors.
//
// The system's identity texts stay those the applications compare against
// (GetOs "Windows", GetSystemType "Win64"); every fact about the machine is
// the real one (its system name and version, processors, names, monitors).
// Monitors are numbered from 1 in the display's order. The screen and
// monitor functions run on the UI thread; the others on any thread.
#ifndef JX_SYSTEMUTIL_SYSINFO_H
#define JX_SYSTEMUTIL_SYSINFO_H

#include "basic/jx_xstring.h"
#include "port/jx_port_display.h"

struct Jx_Rect;

namespace Jx_SystemUtil {

// The system's name and version ("Debian GNU/Linux 12 (bookworm)"); 0, or
// -1 with "UNKNOWN".
int GetOsVersionString(Jx_XString& out);
int GetOs(Jx_XString& out);
int GetSystemType(Jx_XString& out);
int IsVistaLater();
int IsWin7();
// 1 only on Windows 10, so 0 here.
int IsWin10();
int IsSupportMultipleInput();
int GetProcessorArch(Jx_XString& out);
int GetProcessorType(Jx_XString& out);
int GetProcessorCount();
// The user's default locale name; leaves the C library's LC_CTYPE on it.
Jx_XString GetLocale();
// The machine name: -1 when it has 16 characters or more.
int GetComputerNameW(Jx_XString& out);
int GetLoginUserName(Jx_XString& out);
int GetHostName(Jx_XString& out);
int GetDeviceName(Jx_XString& out);
int GetDeviceModelName(Jx_XString& out);

int GetColorResolution();
int GetCursorX();
int GetCursorY();
int GetScreenWidth();
int GetScreenHeight();
int GetMonitorCount();
JX_HMONITOR GetMonitorHandleFromIndex(int index);
// 0 when the point's nearest monitor cannot be found.
int GetMonitorIndex(int x, int y);
// 0 for a handle that is not a current monitor.
int GetMonitorIndexFromHandle(JX_HMONITOR monitor);
// The monitor of a window (a window handle of the window layer); -1 none.
int GetNearestMonitorIndex(void* window);
int IsPrimaryMonitor(int index);
void GetScreenRect(int index, int& left, int& top, int& right, int& bottom);
void GetScreenRect(int index, Jx_Rect& rect);
void GetScreenWorkArea(int index, int& left, int& top, int& right, int& bottom);
void GetScreenWorkArea(int index, Jx_Rect& rect);
void GetScreenSize(int index, int& width, int& height);
// "<width>*<height>*<colours>" with K or M for 1024s ("1920*1080*16M").
int GetScreenResolutionString(int index, Jx_XString& out);
int FormatScreenResolution(int width, int height, int colors, Jx_XString& out);
void GetMaxMonitorResolution(int& width, int& height);
void GetMaxScreenResolution(int& width, int& height);

// There is no system touch keyboard to show: 1, and nothing happens.
int ShowSoftKeyboard(int show);
int GetTaskBarSize();
void* GetTaskBarHandle();
void* GetInputPanelHandle();
void* GetSIPbuttonHandle();

}  // namespace Jx_SystemUtil

#endif  // JX_SYSTEMUTIL_SYSINFO_H
