// Screens and monitors, the pointer position and the input devices, as GDK
// reports them for the default display.
//
// REQUIRES: called on the UI thread (the thread that runs GTK). The display
// is opened on first use when the toolkit has not opened it yet; without a
// display every query answers as for a machine without monitors (count 0,
// null handles, false). Coordinates are the desktop's, in pixels, with the
// rectangles' right and bottom edges exclusive.
#ifndef JX_PORT_DISPLAY_H
#define JX_PORT_DISPLAY_H

#include <cstdint>

class Jx_XString;

struct Jx_PortRect {
  int32_t left, top, right, bottom;
};

// A monitor of the default display; valid while that monitor is connected.
typedef struct Jx_PortMonitor* JX_HMONITOR;

// True when a display is open (opening it if needed).
bool JxPortDisplayAvailable();

int JxPortGetMonitorCount();

// The monitor at a 0-based position in the display's order; null outside.
JX_HMONITOR JxPortGetMonitor(int index);

// The monitor's rectangle, its work area (without panels) and whether it is
// the primary monitor. False for a handle that is not a current monitor.
bool JxPortGetMonitorInfo(JX_HMONITOR monitor, Jx_PortRect* rect, Jx_PortRect* work, bool* primary);

// The monitor that holds the point, else the nearest one; null without
// monitors.
JX_HMONITOR JxPortMonitorFromPoint(int x, int y);

// The window layer tells how to find a window's rectangle on the desktop;
// until it does, windows have no monitor.
using Jx_PortWindowRectFn = bool (*)(void* window, Jx_PortRect* rect);
void JxPortSetWindowRectResolver(Jx_PortWindowRectFn resolver);

// The monitor that the window overlaps most; null when it overlaps none or
// cannot be found.
JX_HMONITOR JxPortMonitorFromWindow(void* window);

// The bounding rectangle of all monitors; false without monitors.
bool JxPortGetVirtualScreen(Jx_PortRect* rect);

// Tests stand in a display of their own: while the list holds monitors,
// the monitor queries above answer from it (in its order) instead of from
// the toolkit. An empty list gives the real display back.
struct Jx_PortStandInMonitor {
  Jx_PortRect rect, work;
  bool primary;
};
void JxPortSetDisplayStandIn(const Jx_PortStandInMonitor* monitors, int count);

// The pointer's position on the desktop; false without a pointer.
bool JxPortGetCursorPos(int* x, int* y);
// The height of the desktop's pointer picture (what a box placed at the
// pointer keeps clear of); 32 without a display.
int JxPortGetCursorHeight();

// Bits of colour resolution of the screen (24 for a true-colour screen, the
// alpha channel not counted); 0 without a display.
int JxPortGetColorBits();

// Vertical dots per inch of the default screen (what the desktop sets for
// fonts, with the toolkit's resolution scale in it); 96 without a display
// or when the desktop sets none. Read from the toolkit once: the first
// answer stays for the life of the process, so that fonts, windows and
// points never mix two resolutions.
int JxPortGetScreenDpiY();

// CSS pixels. The runtime lays out, places windows and reports points in
// CSS pixels; the toolkit counts in its own pixels, JxPortCssScale() of
// them to a CSS pixel (the screen's resolution over 96, 1 without a
// display), and draws each of those at its window scale (2 on a desktop
// set to 200%): together the device pixel ratio. Monitor rectangles, work
// areas and the pointer position above are in CSS pixels.
double JxPortCssScale();
// A CSS position or length in the toolkit's pixels, rounded to the nearest
// (a window's size is rounded once, here).
int JxPortCssToToolkit(int css);
// A toolkit position in CSS pixels: the CSS pixel that holds it.
int JxPortToolkitPointToCss(double toolkit);
// A toolkit length or edge in CSS pixels, the inverse of JxPortCssToToolkit
// (a window given a CSS size reports that size back).
int JxPortToolkitLengthToCss(int toolkit);

// True when a touch screen is attached.
bool JxPortHasTouchInput();

// The family name of the font the desktop uses for its controls (the
// toolkit's font setting when a display is open, else the system's "Sans"),
// as the font system resolves it to an installed face. False (out empty)
// when no font can be resolved.
bool JxPortGetDefaultGuiFontName(Jx_XString& out);

#endif  // JX_PORT_DISPLAY_H
